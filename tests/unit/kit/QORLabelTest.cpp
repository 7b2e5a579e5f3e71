// The kit label: its properties and events, the effect bitmap's pixel pass, and every
// look, placement and frame read back from the pixels it paints.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FileCtrl.h"
#include "Forms.h"
#include "kit/QORLabel.h"
#include "TestSupport.h"
#include "WindowInput.h"
#include "OSServices.h"

using namespace vcl;

namespace {

// Differs from the colours the labels paint with, so a pixel that still has it was not painted.
// Its three bytes also differ from each other, so swapped channels would show.
constexpr TColor kBack = 0x204060;  // what the parent shows where the label paints nothing
// Plain values and not system colours, because the raised and lowered passes are expected to write
// exactly these two, whatever colours Windows is set to.
constexpr TColor kLight = 0xFFFFFF;
constexpr TColor kDark = 0x808080;

// Reaches the effect bitmap and its pixel pass, and counts paints.
class Probe : public TQORLabel {
public:
    using TQORLabel::TQORLabel;
    using TQORLabel::ApplyEffect;
    using TQORLabel::EffectBitmap;
    int Paints = 0;

protected:
    void Paint() override
    {
        ++Paints;
        TQORLabel::Paint();
    }
};

// Turns a system colour into the value it has on this machine and drops the top byte, so that it
// can be compared with a pixel read back.
TColor Rgb(TColor c) { return ColorToRGB(c) & 0xFFFFFF; }

struct Picture {
    TBitmap bmp;
    TColor at(int x, int y) const { return PixelAt(bmp, x, y); }
    int W() const { return bmp.Width(); }
    int H() const { return bmp.Height(); }
};

// The control is painted over a solid background, so whatever it leaves alone comes back in that
// colour. Callers count or compare those pixels to see what was painted.
std::unique_ptr<Picture> Render(TControl* c, TColor background = kBack)
{
    auto p = std::make_unique<Picture>();
    RenderControl(c, &p->bmp, background);
    return p;
}

// A bitmap of the label's size in kBack with the caption written as the table says.
std::unique_ptr<Picture> Reference(TQORLabel* l, UINT align, int x, int y, const std::string& text)
{
    auto p = std::make_unique<Picture>();
    p->bmp.SetPixelFormat(pf24bit);
    p->bmp.SetSize(l->Width(), l->Height());
    TCanvas* c = p->bmp.Canvas();
    c->Brush()->SetColor(kBack);
    c->FillRect({0, 0, l->Width(), l->Height()});
    // Copies the label's font with its present colour and style, so the label must be set up
    // completely before the reference is made.
    c->Font()->Assign(l->Font());
    // The solid brush was needed for the fill. It has to be cleared before the text is written, or
    // the text would bring its own background box.
    c->Brush()->SetStyle(bsClear);
    // The alignment decides whether x is the left edge, the middle or the right edge of the text.
    // It stays set on this canvas, so text a caller adds later is aligned the same way.
    SetTextAlign(c->Handle(), align);
    c->TextOut(x, y, text);
    return p;
}

::testing::AssertionResult SamePixels(const Picture& a, const Picture& b)
{
    // Must come first, because the loops below read both pictures by the size of the first one.
    if (a.W() != b.W() || a.H() != b.H()) return ::testing::AssertionFailure() << "sizes differ";
    // The counter is raised inside the condition, and only for a pixel that differs. The position
    // kept is therefore the first difference from the top, row by row, while the count still
    // covers all of them.
    int diffs = 0;
    std::string first;
    for (int y = 0; y < a.H(); ++y)
        for (int x = 0; x < a.W(); ++x)
            if (a.at(x, y) != b.at(x, y) && diffs++ == 0)
                first = "(" + std::to_string(x) + "," + std::to_string(y) + ")";
    if (diffs == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << diffs << " pixels differ, first at " << first;
}

// The colour must be a plain RGB value, as PixelAt returns one. System colours have to go through
// Rgb first, or nothing would match.
int CountOf(const Picture& p, TColor c)
{
    int n = 0;
    for (int y = 0; y < p.H(); ++y)
        for (int x = 0; x < p.W(); ++x) n += p.at(x, y) == c;
    return n;
}

const char* LayoutName(TLayout l)
{
    // Indexed by the enum value, so the names must stand in the order in which TLayout declares
    // its layouts.
    static const char* names[] = {"lylefttop", "lycentertop", "lyrighttop", "lycenter", "lycenterbottom",
                                  "lycenterleft", "lycenterright"};
    return names[l];
}

// ---------------------------------------------------------------- properties

TEST(QORLabel, ConstructorSetsTheDefaults)
{
    Probe l(nullptr);
    EXPECT_EQ(l.Width(), 200);
    EXPECT_EQ(l.Height(), 20);
    EXPECT_EQ(l.LabelTyp(), ltnormal);
    EXPECT_EQ(l.LabelLayout(), lycenterleft);
    EXPECT_EQ(l.LabelBevel(), bfnone);
    // Searching backwards from position 0 can only match at the very start, so this checks the
    // prefix and leaves the rest of the address open.
    EXPECT_EQ(l.LabelExecute().rfind("mailto:", 0), 0u);
    EXPECT_EQ(l.Color(), clNone);
    EXPECT_EQ(l.ColorHoover(), clSilver);
    EXPECT_EQ(l.ColorGlow(), 12648447);
    EXPECT_EQ(l.ColorSingleBorder(), clBtnShadow);
    EXPECT_EQ(l.Caption(), "");
    EXPECT_EQ(l.ShortCaption(), " ");
    EXPECT_TRUE(l.ShowHint());
    // The constructor installs a click handler of its own. The opening of a hyperlink depends on
    // it, and a handler assigned later takes its place.
    EXPECT_TRUE(bool(l.OnClick));
    EXPECT_FALSE(bool(l.OnChange));
    EXPECT_EQ(l.Font()->Name(), "MS Sans Serif");
    EXPECT_EQ(l.Font()->Size(), 8);
    EXPECT_EQ(l.Font()->Color(), clWindowText);
    EXPECT_EQ(l.Font()->Style(), TFontStyles{});
    EXPECT_EQ(l.EffectBitmap()->Width(), 20);
    EXPECT_EQ(l.EffectBitmap()->Height(), 20);
    EXPECT_EQ(l.EffectBitmap()->PixelFormat(), pf24bit);
    EXPECT_TRUE(l.EffectBitmap()->Transparent());
    EXPECT_EQ(l.EffectBitmap()->TransparentMode(), tmAuto);
}

TEST(QORLabel, ColorGlowOfBlackIsStoredAsOneAndEverythingElseAsGiven)
{
    // Pairs of the colour given and the colour read back. Only an exact 0 is changed. The system
    // colour clScrollBar has low bytes of 0 too, but its top byte is set, so it is stored as
    // given.
    const TColor cases[][2] = {{0, 1}, {1, 1}, {clRed, clRed}, {0x123456, 0x123456}, {clBtnFace, clBtnFace},
                               {clScrollBar, clScrollBar}};
    for (auto [given, read] : cases) {
        Probe l(nullptr);
        l.SetColorGlow(given);
        EXPECT_EQ(l.ColorGlow(), read) << std::hex << given;
    }
}

TEST(QORLabel, HyperlinkMakesTheFontBlueAndUnderlinedForGood)
{
    Probe l(nullptr);
    l.SetLabelTyp(lthyperlink);
    EXPECT_EQ(l.Font()->Color(), clBlue);
    EXPECT_EQ(l.Font()->Style(), TFontStyles{fsUnderline});
    // The hyperlink look writes into the label's own font. Going back to the normal look does not
    // restore the old colour or style.
    l.SetLabelTyp(ltnormal);
    EXPECT_EQ(l.Font()->Color(), clBlue);
    EXPECT_EQ(l.Font()->Style(), TFontStyles{fsUnderline});
}

TEST(QORLabel, EveryCaptionAssignmentRepaintsAndReportsEvenTheSameTextTwice)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 100);
    auto* l = new Probe(&form);
    l->SetParent(&form);
    l->SetLabelTyp(ltglow);
    form.Show();
    // The first paint must be over before the count is read below.
    Application->ProcessMessages();
    int changes = 0;
    l->OnChange = [&](TObject* s) {
        EXPECT_EQ(s, l);
        ++changes;
    };
    const int before = l->Paints;
    l->SetCaption("Rot");
    l->SetCaption("Rot");
    // No messages are handled between the assignments and this line, so the label has to repaint
    // within SetCaption itself. Two repaints that were only requested could have merged into one.
    EXPECT_EQ(l->Paints - before, 2);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(l->Caption(), "Rot");
}

