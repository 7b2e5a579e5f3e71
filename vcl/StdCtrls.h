// The standard label: one line of text in the control's font.
#pragma once

#include <string>

#include "Controls.h"

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

class TLabel : public TGraphicControl {
public:
    explicit TLabel(TComponent* AOwner);

    const std::string& Caption() const { return FCaption; }
    // A new text sizes the label (with AutoSize) and repaints it in the next paint pass;
    // the same text again changes nothing.
    void SetCaption(const std::string& v);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment v);
    // A right-justified label keeps its right edge when its text changes width.
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool v);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool v);

protected:
    void Paint() override;
    void FontChanged() override;

private:
    void AdjustBounds();

    std::string FCaption;
    TAlignment FAlignment = taLeftJustify;
    bool FAutoSize = true;
    bool FTransparent = false;
};
