/*
 * Draws a flat button and turns pointer messages into clicks, latching and repeated hold events.
 * The mouse handlers and setters record state and call Invalidate, and Paint later picks the
 * background, glyph variant, caption colour and edges from that state. PrepareGlyphs derives the
 * grey and disabled pictures from the glyph, and BuildDownPattern makes the checkered background
 * that must follow the button's size. Layout computes positions and also loads the control's font
 * into the canvas, so Paint calls it before writing any text. MouseDown may run a nested message
 * loop, during which the button can be released or even destroyed.
 */
#include "kit/QORButton.h"

#include <algorithm>

#include "Forms.h"
#include "Menus.h"
#include "OSServices.h"

using namespace vcl;

namespace {

// The 1 x 1 size stands for "no picture": Paint regards a glyph as drawable only when it is wider
// than one pixel.
std::unique_ptr<TBitmap> NewTransparentBitmap()
{
    auto b = std::make_unique<TBitmap>();
    b->SetSize(1, 1);
    b->SetTransparent(true);
    return b;
}

}  // namespace

// SetBounds runs while the bitmaps are still null, which is why WMSize tests FDownPattern before
// rebuilding it.
TQORButton::TQORButton(TComponent* AOwner) : TGraphicControl(AOwner)
{
    SetBounds(Left(), Top(), 64, 24);
    ControlStyle().CaptureMouse = true;
    ControlStyle().ClickEvents = true;
    FGlyph = NewTransparentBitmap();
    FGlyphGray = NewTransparentBitmap();
    FGlyphDisabled = NewTransparentBitmap();
    FDownPattern = NewTransparentBitmap();
    Font()->SetColor(clBlue);
}

// The flag is cleared before anything is released. A MouseDown still on the stack holds its own
// shared reference to it, so it can read the flag after this object is gone.
TQORButton::~TQORButton()
{
    *FAlive = false;
    FGlyph.reset();
    FGlyphGray.reset();
    FDownPattern.reset();
    FGlyphDisabled.reset();
}

// ---------------------------------------------------------------- properties

void TQORButton::SetCaption(const std::string& v)
{
    FCaption = v;
    Invalidate();
}

void TQORButton::SetCaptionPosition(TBSTextPos v)
{
    FCaptionPosition = v;
    Invalidate();
}

void TQORButton::SetColorHighlight(TColor v)
{
    FColorHighlight = v;
    // The pattern does not depend on the colour; rebuilding here is what gives a
    // button without a glyph its pattern at the current size.
    BuildDownPattern();
    Invalidate();
}

void TQORButton::SetColorEdgeLight(TColor v)
{
    FColorEdgeLight = v;
    Invalidate();
}

void TQORButton::SetColorEdgeShadow(TColor v)
{
    FColorEdgeShadow = v;
    Invalidate();
}

void TQORButton::SetColorHighlightText(TColor v)
{
    FColorHighlightText = v;
    Invalidate();
}

void TQORButton::SetColorSpezialFrame(TColor v)
{
    FColorSpezialFrame = v;
    Invalidate();
}

void TQORButton::SetSpezialFrame(bool v)
{
    FSpezialFrame = v;
    Invalidate();
}

void TQORButton::SetMargin(int v)
{
    FMargin = v;
    Invalidate();
}

void TQORButton::SetGlyph(const TBitmap* v)
{
    // The variants are rebuilt directly here, because Paint prepares them only while
    // FGlyphsPrepared is false and would not notice a second picture.
    FGlyph->Assign(v);
    PrepareGlyphs();
    Invalidate();
}

void TQORButton::SetDown(bool v)
{
    FDown = v;
    Invalidate();
}

void TQORButton::SetEdgestyle(TBStil v)
{
    FEdgestyle = v;
    Invalidate();
}

void TQORButton::SetShowAllwaysColor(bool v)
{
    FShowAllwaysColor = v;
    Invalidate();
}

// ---------------------------------------------------------------- mouse

void TQORButton::CMMouseEnter()
{
    TGraphicControl::CMMouseEnter();
    FMouseInside = true;
    // The flag is tracked even while disabled, but no repaint is needed then, since the disabled
    // look does not depend on the pointer.
    if (Enabled()) Invalidate();
    if (OnMouseIn) OnMouseIn(this);
}

void TQORButton::CMMouseLeave()
{
    TGraphicControl::CMMouseLeave();
    FMouseInside = false;
    if (Enabled()) Invalidate();
    if (OnMouseOut) OnMouseOut(this);
}

void TQORButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TGraphicControl::MouseDown(Button, Shift, X, Y);
    FMousePressed = true;
    Invalidate();
    // Paint the pressed look now, before any hold handler runs.
    std::shared_ptr<bool> alive = FAlive;
    // A release delivered by this call has already cleared FMousePressed, so a quick click ends
    // without entering the hold loop. The local copy of the flag is what makes the test after it
    // possible if the button was destroyed meanwhile.
    Application->ProcessMessages();
    if (!*alive || !OnMouseHold) return;
    // The release, the click and anything else arrive inside this loop. It also ends
    // when the button is freed or the application ends meanwhile.
    while (*alive && FMousePressed && !Application->Terminated()) {
        Application->ProcessMessages();
        if (!*alive) return;
        // The handler is tested again on each pass, because code run by ProcessMessages may have
        // unassigned it.
        if (OnMouseHold) OnMouseHold(this);
        Sleep(80);
    }
}

void TQORButton::MouseMove(TShiftState Shift, int X, int Y)
{
    TGraphicControl::MouseMove(Shift, X, Y);
    if (FMousePressed) Invalidate();
}

void TQORButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TGraphicControl::MouseUp(Button, Shift, X, Y);
    FMousePressed = false;
}

void TQORButton::Click()
{
    // The latch changes before any handler runs, so OnClick already sees the new Down value. With
    // FNormalFlat set, the default, the button never stays latched after a click.
    FDown = !FDown;
    if (FNormalFlat) FDown = false;
    // A popup menu takes precedence: when one is attached, neither OnClick nor the execute action
    // runs.
    if (PopupMenu()) {
        TPoint p;
        GetCursorPos(p);
        PopupMenu()->Popup(p.X, p.Y);
    } else if (FButtontyp == typ_normal) {
        if (OnClick) OnClick(this);
    } else {
        ShellExecute(Application->Handle(), "open", FButton_Execute, nullptr, nullptr, SW_SHOWNORMAL);
    }
    Invalidate();
    TGraphicControl::Click();
}

void TQORButton::DblClick() { Click(); }

void TQORButton::WMSize()
{
    // The constructor sets the size before the bitmaps exist; the first size
    // notification that matters comes once the button stands in its form.
    if (FDownPattern) BuildDownPattern();
}

// ---------------------------------------------------------------- images

void TQORButton::PrepareGlyphs()
{
    if (FGlyph->Empty()) return;
    FGlyph->SetTransparent(false);
    // Three bytes per pixel, stored blue, green, red, are what the loops below index. The copies
    // are taken after the conversion so that all three bitmaps share this format and size.
    FGlyph->SetPixelFormat(pf24bit);
    FGlyphGray->Assign(FGlyph.get());
    FGlyphDisabled->Assign(FGlyph.get());

    const int w = FGlyph->Width(), h = FGlyph->Height();
    // The bottom-left pixel gives the transparent colour, as tmAuto does. Pixels of that colour
    // are skipped below and so stay identical in both variants, which keeps them transparent there
    // too.
    const uint8_t* keyPixel = FGlyph->ScanLine(h - 1);
    const uint8_t kb = keyPixel[0], kg = keyPixel[1], kr = keyPixel[2];
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = FGlyph->ScanLine(y);
        uint8_t* gray = FGlyphGray->ScanLine(y);
        uint8_t* dis = FGlyphDisabled->ScanLine(y);
        for (int x = 0; x < w; ++x) {
            const uint8_t b = src[3 * x], g = src[3 * x + 1], r = src[3 * x + 2];
            if (b == kb && g == kg && r == kr) continue;
            // Extended precision, the products added red, green, blue: the grey levels
            // have always been computed so (80-bit arithmetic), and the rounding of each
            // step decides where the truncation lands, so neither the precision nor the
            // order may change. Double arithmetic would, for instance, make the pure
            // greys 101 and 128 one level darker.
            long double level = 0.30L * r;
            level += 0.59L * g;
            level += 0.11L * b;
            const int v = std::clamp(int(level), 0, 255);
            // Compresses the grey into the pale range 190 to 221. Pure red, for example, gives
            // 76.5, cut to 76 in the grey picture, and 190 + 76 / 8 = 199 in the disabled one.
            const uint8_t d = uint8_t(190 + v / 8);
            gray[3 * x] = gray[3 * x + 1] = gray[3 * x + 2] = uint8_t(v);
            dis[3 * x] = dis[3 * x + 1] = dis[3 * x + 2] = d;
        }
    }
    BuildDownPattern();
    // Set only once the work is done; the early return for an empty glyph leaves it false, so the
    // next Paint tries again.
    FGlyphsPrepared = true;
    for (TBitmap* b : {FGlyph.get(), FGlyphGray.get(), FGlyphDisabled.get()}) {
        b->SetTransparentMode(tmAuto);
        b->SetTransparent(true);
        b->Dormant();
    }
}

