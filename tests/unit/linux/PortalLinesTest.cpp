// The lines a Wayland desktop's screen-cast portal may give the view instead of the
// screen: each fits the view in the window's font.
#include <gtest/gtest.h>

#include <string>

#include "Main.h"
#include "MainWindowTest.h"
#include "wayland/Portal.h"

namespace {

using PortalLines = MainWindowTest;

TEST_F(PortalLines, EveryLineADesktopMayShowFitsTheView)
{
    OpenWindow();
    TCanvas* c = Form1->PaintBox1->Canvas();
    c->Font()->Assign(Form1->Font());
    for (const std::string& line : PortalStatusLines()) EXPECT_LE(c->TextWidth(line), 124) << line;
}

}  // namespace
