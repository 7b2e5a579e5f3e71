// The kit's colour swatch: one colour filling a sunken frame, or, for no colour at
// all, the button face crossed by two grey diagonals.
#pragma once

#include "Controls.h"
#include "Graphics.h"

class TQORShape : public TGraphicControl {
public:
    explicit TQORShape(TComponent* AOwner);
    ~TQORShape() override;

    bool KeineFarbe() const { return GetKeineFarbe(); }
    void SetKeineFarbe(bool v);
    // Reads back the low three bytes of what was assigned: a plain colour as it was,
    // a system colour without its flag (clBtnFace gives 15).
    TColor BrushFarbe() const { return GetBrushFarbe(); }
    void SetBrushFarbe(TColor v);

protected:
    void Paint() override;

private:
    bool GetKeineFarbe() const { return FKeineFarbe; }
    TColor GetBrushFarbe() const;

    bool FKeineFarbe = false;
    TColor FBrushFarbe = clBtnFace;
};
