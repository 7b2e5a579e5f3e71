#include "kit/QORLabel.h"

#include "FileCtrl.h"
#include "Forms.h"
#include "OSServices.h"

using namespace vcl;

TQORLabel::TQORLabel(TComponent* AOwner) : TGraphicControl(AOwner)
{
    SetBounds(Left(), Top(), 200, 20);
    SetShowHint(true);
    OnClick = [this](TObject* Sender) { ExecuteClick(Sender); };

    FEffectBitmap = std::make_unique<TBitmap>();
    FEffectBitmap->SetPixelFormat(pf24bit);
    FEffectBitmap->SetSize(20, 20);
    FEffectBitmap->SetTransparentMode(tmAuto);
    FEffectBitmap->SetTransparent(true);

    FFont = std::make_unique<TFont>();
    FFont->SetName("MS Sans Serif");
    FFont->SetColor(clWindowText);
    FFont->SetSize(8);
    FFont->SetStyle({});
    FFont->OnChange = [this](TObject* Sender) { FontChanged(Sender); };

    FColorGlow = RGB(FGlowRed, FGlowGreen, FGlowBlue);
}

TQORLabel::~TQORLabel()
{
    // Unbound first: nothing that happens to the font from here on may reach a label
    // that is being taken apart.
    FFont->OnChange = nullptr;
    FEffectBitmap.reset();
    FFont.reset();
}

// ---------------------------------------------------------------- properties

void TQORLabel::SetLabelTyp(TLtype v)
{
    FLabelTyp = v;
    if (v == lthyperlink) {
        FFont->SetColor(clBlue);
        FFont->SetStyle({fsUnderline});
    }
    if (UsesEffectBitmap()) SetCaption(FCaption);
    Repaint();
}

void TQORLabel::SetLabelLayout(TLayout v)
{
    FLabelLayout = v;
    Repaint();
}

void TQORLabel::SetLabelBevel(TBevelFrame v)
{
    FLabelBevel = v;
    Repaint();
}

void TQORLabel::SetColor(TColor v)
{
    FColor = v;
    Repaint();
}

void TQORLabel::SetColorHoover(TColor v)
{
    FColorHoover = v;
    Repaint();
}

void TQORLabel::SetColorGlow(TColor v)
{
    // Black halo pixels would look like caption pixels to the effect pass.
    FColorGlow = v == 0 ? 1 : v;
    SetCaption(FCaption);
}

void TQORLabel::SetColorSingleBorder(TColor v)
{
    FColorSingleBorder = v;
    Repaint();
}

void TQORLabel::SetCaption(const std::string& v)
{
    // Deliberately no comparison with the old caption: readers count on every
    // assignment repainting and reporting, and the effect bitmap is rebuilt here for
    // font and colour changes too.
    FCaption = v;
    if (UsesEffectBitmap()) BuildEffectBitmap(FCaption);
    Repaint();
    if (OnChange && Visible()) OnChange(this);
}

void TQORLabel::FontChanged(TObject*) { SetCaption(FCaption); }

void TQORLabel::ExecuteClick(TObject*)
{
    if (FLabelTyp != lthyperlink) return;
    // A link that cannot be opened is not worth a message to the user.
    try {
        ShellExecute(Application->Handle(), "open", FLabelExecute, nullptr, nullptr, SW_SHOWNORMAL);
    } catch (...) {
    }
}

// ---------------------------------------------------------------- pointer

void TQORLabel::CMMouseEnter()
{
    TGraphicControl::CMMouseEnter();
    if (!Enabled()) return;
    Screen->SetCursor(FLabelTyp == lthyperlink ? crHandPoint : crDefault);
    FMouseInside = true;
    FSavedBevel = FLabelBevel;
    if (FLabelTyp == lthoover) FLabelBevel = bfraised;
    Repaint();
}

void TQORLabel::CMMouseLeave()
{
    TGraphicControl::CMMouseLeave();
    // Leaving undoes what entering did, and only that: an entry while disabled saved
    // no frame to put back, and a label disabled while the pointer is over it must
    // still give back the application's cursor and its own frame.
    if (!FMouseInside) return;
    Screen->SetCursor(crDefault);
    FMouseInside = false;
    if (FLabelTyp == lthoover) FLabelBevel = FSavedBevel;
    Repaint();
}

// ---------------------------------------------------------------- effect bitmap