TEST(QORLabel, HiddenLabelStoresAndRebuildsButNeitherPaintsNorReports)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 100);
    auto* l = new Probe(&form);
    l->SetParent(&form);
    l->SetLabelTyp(ltglow);
    form.Show();
    // Hidden only after the form was shown, so the label has been through the same start as the
    // visible one above and differs in its visibility alone.
    l->Hide();
    Application->ProcessMessages();
    int changes = 0;
    l->OnChange = [&](TObject*) { ++changes; };
    const int before = l->Paints;
    l->SetCaption("$00FFFFFF");
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(l->Paints, before);
    EXPECT_EQ(l->Caption(), "$00FFFFFF");
    TCanvas* c = l->EffectBitmap()->Canvas();
    // The measuring font is set here, so the expected width does not rely on what the last rebuild
    // left on the canvas. The added 8 pixels are a margin of 4 on either side.
    c->Font()->Assign(l->Font());
    EXPECT_EQ(l->EffectBitmap()->Width(), c->TextWidth("$00FFFFFF") + 8);
}

TEST(QORLabel, FontChangeOfAGlowLabelRebuildsInTheNewStyleAndReports)
{
    Probe l(nullptr);
    l.SetLabelTyp(ltglow);
    l.SetCaption("FFFF");
    const int plainWidth = l.EffectBitmap()->Width();
    int changes = 0;
    l.OnChange = [&](TObject*) { ++changes; };
    // The style is changed on the font object, not through a setter of the label. The label has to
    // learn of it from the font's change notification, then rebuild its bitmap and report once.
    l.Font()->SetStyle({fsBold});
    EXPECT_EQ(changes, 1);
    // Bold strikes every character one pixel wider.
    EXPECT_EQ(l.EffectBitmap()->Width(), plainWidth + 4);
}

