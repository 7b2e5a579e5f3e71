// The kit button's pictures, read back from the pixels it paints: the grey and
// light-grey glyphs, the checkerboard, the placing of glyph and caption, every look of
// the enabled and the disabled button and the edge styles.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Internal.h"
#include "kit/QORButton.h"
#include "TestSupport.h"
#include "OSServices.h"

using namespace vcl;

namespace {

constexpr TColor kBack = 0x204060;     // what the parent shows where the button paints nothing
constexpr TColor kHi = 0x90F0FF;       // ColorHighlight
constexpr TColor kHiText = 0x0000C0;   // ColorHighlightText
constexpr TColor kFont = 0x00A000;     // the font colour
constexpr TColor kLight = 0xE0F8E8;    // ColorEdgeLight
constexpr TColor kShadow = 0x303030;   // ColorEdgeShadow
constexpr TColor kSpezial = 0xFFFFFF;  // ColorSpezialFrame
constexpr TColor kDot = 0xDADADA;      // the checkerboard's two greys
constexpr TColor kGrid = 0xC0C0C0;

TColor Rgb(TColor c) { return ColorToRGB(c) & 0xFFFFFF; }

// Reaches the pointer and mouse handling directly, so that a test can put the button
// into any state without a window around it.
class Probe : public TQORButton {
public:
    Probe() : TQORButton(nullptr)
    {
        SetColorHighlight(kHi);
        SetColorHighlightText(kHiText);
        SetColorEdgeLight(kLight);
        SetColorEdgeShadow(kShadow);
        SetColorSpezialFrame(kSpezial);
        Font()->SetColor(kFont);
    }
    void Enter() { CMMouseEnter(); }
    void Press() { MouseDown(mbLeft, {}, 1, 1); }
};

// A 24-bit bitmap whose rows are given as colours; the bottom-left one is the key.
std::unique_ptr<TBitmap> Picture(const std::vector<std::vector<TColor>>& rows)
{
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(pf24bit);
    b->SetSize(int(rows[0].size()), int(rows.size()));
    for (int y = 0; y < b->Height(); ++y) {
        uint8_t* p = b->ScanLine(y);
        for (int x = 0; x < b->Width(); ++x) {
            const TColor c = rows[size_t(y)][size_t(x)];
            p[3 * x] = uint8_t(GetBValue(c));
            p[3 * x + 1] = uint8_t(GetGValue(c));
            p[3 * x + 2] = uint8_t(GetRValue(c));
        }
    }
    return b;
}

// A glyph whose every pixel says where it came from: red 16x + 8, green 16y + 8.
std::unique_ptr<TBitmap> CoordinateGlyph(int w, int h)
{
    std::vector<std::vector<TColor>> rows(size_t(h), std::vector<TColor>(size_t(w), 0));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) rows[size_t(y)][size_t(x)] = RGB(16 * x + 8, 16 * y + 8, 0xC0);
    return Picture(rows);
}

struct Shot {
    TBitmap bmp;
    TColor at(int x, int y) const { return PixelAt(bmp, x, y); }
};

std::unique_ptr<Shot> Render(TControl* c, TColor background = kBack)
{
    auto s = std::make_unique<Shot>();
    RenderControl(c, &s->bmp, background);
    return s;
}

// Paints only the part `clip` of the control, as when the platform repaints a part of
// it, into a bitmap of the control's size filled with kBack.
std::unique_ptr<Shot> RenderPart(TControl* c, const TRect& part)
{
    auto s = std::make_unique<Shot>();
    s->bmp.SetPixelFormat(pf24bit);
    s->bmp.SetSize(c->Width(), c->Height());
    s->bmp.Canvas()->Brush()->SetColor(kBack);
    s->bmp.Canvas()->FillRect({0, 0, c->Width(), c->Height()});
    const std::unique_ptr<TPaintDevice> device = OpenPictureDevice(BitmapPixelsForWrite(s->bmp));
    device->Enter({0, 0}, part);
    static_cast<TGraphicControl*>(c)->PaintOn(*device, part);
    device->Leave();
    return s;
}

std::string Hex(TColor c)
{
    std::ostringstream o;
    o << std::hex << (c & 0xFFFFFF);
    return o.str();
}