void TQORLabel::BuildEffectBitmap(const std::string& text)
{
    // The halo colour is taken as it stands, a system colour unresolved.
    FGlowRed = uint8_t(GetRValue(FColorGlow));
    FGlowGreen = uint8_t(GetGValue(FColorGlow));
    FGlowBlue = uint8_t(GetBValue(FColorGlow));
    // A colour whose low bytes are all 0 (clScrollBar, say) would paint black halo
    // pixels, which the pass would take for caption and grow across the bitmap.
    if (FGlowRed == 0 && FGlowGreen == 0 && FGlowBlue == 0) FGlowRed = 1;

    TCanvas* c = FEffectBitmap->Canvas();
    c->Font()->Assign(FFont.get());
    const int w = c->TextWidth(text) + 8;
    const int h = c->TextHeight(text) + 8;
    FEffectBitmap->SetPixelFormat(pf24bit);
    FEffectBitmap->SetSize(w, h);
    c->Font()->Assign(FFont.get());

    c->Brush()->SetColor(clBtnFace);
    c->Brush()->SetStyle(bsSolid);
    c->FillRect({0, 0, w, h});

    // Black first, so that the pass can tell caption pixels by their bytes alone.
    c->Brush()->SetStyle(bsClear);
    c->Font()->SetColor(clBlack);
    c->TextOut(4, 4, text);

    ApplyEffect();

    c->Font()->Assign(FFont.get());
    c->Brush()->SetStyle(bsClear);
    c->TextOut(4, 4, text);
}

void TQORLabel::ApplyEffect()
{
    void (TQORLabel::*step)(uint8_t*, int, int) = nullptr;
    switch (FLabelTyp) {
    case ltglow: step = &TQORLabel::GlowNeighbours; break;
    case ltraised: step = &TQORLabel::RaiseNeighbours; break;
    case ltlowered: step = &TQORLabel::LowerNeighbours; break;
    default: return;
    }
    const int w = FEffectBitmap->Width(), h = FEffectBitmap->Height();
    // In place: a pixel recoloured earlier is seen in its new colour, and a later
    // write wins.
    for (int y = 0; y < h; ++y) {
        uint8_t* row = FEffectBitmap->ScanLine(y);
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = row + 3 * x;
            if ((p[0] | p[1] | p[2]) == 0) (this->*step)(row, x, y);
        }
    }
}

void TQORLabel::GlowNeighbours(uint8_t* row, int x, int y)
{
    const TShade g{FGlowBlue, FGlowGreen, FGlowRed};
    RecolourNeighbours(row, x, y, {g, g, g, g, g, g, g, g});
}

void TQORLabel::RaiseNeighbours(uint8_t* row, int x, int y)
{
    const TShade l{FLightShade, FLightShade, FLightShade}, d{FDarkShade, FDarkShade, FDarkShade};
    RecolourNeighbours(row, x, y, {l, d, l, l, d, d, d, d});
}

void TQORLabel::LowerNeighbours(uint8_t* row, int x, int y)
{
    const TShade l{FLightShade, FLightShade, FLightShade}, d{FDarkShade, FDarkShade, FDarkShade};
    RecolourNeighbours(row, x, y, {d, l, d, d, l, l, l, l});
}

// The shades are for left, right, above, above left, above right, below, below left
// and below right, the order in which the neighbours are visited.
void TQORLabel::RecolourNeighbours(uint8_t* row, int x, int y, const TShade (&shades)[8])
{
    const int w = FEffectBitmap->Width(), h = FEffectBitmap->Height();
    const bool hasLeft = x >= 1, hasRight = x < w - 1;
    // A caption pixel has a blue byte of 0 and is never recoloured.
    auto put = [](uint8_t* p, const TShade& s) {
        if (p[0] == 0) return;
        p[0] = s.Blue;
        p[1] = s.Green;
        p[2] = s.Red;
    };
    if (hasLeft) put(row + 3 * (x - 1), shades[0]);
    if (hasRight) put(row + 3 * (x + 1), shades[1]);
    if (y >= 1) {
        uint8_t* above = FEffectBitmap->ScanLine(y - 1);
        put(above + 3 * x, shades[2]);
        if (hasLeft) put(above + 3 * (x - 1), shades[3]);
        if (hasRight) put(above + 3 * (x + 1), shades[4]);
    }
    if (y < h - 1) {
        uint8_t* below = FEffectBitmap->ScanLine(y + 1);
        put(below + 3 * x, shades[5]);
        if (hasLeft) put(below + 3 * (x - 1), shades[6]);
        if (hasRight) put(below + 3 * (x + 1), shades[7]);
    }
}

