/*
 * Gives the paint box and the bevel their starting sizes and their painting. The paint box
 * prepares its canvas and leaves the picture to a handler; the bevel draws itself from shape and
 * style, whose setters call Invalidate even when the value is unchanged.
 */
#include "ExtCtrls.h"

TPaintBox::TPaintBox(TComponent* AOwner) : TGraphicControl(AOwner) { SetBounds(0, 0, 105, 105); }

void TPaintBox::Paint()
{
    TCanvas* c = Canvas();
    // Set again on every paint, so a handler's own canvas font or brush colour does not carry over
    // into the next one.
    c->Font()->Assign(Font());
    c->Brush()->SetColor(Color());
    if (OnPaint) OnPaint(this);
}

TBevel::TBevel(TComponent* AOwner) : TGraphicControl(AOwner) { SetBounds(0, 0, 50, 50); }

void TBevel::SetShape(TBevelShape v)
{
    FShape = v;
    Invalidate();
}

void TBevel::SetStyle(TBevelStyle v)
{
    FStyle = v;
    Invalidate();
}

void TBevel::Paint()
{
    TCanvas* c = Canvas();
    // Shadow on the top and left makes the shape look sunken; raised swaps the two colours.
    const TColor first = FStyle == bsLowered ? clBtnShadow : clBtnHighlight;
    const TColor second = FStyle == bsLowered ? clBtnHighlight : clBtnShadow;
    const int r = Width() - 1, b = Height() - 1;
    c->Pen()->SetWidth(1);
    c->Pen()->SetStyle(psSolid);
    c->Pen()->SetMode(pmCopy);
    auto bevelRect = [&](int l, int t, int rr, int bb, TColor c1, TColor c2) {
        c->Pen()->SetColor(c1);
        c->Polyline({{l, bb}, {l, t}, {rr, t}});
        c->Pen()->SetColor(c2);
        c->Polyline({{rr, t}, {rr, bb}, {l, bb}});
    };
    switch (FShape) {
    case bsBox: bevelRect(0, 0, r, b, first, second); break;
    case bsFrame:
        // Two outlines one pixel apart in opposite colours form a groove or, raised, a ridge: at
        // 50 x 50 they span 0 to 48 and 1 to 49.
        bevelRect(0, 0, r - 1, b - 1, first, second);
        bevelRect(1, 1, r, b, second, first);
        break;
    case bsTopLine:
        c->Pen()->SetColor(first);
        c->Polyline({{0, 0}, {Width(), 0}});
        c->Pen()->SetColor(second);
        c->Polyline({{0, 1}, {Width(), 1}});
        break;
    case bsBottomLine:
        c->Pen()->SetColor(first);
        c->Polyline({{0, b - 1}, {Width(), b - 1}});
        c->Pen()->SetColor(second);
        c->Polyline({{0, b}, {Width(), b}});
        break;
    case bsLeftLine:
        c->Pen()->SetColor(first);
        c->Polyline({{0, 0}, {0, Height()}});
        c->Pen()->SetColor(second);
        c->Polyline({{1, 0}, {1, Height()}});
        break;
    case bsRightLine:
        c->Pen()->SetColor(first);
        c->Polyline({{r - 1, 0}, {r - 1, Height()}});
        c->Pen()->SetColor(second);
        c->Polyline({{r, 0}, {r, Height()}});
        break;
    case bsSpacer: break;
    }
}
