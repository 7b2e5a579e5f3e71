// A window's repaint: which of its windowless controls it paints.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ExtCtrls.h"
#include "Forms.h"

namespace {

// The live view and a coordinate readout change every frame, with buttons and captions
// between them: those must not be painted again each time.
TEST(FormPaint, DirtyPartsFarApartPaintOnlyTheControlsTheyTouch)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 100);
    std::map<std::string, int> paints;
    const auto box = [&](const char* name, int left) {
        auto* b = new TPaintBox(&form);
        b->SetParent(&form);
        b->SetBounds(left, 10, 20, 20);
        b->OnPaint = [&paints, name](TObject*) { ++paints[name]; };
        return b;
    };
    TPaintBox* left = box("left", 0);
    box("between", 140);
    TPaintBox* right = box("right", 280);
    form.Show();
    for (int i = 0; i < 20 && paints["between"] == 0; ++i) Application->ProcessMessages();
    ASSERT_GT(paints["between"], 0) << "the shown window never painted";

    paints.clear();
    left->Invalidate();
    right->Invalidate();
    for (int i = 0; i < 20 && (paints["left"] == 0 || paints["right"] == 0); ++i) Application->ProcessMessages();
    EXPECT_GT(paints["left"], 0);
    EXPECT_GT(paints["right"], 0);
    EXPECT_EQ(paints["between"], 0);
}

}  // namespace