void TQORButton::BuildDownPattern()
{
    const int W = Width(), H = Height();
    FDownPattern->SetPixelFormat(pf24bit);
    // One pixel is left on every side for the edge, so a 64 x 24 button gets a 62 x 22 pattern.
    FDownPattern->SetSize(W - 2, H - 2);
    // Silver is the transparent colour, so Draw, used for the disabled look, lays down only the
    // lighter dots.
    FDownPattern->SetTransparentColor(clSilver);
    TCanvas* c = FDownPattern->Canvas();
    c->Brush()->SetColor(clSilver);
    c->Brush()->SetStyle(bsSolid);
    c->FillRect({0, 0, W - 1, H - 1});
    for (int y = 0; y < H - 2; ++y)
        for (int x = 0; x < W - 2; ++x)
            if ((x + y) % 2 == 0) c->SetPixels(x, y, 0xDADADA);
    FDownPattern->Dormant();
}

// ---------------------------------------------------------------- painting

TQORButton::TLayout TQORButton::Layout()
{
    TCanvas* c = Canvas();
    c->Font()->Assign(Font());
    const int W = Width(), H = Height();
    const int GW = FGlyph->Width(), GH = FGlyph->Height();
    const int M = FMargin;
    // CaptionX is the middle of the text, not its left end, because Paint selects TA_CENTER; h is
    // the half width that converts between the two. CaptionY is the top of the text.
    const int w = c->TextWidth(FCaption) - 1;
    const int h = w / 2;
    const int t = c->TextHeight(FCaption);
    TLayout l{0, 0, 0, 0};
    switch (FCaptionPosition) {
    case tp_none:
        l.GlyphX = (W - GW) / 2;
        l.GlyphY = (H - GH) / 2;
        break;
    case tp_left:
        // Caption, margin and glyph are centred as one block. With W 64, w 20, M 4 and GW 16, 12
        // pixels remain on each side: CaptionX is 12 + 10 = 22 and GlyphX is 22 + 10 + 4 = 36, so
        // the glyph ends at 52.
        l.CaptionX = (W - w - M - GW) / 2 + h;
        l.CaptionY = (H - t) / 2;
        l.GlyphX = l.CaptionX + h + M;
        l.GlyphY = (H - GH) / 2;
        break;
    case tp_right:
        l.CaptionX = W - (W - w - M - GW) / 2 - h;
        l.CaptionY = (H - t) / 2;
        l.GlyphX = l.CaptionX - h - M - GW;
        l.GlyphY = (H - GH) / 2;
        break;
    case tp_bottom:
        l.CaptionX = W / 2;
        // Measured up from the bottom edge. With H 40, t 13, M 4 and GH 16, the caption starts at
        // 40 - 3 - 13 = 24 and the glyph at 24 - 4 - 16 = 4.
        l.CaptionY = H - (H - t - M - GH) / 2 - t;
        l.GlyphX = (W - GW) / 2;
        l.GlyphY = l.CaptionY - M - GH;
        break;
    case tp_top:
        l.CaptionX = W / 2;
        l.CaptionY = (H - t - M - GH) / 2;
        l.GlyphX = (W - GW) / 2;
        l.GlyphY = l.CaptionY + t + M;
        break;
    case tp_center:
        l.CaptionX = W / 2;
        l.CaptionY = (H - t) / 2;
        l.GlyphX = (W - GW) / 2;
        l.GlyphY = (H - GH) / 2;
        break;
    }
    return l;
}

