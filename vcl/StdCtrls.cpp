/*
 * Draws one line of text and, with AutoSize on, fits the control's bounds to the measured text.
 * Setters store a value, then remeasure, invalidate or both; Paint works from the stored values.
 */
#include "StdCtrls.h"

TLabel::TLabel(TComponent* AOwner) : TGraphicControl(AOwner)
{
    ControlStyle().DoubleClicks = true;
    SetBounds(0, 0, 65, 17);
}

void TLabel::SetCaption(const std::string& v)
{
    if (v == FCaption) return;
    FCaption = v;
    AdjustBounds();
    Invalidate();
}

void TLabel::SetAlignment(TAlignment v)
{
    if (v == FAlignment) return;
    FAlignment = v;
    Invalidate();
}

void TLabel::SetAutoSize(bool v)
{
    FAutoSize = v;
    AdjustBounds();
}

void TLabel::SetTransparent(bool v)
{
    FTransparent = v;
    Invalidate();
}

void TLabel::FontChanged()
{
    AdjustBounds();
    TGraphicControl::FontChanged();
}

void TLabel::AdjustBounds()
{
    if (!FAutoSize) return;
    TCanvas* c = Canvas();
    c->Font()->Assign(Font());
    // An empty text measures as one blank, so the label never shrinks to nothing.
    const TSize ext = c->TextExtent(FCaption.empty() ? std::string(" ") : FCaption);
    int left = Left();
    // Shifts the left edge by the change in width: with Left 100 and Width 65, a 40-pixel text
    // gives 125, and 125 + 40 is still 165. Width() has to be read before SetBounds replaces it.
    if (FAlignment == taRightJustify) left += Width() - ext.cx;
    SetBounds(left, Top(), ext.cx, ext.cy);
}

void TLabel::Paint()
{
    TCanvas* c = Canvas();
    if (!FTransparent) {
        c->Brush()->SetColor(Color());
        c->Brush()->SetStyle(bsSolid);
        c->FillRect(ClientRect());
    }
    c->Brush()->SetStyle(bsClear);
    c->Font()->Assign(Font());
    const int w = c->TextWidth(FCaption);
    int x = 0;
    if (FAlignment == taRightJustify) x = Width() - w;
    if (FAlignment == taCenter) x = (Width() - w) / 2;
    // The highlight copy goes first, one pixel right and down, so that the shadow-coloured text
    // lies over it.
    if (!Enabled()) {
        c->Font()->SetColor(clBtnHighlight);
        c->TextOut(x + 1, 1, FCaption);
        c->Font()->SetColor(clBtnShadow);
    }
    c->TextOut(x, 0, FCaption);
}