// Compares a whole picture with a model; names the first few wrong pixels.
template <class Model>
::testing::AssertionResult Matches(const Shot& s, Model want)
{
    std::string wrong;
    int count = 0;
    for (int y = 0; y < s.bmp.Height(); ++y)
        for (int x = 0; x < s.bmp.Width(); ++x)
            if (s.at(x, y) != want(x, y) && count++ < 4)
                wrong += " (" + std::to_string(x) + "," + std::to_string(y) + ") " + Hex(s.at(x, y)) + " not " + Hex(want(x, y));
    if (count == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << count << " pixels wrong:" << wrong;
}

// The checkerboard as a pressed or latched enabled button shows it: pattern pixel
// (x, y) on control pixel (x, y), $DADADA where x + y is even.
TColor PatternAt(int x, int y) { return (x + y) % 2 == 0 ? kDot : kGrid; }

// The disabled latched look: the pattern drawn at (1, 1) with its silver left out.
TColor DotsAt(const TControl& c, int x, int y)
{
    const bool onPattern = x >= 1 && y >= 1 && x <= c.Width() - 2 && y <= c.Height() - 2;
    return onPattern && (x + y) % 2 == 0 ? kDot : kBack;
}

// ---------------------------------------------------------------- grey levels

TEST(QORButtonGlyphs, GreyAndDisabledLevelsFollowTheWeightedSum)
{
    struct Case {
        TColor pixel;
        int grey, disabled;
    };
    const Case cases[] = {
        {RGB(200, 100, 50), 124, 205},   // 124.5, truncated
        {RGB(0, 0, 255), 28, 193},       // 28.05
        {RGB(1, 0, 0), 0, 190},
        {RGB(0, 0, 0), 0, 190},
        {RGB(255, 255, 255), 255, 221},
        {RGB(100, 100, 100), 100, 202},
        // In extended precision these greys keep their level; in double arithmetic the
        // sum falls just short of them.
        {RGB(101, 101, 101), 101, 202},
        {RGB(128, 128, 128), 128, 206},
        {RGB(1, 1, 1), 1, 190},
        // Extended precision falls short of some greys too: the sum for 14 is just under 14.
        {RGB(14, 14, 14), 13, 191},
        // Added red, green, blue: 0.30 + (0.59·5 + 0.11·25) would give 5.
        {RGB(1, 5, 25), 6, 190},
    };
    std::vector<TColor> row;
    for (const Case& c : cases) row.push_back(c.pixel);
    const TColor key = RGB(255, 0, 255);
    std::vector<TColor> keyRow(row.size(), key);
    auto glyph = Picture({row, keyRow});

    Probe b;
    b.SetGlyph(glyph.get());
    ASSERT_TRUE(b.GlyphsPrepared());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const int x = int(i);
        const Case& c = cases[i];
        EXPECT_EQ(PixelAt(*b.GlyphGray(), x, 0), RGB(c.grey, c.grey, c.grey)) << Hex(c.pixel);
        EXPECT_EQ(PixelAt(*b.GlyphDisabled(), x, 0), RGB(c.disabled, c.disabled, c.disabled)) << Hex(c.pixel);
        EXPECT_EQ(PixelAt(*b.Glyph(), x, 0), c.pixel) << "the glyph itself stays as it was";
        EXPECT_EQ(PixelAt(*b.GlyphGray(), x, 1), key);
        EXPECT_EQ(PixelAt(*b.GlyphDisabled(), x, 1), key);
    }
    for (const TBitmap* v : {static_cast<const TBitmap*>(b.Glyph()), b.GlyphGray(), b.GlyphDisabled()}) {
        EXPECT_EQ(v->PixelFormat(), pf24bit);
        EXPECT_TRUE(v->Transparent());
        EXPECT_EQ(v->TransparentMode(), tmAuto);
    }
}