TEST(QORLabel, LooksWithoutEffectLeaveTheBitmapAlone)
{
    for (TLtype t : {ltnormal, ltfile, lthyperlink, lthoover, ltshadowed}) {
        Probe l(nullptr);
        l.SetLabelTyp(t);
        // Far wider than 20 pixels, so a rebuild would show in the size. The 20 by 20 below is
        // what the constructor made.
        l.SetCaption("Ein langer Text, der breiter ist");
        EXPECT_EQ(l.EffectBitmap()->Width(), 20) << int(t);
        EXPECT_EQ(l.EffectBitmap()->Height(), 20) << int(t);
    }
}

// ---------------------------------------------------------------- effect bitmap

struct EffectCase {
    const char* name;
    TLtype look;
    TColor glow;
    TColor background;
    // Pixels set to black before the pass runs, in place of real text.
    std::vector<TPoint> caption;
    std::vector<std::pair<TPoint, TColor>> recoloured;  // every other pixel keeps its colour
};

TEST(QORLabel, EffectPassRecoloursTheNeighboursOfCaptionPixels)
{
    // The halo is the glow colour 12648447 in hexadecimal. A TColor keeps red in its lowest byte
    // and blue in the third, which is why the value 1 in the cases below is the faintest red.
    const TColor halo = 0xC0FFFF, L = kLight, D = kDark;
    // Its blue byte is 0x99. That matters because a neighbour with a blue byte of 0 is skipped, as
    // the last case shows with 0x0033FF.
    const TColor face = 0x996633;
    // Raised puts light to the left, above and at the top left of a caption pixel, and dark at the
    // other five neighbours. Lowered swaps the two. Where two caption pixels share a neighbour,
    // the later one wins: with (3,5) and (5,5), the pixel (4,5) is first dark as the right
    // neighbour, then light as the left one. A glow of clScrollBar has low bytes of 0, which would
    // give a halo as black as the caption pixels, so 1 is written instead.
    const std::vector<EffectCase> cases = {
        {"glow, one pixel", ltglow, 12648447, face, {{5, 5}},
         {{{4, 5}, halo}, {{6, 5}, halo}, {{5, 4}, halo}, {{4, 4}, halo}, {{6, 4}, halo}, {{5, 6}, halo},
          {{4, 6}, halo}, {{6, 6}, halo}}},
        {"glow in a system colour, its low bytes unresolved", ltglow, clInfoBk, face, {{5, 5}},
         {{{4, 5}, 0x18}, {{6, 5}, 0x18}, {{5, 4}, 0x18}, {{4, 4}, 0x18}, {{6, 4}, 0x18}, {{5, 6}, 0x18},
          {{4, 6}, 0x18}, {{6, 6}, 0x18}}},
        {"glow whose low bytes are all 0 paints red 1 and does not spread", ltglow, clScrollBar, face, {{5, 5}},
         {{{4, 5}, 1}, {{6, 5}, 1}, {{5, 4}, 1}, {{4, 4}, 1}, {{6, 4}, 1}, {{5, 6}, 1}, {{4, 6}, 1}, {{6, 6}, 1}}},
        {"raised, one pixel", ltraised, 12648447, face, {{5, 5}},
         {{{4, 5}, L}, {{6, 5}, D}, {{5, 4}, L}, {{4, 4}, L}, {{6, 4}, D}, {{5, 6}, D}, {{4, 6}, D}, {{6, 6}, D}}},
        {"lowered, one pixel", ltlowered, 12648447, face, {{5, 5}},
         {{{4, 5}, D}, {{6, 5}, L}, {{5, 4}, D}, {{4, 4}, D}, {{6, 4}, L}, {{5, 6}, L}, {{4, 6}, L}, {{6, 6}, L}}},
        {"raised, the pixel between two is written last as light", ltraised, 12648447, face, {{3, 5}, {5, 5}},
         {{{2, 5}, L}, {{4, 5}, L}, {{3, 4}, L}, {{2, 4}, L}, {{4, 4}, L}, {{3, 6}, D}, {{2, 6}, D}, {{4, 6}, D},
          {{6, 5}, D}, {{5, 4}, L}, {{6, 4}, D}, {{5, 6}, D}, {{6, 6}, D}}},
        {"lowered, the pixel between two is written last as dark", ltlowered, 12648447, face, {{3, 5}, {5, 5}},
         {{{2, 5}, D}, {{4, 5}, D}, {{3, 4}, D}, {{2, 4}, D}, {{4, 4}, D}, {{3, 6}, L}, {{2, 6}, L}, {{4, 6}, L},
          {{6, 5}, L}, {{5, 4}, D}, {{6, 4}, L}, {{5, 6}, L}, {{6, 6}, L}}},
        {"raised, caption pixels side by side are never recoloured", ltraised, 12648447, face, {{5, 5}, {6, 5}},
         {{{4, 5}, L}, {{5, 4}, L}, {{4, 4}, L}, {{6, 4}, L}, {{5, 6}, D}, {{4, 6}, D}, {{6, 6}, D}, {{7, 5}, D},
          {{7, 4}, D}, {{7, 6}, D}}},
        {"raised, top-left corner: no row above, no column left", ltraised, 12648447, face, {{0, 0}},
         {{{1, 0}, D}, {{0, 1}, D}, {{1, 1}, D}}},
        {"raised, bottom-right corner: no row below, no column right", ltraised, 12648447, face, {{11, 11}},
         {{{10, 11}, L}, {{11, 10}, L}, {{10, 10}, L}}},
        {"a neighbour whose blue byte is 0 is never recoloured", ltraised, 12648447, 0x0033FF, {{5, 5}}, {}},
    };
    for (const EffectCase& cs : cases) {
        SCOPED_TRACE(cs.name);
        Probe l(nullptr);
        l.SetLabelTyp(cs.look);
        // Set for each look, though only the glow cases expect to find it. The raised and lowered
        // cases list nothing but light and dark.
        l.SetColorGlow(cs.glow);
        TBitmap* b = l.EffectBitmap();
        // The bitmap is prepared after the look and the glow colour are set, so nothing those
        // setters do to it can remain. With 12 pixels each way the last row and column are 11,
        // which the corner case uses.
        b->SetSize(12, 12);
        b->Canvas()->Brush()->SetColor(cs.background);
        b->Canvas()->FillRect({0, 0, 12, 12});
        for (TPoint p : cs.caption) b->Canvas()->SetPixels(p.X, p.Y, clBlack);
        l.ApplyEffect();
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x) {
                // All 144 pixels are checked, not just the listed ones, so a pass that recolours
                // one pixel too many fails as well.
                TColor want = cs.background;
                for (TPoint p : cs.caption)
                    if (p == TPoint{x, y}) want = clBlack;
                for (auto [p, c] : cs.recoloured)
                    if (p == TPoint{x, y}) want = c;
                EXPECT_EQ(PixelAt(*b, x, y), want) << "(" << x << "," << y << ")";
            }
    }
}

