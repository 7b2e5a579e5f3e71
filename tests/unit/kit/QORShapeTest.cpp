// The colour swatch: what it reads back, and its fill, cross and sunken frame pixel by
// pixel.
#include <gtest/gtest.h>

#include <memory>

#include "kit/QORShape.h"
#include "TestSupport.h"

namespace {

constexpr TColor kBack = 0x204060;

TColor Rgb(TColor c) { return ColorToRGB(c) & 0xFFFFFF; }

std::unique_ptr<TBitmap> Render(TQORShape* s)
{
    auto b = std::make_unique<TBitmap>();
    RenderControl(s, b.get(), kBack);
    return b;
}

// The sunken frame: shadow on the left column and the top row, highlight on the right
// column below the top row and on the bottom row right of the left column.
bool FramePixel(int x, int y, int W, int H, TColor& c)
{
    if (x == 0 || y == 0) {
        c = Rgb(clBtnShadow);
        return true;
    }
    if (x == W - 1 || y == H - 1) {
        c = Rgb(clBtnHighlight);
        return true;
    }
    return false;
}

TEST(QORShape, ConstructorSetsTheDefaults)
{
    TQORShape s(nullptr);
    EXPECT_EQ(s.Width(), 22);
    EXPECT_EQ(s.Height(), 22);
    EXPECT_FALSE(s.KeineFarbe());
    EXPECT_EQ(s.BrushFarbe(), 15);
}

TEST(QORShape, ReadsBackTheLowThreeBytesAndFillsWithTheColourAsAssigned)
{
    const struct {
        TColor assigned, read, filled;
    } table[] = {
        {clBtnFace, 15, Rgb(clBtnFace)},
        {clHighlight, 13, Rgb(clHighlight)},
        {clRed, clRed, clRed},
        {0x123456, 0x123456, 0x123456},
        {clBlack, clBlack, clBlack},
        {clWhite, clWhite, clWhite},
    };
    ASSERT_NE(Rgb(clBtnFace), 15);
    for (const auto& row : table) {
        TQORShape s(nullptr);
        s.SetBounds(0, 0, 10, 8);
        s.SetBrushFarbe(row.assigned);
        EXPECT_EQ(s.BrushFarbe(), row.read) << std::hex << row.assigned;
        auto b = Render(&s);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 10; ++x) {
                TColor want = row.filled;
                FramePixel(x, y, 10, 8, want);
                EXPECT_EQ(PixelAt(*b, x, y), want) << std::hex << row.assigned << " (" << x << "," << y << ")";
            }
    }
}

TEST(QORShape, NoColourIsTheButtonFaceCrossedCornerToCornerUnderTheFrame)
{
    TQORShape s(nullptr);
    s.SetBounds(0, 0, 49, 39);
    s.SetBrushFarbe(clRed);
    s.SetKeineFarbe(true);
    auto b = Render(&s);

    // The two diagonals as lines from (0, 0) to (49, 39) and from (49, 0) to (0, 39),
    // end points left out; then the frame.
    TBitmap want;
    want.SetPixelFormat(pf24bit);
    want.SetSize(49, 39);
    TCanvas* c = want.Canvas();
    c->Brush()->SetColor(clBtnFace);
    c->FillRect({0, 0, 49, 39});
    c->Pen()->SetColor(clGray);
    c->MoveTo(0, 0);
    c->LineTo(49, 39);
    c->MoveTo(49, 0);
    c->LineTo(0, 39);
    int gray = 0;
    for (int y = 0; y < 39; ++y)
        for (int x = 0; x < 49; ++x) {
            TColor w = PixelAt(want, x, y);
            FramePixel(x, y, 49, 39, w);
            EXPECT_EQ(PixelAt(*b, x, y), w) << "(" << x << "," << y << ")";
            gray += PixelAt(*b, x, y) == clGray;
        }
    // Inside the frame: 47 pixels of the falling diagonal (columns 1 to 47) and 46 of
    // the rising one, whose first point (49, 0) lies outside and whose next, (48, 1),
    // is under the frame.
    EXPECT_EQ(gray, 47 + 46);
    EXPECT_EQ(PixelAt(*b, 1, 1), clGray);
    EXPECT_EQ(PixelAt(*b, 47, 2), clGray);
    EXPECT_EQ(PixelAt(*b, 48, 1), Rgb(clBtnHighlight));
    EXPECT_EQ(PixelAt(*b, 0, 0), Rgb(clBtnShadow));
    EXPECT_EQ(PixelAt(*b, 10, 5), Rgb(clBtnFace));
}

TEST(QORShape, ColourAssignedUnderNoColourShowsOnceNoColourIsOff)
{
    TQORShape s(nullptr);
    s.SetKeineFarbe(true);
    auto before = Render(&s);
    s.SetBrushFarbe(clBlue);
    auto after = Render(&s);
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 22; ++x) ASSERT_EQ(PixelAt(*after, x, y), PixelAt(*before, x, y)) << x << "," << y;
    EXPECT_EQ(s.BrushFarbe(), clBlue);
    s.SetKeineFarbe(false);
    EXPECT_EQ(PixelAt(*Render(&s), 11, 11), clBlue);
}

}  // namespace