// Key pixels stay key pixels; a new grey that equals a grey key turns transparent in
// that variant only.
TEST(QORButtonGlyphs, KeyPixelsAndGreysThatMeetTheKeyStayTransparent)
{
    const TColor key = RGB(205, 205, 205);
    const TColor toKeyGrey = RGB(205, 205, 206);     // grey 205, disabled 215
    const TColor toKeyDisabled = RGB(200, 100, 50);  // grey 124, disabled 205
    const TColor plain = RGB(0, 0, 255);             // grey 28, disabled 193
    auto glyph = Picture({{plain, toKeyGrey, toKeyDisabled, key}, {key, key, key, key}});

    Probe b;
    b.SetBounds(0, 0, 20, 10);
    b.SetCaptionPosition(tp_none);
    b.SetGlyph(glyph.get());
    // Glyph 4 × 2 at (8, 4).
    struct Look {
        const char* name;
        bool enabled;
        TColor at[4];  // what control pixels (8..11, 4) show
    };
    const Look looks[] = {
        {"idle: grey", true, {RGB(28, 28, 28), kBack, RGB(124, 124, 124), kBack}},
        {"disabled", false, {RGB(193, 193, 193), RGB(215, 215, 215), kBack, kBack}},
    };
    for (const Look& l : looks) {
        b.SetEnabled(l.enabled);
        auto s = Render(&b);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(s->at(8 + i, 4), l.at[i]) << l.name << " column " << i;
        EXPECT_EQ(s->at(9, 5), kBack) << l.name << ": the key row";
    }
    EXPECT_EQ(PixelAt(*b.GlyphGray(), 1, 0), key);
    EXPECT_EQ(PixelAt(*b.GlyphDisabled(), 2, 0), key);
}

// ---------------------------------------------------------------- the pattern

TEST(QORButtonPattern, IsACheckerboardTwoPixelsSmallerThanTheControl)
{
    struct Case {
        int w, h;
    };
    const Case cases[] = {{24, 24}, {9, 6}, {3, 3}, {2, 10}, {10, 2}, {1, 1}};
    for (const Case& c : cases) {
        Probe b;
        b.SetBounds(0, 0, c.w, c.h);
        const TBitmap* p = b.DownPattern();
        const int pw = std::max(0, c.w - 2), ph = std::max(0, c.h - 2);
        if (pw == 0 || ph == 0) {
            EXPECT_TRUE(p->Empty()) << c.w << "x" << c.h;
        } else {
            ASSERT_EQ(p->Width(), pw) << c.w << "x" << c.h;
            ASSERT_EQ(p->Height(), ph) << c.w << "x" << c.h;
        }
        EXPECT_EQ(p->PixelFormat(), pf24bit);
        EXPECT_EQ(p->TransparentMode(), tmFixed);
        EXPECT_EQ(p->TransparentColor(), clSilver);
        for (int y = 0; y < p->Height(); ++y)
            for (int x = 0; x < p->Width(); ++x) ASSERT_EQ(PixelAt(*p, x, y), PatternAt(x, y)) << x << "," << y;
        // A control too small for a pattern still paints its latched looks.
        b.SetDown(true);
        b.SetEdgestyle(bs_none);
        for (bool enabled : {true, false}) {
            b.SetEnabled(enabled);
            auto s = Render(&b);
            EXPECT_TRUE(Matches(*s, [&](int x, int y) {
                if (!enabled) return DotsAt(b, x, y);
                return x < p->Width() && y < p->Height() ? PatternAt(x, y) : kBack;
            })) << c.w << "x" << c.h << (enabled ? " enabled" : " disabled");
        }
    }
}

// Enabled, pattern pixel (x, y) lands on control pixel (x, y) and the two last columns
// and rows keep what was there; disabled, it lands on (x + 1, y + 1) with only its
// $DADADA dots.
TEST(QORButtonPattern, LandsOnTheControlAsTheLatchedLooksPlaceIt)
{
    struct Look {
        const char* name;
        bool enabled, hovered, pressed, down;
    };
    const Look looks[] = {
        {"latched", true, false, false, true},
        {"pressed", true, true, true, false},
        {"pressed and latched", true, true, true, true},
        {"disabled and latched", false, false, false, true},
    };
    for (const Look& l : looks) {
        Probe p;
        p.SetBounds(0, 0, 11, 8);
        p.SetEdgestyle(bs_none);
        p.SetCaptionPosition(tp_none);
        p.SetDown(l.down);
        if (l.hovered) p.Enter();
        if (l.pressed) p.Press();
        p.SetEnabled(l.enabled);
        auto s = Render(&p);
        EXPECT_TRUE(Matches(*s, [&](int x, int y) {
            if (!l.enabled) return DotsAt(p, x, y);
            return x < 9 && y < 6 ? PatternAt(x, y) : kBack;
        })) << l.name;
    }
}

