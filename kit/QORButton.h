// The kit's flat tool button: a glyph and an optional caption, lit while the pointer
// is over it, sunken while pressed, and able to stay latched (Down).
#pragma once

#include <memory>
#include <string>

#include "Controls.h"
#include "Graphics.h"

enum TBSTextPos : uint8_t { tp_none, tp_left, tp_right, tp_bottom, tp_top, tp_center };
enum TBStil : uint8_t { bs_rectangle, bs_breakedrect, bs_architectural, bs_none };
enum TBTNTyp : uint8_t { typ_normal, typ_execute };

class TQORButton : public TGraphicControl {
public:
    explicit TQORButton(TComponent* AOwner);
    ~TQORButton() override;

    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& v);
    TBSTextPos CaptionPosition() const { return FCaptionPosition; }
    void SetCaptionPosition(TBSTextPos v);
    TColor ColorHighlight() const { return FColorHighlight; }
    void SetColorHighlight(TColor v);
    TColor ColorEdgeLight() const { return FColorEdgeLight; }
    void SetColorEdgeLight(TColor v);
    TColor ColorEdgeShadow() const { return FColorEdgeShadow; }
    void SetColorEdgeShadow(TColor v);
    TColor ColorHighlightText() const { return FColorHighlightText; }
    void SetColorHighlightText(TColor v);
    TColor ColorSpezialFrame() const { return FColorSpezialFrame; }
    void SetColorSpezialFrame(TColor v);
    bool SpezialFrame() const { return FSpezialFrame; }
    void SetSpezialFrame(bool v);
    int Margin() const { return FMargin; }
    void SetMargin(int v);
    // Reading gives the owned bitmap; assigning copies the picture into it.
    TBitmap* Glyph() const { return FGlyph.get(); }
    void SetGlyph(const TBitmap* v);
    bool Down() const { return FDown; }
    void SetDown(bool v);
    bool NormalFlat() const { return FNormalFlat; }
    void SetNormalFlat(bool v) { FNormalFlat = v; }
    TBStil Edgestyle() const { return FEdgestyle; }
    void SetEdgestyle(TBStil v);
    bool SimpleAnimation() const { return FSimpleAnimation; }
    void SetSimpleAnimation(bool v) { FSimpleAnimation = v; }
    bool ShowAllwaysColor() const { return FShowAllwaysColor; }
    void SetShowAllwaysColor(bool v);
    TBTNTyp Buttontyp() const { return FButtontyp; }
    void SetButtontyp(TBTNTyp v) { FButtontyp = v; }
    const std::string& Button_Execute() const { return FButton_Execute; }
    void SetButton_Execute(const std::string& v) { FButton_Execute = v; }

    // The button's own click event; it hides the framework's, which stays unassigned.
    TNotifyEvent OnClick;
    TNotifyEvent OnMouseIn;
    TNotifyEvent OnMouseOut;
    // Fired again and again, about every 80 ms, while a mouse button is held on it.
    TNotifyEvent OnMouseHold;

    // The cached images, for inspection.
    const TBitmap* GlyphGray() const { return FGlyphGray.get(); }
    const TBitmap* GlyphDisabled() const { return FGlyphDisabled.get(); }
    const TBitmap* DownPattern() const { return FDownPattern.get(); }
    bool GlyphsPrepared() const { return FGlyphsPrepared; }
    bool MouseInside() const { return FMouseInside; }
    bool MousePressed() const { return FMousePressed; }

    // Glyph and caption placement for the current size, font and caption.
    struct TLayout {
        int CaptionX, CaptionY, GlyphX, GlyphY;
    };
    TLayout Layout();

protected:
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void Click() override;
    void DblClick() override;
    void CMMouseEnter() override;
    void CMMouseLeave() override;
    void WMSize() override;

private:
    void PrepareGlyphs();
    void BuildDownPattern();
    void DrawEdges(bool Raised);

    TBSTextPos FCaptionPosition = tp_top;
    TBStil FEdgestyle = bs_rectangle;
    TBTNTyp FButtontyp = typ_normal;
    bool FMouseInside = false;
    bool FMousePressed = false;
    bool FDown = false;
    bool FGlyphsPrepared = false;
    bool FNormalFlat = true;
    bool FSimpleAnimation = true;
    bool FShowAllwaysColor = false;
    std::string FCaption;
    std::string FButton_Execute;
    TColor FColorHighlight = clInfoBk;
    TColor FColorEdgeLight = clWhite;
    TColor FColorEdgeShadow = cl3DDkShadow;
    TColor FColorHighlightText = clWindowText;
    int FMargin = 4;
    std::unique_ptr<TBitmap> FGlyph;
    std::unique_ptr<TBitmap> FGlyphGray;
    std::unique_ptr<TBitmap> FGlyphDisabled;
    std::unique_ptr<TBitmap> FDownPattern;
    TColor FColorSpezialFrame = clWhite;
    bool FSpezialFrame = true;
    // Cleared by the destructor, so that a hold loop running below it stops.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};
