// The canvas keeps the classic drawing rules exactly; these tests read the pixels back.
#include <gtest/gtest.h>

#include "Graphics.h"
#include "TestSupport.h"
#include "OSServices.h"

using namespace vcl;

namespace {

// The three channels differ from one another, so a swapped channel shows up as a wrong colour.
constexpr TColor kBack = 0x204060;

// A 24-bit bitmap already filled with kBack, so a pixel that drawing leaves alone reads back as
// kBack. The brush keeps that colour after construction and is solid; tests that need another
// brush set it themselves, while pen and font are still as the bitmap's canvas supplies them.
struct Canvas {
    TBitmap bmp;
    explicit Canvas(int w = 20, int h = 20)
    {
        bmp.SetPixelFormat(pf24bit);
        bmp.SetSize(w, h);
        c()->Brush()->SetColor(kBack);
        c()->FillRect({0, 0, w, h});
    }
    TCanvas* c() { return bmp.Canvas(); }
    TColor at(int x, int y) { return PixelAt(bmp, x, y); }
    // Scans the whole bitmap and adds one for each match. An exact count catches stray pixels
    // anywhere, which checks at a few chosen points would miss.
    int Count(TColor color)
    {
        int n = 0;
        for (int y = 0; y < bmp.Height(); ++y)
            for (int x = 0; x < bmp.Width(); ++x) n += at(x, y) == color;
        return n;
    }
};

TEST(Canvas, FillRectCoversLeftTopButNotRightBottom)
{
    Canvas k;
    k.c()->Brush()->SetColor(clRed);
    // Columns 2 to 5 and rows 3 to 7 are filled, 4 x 5 = 20 pixels; column 6 and row 8 are the
    // first ones outside.
    k.c()->FillRect({2, 3, 6, 8});
    EXPECT_EQ(k.at(2, 3), clRed);
    EXPECT_EQ(k.at(5, 7), clRed);
    EXPECT_EQ(k.at(6, 7), kBack);
    EXPECT_EQ(k.at(5, 8), kBack);
    EXPECT_EQ(k.at(1, 3), kBack);
    EXPECT_EQ(k.Count(clRed), 4 * 5);
}

TEST(Canvas, ClearBrushFillsNothingAndChoosingAColourMakesItSolid)
{
    Canvas k;
    k.c()->Brush()->SetStyle(bsClear);
    k.c()->FillRect({0, 0, 20, 20});
    EXPECT_EQ(k.Count(kBack), 400);
    // Choosing a colour undoes the clear style, so code that wants a clear brush has to set the
    // style after the colour.
    k.c()->Brush()->SetColor(clLime);
    EXPECT_EQ(k.c()->Brush()->Style(), bsSolid);
}

TEST(Canvas, LinesLeaveOutTheirEndPointWhichBecomesThePenPosition)
{
    // The points a line must cover, in drawing order. Direction matters because it is the end
    // point that stays unpainted: from 2 to 6 covers 2 to 5, but from 6 to 2 covers 6 to 3. A line
    // of no length covers nothing.
    struct Case {
        TPoint from, to;
        std::vector<TPoint> drawn;
    };
    const Case cases[] = {
        {{2, 5}, {6, 5}, {{2, 5}, {3, 5}, {4, 5}, {5, 5}}},
        {{6, 5}, {2, 5}, {{6, 5}, {5, 5}, {4, 5}, {3, 5}}},
        {{4, 1}, {4, 4}, {{4, 1}, {4, 2}, {4, 3}}},
        {{1, 1}, {4, 4}, {{1, 1}, {2, 2}, {3, 3}}},
        {{3, 3}, {3, 3}, {}},
    };
    for (const Case& cs : cases) {
        Canvas k;
        k.c()->Pen()->SetColor(clWhite);
        k.c()->MoveTo(cs.from.X, cs.from.Y);
        k.c()->LineTo(cs.to.X, cs.to.Y);
        EXPECT_EQ(k.c()->PenPos(), cs.to);
        // Together with the check of each listed point, the exact count proves that nothing else
        // was painted.
        EXPECT_EQ(k.Count(clWhite), int(cs.drawn.size())) << cs.from.X << "," << cs.from.Y;
        for (TPoint p : cs.drawn) EXPECT_EQ(k.at(p.X, p.Y), clWhite) << p.X << "," << p.Y;
        EXPECT_EQ(k.at(cs.to.X, cs.to.Y), kBack);
    }
}

// With a black pen the result is ~(0 ^ there), the plain inverse: 0x204060 becomes 0xDFBF9F. A
// second pass inverts it back, which is why the crossing at (5, 8) shows the background again.
TEST(Canvas, BlackNotXorPenInvertsAndACrossingKeepsItsColour)
{
    Canvas k;
    k.c()->Pen()->SetColor(clBlack);
    k.c()->Pen()->SetMode(pmNotXor);
    k.c()->MoveTo(5, 0);
    // The end point lies one row below the bitmap, so the line still reaches the last row, 19.
    k.c()->LineTo(5, 20);
    k.c()->MoveTo(0, 8);
    k.c()->LineTo(20, 8);
    EXPECT_EQ(k.at(5, 3), Inverted(kBack));
    EXPECT_EQ(k.at(12, 8), Inverted(kBack));
    EXPECT_EQ(k.at(5, 8), kBack);  // touched twice
    EXPECT_EQ(k.at(6, 3), kBack);
}

TEST(Canvas, PolylineJoinsSegmentsWithoutTouchingACornerTwice)
{
    Canvas k;
    k.c()->Pen()->SetMode(pmNotXor);
    // The first segment covers (1,1) to (4,1) and leaves out its end; the second starts on the
    // corner and covers (5,1) to (5,4). Were the corner drawn by both, the inverting mode would
    // turn it back to the background. The pen colour is not set here, so the full inversion also
    // depends on a new pen being black.
    k.c()->Polyline({{1, 1}, {5, 1}, {5, 5}});
    EXPECT_EQ(k.at(5, 1), Inverted(kBack));  // the corner, inverted once
    EXPECT_EQ(k.at(5, 4), Inverted(kBack));
    EXPECT_EQ(k.at(5, 5), kBack);            // the last point is left out
}

TEST(Canvas, RectangleExcludesItsRightAndBottomEdge)
{
    Canvas k;
    k.c()->Pen()->SetColor(clWhite);
    k.c()->Brush()->SetColor(clBlue);
    // The box spans columns 2 to 7 and rows 2 to 5. Its outline is two rows of 6 and, between
    // them, two columns of 2, 16 pixels in all, around a 4 x 2 blue inside.
    k.c()->Rectangle(2, 2, 8, 6);
    EXPECT_EQ(k.at(2, 2), clWhite);
    EXPECT_EQ(k.at(7, 5), clWhite);
    EXPECT_EQ(k.at(8, 5), kBack);
    EXPECT_EQ(k.at(7, 6), kBack);
    EXPECT_EQ(k.at(4, 4), clBlue);
    EXPECT_EQ(k.Count(clWhite), 2 * 6 + 2 * 2);
}

// Every pen mode the layer has, in every primitive that draws with the pen: straight
// and slanted lines, wide lines and the outline and fill of an ellipse, on a background
// and in colours whose bits all differ.
TEST(Canvas, PenModesCombineThePenWithWhatIsThereInEveryPrimitive)
{
    // Each function computes the colour expected from the pen and the pixel already there. The
    // mask drops the top byte, which ~ would otherwise fill with ones. For pen 0x0000FF on
    // 0x204060, pmXor gives 0x20409F and pmNotXor gives its inverse, 0xDFBF60.
    const struct {
        TPenMode mode;
        TColor (*result)(TColor pen, TColor there);
    } modes[] = {
        {pmCopy, [](TColor p, TColor) { return p; }},
        {pmNotXor, [](TColor p, TColor t) { return ~(p ^ t) & 0xFFFFFF; }},
        {pmXor, [](TColor p, TColor t) { return (p ^ t) & 0xFFFFFF; }},
        {pmNot, [](TColor, TColor t) { return ~t & 0xFFFFFF; }},
        {pmNotCopy, [](TColor p, TColor) { return ~p & 0xFFFFFF; }},
    };
    const TColor pens[] = {clBlack, clWhite, 0x123456, 0x0000FF};
    for (const auto& m : modes)
        for (TColor pen : pens) {
            SCOPED_TRACE(std::to_string(int(m.mode)) + " pen " + std::to_string(pen));
            Canvas k(40, 40);
            TCanvas* c = k.c();
            c->Pen()->SetColor(pen);
            c->Pen()->SetMode(m.mode);
            c->MoveTo(0, 5);
            c->LineTo(20, 5);  // straight
            c->MoveTo(0, 8);
            c->LineTo(10, 18);  // slanted
            c->Pen()->SetWidth(3);
            c->MoveTo(2, 30);
            c->LineTo(20, 30);  // wide
            // The width goes back to 1 before the ellipse, or its outline would be drawn three
            // pixels wide as well.
            c->Pen()->SetWidth(1);
            // Brush and pen share one colour, so a single expected value serves outline and fill,
            // and the fill is held to the pen mode too.
            c->Brush()->SetColor(pen);
            c->Ellipse(24, 2, 38, 16);
            const TColor want = m.result(pen, kBack);
            EXPECT_EQ(k.at(7, 5), want) << "straight line";
            // The slanted line runs down the diagonal y = x + 8, so (4, 12) lies on it.
            EXPECT_EQ(k.at(4, 12), want) << "slanted line";
            EXPECT_EQ(k.at(10, 30), want) << "wide line";
            EXPECT_EQ(k.at(10, 29), want) << "wide line, above its middle";
            EXPECT_EQ(k.at(31, 2), want) << "ellipse outline";
            EXPECT_EQ(k.at(31, 9), want) << "ellipse fill";
            // The corner of the bounding box lies beyond the curve and must keep the background in
            // every mode.
            EXPECT_EQ(k.at(24, 2), kBack) << "outside the ellipse";
        }
}

// GDI's ellipse: inside its box, right and bottom edge excluded; every edge of the box
// touched; the same from left and right and from top and bottom; the fill inside the
// outline, with or without a pen.
TEST(Canvas, EllipsesLieInTheirBoxTouchEveryEdgeAndAreSymmetric)
{
    // Even and odd sizes, wide ones and one that starts at the bitmap's own corner, then two with
    // no room for an inside: 2 x 2 and 1 x 6.
    const TRect boxes[] = {{2, 2, 16, 16}, {3, 2, 12, 11}, {1, 1, 9, 6}, {0, 0, 20, 10}, {4, 4, 6, 6}, {5, 3, 6, 9}};
    enum class Look { PenAndBrush, PenOnly, BrushOnly };
    for (const TRect& b : boxes)
        for (Look look : {Look::PenAndBrush, Look::PenOnly, Look::BrushOnly}) {
            SCOPED_TRACE(std::to_string(b.Left) + "," + std::to_string(b.Top) + "," + std::to_string(b.Right) + "," +
                         std::to_string(b.Bottom) + " look " + std::to_string(int(look)));
            Canvas k(22, 18);
            TCanvas* c = k.c();
            c->Pen()->SetColor(clWhite);
            c->Pen()->SetStyle(look == Look::BrushOnly ? psClear : psSolid);
            c->Brush()->SetColor(clRed);
            // This has to follow SetColor, which would make a clear brush solid again.
            if (look == Look::PenOnly) c->Brush()->SetStyle(bsClear);
            c->Ellipse(b.Left, b.Top, b.Right, b.Bottom);
            // The colour that has to reach the four edges: the outline's where a pen draws,
            // otherwise the fill's.
            const TColor ink = look == Look::BrushOnly ? clRed : clWhite;
            bool top = false, bottom = false, left = false, right = false;
            for (int y = 0; y < 18; ++y)
                for (int x = 0; x < 22; ++x) {
                    const TColor px = k.at(x, y);
                    if (!b.Contains({x, y})) {
                        ASSERT_EQ(px, kBack) << "outside the box at " << x << "," << y;
                        continue;
                    }
                    // The last column inside is Right - 1, so the mirror image of x is Left +
                    // Right - 1 - x. In the box from 2 to 16, column 2 pairs with column 15.
                    ASSERT_EQ(px, k.at(b.Left + b.Right - 1 - x, y)) << "left and right differ at " << x << "," << y;
                    ASSERT_EQ(px, k.at(x, b.Top + b.Bottom - 1 - y)) << "top and bottom differ at " << x << "," << y;
                    top |= y == b.Top && px == ink;
                    bottom |= y == b.Bottom - 1 && px == ink;
                    left |= x == b.Left && px == ink;
                    right |= x == b.Right - 1 && px == ink;
                }
            EXPECT_TRUE(top && bottom && left && right) << top << bottom << left << right;
            // Smaller boxes have no pixel enclosed by the outline, so there is no centre to check.
            // With a pen alone, the centre must still show the background.
            if (b.Width() >= 3 && b.Height() >= 3) {
                const TColor centre = k.at((b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2);
                EXPECT_EQ(centre, look == Look::PenOnly ? kBack : clRed);
            }
        }
}

TEST(Canvas, ClassicWindowFontMeasuresThirteenPixelsHigh)
{
    TBitmap b;
    TFont* f = b.Canvas()->Font();
    f->SetName("MS Sans Serif");
    // A negative height asks for the character height without the internal leading; TextHeight
    // reports the whole cell, here 13 pixels.
    f->SetHeight(-11);
    EXPECT_EQ(b.Canvas()->TextHeight("A"), 13);
    // Glyph by glyph: the face's "TM" ligature is not used.
    EXPECT_EQ(b.Canvas()->TextWidth("TM"), b.Canvas()->TextWidth("T") + b.Canvas()->TextWidth("M"));
    // Measured before the style changes, because the bold width is read from the same font. The
    // text has nine characters, hence the 9 added below.
    const int plain = b.Canvas()->TextWidth("$00FFFFFF");
    f->SetStyle({fsBold});
    // Bold is struck twice, one pixel apart, and every character is one pixel wider.
    EXPECT_EQ(b.Canvas()->TextWidth("$00FFFFFF"), plain + 9);
    EXPECT_EQ(b.Canvas()->TextHeight("A"), 13);
}

// A face without a bold of its own (the window font, a bitmap face) is made bold as GDI
// makes it: each glyph struck twice, one pixel apart, and one pixel wider.
TEST(Canvas, BoldOfABitmapFaceStrikesEachGlyphTwiceOnePixelApart)
{
    // The characters of a UTF-8 text, one by one.
    const auto characters = [](const std::string& text) {
        std::vector<std::string> out;
        for (size_t i = 0; i < text.size();) {
            // Starting at 1 takes the lead byte without looking at it, so the outer loop advances
            // whatever the text holds. Bytes of the form 10xxxxxx then join it: the seven bytes of
            // "Größe" yield five strings.
            size_t n = 1;
            while (i + n < text.size() && (uint8_t(text[i + n]) & 0xC0) == 0x80) ++n;
            out.push_back(text.substr(i, n));
            i += n;
        }
        return out;
    };
    for (const std::string text : {"Wg", "$00FFFFFF", "Größe", "il1|"}) {
        SCOPED_TRACE(text);
        // The one canvas gets real bold text, the other the same picture built by hand from the
        // plain face.
        Canvas bold(100, 20), want(100, 20);
        for (Canvas* k : {&bold, &want}) {
            // The background has to stay clear: with an opaque one, the second strike of a glyph
            // would paint over the first.
            k->c()->Brush()->SetStyle(bsClear);
            k->c()->Font()->SetColor(clWhite);
        }
        bold.c()->Font()->SetStyle({fsBold});
        bold.c()->TextOut(2, 3, text);
        int x = 2;
        for (const std::string& ch : characters(text)) {
            want.c()->TextOut(x, 3, ch);
            want.c()->TextOut(x + 1, 3, ch);
            // The next glyph starts one pixel further on than in the plain face. Since x began at
            // 2, x - 2 is the total bold width at the end.
            x += want.c()->TextWidth(ch) + 1;
        }
        EXPECT_EQ(bold.c()->TextWidth(text), x - 2);
        int differ = 0, inked = 0;
        for (int y = 0; y < 20; ++y)
            for (int px = 0; px < 100; ++px) {
                differ += bold.at(px, y) != want.at(px, y);
                inked += want.at(px, y) == clWhite;
            }
        EXPECT_EQ(differ, 0);
        // Two empty canvases would also be equal, so the expected picture must contain some ink.
        EXPECT_GT(inked, 10);
    }
}

// A stretching copy of a bitmap samples the source under the centre of each destination
// pixel and never blends, as the copies from the screen do; a stretched transparent
// bitmap leaves out its key colour.
TEST(Canvas, StretchingCopiesSampleTheSourceUnderEachPixelsCentre)
{
    // Enlarging, shrinking, a single source row, a slight reduction, and a change in one direction
    // only.
    const struct {
        int sw, sh, dw, dh;
    } cases[] = {{3, 2, 7, 5}, {7, 5, 3, 2}, {5, 1, 128, 3}, {130, 4, 128, 4}, {2, 9, 2, 4}};
    for (const auto& cs : cases) {
        SCOPED_TRACE(std::to_string(cs.sw) + "x" + std::to_string(cs.sh) + " to " + std::to_string(cs.dw) + "x" +
                     std::to_string(cs.dh));
        TBitmap src;
        src.SetPixelFormat(pf24bit);
        src.SetSize(cs.sw, cs.sh);
        // Red holds the column and green the row, so each copied pixel names the source pixel it
        // came from.
        for (int y = 0; y < cs.sh; ++y)
            for (int x = 0; x < cs.sw; ++x) src.Canvas()->SetPixels(x, y, RGB(x, y, 200));
        const TRect dest{1, 1, cs.dw + 1, cs.dh + 1};
        // One pixel of margin on every side shows whether a copy spills over its destination.
        Canvas copied(cs.dw + 2, cs.dh + 2), drawn(cs.dw + 2, cs.dh + 2);
        copied.c()->CopyRect(dest, src.Canvas(), {0, 0, cs.sw, cs.sh});
        drawn.c()->StretchDraw(dest, &src);
        for (Canvas* k : {&copied, &drawn}) {
            for (int y = 0; y < cs.dh; ++y)
                for (int x = 0; x < cs.dw; ++x) {
                    // The centre of destination pixel x is x + 1/2; scaled by sw / dw and kept in
                    // whole numbers, that is (2x + 1) * sw / (2 * dw). From 7 columns to 3 it
                    // picks 1, 3 and 5. From 130 to 128 it skips just columns 32 and 97.
                    const int sx = (2 * x + 1) * cs.sw / (2 * cs.dw), sy = (2 * y + 1) * cs.sh / (2 * cs.dh);
                    ASSERT_EQ(k->at(x + 1, y + 1), RGB(sx, sy, 200)) << (k == &copied ? "CopyRect " : "StretchDraw ") << x << "," << y;
                }
            EXPECT_EQ(k->at(0, 0), kBack);
            EXPECT_EQ(k->at(cs.dw + 1, cs.dh + 1), kBack);
        }
    }
    // A 2 x 2 glyph whose bottom-left pixel is its key, stretched to 6 x 6.
    TBitmap glyph;
    glyph.SetPixelFormat(pf24bit);
    glyph.SetSize(2, 2);
    glyph.Canvas()->SetPixels(0, 0, clRed);
    glyph.Canvas()->SetPixels(1, 0, clBlue);
    glyph.Canvas()->SetPixels(0, 1, clLime);
    glyph.Canvas()->SetPixels(1, 1, clWhite);
    glyph.SetTransparent(true);
    Canvas k(8, 8);
    k.c()->StretchDraw({1, 1, 7, 7}, &glyph);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            // Each glyph pixel becomes a 3 x 3 block. The lime one is the key, so the bottom-left
            // block keeps the background.
            const TColor want = y < 3 ? (x < 3 ? clRed : clBlue) : (x < 3 ? kBack : clWhite);
            ASSERT_EQ(k.at(x + 1, y + 1), want) << x << "," << y;
        }
}

TEST(Canvas, TextOutPlacesTheReferencePointByTheAlignment)
{
    for (UINT align : {TA_LEFT, TA_CENTER, TA_RIGHT}) {
        Canvas k(120, 30);
        TCanvas* c = k.c();
        c->Font()->SetColor(clWhite);
        const int w = c->TextWidth("Wg");
        c->Brush()->SetColor(clRed);  // an opaque background shows the text cell
        SetTextAlign(c->Handle(), align);
        c->TextOut(60, 5, "Wg");
        // The left edge of the text cell, with x = 60 as its left end, right end or middle. The
        // cell covers columns left to left + w - 1 and rows 5 to 17, and the checks below probe
        // both sides of its borders.
        const int left = align == TA_LEFT ? 60 : align == TA_RIGHT ? 60 - w : 60 - w / 2;
        EXPECT_NE(k.at(left, 5), kBack) << align;
        EXPECT_NE(k.at(left + w - 1, 5 + 12), kBack) << align;
        EXPECT_EQ(k.at(left - 1, 5), kBack) << align;
        EXPECT_EQ(k.at(left + w, 5), kBack) << align;
        EXPECT_EQ(k.at(left, 4), kBack) << align;
        EXPECT_EQ(k.at(left, 5 + 13), kBack) << align;
        // The pen moves by the text's width from the reference point, not from the shifted cell,
        // so it ends at the same place for all three alignments.
        EXPECT_EQ(c->PenPos(), (TPoint{60 + w, 5}));
    }
}

TEST(Canvas, TextOnAClearBrushLeavesTheBackground)
{
    Canvas k(60, 20);
    k.c()->Brush()->SetStyle(bsClear);
    k.c()->Font()->SetColor(clWhite);
    k.c()->TextOut(2, 2, "Hallo");
    EXPECT_GT(k.Count(clWhite), 10);
    EXPECT_EQ(k.Count(clWhite) + k.Count(kBack), 60 * 20);  // crisp: no blended pixels
}

TEST(Canvas, CopyRectStretchesWithNearestNeighbourSampling)
{
    TBitmap src;
    src.SetPixelFormat(pf24bit);
    src.SetSize(2, 2);
    src.Canvas()->SetPixels(0, 0, clRed);
    src.Canvas()->SetPixels(1, 0, clLime);
    src.Canvas()->SetPixels(0, 1, clBlue);
    src.Canvas()->SetPixels(1, 1, clWhite);
    Canvas k(8, 8);
    k.c()->CopyRect({0, 0, 8, 8}, src.Canvas(), {0, 0, 2, 2});
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Each source pixel fills a 4 x 4 block: column 3 samples 7 * 2 / 16 = 0 and column 4
            // samples 9 * 2 / 16 = 1.
            const TColor want = y < 4 ? (x < 4 ? clRed : clLime) : (x < 4 ? clBlue : clWhite);
            ASSERT_EQ(k.at(x, y), want) << x << "," << y;
        }
}