// The pattern and the highlight cover only the part being repainted, pattern pixel
// (x, y) still on control pixel (x, y); with bs_architectural they stop 3 pixels
// inside that part.
TEST(QORButtonPattern, CopiesOnlyThePartBeingRepaintedAtItsOwnPlace)
{
    const TRect part{3, 2, 16, 12};  // odd offset: a copy from the pattern's corner would flip the parity
    struct Case {
        const char* name;
        TBStil style;
        bool pressed;
        int inset;
    };
    const Case cases[] = {
        {"pressed", bs_none, true, 0},
        {"hovered", bs_none, false, 0},
        {"pressed, architectural", bs_architectural, true, 3},
        {"hovered, architectural", bs_architectural, false, 3},
    };
    for (const Case& c : cases) {
        Probe b;
        b.SetBounds(0, 0, 24, 20);
        b.SetCaptionPosition(tp_none);
        b.SetEdgestyle(c.style);
        b.Enter();
        if (c.pressed) b.Press();
        auto s = RenderPart(&b, part);
        const TRect filled{part.Left + c.inset, part.Top + c.inset, part.Right - c.inset, part.Bottom - c.inset};
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x) {
                if (c.style == bs_architectural && (x == 2 || y == 2 || x == 21 || y == 17)) continue;  // its lines
                const TColor want = !filled.Contains({x, y}) ? kBack : c.pressed ? PatternAt(x, y) : kHi;
                ASSERT_EQ(s->at(x, y), want) << c.name << " at " << x << "," << y;
            }
    }
}

// ---------------------------------------------------------------- layout

TEST(QORButtonLayout, PlacesGlyphAndCaptionForEveryPosition)
{
    // "Wx" is 16 pixels wide (w 15, h 7) and 13 high; "" gives w -1 and h 0.
    struct Case {
        const char* name;
        TBSTextPos pos;
        int W, H, GW, GH, M;
        const char* caption;
        TQORButton::TLayout want;
    };
    const Case cases[] = {
        {"none", tp_none, 41, 37, 10, 8, 3, "Wx", {0, 0, 15, 14}},
        {"left", tp_left, 41, 37, 10, 8, 3, "Wx", {13, 12, 23, 14}},
        {"right", tp_right, 41, 37, 10, 8, 3, "Wx", {28, 12, 8, 14}},
        {"bottom", tp_bottom, 41, 37, 10, 8, 3, "Wx", {20, 18, 15, 7}},
        {"top", tp_top, 41, 37, 10, 8, 3, "Wx", {20, 6, 15, 22}},
        {"center", tp_center, 41, 37, 10, 8, 3, "Wx", {20, 12, 15, 14}},
        // Negative offsets are halved toward zero.
        {"none, glyph wider and higher than the control", tp_none, 10, 10, 15, 13, 3, "Wx", {0, 0, -2, -1}},
        {"left, too narrow", tp_left, 20, 16, 10, 8, 4, "Wx", {3, 1, 14, 4}},
        {"right, too narrow", tp_right, 20, 16, 10, 8, 4, "Wx", {17, 1, -4, 4}},
        {"top, too low", tp_top, 20, 21, 10, 8, 3, "Wx", {10, -1, 5, 15}},
        {"bottom, too low", tp_bottom, 20, 21, 10, 8, 3, "Wx", {10, 9, 5, -2}},
        {"left, empty caption", tp_left, 30, 20, 10, 8, 4, "", {8, 3, 12, 6}},
    };
    for (const Case& c : cases) {
        Probe b;
        b.SetBounds(0, 0, c.W, c.H);
        b.SetShowAllwaysColor(true);  // the glyph in its own colours
        b.SetCaptionPosition(c.pos);
        b.SetMargin(c.M);
        b.SetCaption(c.caption);
        auto glyph = CoordinateGlyph(c.GW, c.GH);
        b.SetGlyph(glyph.get());

        const TQORButton::TLayout l = b.Layout();
        EXPECT_EQ(l.CaptionX, c.want.CaptionX) << c.name;
        EXPECT_EQ(l.CaptionY, c.want.CaptionY) << c.name;
        EXPECT_EQ(l.GlyphX, c.want.GlyphX) << c.name;
        EXPECT_EQ(l.GlyphY, c.want.GlyphY) << c.name;

        // What the idle button must look like: the glyph at its origin, then the
        // caption centred on its point.
        Shot want;
        want.bmp.SetPixelFormat(pf24bit);
        want.bmp.SetSize(c.W, c.H);
        TCanvas* w = want.bmp.Canvas();
        w->Brush()->SetColor(kBack);
        w->FillRect({0, 0, c.W, c.H});
        glyph->SetTransparent(true);
        w->Draw(c.want.GlyphX, c.want.GlyphY, glyph.get());
        if (c.pos != tp_none) {
            w->Font()->Assign(b.Font());
            w->Brush()->SetStyle(bsClear);
            SetTextAlign(w->Handle(), TA_CENTER);
            w->TextOut(c.want.CaptionX, c.want.CaptionY, c.caption);
        }
        auto s = Render(&b);
        EXPECT_TRUE(Matches(*s, [&](int x, int y) { return want.at(x, y); })) << c.name;
    }
}

