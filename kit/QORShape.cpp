#include "kit/QORShape.h"

using namespace vcl;

TQORShape::TQORShape(TComponent* AOwner) : TGraphicControl(AOwner)
{
    SetBounds(Left(), Top(), 22, 22);
}

TQORShape::~TQORShape() = default;

void TQORShape::SetKeineFarbe(bool v)
{
    FKeineFarbe = v;
    Repaint();
}

void TQORShape::SetBrushFarbe(TColor v)
{
    // Stored as given: the fill resolves a system colour, only the reading drops it.
    FBrushFarbe = v;
    Repaint();
}

TColor TQORShape::GetBrushFarbe() const
{
    return RGB(GetRValue(FBrushFarbe), GetGValue(FBrushFarbe), GetBValue(FBrushFarbe));
}

void TQORShape::Paint()
{
    TCanvas* c = Canvas();
    const int W = Width(), H = Height();
    c->Brush()->SetStyle(bsSolid);
    c->Pen()->SetStyle(psSolid);
    c->Pen()->SetMode(pmCopy);
    c->Pen()->SetWidth(1);

    if (FKeineFarbe) {
        c->Brush()->SetColor(clBtnFace);
        c->FillRect({0, 0, W, H});
        c->Pen()->SetColor(clGray);
        c->MoveTo(0, 0);
        c->LineTo(W, H);
        c->MoveTo(W, 0);
        c->LineTo(0, H);
    } else {
        c->Brush()->SetColor(FBrushFarbe);
        c->FillRect({0, 0, W, H});
    }

    // Sunken frame, over the fill and over the ends of the diagonals.
    c->Pen()->SetColor(clBtnShadow);
    c->Polyline({{0, H - 1}, {0, 0}, {W, 0}});
    c->Pen()->SetColor(clBtnHighlight);
    c->Polyline({{W - 1, 1}, {W - 1, H - 1}, {0, H - 1}});
}