TEST(Canvas, CopyRectFromTheDisplayReadsTheScreenAndBlackOutsideIt)
{
    FakeScreen screen(FakeScreen::Coordinates(300, 200));
    HDC dc = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    TCanvas display;
    display.SetHandle(dc);
    EXPECT_EQ(display.Pixels(123, 45), FakeScreen::CoordinateColor(123, 45));

    Canvas k(10, 10);
    // Source and destination are the same size, so (x, y) shows the screen at (295 + x, y - 5).
    // The source reaches over the top and right edges, and (4, 9) comes from 299, the last column
    // on the screen.
    k.c()->CopyRect({0, 0, 10, 10}, &display, {295, -5, 305, 5});
    EXPECT_EQ(k.at(0, 5), FakeScreen::CoordinateColor(295, 0));
    EXPECT_EQ(k.at(4, 9), FakeScreen::CoordinateColor(299, 4));
    EXPECT_EQ(k.at(5, 5), clBlack);  // x 300 lies beyond the screen
    EXPECT_EQ(k.at(0, 4), clBlack);  // y -1 as well
    EXPECT_TRUE(DeleteDC(dc));
}

TEST(Canvas, CreateDCKnowsOnlyTheDisplayDriver)
{
    EXPECT_EQ(CreateDC("PRINTER", nullptr, nullptr, nullptr), nullptr);
    EXPECT_FALSE(DeleteDC(nullptr));
}

