// The kit's one-line label: eight looks, seven placements of the caption and four
// frames. The glow, raised and lowered looks draw the caption from an effect bitmap
// that is rebuilt when the caption, the look, the halo colour or the font changes;
// painting only places it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Controls.h"
#include "Graphics.h"

enum TLtype : uint8_t { ltnormal, ltfile, lthyperlink, lthoover, ltglow, ltraised, ltlowered, ltshadowed };
enum TLayout : uint8_t { lylefttop, lycentertop, lyrighttop, lycenter, lycenterbottom, lycenterleft, lycenterright };
enum TBevelFrame : uint8_t { bfnone, bfraised, bflowered, bfsingle };

using TLabelChange = std::function<void(TObject* Sender)>;

class TQORLabel : public TGraphicControl {
public:
    explicit TQORLabel(TComponent* AOwner);
    ~TQORLabel() override;

    TLtype LabelTyp() const { return FLabelTyp; }
    void SetLabelTyp(TLtype v);
    TLayout LabelLayout() const { return FLabelLayout; }
    void SetLabelLayout(TLayout v);
    TBevelFrame LabelBevel() const { return FLabelBevel; }
    void SetLabelBevel(TBevelFrame v);
    const std::string& LabelExecute() const { return FLabelExecute; }
    void SetLabelExecute(const std::string& v) { FLabelExecute = v; }
    // The label's own background; clNone lets the parent show through. It hides the
    // framework control's colour, which the label does not use.
    TColor Color() const { return FColor; }
    void SetColor(TColor v);
    TColor ColorHoover() const { return FColorHoover; }
    void SetColorHoover(TColor v);
    TColor ColorGlow() const { return FColorGlow; }
    void SetColorGlow(TColor v);
    TColor ColorSingleBorder() const { return FColorSingleBorder; }
    void SetColorSingleBorder(TColor v);
    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& v);
    // The label's own font, never its parent's. Assigning copies the attributes.
    TFont* Font() const { return FFont.get(); }
    void SetFont(const TFont* v) { FFont->Assign(v); }

    // Fired by every run of SetCaption while the label is visible.
    TLabelChange OnChange;

    // The click handler the constructor binds to OnClick: opens LabelExecute for an
    // lthyperlink label.
    void ExecuteClick(TObject* Sender);

    // The text an ltfile label wrote at its last paint.
    const std::string& ShortCaption() const { return FShortCaption; }
    bool MouseInside() const { return FMouseInside; }

protected:
    void Paint() override;
    void CMMouseEnter() override;
    void CMMouseLeave() override;
    // The framework's notification about its own (unused) font keeps its meaning.
    using TGraphicControl::FontChanged;

    void BuildEffectBitmap(const std::string& text);
    // The in-place pixel pass of BuildEffectBitmap over the bitmap as it stands; tests
    // run it on a bitmap they prepared pixel by pixel.
    void ApplyEffect();
    void GlowNeighbours(uint8_t* row, int x, int y);
    void RaiseNeighbours(uint8_t* row, int x, int y);
    void LowerNeighbours(uint8_t* row, int x, int y);
    TBitmap* EffectBitmap() const { return FEffectBitmap.get(); }

private:
    struct TShade {
        uint8_t Blue, Green, Red;
    };
    void FontChanged(TObject* Sender);
    void RecolourNeighbours(uint8_t* row, int x, int y, const TShade (&shades)[8]);
    bool UsesEffectBitmap() const { return FLabelTyp == ltglow || FLabelTyp == ltraised || FLabelTyp == ltlowered; }
    void FillWith(TColor c);
    void WriteText(int x, int y, const std::string& text);
    void DrawFrame();

    TLtype FLabelTyp = ltnormal;
    TLayout FLabelLayout = lycenterleft;
    std::string FCaption;
    std::string FShortCaption = " ";
    TBevelFrame FLabelBevel = bfnone;
    std::string FLabelExecute = "mailto:kontakt@quendrix.invalid";
    TColor FColor = clNone;
    TColor FColorHoover = clSilver;
    TColor FColorGlow = 0;
    TColor FColorSingleBorder = clBtnShadow;
    uint8_t FGlowRed = 255, FGlowGreen = 255, FGlowBlue = 192;
    uint8_t FLightShade = 255;
    uint8_t FDarkShade = 128;
    bool FMouseInside = false;
    TBevelFrame FSavedBevel = bfnone;
    std::unique_ptr<TBitmap> FEffectBitmap;
    std::unique_ptr<TFont> FFont;
};