TEST(QORButtonLayout, NoneNeverDrawsTheCaption)
{
    Probe b;
    b.SetBounds(0, 0, 40, 30);
    b.SetCaption("Wx");
    b.SetCaptionPosition(tp_none);
    for (bool enabled : {true, false}) {
        b.SetEnabled(enabled);
        auto s = Render(&b);
        EXPECT_TRUE(Matches(*s, [](int, int) { return kBack; })) << (enabled ? "enabled" : "disabled");
    }
}

// ---------------------------------------------------------------- looks

enum class Back { Parent, Highlight, Pattern, Dots };
enum class GlyphShows { None, Colour, Grey, Disabled };
enum class Ink { Font, HighlightText, Engraved };
enum class Edges { None, Raised, Sunken, Disabled };

TEST(QORButtonLooks, EveryStateShowsItsBackgroundGlyphCaptionAndEdges)
{
    struct Case {
        const char* name;
        bool enabled = true, hovered = false, pressed = false, down = false;
        bool showAllwaysColor = false, animation = true, narrowGlyph = false;
        TColor highlight = kHi;
        Back back;
        GlyphShows glyph;
        int shift;
        Ink ink;
        Edges edges;
    };
    const Case cases[] = {
        {.name = "idle", .back = Back::Parent, .glyph = GlyphShows::Grey, .shift = 0, .ink = Ink::Font, .edges = Edges::None},
        {.name = "idle, always colour", .showAllwaysColor = true,
         .back = Back::Parent, .glyph = GlyphShows::Colour, .shift = 0, .ink = Ink::Font, .edges = Edges::None},
        {.name = "latched", .down = true,
         .back = Back::Pattern, .glyph = GlyphShows::Colour, .shift = 0, .ink = Ink::HighlightText, .edges = Edges::Sunken},
        {.name = "idle, pressed elsewhere", .pressed = true,
         .back = Back::Parent, .glyph = GlyphShows::Grey, .shift = 0, .ink = Ink::Font, .edges = Edges::None},
        {.name = "hovered", .hovered = true,
         .back = Back::Highlight, .glyph = GlyphShows::Colour, .shift = 1, .ink = Ink::HighlightText, .edges = Edges::Raised},
        {.name = "hovered, no animation", .hovered = true, .animation = false,
         .back = Back::Highlight, .glyph = GlyphShows::Colour, .shift = 0, .ink = Ink::HighlightText, .edges = Edges::Raised},
        {.name = "hovered, no highlight colour", .hovered = true, .highlight = clNone,
         .back = Back::Parent, .glyph = GlyphShows::Colour, .shift = 1, .ink = Ink::HighlightText, .edges = Edges::Raised},
        {.name = "hovered, narrow glyph", .hovered = true, .narrowGlyph = true,
         .back = Back::Highlight, .glyph = GlyphShows::None, .shift = 0, .ink = Ink::HighlightText, .edges = Edges::Raised},
        {.name = "pressed", .hovered = true, .pressed = true,
         .back = Back::Pattern, .glyph = GlyphShows::Colour, .shift = 1, .ink = Ink::HighlightText, .edges = Edges::Sunken},
        {.name = "pressed, no highlight colour", .hovered = true, .pressed = true, .highlight = clNone,
         .back = Back::Pattern, .glyph = GlyphShows::Colour, .shift = 1, .ink = Ink::HighlightText, .edges = Edges::Sunken},
        {.name = "hovered and latched", .hovered = true, .down = true,
         .back = Back::Highlight, .glyph = GlyphShows::Colour, .shift = 0, .ink = Ink::HighlightText, .edges = Edges::Sunken},
        {.name = "pressed and latched", .hovered = true, .pressed = true, .down = true,
         .back = Back::Pattern, .glyph = GlyphShows::Colour, .shift = 0, .ink = Ink::HighlightText, .edges = Edges::Sunken},
        {.name = "disabled", .enabled = false, .showAllwaysColor = true,
         .back = Back::Parent, .glyph = GlyphShows::Disabled, .shift = 0, .ink = Ink::Engraved, .edges = Edges::None},
        {.name = "disabled, hovered", .enabled = false, .hovered = true,
         .back = Back::Parent, .glyph = GlyphShows::Disabled, .shift = 0, .ink = Ink::Engraved, .edges = Edges::None},
        {.name = "disabled, narrow glyph", .enabled = false, .narrowGlyph = true,
         .back = Back::Parent, .glyph = GlyphShows::Disabled, .shift = 0, .ink = Ink::Engraved, .edges = Edges::None},
        {.name = "disabled and latched", .enabled = false, .down = true,
         .back = Back::Dots, .glyph = GlyphShows::Disabled, .shift = 0, .ink = Ink::Engraved, .edges = Edges::Disabled},
    };

    // 30 × 34, caption "Ab" on top (13 high, point (15, 6)), glyph 8 × 6 below it at
    // (11, 21): its top five rows colour A, its bottom row the key. The narrow glyph is
    // 1 × 6 at (14, 21).
    const TColor A = RGB(200, 100, 50);  // grey 124, disabled 205
    const TColor key = RGB(255, 0, 255);
    const int W = 30, H = 34;
    for (const Case& c : cases) {
        Probe b;
        b.SetBounds(0, 0, W, H);
        b.SetCaption("Ab");
        b.SetCaptionPosition(tp_top);
        b.SetMargin(2);
        const int gw = c.narrowGlyph ? 1 : 8;
        std::vector<std::vector<TColor>> rows(5, std::vector<TColor>(size_t(gw), A));
        rows.push_back(std::vector<TColor>(size_t(gw), key));
        b.SetGlyph(Picture(rows).get());
        b.SetShowAllwaysColor(c.showAllwaysColor);
        b.SetSimpleAnimation(c.animation);
        b.SetColorHighlight(c.highlight);
        b.SetDown(c.down);
        if (c.hovered) b.Enter();
        if (c.pressed) b.Press();
        b.SetEnabled(c.enabled);
        const TQORButton::TLayout l = b.Layout();
        ASSERT_EQ(l.CaptionY, 6);
        ASSERT_EQ(l.GlyphY, 21);

        auto background = [&](int x, int y) {
            switch (c.back) {
            case Back::Parent: return kBack;
            case Back::Highlight: return kHi;
            case Back::Pattern: return PatternAt(x, y);
            case Back::Dots: return DotsAt(b, x, y);
            }
            return kBack;
        };
        auto s = Render(&b);
        SCOPED_TRACE(c.name);

        // Background, inside the frame and away from glyph and caption.
        for (int x : {3, 4}) EXPECT_EQ(s->at(x, 3), background(x, 3)) << x;

        // The glyph's top row at its shifted place, the background above it and in
        // its key row.
        const int gx = l.GlyphX + gw / 2, top = l.GlyphY + c.shift;
        TColor glyphPixel = background(gx, top);
        switch (c.glyph) {
        case GlyphShows::None: break;
        case GlyphShows::Colour: glyphPixel = A; break;
        case GlyphShows::Grey: glyphPixel = RGB(124, 124, 124); break;
        case GlyphShows::Disabled: glyphPixel = RGB(205, 205, 205); break;
        }
        EXPECT_EQ(s->at(gx, top), glyphPixel) << "top row of the glyph";
        EXPECT_EQ(s->at(gx, top - 1), background(gx, top - 1)) << "above the glyph";
        EXPECT_EQ(s->at(gx, top + 5), background(gx, top + 5)) << "the key row";

        // The caption band: the background with the caption written at its point,
        // lowered by the shift, in the colours of the look.
        Shot want;
        want.bmp.SetPixelFormat(pf24bit);
        want.bmp.SetSize(W, H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) want.bmp.Canvas()->SetPixels(x, y, background(x, y));
        TCanvas* w = want.bmp.Canvas();
        w->Font()->Assign(b.Font());
        w->Brush()->SetStyle(bsClear);
        SetTextAlign(w->Handle(), TA_CENTER);
        const int cy = l.CaptionY + c.shift;
        switch (c.ink) {
        case Ink::Font: w->Font()->SetColor(kFont); break;
        case Ink::HighlightText: w->Font()->SetColor(kHiText); break;
        case Ink::Engraved:
            w->Font()->SetColor(clWhite);
            w->TextOut(l.CaptionX + 1, cy + 1, "Ab");
            w->Font()->SetColor(clGrayText);
            break;
        }
        w->TextOut(l.CaptionX, cy, "Ab");
        int inked = 0;
        for (int y = 4; y <= 20; ++y)
            for (int x = 2; x < W - 2; ++x) {
                EXPECT_EQ(s->at(x, y), want.at(x, y)) << "caption band at " << x << "," << y;
                inked += want.at(x, y) != background(x, y);
            }
        EXPECT_GT(inked, 20);

        // Edges: the left and right columns and the special frame inside them.
        TColor left = background(0, 10), right = background(W - 1, 10), inner = background(1, 10);
        switch (c.edges) {
        case Edges::None: break;
        case Edges::Raised: left = kLight, right = kShadow, inner = kSpezial; break;
        case Edges::Sunken: left = kShadow, right = kLight, inner = kSpezial; break;
        case Edges::Disabled: left = right = Rgb(clBtnShadow), inner = kSpezial; break;
        }
        EXPECT_EQ(s->at(0, 10), left) << "left edge";
        EXPECT_EQ(s->at(W - 1, 10), right) << "right edge";
        EXPECT_EQ(s->at(1, 10), inner) << "special frame";
    }
}