// ---------------------------------------------------------------- painting

void TQORLabel::Paint()
{
    TCanvas* c = Canvas();
    c->Font()->Assign(FFont.get());
    const int W = Width(), H = Height();

    if (FColor != clNone) FillWith(FColor);
    if (FMouseInside && FColorHoover != clNone && FLabelTyp == lthoover) FillWith(FColorHoover);

    const int th = c->TextHeight("A");
    const int midY = H / 2 - th / 2;
    UINT align = TA_LEFT;
    int x = 2, y = 2;
    switch (FLabelLayout) {
    case lylefttop: break;
    case lycentertop: align = TA_CENTER, x = W / 2; break;
    case lyrighttop: align = TA_RIGHT, x = W - 3; break;
    case lycenter: align = TA_CENTER, x = W / 2, y = midY; break;
    case lycenterbottom: align = TA_CENTER, x = W / 2, y = H - th - 2; break;
    case lycenterleft: y = midY; break;
    case lycenterright: align = TA_RIGHT, x = W - 3, y = midY; break;
    }

    switch (FLabelTyp) {
    case ltnormal:
    case lthyperlink:
    case lthoover:
        SetTextAlign(c->Handle(), align);
        WriteText(x, y, FCaption);
        break;
    case ltfile:
        SetTextAlign(c->Handle(), align);
        // Recomputed at every paint, so that the path follows the label's width.
        FShortCaption = MinimizeName(FCaption, c, W - 8);
        if (FLabelLayout == lylefttop || FLabelLayout == lycenterleft) x += 4;
        if (FLabelLayout == lyrighttop || FLabelLayout == lycenterright) x -= 4;
        WriteText(x, y, FShortCaption);
        break;
    case ltglow:
    case ltraised:
    case ltlowered: {
        const int bw = FEffectBitmap->Width(), bh = FEffectBitmap->Height();
        int bx = 0, by = 0;
        switch (FLabelLayout) {
        case lylefttop: break;
        case lycentertop: bx = (W - bw) / 2; break;
        case lyrighttop: bx = W - bw; break;
        case lycenter: bx = (W - bw) / 2, by = (H - bh) / 2; break;
        case lycenterbottom: bx = (W - bw) / 2, by = H - bh; break;
        case lycenterleft: by = (H - bh) / 2; break;
        case lycenterright: bx = W - bw, by = (H - bh) / 2; break;
        }
        c->Draw(bx, by, FEffectBitmap.get());
        break;
    }
    case ltshadowed: break;  // background and frame only
    }

    DrawFrame();
}

void TQORLabel::FillWith(TColor color)
{
    TCanvas* c = Canvas();
    c->Brush()->SetColor(color);
    c->Brush()->SetStyle(bsSolid);
    c->FillRect({0, 0, Width(), Height()});
}

void TQORLabel::WriteText(int x, int y, const std::string& text)
{
    TCanvas* c = Canvas();
    c->Brush()->SetStyle(bsClear);
    if (Enabled()) {
        c->TextOut(x, y, text);
        return;
    }
    // Only the canvas's copy of the font changes colour; the label's stays as set.
    c->Font()->SetColor(clWhite);
    c->TextOut(x + 1, y + 1, text);
    c->Font()->SetColor(clBtnShadow);
    c->TextOut(x, y, text);
}

void TQORLabel::DrawFrame()
{
    TColor first = clNone, second = clNone;
    int bottomEnd = 1;
    switch (FLabelBevel) {
    case bfnone: return;
    case bfraised: first = clBtnHighlight, second = clBtnShadow; break;
    case bflowered: first = clBtnShadow, second = clBtnHighlight; break;
    case bfsingle: first = second = FColorSingleBorder, bottomEnd = 0; break;
    }
    TCanvas* c = Canvas();
    const int W = Width(), H = Height();
    c->Pen()->SetWidth(1);
    c->Pen()->SetStyle(psSolid);
    c->Pen()->SetMode(pmCopy);
    c->Pen()->SetColor(first);
    c->Polyline({{0, H}, {0, 0}, {W, 0}});
    c->Pen()->SetColor(second);
    c->Polyline({{W - 1, 1}, {W - 1, H - 1}, {bottomEnd, H - 1}});
}
