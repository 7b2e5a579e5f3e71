// The window on a screen scaled by a whole factor N: every design pixel is an N x N
// block, so the window painted at N is the 1x window enlarged, and the view shows N times
// the detail at the zoom its caption names.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "Internal.h"
#include "Main.h"
#include "MainWindowTest.h"
#include "TestSupport.h"

using namespace vcl;

namespace {

constexpr int kScreenW = 1280, kScreenH = 1024;

TPixelBuffer RenderWindow(int n) { return RenderFormScaled(Form1, n); }

// The first device pixel of the scaled picture whose colour differs from the 1x pixel
// it enlarges; "" when there is none.
std::string FirstDifference(const TPixelBuffer& one, const TPixelBuffer& scaled, int n)
{
    if (scaled.Width() != one.Width() * n || scaled.Height() != one.Height() * n)
        return "size " + std::to_string(scaled.Width()) + "x" + std::to_string(scaled.Height());
    for (int y = 0; y < scaled.Height(); ++y)
        for (int x = 0; x < scaled.Width(); ++x)
            if (scaled.Rgb(x, y) != one.Rgb(x / n, y / n))
                return "device pixel " + std::to_string(x) + "," + std::to_string(y) + " of design pixel " +
                       std::to_string(x / n) + "," + std::to_string(y / n);
    return "";
}

class ScalingTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        screen.MovePointer(500, 400);
        OpenWindow();
        Application->SetActiveFromPlatform(true);
        Application->ProcessMessages();
    }

    FakeScreen screen{FakeScreen::Coordinates(kScreenW, kScreenH)};
};

// Every kind of control in one picture: captions of the three label looks (glow,
// raised, plain), the kit buttons with glyphs and the pressed checkerboard, the swatch,
// the bevels' frames, the track bar and the window's face. The view shows its
// inactive picture, a line of text; its live picture is the next test's.
TEST_F(ScalingTest, TheWindowAtTwoAndThreeIsTheOneTimesWindowEnlarged)
{
    Application->SetActiveFromPlatform(false);
    Application->ProcessMessages();
    const TPixelBuffer one = RenderWindow(1);
    for (int n : {2, 3}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(FirstDifference(one, RenderWindow(n), n), "");
    }
    // The pressed look of the settings button and the disabled readouts as well.
    Form1->QORButton3->SetDown(false);
    Form1->QORButton3Click(Form1->QORButton3);
    Application->ProcessMessages();
    const TPixelBuffer off = RenderWindow(1);
    EXPECT_EQ(FirstDifference(off, RenderWindow(2), 2), "");
}

TEST_F(ScalingTest, TheLiveViewAtTwoShowsTwiceTheDetailWithTheCrossHairTwoPixelsWide)
{
    const TPoint p{500, 400};
    for (int zoom : {4, 9}) {
        SCOPED_TRACE(zoom);
        Form1->TrackBar1->SetPosition(zoom);
        const int n = 2, h = (int(std::trunc(64.0 / zoom)) + 1) * n, side = 128 * n;
        const TPixelBuffer img = RenderControlScaled(Form1->PaintBox1, n);
        EXPECT_EQ(Form1->LabelX->Caption(), "500");
        EXPECT_EQ(Form1->LabelY->Caption(), "400");
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const int sx = p.X - h + (2 * x + 1) * (2 * h) / (2 * side);
                const int sy = p.Y - h + (2 * y + 1) * (2 * h) / (2 * side);
                TColor want = FakeScreen::CoordinateColor(sx, sy);
                const int dx = x / n, dy = y / n;
                const bool column = dx == 64 || (dx == 68 && dy >= 64 && dy <= 68);
                const bool row = dy == 63 || (dy == 68 && dx >= 64 && dx <= 67);
                if (column != row) want = Inverted(want);
                ASSERT_EQ(PixelAt(img, x, y), want) << x << "," << y;
            }
    }
}

TEST(ScaleFactors, FactorsSetByHandAreRoundedToWholeNumbersHalfUpAndNeverBelowOne)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"2", "2"},          {"1.5", "2"},          {"1.25", "1"},        {"2.5", "3"},
        {"0.5", "1"},        {"2;1", "2;1"},        {"1.5;1.25", "2;1"},  {"HDMI-1=1.5;DP-1=1", "HDMI-1=2;DP-1=1"},
        {"2;", "2;"},        {"abc", "abc"},
    };
    for (const auto& c : cases) EXPECT_EQ(RoundedScreenFactors(c.in), c.out) << c.in;
}

}  // namespace