TEST(QORLabel, GlowBitmapHasTheCaptionInItsFontWithAHaloAroundEveryStroke)
{
    Probe l(nullptr);
    // The colour is set before the caption, so the bitmap is built with it. Red appears in neither
    // the background nor the halo, which makes the strokes easy to find.
    l.Font()->SetColor(clRed);
    l.SetLabelTyp(ltglow);
    l.SetCaption("Hallo, 42!");
    const TBitmap& b = *l.EffectBitmap();
    TCanvas* c = l.EffectBitmap()->Canvas();
    c->Font()->Assign(l.Font());
    ASSERT_EQ(b.Width(), c->TextWidth("Hallo, 42!") + 8);
    ASSERT_EQ(b.Height(), c->TextHeight("Hallo, 42!") + 8);
    const TColor face = Rgb(clBtnFace), halo = 0xC0FFFF;
    // If the button face had the halo's colour, the sorting of pixels below would mean nothing.
    ASSERT_NE(face, halo);
    int red = 0, halos = 0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            const TColor p = PixelAt(b, x, y);
            // Looks at the eight pixels around this one, leaving out those beyond the edge. A halo
            // pixel must touch the caption and a background pixel must not, which together prove
            // that the halo has no gaps and is one pixel wide.
            bool nextToCaption = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if ((dx || dy) && nx >= 0 && ny >= 0 && nx < b.Width() && ny < b.Height())
                        nextToCaption |= PixelAt(b, nx, ny) == clRed;
                }
            // The caption keeps 4 pixels away from every edge, so its halo is never cut off. A
            // blended pixel from smoothed text would be neither red nor halo and would fail in the
            // last branch.
            if (p == clRed) {
                ++red;
                EXPECT_TRUE(x >= 4 && y >= 4 && x < b.Width() - 4 && y < b.Height() - 4) << x << "," << y;
            } else if (p == halo) {
                ++halos;
                EXPECT_TRUE(nextToCaption) << x << "," << y;
            } else {
                EXPECT_EQ(p, face) << x << "," << y;
                EXPECT_FALSE(nextToCaption) << x << "," << y;
            }
        }
    // Makes sure that there was a caption to look at. Thin strokes have more pixels around them
    // than in them, hence the second check.
    EXPECT_GT(red, 20);
    EXPECT_GT(halos, red);
}

TEST(QORLabel, EmptyCaptionGivesABackgroundBitmapThatShowsNothing)
{
    Probe l(nullptr);
    l.SetLabelTyp(ltglow);
    l.SetCaption("");
    const TBitmap& b = *l.EffectBitmap();
    // No text leaves only the margin of 4 on each side. The height still holds one line of 13
    // pixels plus the margin, 21 in all.
    EXPECT_EQ(b.Width(), 8);
    EXPECT_EQ(b.Height(), 13 + 8);
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) ASSERT_EQ(PixelAt(b, x, y), Rgb(clBtnFace)) << x << "," << y;
    auto shown = Render(&l);
    // The bitmap consists of its transparent colour alone, so the parent's background shows in
    // every pixel of the label.
    EXPECT_EQ(CountOf(*shown, kBack), l.Width() * l.Height());
}

// ---------------------------------------------------------------- placement