TEST(Bitmap, ScanLineRowsHoldBlueGreenRedPerPixel)
{
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(3, 2);
    b.Canvas()->SetPixels(1, 1, RGB(10, 20, 30));
    // The cast picks the const ScanLine. The second pixel of the row starts at byte 3, with blue
    // first.
    const uint8_t* row = static_cast<const TBitmap&>(b).ScanLine(1);
    EXPECT_EQ(row[3], 30);
    EXPECT_EQ(row[4], 20);
    EXPECT_EQ(row[5], 10);
    // Bytes written through the row pointer must show up when the canvas reads the pixel: 1, 2, 3
    // are blue, green and red, hence RGB(3, 2, 1).
    uint8_t* w = b.ScanLine(0);
    w[0] = 1;
    w[1] = 2;
    w[2] = 3;
    EXPECT_EQ(b.Canvas()->Pixels(0, 0), RGB(3, 2, 1));
}

TEST(Bitmap, KeepsItsWidthWhileItsHeightIsStillZero)
{
    TBitmap b;
    b.SetWidth(32);
    EXPECT_EQ(b.Width(), 32);
    EXPECT_TRUE(b.Empty());
    b.SetHeight(32);
    b.SetPixelFormat(pf24bit);
    EXPECT_EQ(b.Width(), 32);
    EXPECT_EQ(b.Height(), 32);
    // The last pixel can hold a colour only if both sizes, set one after the other, took effect.
    b.Canvas()->SetPixels(31, 31, clRed);
    EXPECT_EQ(b.Canvas()->Pixels(31, 31), clRed);
}