// ---------------------------------------------------------------- edges

TEST(QORButtonEdges, EveryStyleDrawsItsLinesInTheColoursOfTheLook)
{
    // 9 × 8, no glyph, no caption. '1' first colour, '2' second, 'S' the special
    // frame, 'H' the highlight fill, '.' untouched.
    struct Style {
        const char* name;
        TBStil style;
        bool spezial;
        const char* art[8];
    };
    const Style styles[] = {
        {"rectangle", bs_rectangle, true,
         {"111111112", "1SSSSSSS2", "1SHHHHHS2", "1SHHHHHS2", "1SHHHHHS2", "1SHHHHHS2", "1SSSSSSS2", "122222222"}},
        {"rectangle without special frame", bs_rectangle, false,
         {"111111112", "1HHHHHHH2", "1HHHHHHH2", "1HHHHHHH2", "1HHHHHHH2", "1HHHHHHH2", "1HHHHHHH2", "122222222"}},
        {"broken rectangle", bs_breakedrect, true,
         {"HH11112HH", "H1HHHHH2H", "1HHHHHHH2", "1HHHHHHH2", "1HHHHHHH2", "1HHHHHHH2", "H1HHHHH2H", "HH12222HH"}},
        {"architectural", bs_architectural, true,
         {"..1...2..", "..1...2..", "111111211", "..1HHH2..", "..1HHH2..", "222222222", "..1...2..", "..1...2.."}},
        {"none", bs_none, true,
         {"HHHHHHHHH", "HHHHHHHHH", "HHHHHHHHH", "HHHHHHHHH", "HHHHHHHHH", "HHHHHHHHH", "HHHHHHHHH", "HHHHHHHHH"}},
    };
    struct Look {
        const char* name;
        bool enabled, down;
        TColor first, second;
    };
    const Look looks[] = {
        {"raised (hovered)", true, false, kLight, kShadow},
        {"sunken (hovered and latched)", true, true, kShadow, kLight},
        {"disabled and latched", false, true, Rgb(clBtnShadow), Rgb(clBtnShadow)},
    };
    for (const Style& st : styles)
        for (const Look& lk : looks) {
            Probe b;
            b.SetBounds(0, 0, 9, 8);
            b.SetCaptionPosition(tp_none);
            b.SetEdgestyle(st.style);
            b.SetSpezialFrame(st.spezial);
            b.SetDown(lk.down);
            b.Enter();
            b.SetEnabled(lk.enabled);
            auto s = Render(&b);
            EXPECT_TRUE(Matches(*s, [&](int x, int y) {
                switch (st.art[y][x]) {
                case '1': return lk.first;
                case '2': return lk.second;
                case 'S': return kSpezial;
                case 'H': return lk.enabled ? kHi : DotsAt(b, x, y);
                default: return lk.enabled ? kBack : DotsAt(b, x, y);
                }
            })) << st.name << ", " << lk.name;
        }
}