void TQORButton::Paint()
{
    if (!FGlyphsPrepared) PrepareGlyphs();
    TCanvas* c = Canvas();
    const TLayout l = Layout();  // gives the canvas the control's font
    const bool glyphDrawable = FGlyph->Width() > 1;
    SetTextAlign(c->Handle(), TA_CENTER);
    c->Brush()->SetStyle(bsClear);

    if (Enabled()) {
        TRect R = c->ClipRect();
        // Keeps the background inside the architectural lines, which DrawEdges puts at 2 and at W
        // - 3 or H - 3.
        if (FEdgestyle == bs_architectural) InflateRect(R, -3, -3);
        if (FMouseInside) {
            if (FMousePressed) {
                c->CopyRect(R, FDownPattern->Canvas(), R);
            } else if (FColorHighlight != clNone) {
                c->Brush()->SetColor(FColorHighlight);
                c->Brush()->SetStyle(bsSolid);
                c->FillRect(R);
            }
            // The highlight fill left a solid brush, which would put a box behind the caption.
            c->Brush()->SetStyle(bsClear);
            // Under the pointer an unlatched button shows glyph and caption one pixel lower.
            // Without a glyph the shift is dropped, so a caption alone does not move.
            int shift = FSimpleAnimation && !FDown ? 1 : 0;
            if (glyphDrawable)
                c->Draw(l.GlyphX, l.GlyphY + shift, FGlyph.get());
            else
                shift = 0;
            c->Font()->SetColor(FColorHighlightText);
            if (FCaptionPosition != tp_none) c->TextOut(l.CaptionX, l.CaptionY + shift, FCaption);
            // A latched button is always sunken; otherwise the edge is raised until the mouse
            // button goes down.
            DrawEdges(FDown ? false : !FMousePressed);
        } else {
            if (FDown) {
                c->CopyRect(R, FDownPattern->Canvas(), R);
                if (glyphDrawable) c->Draw(l.GlyphX, l.GlyphY, FGlyph.get());
            } else if (glyphDrawable) {
                c->Draw(l.GlyphX, l.GlyphY, FShowAllwaysColor ? FGlyph.get() : FGlyphGray.get());
            }
            c->Font()->SetColor(FDown ? FColorHighlightText : Font()->Color());
            if (FCaptionPosition != tp_none) c->TextOut(l.CaptionX, l.CaptionY, FCaption);
            if (FDown) DrawEdges(false);
        }
    } else {
        if (FDown) c->Draw(1, 1, FDownPattern.get());
        c->Draw(l.GlyphX, l.GlyphY, FGlyphDisabled.get());
        if (FCaptionPosition != tp_none) {
            // White text one pixel down and right, then grey on top, gives the engraved look; the
            // reverse order would cover the grey.
            c->Font()->SetColor(clWhite);
            c->TextOut(l.CaptionX + 1, l.CaptionY + 1, FCaption);
            c->Font()->SetColor(clGrayText);
            c->TextOut(l.CaptionX, l.CaptionY, FCaption);
        }
        if (FDown) DrawEdges(false);
    }
}

void TQORButton::DrawEdges(bool Raised)
{
    TCanvas* c = Canvas();
    const int W = Width(), H = Height();
    c->Pen()->SetStyle(psSolid);
    c->Pen()->SetMode(pmCopy);
    TColor first = Raised ? FColorEdgeLight : FColorEdgeShadow;
    TColor second = Raised ? FColorEdgeShadow : FColorEdgeLight;
    // With both colours equal, a disabled button shows an outline without relief.
    if (!Enabled()) first = second = clBtnShadow;

    switch (FEdgestyle) {
    case bs_rectangle:
        c->Pen()->SetColor(first);
        c->MoveTo(0, H - 1);
        c->LineTo(0, 0);
        // LineTo leaves out its end pixel, so the corner at W - 1 is painted by the second colour,
        // whose line starts there.
        c->LineTo(W - 1, 0);
        c->Pen()->SetColor(second);
        c->MoveTo(W - 1, 0);
        c->LineTo(W - 1, H - 1);
        c->LineTo(0, H - 1);
        if (FSpezialFrame) {
            c->Pen()->SetColor(FColorSpezialFrame);
            c->MoveTo(1, 1);
            c->LineTo(W - 2, 1);
            c->LineTo(W - 2, H - 2);
            c->LineTo(1, H - 2);
            c->LineTo(1, 1);
        }
        break;
    case bs_breakedrect:
        c->Pen()->SetColor(first);
        // Each corner is cut by a two-pixel diagonal; the top-right and bottom-left diagonals
        // belong to the second and first colour respectively.
        c->MoveTo(2, H - 1);
        c->LineTo(0, H - 3);
        c->LineTo(0, 2);
        c->LineTo(2, 0);
        c->LineTo(W - 3, 0);
        c->Pen()->SetColor(second);
        c->MoveTo(W - 3, 0);
        c->LineTo(W - 1, 2);
        c->LineTo(W - 1, H - 3);
        c->LineTo(W - 3, H - 1);
        c->LineTo(2, H - 1);
        break;
    case bs_architectural:
        c->Pen()->SetColor(first);
        // The lines cross near the corners and run the full length of the button. Their ends lie
        // just outside it, at -1 for instance, because LineTo would otherwise omit the last
        // visible pixel.
        c->MoveTo(2, H);
        c->LineTo(2, -1);
        c->MoveTo(0, 2);
        c->LineTo(W + 1, 2);
        c->Pen()->SetColor(second);
        c->MoveTo(W - 3, 0);
        c->LineTo(W - 3, H);
        c->MoveTo(W, H - 3);
        c->LineTo(-1, H - 3);
        break;
    case bs_none: break;
    }
}