TEST(Bitmap, TransparentDrawLeavesOutTheKeyColour)
{
    TBitmap glyph;
    glyph.SetPixelFormat(pf24bit);
    glyph.SetSize(3, 3);
    glyph.Canvas()->Brush()->SetColor(clLime);
    glyph.Canvas()->FillRect({0, 0, 3, 3});
    glyph.Canvas()->SetPixels(1, 1, clRed);
    glyph.SetTransparent(true);
    EXPECT_EQ(glyph.TransparentColor(), clLime);  // automatic: the bottom-left pixel

    Canvas k(5, 5);
    k.c()->Draw(1, 1, &glyph);
    EXPECT_EQ(k.at(2, 2), clRed);
    EXPECT_EQ(k.at(1, 1), kBack);
    EXPECT_EQ(k.Count(clLime), 0);

    // Choosing a key colour also switches the mode from automatic to fixed. Now the red centre is
    // left out and the lime around it is drawn.
    glyph.SetTransparentColor(clRed);  // fixed
    EXPECT_EQ(glyph.TransparentMode(), tmFixed);
    Canvas k2(5, 5);
    k2.c()->Draw(1, 1, &glyph);
    EXPECT_EQ(k2.at(2, 2), kBack);
    EXPECT_EQ(k2.at(1, 1), clLime);

    // Without transparency the key no longer matters: all nine pixels are drawn, eight of them
    // lime and one red.
    glyph.SetTransparent(false);
    Canvas k3(5, 5);
    k3.c()->Draw(1, 1, &glyph);
    EXPECT_EQ(k3.Count(clLime), 8);
}

TEST(Colors, SystemColoursResolveFromThePaletteAndPlainOnesStay)
{
    EXPECT_EQ(ColorToRGB(0x123456), 0x123456);
    EXPECT_EQ(ColorToRGB(clNone), clNone);
    // A system colour is the desktop palette's colour of its role, as a plain colour.
    for (TColor system : {clBtnFace, clHighlight, clHighlightText})
        EXPECT_EQ(ColorToRGB(system), DesktopPaletteColor(system)) << std::hex << system;
}

TEST(Font, EveryAttributeChangeNotifiesOnce)
{
    TFont f;
    int changes = 0;
    f.OnChange = [&](TObject*) { ++changes; };
    f.SetStyle({fsBold});
    f.SetColor(clRed);
    f.SetHeight(-16);
    f.SetName("Marlett");
    f.SetHeight(-16);  // unchanged: no notification
    EXPECT_EQ(changes, 4);
    TFont g;
    // Assign replaces name, height, style and colour at once, yet counts as a single change.
    // Afterwards the font holds the values of a newly made one.
    f.Assign(&g);
    EXPECT_EQ(changes, 5);
    EXPECT_EQ(f.Name(), "MS Sans Serif");
    EXPECT_EQ(f.Size(), 8);
}

}  // namespace