// What a bitmap look shows: the effect bitmap at (bx, by) without its background.
std::unique_ptr<Picture> ExpectedBitmapLook(Probe& l, int bx, int by)
{
    auto p = std::make_unique<Picture>();
    p->bmp.SetPixelFormat(pf24bit);
    p->bmp.SetSize(l.Width(), l.Height());
    const TBitmap& b = *l.EffectBitmap();
    // An automatically transparent bitmap takes the colour of its bottom left pixel as the
    // transparent one. That pixel lies in the margin around the caption, so it has the background
    // colour.
    const TColor key = PixelAt(b, 0, b.Height() - 1);
    for (int y = 0; y < l.Height(); ++y)
        for (int x = 0; x < l.Width(); ++x) {
            // The label's pixel seen from the bitmap. A negative bx or by reaches into the bitmap:
            // with by = -4, row 0 of the label shows row 4. Anything beyond the bitmap stays
            // kBack.
            const int sx = x - bx, sy = y - by;
            TColor c = kBack;
            if (sx >= 0 && sy >= 0 && sx < b.Width() && sy < b.Height() && PixelAt(b, sx, sy) != key)
                c = PixelAt(b, sx, sy);
            p->bmp.Canvas()->SetPixels(x, y, c);
        }
    return p;
}

TEST(QORLabel, BitmapLooksPlaceTheBitmapByTheLayout)
{
    struct Size {
        int w, h;
    };
    // A roomy label, and one smaller than the bitmap so that the centred layouts clip
    // it on both sides.
    for (Size size : {Size{70, 40}, Size{20, 12}}) {
        for (TLtype look : {ltglow, ltraised, ltlowered}) {
            Probe l(nullptr);
            l.SetBounds(0, 0, size.w, size.h);
            l.SetLabelTyp(look);
            l.SetCaption("Ab");
            const int W = size.w, H = size.h;
            const int bw = l.EffectBitmap()->Width(), bh = l.EffectBitmap()->Height();
            // The expected corner of the bitmap for each layout, negative where the bitmap is
            // larger than the label. The bitmap is 21 high, so in the label of height 12 the
            // centred row is (12 - 21) / 2 = -4, since integer division drops the fraction towards
            // zero, and the bottom layout gives -9.
            const struct {
                TLayout layout;
                int x, y;
            } table[] = {
                {lylefttop, 0, 0},
                {lycentertop, (W - bw) / 2, 0},
                {lyrighttop, W - bw, 0},
                {lycenter, (W - bw) / 2, (H - bh) / 2},
                {lycenterbottom, (W - bw) / 2, H - bh},
                {lycenterleft, 0, (H - bh) / 2},
                {lycenterright, W - bw, (H - bh) / 2},
            };
            for (const auto& row : table) {
                l.SetLabelLayout(row.layout);
                auto shown = Render(&l);
                auto want = ExpectedBitmapLook(l, row.x, row.y);
                EXPECT_TRUE(SamePixels(*shown, *want)) << W << "x" << H << " look " << int(look) << " "
                                                       << LayoutName(row.layout);
                // Without this, a label that shows nothing would match an expected picture that is
                // empty too.
                EXPECT_LT(CountOf(*shown, kBack), W * H);
            }
        }
    }
}

TEST(QORLabel, ReadoutDrawsItsTwentyOneRowBitmapOneRowAboveTheLabel)
{
    Probe l(nullptr);
    l.SetBounds(0, 0, 73, 18);
    l.SetLabelLayout(lycenter);
    l.SetLabelBevel(bflowered);
    l.Font()->SetStyle({fsBold});
    l.SetLabelTyp(ltglow);
    l.SetCaption("$00FFFFFF");
    const int bw = l.EffectBitmap()->Width();
    // The placement expected below rests on this height: (18 - 21) / 2 is -1 in integer division,
    // so the bitmap's row 0 falls above the label and its row 1 lands on row 0.
    ASSERT_EQ(l.EffectBitmap()->Height(), 21);
    ASSERT_LE(bw, 73);
    auto shown = Render(&l);
    auto want = ExpectedBitmapLook(l, (73 - bw) / 2, -1);
    // Inside the frame, the label shows exactly the bitmap's rows 1 to 18.
    int visible = 0;
    // The outermost pixels are left out, because the frame is drawn over the bitmap there. They
    // are checked on their own at the end.
    for (int y = 1; y < 17; ++y)
        for (int x = 1; x < 72; ++x) {
            EXPECT_EQ(shown->at(x, y), want->at(x, y)) << x << "," << y;
            visible += shown->at(x, y) != kBack;
        }
    EXPECT_GT(visible, 100);
    EXPECT_EQ(shown->at(0, 0), Rgb(clBtnShadow));
    EXPECT_EQ(shown->at(72, 17), Rgb(clBtnHighlight));
}

TEST(QORLabel, TextLooksAlignTheCaptionByTheLayout)
{
    for (TLtype look : {ltnormal, lthyperlink, lthoover}) {
        Probe l(nullptr);
        l.SetBounds(0, 0, 80, 30);
        l.SetLabelTyp(look);
        // Must follow SetLabelTyp, because the hyperlink look turns the font blue. The underline
        // it adds stays, and Reference copies it along with the font.
        l.Font()->SetColor(clRed);
        l.SetCaption("Abc");
        // The text is 13 pixels high. The centred layouts halve label and text separately: 30 / 2
        // - 13 / 2 = 15 - 6 = 9, whereas (30 - 13) / 2 would give 8 and put the text one row too
        // high.
        const int W = 80, H = 30, th = 13;
        const struct {
            TLayout layout;
            UINT align;
            int x, y;
        } table[] = {
            {lylefttop, TA_LEFT, 2, 2},
            {lycentertop, TA_CENTER, W / 2, 2},
            {lyrighttop, TA_RIGHT, W - 3, 2},
            {lycenter, TA_CENTER, W / 2, H / 2 - th / 2},
            {lycenterbottom, TA_CENTER, W / 2, H - th - 2},
            {lycenterleft, TA_LEFT, 2, H / 2 - th / 2},
            {lycenterright, TA_RIGHT, W - 3, H / 2 - th / 2},
        };
        for (const auto& row : table) {
            l.SetLabelLayout(row.layout);
            auto shown = Render(&l);
            auto want = Reference(&l, row.align, row.x, row.y, "Abc");
            EXPECT_TRUE(SamePixels(*shown, *want)) << int(look) << " " << LayoutName(row.layout);
            // Proves that a caption was painted at all, since two empty pictures would also be
            // equal.
            EXPECT_GT(CountOf(*shown, clRed), 10);
        }
    }
}