// ---------------------------------------------------------------- when images are built

TEST(QORButtonImages, AreBuiltWhenTheGlyphOrTheSizeChangesAndOnlyDrawnByPaint)
{
    Probe b;
    b.SetBounds(0, 0, 12, 10);
    b.SetCaptionPosition(tp_none);
    EXPECT_FALSE(b.GlyphsPrepared());
    // The first paint prepares the 1 × 1 placeholder, which is fully transparent.
    b.SetEnabled(false);
    auto s = Render(&b);
    EXPECT_TRUE(b.GlyphsPrepared());
    EXPECT_TRUE(Matches(*s, [](int, int) { return kBack; }));
    b.SetEnabled(true);

    const TColor A = RGB(200, 100, 50), key = RGB(255, 0, 255);
    b.SetGlyph(Picture({{A, A, A}, {key, A, A}}).get());  // at (4, 4)
    ASSERT_EQ(PixelAt(*b.GlyphGray(), 1, 0), RGB(124, 124, 124));

    // Mark the cached grey glyph and the pattern: painting shows the marks, so it
    // draws the cached images instead of deriving them again.
    const TColor mark = RGB(1, 2, 3);
    auto markPixel = [&](const TBitmap* v, int x, int y) {
        uint8_t* p = const_cast<TBitmap*>(v)->ScanLine(y) + 3 * x;
        p[0] = 3, p[1] = 2, p[2] = 1;
    };
    markPixel(b.GlyphGray(), 1, 0);
    markPixel(b.DownPattern(), 2, 2);
    EXPECT_EQ(Render(&b)->at(5, 4), mark);
    b.SetDown(true);
    EXPECT_EQ(Render(&b)->at(2, 2), mark);

    // The highlight colour rebuilds the pattern, not the glyphs.
    b.SetColorHighlight(kHi);
    EXPECT_EQ(PixelAt(*b.DownPattern(), 2, 2), kDot);
    EXPECT_EQ(PixelAt(*b.GlyphGray(), 1, 0), mark);
    // An empty picture leaves everything as it was.
    TBitmap empty;
    b.SetGlyph(&empty);
    EXPECT_EQ(PixelAt(*b.GlyphGray(), 1, 0), mark);
    // A new glyph rebuilds the glyphs.
    b.SetGlyph(Picture({{A, A, A}, {key, A, A}}).get());
    EXPECT_EQ(PixelAt(*b.GlyphGray(), 1, 0), RGB(124, 124, 124));
}

TEST(QORButtonImages, AnEmptyGlyphIsTriedAgainOnEveryPaintAndDrawsNothing)
{
    Probe b;
    b.SetBounds(0, 0, 12, 10);
    b.SetCaptionPosition(tp_none);
    TBitmap empty;
    b.SetGlyph(&empty);
    for (bool enabled : {true, false}) {
        b.SetEnabled(enabled);
        auto s = Render(&b);
        EXPECT_FALSE(b.GlyphsPrepared());
        EXPECT_TRUE(Matches(*s, [](int, int) { return kBack; })) << (enabled ? "enabled" : "disabled");
    }
}

}  // namespace