TEST(QORLabel, DisabledTextLookIsAWhiteCopyUnderAShadowCaption)
{
    Probe l(nullptr);
    l.SetBounds(0, 0, 60, 20);
    l.SetCaption("Grün");
    l.SetEnabled(false);
    auto shown = Render(&l);
    // The empty text only prepares the canvas: background, the label's font, a clear brush and
    // left alignment. The two captions are then written by hand.
    auto want = Reference(&l, TA_LEFT, 0, 0, "");
    TCanvas* c = want->bmp.Canvas();
    c->Font()->SetColor(clWhite);
    // The white copy goes first, one pixel right of and below the caption, so that the shadow
    // colour covers it where they overlap. The caption itself is at row 20 / 2 - 13 / 2 = 4.
    c->TextOut(3, 5, "Grün");
    c->Font()->SetColor(clBtnShadow);
    c->TextOut(2, 4, "Grün");
    EXPECT_TRUE(SamePixels(*shown, *want));
    EXPECT_GT(CountOf(*shown, kLight), 5);
    EXPECT_GT(CountOf(*shown, Rgb(clBtnShadow)), 5);
    // The colours are for painting only. The label's own font must come out of it unchanged.
    EXPECT_EQ(l.Font()->Color(), clWindowText);
}

TEST(QORLabel, DisabledGlowLabelLooksLikeAnEnabledOne)
{
    Probe l(nullptr);
    l.SetBounds(0, 0, 73, 18);
    l.SetLabelTyp(ltglow);
    l.SetCaption("#FFFFFF");
    auto enabled = Render(&l);
    l.SetEnabled(false);
    auto disabled = Render(&l);
    // The bitmap looks show no sign of being disabled, unlike the text looks. The count below
    // keeps two blank pictures from passing as equal.
    EXPECT_TRUE(SamePixels(*enabled, *disabled));
    EXPECT_LT(CountOf(*enabled, kBack), 73 * 18);
}

TEST(QORLabel, FileLookWritesTheShortenedPathFourPixelsFurtherIn)
{
    const std::string path = "C:\\Programme\\Quendrix\\Einstellungen\\kestrab4.ini";
    const int W = 120, H = 20;
    // The side layouts move in by 4 against the other text looks, from 2 to 6 and from W - 3 to W
    // - 7, while the centred ones keep W / 2. The rows follow the same rule as there: 20 / 2 - 13
    // / 2 = 4 in the middle and 20 - 13 - 2 = 5 at the bottom.
    const struct {
        TLayout layout;
        UINT align;
        int x, y;
    } table[] = {
        {lylefttop, TA_LEFT, 6, 2},
        {lycentertop, TA_CENTER, W / 2, 2},
        {lyrighttop, TA_RIGHT, W - 7, 2},
        {lycenter, TA_CENTER, W / 2, 4},
        {lycenterbottom, TA_CENTER, W / 2, 5},
        {lycenterleft, TA_LEFT, 6, 4},
        {lycenterright, TA_RIGHT, W - 7, 4},
    };
    for (const auto& row : table) {
        Probe l(nullptr);
        l.SetBounds(0, 0, W, H);
        l.SetLabelTyp(ltfile);
        l.SetLabelLayout(row.layout);
        l.SetCaption(path);
        auto shown = Render(&l);
        // Only lends its canvas for measuring, so its size does not matter. It needs the label's
        // font, as the shortening depends on the width of the text.
        TBitmap probe;
        probe.SetSize(1, 1);
        probe.Canvas()->Font()->Assign(l.Font());
        const std::string expected = MinimizeName(path, probe.Canvas(), W - 8);
        // The path has to be too long for the 112 pixels allowed, or the test would pass without
        // anything being shortened.
        ASSERT_NE(expected, path);
        EXPECT_EQ(l.ShortCaption(), expected);
        // Shortening affects only what is shown. Caption keeps the full path.
        EXPECT_EQ(l.Caption(), path);
        auto want = Reference(&l, row.align, row.x, row.y, expected);
        EXPECT_TRUE(SamePixels(*shown, *want)) << LayoutName(row.layout);
    }
}

TEST(QORLabel, ShadowedLookPaintsBackgroundAndFrameOnly)
{
    Probe l(nullptr);
    l.SetBounds(0, 0, 40, 16);
    l.SetLabelTyp(ltshadowed);
    l.SetColor(clYellow);
    l.SetLabelBevel(bfsingle);
    l.SetColorSingleBorder(clRed);
    l.SetCaption("Schatten");
    auto shown = Render(&l);
    // The frame takes one pixel on each side, which leaves 38 by 14 of background. These 532
    // pixels and the 108 of the frame make up all 640 of the label, so there is none left for the
    // caption.
    EXPECT_EQ(CountOf(*shown, clYellow), 38 * 14);
    EXPECT_EQ(CountOf(*shown, clRed), 2 * 40 + 2 * 14);
}

// ---------------------------------------------------------------- frames

TEST(QORLabel, FramesAreTwoPolylinesDrawnOverTheBackground)
{
    const TColor hi = Rgb(clBtnHighlight), sh = Rgb(clBtnShadow);
    // With equal colours a raised frame could not be told from a lowered one.
    ASSERT_NE(hi, sh);
    const int W = 30, H = 12;
    // The first colour belongs to the left column and top row, the second to the right column and
    // bottom row.
    const struct {
        TBevelFrame bevel;
        TColor first, second;
        int bottomFrom;  // the bottom row's second colour runs from here to the right
    } table[] = {
        {bfnone, clYellow, clYellow, W},
        {bfraised, hi, sh, 2},
        {bflowered, sh, hi, 2},
        {bfsingle, clRed, clRed, 1},
    };
    for (const auto& row : table) {
        Probe l(nullptr);
        l.SetBounds(0, 0, W, H);
        l.SetColor(clYellow);
        l.SetColorSingleBorder(clRed);
        l.SetLabelBevel(row.bevel);
        auto shown = Render(&l);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                TColor want = clYellow;
                if (row.bevel != bfnone) {
                    // The first line owns the corners at the top right and bottom left, so this
                    // test has to come before the one for the second colour. For a raised frame,
                    // the bottom row then reads first colour at 0, background at 1 and second
                    // colour from 2 on.
                    if (x == 0 || y == 0)
                        want = row.first;
                    else if (x == W - 1 || (y == H - 1 && x >= row.bottomFrom))
                        want = row.second;
                }
                EXPECT_EQ(shown->at(x, y), want) << int(row.bevel) << " (" << x << "," << y << ")";
            }
    }
}

TEST(QORLabel, RaisedAndLoweredFramesLeaveOnePixelOfTheBottomRowUnframed)
{
    for (TBevelFrame f : {bfraised, bflowered}) {
        Probe l(nullptr);
        l.SetBounds(0, 0, 25, 10);
        l.SetLabelBevel(f);
        auto shown = Render(&l);
        // The label has no background colour of its own here, so the gap at x = 1 shows the
        // parent. Its neighbours on both sides belong to the frame.
        EXPECT_EQ(shown->at(1, 9), kBack) << int(f);
        EXPECT_NE(shown->at(0, 9), kBack) << int(f);
        EXPECT_NE(shown->at(2, 9), kBack) << int(f);
    }
}

// ---------------------------------------------------------------- pointer

TEST(QORLabel, HooverLabelShowsItsColourAndARaisedFrameOnlyWhileThePointerIsInside)
{
    Probe l(nullptr);
    l.SetBounds(0, 0, 40, 16);
    l.SetLabelTyp(lthoover);
    l.SetLabelBevel(bflowered);
    const TColor hi = Rgb(clBtnHighlight), sh = Rgb(clBtnShadow);

    // Entering changes the LabelBevel property itself, not just the painting, so the label has to
    // remember the lowered frame until the pointer leaves.
    SendEnter(&l);
    EXPECT_TRUE(l.MouseInside());
    EXPECT_EQ(l.LabelBevel(), bfraised);
    auto inside = Render(&l);
    // A point inside the frame. There is no caption, so it shows the hover colour, and after
    // leaving the parent's background, as Color is clNone.
    EXPECT_EQ(inside->at(10, 8), clSilver);
    EXPECT_EQ(inside->at(0, 0), hi);
    EXPECT_EQ(inside->at(39, 15), sh);

    SendLeave(&l);
    EXPECT_FALSE(l.MouseInside());
    EXPECT_EQ(l.LabelBevel(), bflowered);
    auto outside = Render(&l);
    EXPECT_EQ(outside->at(10, 8), kBack);
    EXPECT_EQ(outside->at(0, 0), sh);
    EXPECT_EQ(outside->at(39, 15), hi);
}

TEST(QORLabel, HooverLabelLetsGoOfItsHoverLookWhenThePointerLeavesWithAButtonHeld)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 200, 100);
    auto* l = new Probe(&form);
    l->SetParent(&form);
    l->SetBounds(10, 10, 40, 16);
    l->SetLabelTyp(lthoover);
    l->SetLabelBevel(bflowered);
    form.Show();
    Application->ProcessMessages();
    // Taken before the pointer comes near, as the look to which the label has to return.
    const auto before = Render(l);

    WindowInput::MoveTo(l, 5, 5);
    WindowInput::Press(l, 5, 5);
    EXPECT_EQ(Render(l)->at(10, 8), clSilver);
    // The point lies outside the 200 by 100 form and the button is still held, so the label must
    // notice the leaving from this move and not wait for the release.
    WindowInput::MoveInWindow(l, TPoint{300, 300});
    EXPECT_FALSE(l->MouseInside());
    EXPECT_EQ(l->LabelBevel(), bflowered);
    EXPECT_TRUE(SamePixels(*Render(l), *before));
    // The release must not put the label back into its hover state.
    WindowInput::ReleaseInWindow(l, TPoint{300, 300});
    EXPECT_FALSE(l->MouseInside());
}

TEST(QORLabel, FrameSetWhileThePointerIsInsideAHooverLabelIsUndoneOnLeaving)
{
    Probe l(nullptr);
    l.SetLabelTyp(lthoover);
    l.SetLabelBevel(bflowered);
    SendEnter(&l);
    // Entering has already saved the lowered frame. This changes only the current one, and leaving
    // overwrites it with the saved value.
    l.SetLabelBevel(bfsingle);
    SendLeave(&l);
    EXPECT_EQ(l.LabelBevel(), bflowered);
}

TEST(QORLabel, OtherLooksKeepTheirFrameAndShowNoHoverColour)
{
    Probe l(nullptr);
    l.SetBounds(0, 0, 40, 16);
    l.SetLabelBevel(bflowered);
    SendEnter(&l);
    EXPECT_TRUE(l.MouseInside());
    // Tracking the pointer is common to these looks, but the raised frame and the hover colour
    // belong to lthoover. This label has the default look, ltnormal.
    EXPECT_EQ(l.LabelBevel(), bflowered);
    EXPECT_EQ(Render(&l)->at(10, 8), kBack);
    SendLeave(&l);
}

TEST(QORLabel, HyperlinkSetsTheHandPointerForTheWholeApplicationWhileInside)
{
    const struct {
        TLtype look;
        TCursor inside;
    } table[] = {{lthyperlink, crHandPoint}, {ltnormal, crDefault}, {lthoover, crDefault}, {ltglow, crDefault}};
    for (const auto& row : table) {
        Probe l(nullptr);
        l.SetLabelTyp(row.look);
        SendEnter(&l);
        // The cursor is set on Screen and so holds for all windows. Every enter needs its leave,
        // or the hand would stay for the next row and for later tests.
        EXPECT_EQ(Screen->Cursor(), row.inside) << int(row.look);
        SendLeave(&l);
        EXPECT_EQ(Screen->Cursor(), crDefault) << int(row.look);
    }
}

TEST(QORLabel, DisabledLabelDoesNotTrackThePointer)
{
    Probe l(nullptr);
    l.SetLabelTyp(lthyperlink);
    l.SetEnabled(false);
    SendEnter(&l);
    // A disabled label ignores the enter completely, so neither its flag nor the shared cursor
    // changes.
    EXPECT_FALSE(l.MouseInside());
    EXPECT_EQ(Screen->Cursor(), crDefault);
    SendLeave(&l);
}

TEST(QORLabel, LeavingUndoesOnlyWhatEnteringDid)
{
    // Entered while disabled, left once enabled again: there is no saved frame to
    // put back, so the frame stays as set.
    Probe a(nullptr);
    a.SetLabelTyp(lthoover);
    a.SetLabelBevel(bflowered);
    a.SetEnabled(false);
    SendEnter(&a);
    // Enabled between the two events, so the leave reaches a label that never handled the enter.
    a.SetEnabled(true);
    SendLeave(&a);
    EXPECT_EQ(a.LabelBevel(), bflowered);

    // Disabled while the pointer is inside: leaving still gives back the cursor and
    // the frame.
    Probe b(nullptr);
    b.SetLabelTyp(lthyperlink);
    SendEnter(&b);
    ASSERT_EQ(Screen->Cursor(), crHandPoint);
    // The leave has to be handled even though the label is disabled by now, or the hand pointer
    // would remain for the whole application.
    b.SetEnabled(false);
    SendLeave(&b);
    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_FALSE(b.MouseInside());
}

// ---------------------------------------------------------------- opening

TEST(QORLabel, ClickOnAHyperlinkOpensLabelExecuteAndNothingElseDoes)
{
    // Both recorders must exist before the first click, because they collect what the labels open
    // and report during the test.
    OpenRecorder opener;
    ErrorRecorder errors;
    Probe link(nullptr);
    link.SetLabelTyp(lthyperlink);
    // Each label has its own target, so a failure shows which of them opened something.
    link.SetLabelExecute("quendrix-test:farbe");
    Click(&link);
    EXPECT_EQ(opener.Opened(), std::vector<std::string>{"quendrix-test:farbe"});

    Probe plain(nullptr);
    plain.SetLabelExecute("quendrix-test:normal");
    Click(&plain);

    Probe own(nullptr);
    own.SetLabelTyp(lthyperlink);
    own.SetLabelExecute("quendrix-test:eigen");
    int clicks = 0;
    // Replaces the handler the constructor installed, and the opening goes with it. The label only
    // counts its click.
    own.OnClick = [&](TObject*) { ++clicks; };
    Click(&own);
    EXPECT_EQ(clicks, 1);

    Probe broken(nullptr);
    broken.SetLabelTyp(lthyperlink);
    broken.SetLabelExecute("");
    Click(&broken);

    // Still the one entry from the first label, although three more were clicked since.
    EXPECT_EQ(opener.Opened(), std::vector<std::string>{"quendrix-test:farbe"});
    EXPECT_TRUE(errors.Messages.empty());
}

}  // namespace
