// Controls: the common base of everything on a form, the windowless graphic control
// that paints on its parent's surface, and the windowed control that holds others.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes.h"
#include "Graphics.h"

class TControlPeer;
class TPaintDevice;
class TForm;
class TWinControl;
class TPopupMenu;

enum TMouseButton : int { mbLeft, mbRight, mbMiddle };

using TCursor = int;
constexpr TCursor crDefault = 0;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crHandPoint = -21;

using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;

// What a control takes part in: a left press captures all mouse input until the
// release, a left press and release inside make a click, and the second press of a
// double click makes a double click.
struct TControlStyle {
    bool CaptureMouse = true;
    bool ClickEvents = true;
    bool DoubleClicks = true;
};

class TControl : public TComponent {
public:
    ~TControl() override;

    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void SetLeft(int v) { SetBounds(v, FTop, FWidth, FHeight); }
    void SetTop(int v) { SetBounds(FLeft, v, FWidth, FHeight); }
    void SetWidth(int v) { SetBounds(FLeft, FTop, v, FHeight); }
    void SetHeight(int v) { SetBounds(FLeft, FTop, FWidth, v); }
    virtual void SetBounds(int l, int t, int w, int h);
    TRect BoundsRect() const { return {FLeft, FTop, FLeft + FWidth, FTop + FHeight}; }
    TRect ClientRect() const { return {0, 0, FWidth, FHeight}; }
    TPoint ClientToScreen(TPoint p) const;
    TPoint ScreenToClient(TPoint p) const;

    TWinControl* Parent() const { return FParent; }
    void SetParent(TWinControl* p);

    bool Visible() const { return FVisible; }
    void SetVisible(bool v);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool v);

    TFont* Font() { return &FFont; }
    bool ParentFont() const { return FParentFont; }
    void SetParentFont(bool v);
    TColor Color() const { return FColor; }
    void SetColor(TColor v);

    const std::string& Hint() const { return FHint; }
    void SetHint(const std::string& v) { FHint = v; }
    // Hints show where ShowHint is set, or, while ParentShowHint holds, where the
    // parent's do.
    bool ShowHint() const;
    void SetShowHint(bool v);
    bool ParentShowHint() const { return FParentShowHint; }
    void SetParentShowHint(bool v) { FParentShowHint = v; }

    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor c);
    TPopupMenu* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(TPopupMenu* m) { FPopupMenu = m; }
    TControlStyle& ControlStyle() { return FControlStyle; }

    // A deferred repaint: the control paints in the next paint pass.
    virtual void Invalidate();
    // An immediate, synchronous repaint, parent background first.
    virtual void Repaint();
    // Paints what is pending at once.
    void Update();

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;
    TNotifyEvent OnResize;

    // The control's own window on the platform, where it has one (a form, a native
    // control); graphic controls paint on their parent's.
    TControlPeer* Peer() const { return FPeer.get(); }
    // The form the control stands on, itself for a form.
    TForm* ParentForm() const;
    // The control's place in its window's client area (for a windowed control, its
    // window's own origin).
    TRect BoundsInWindow() const;

    // Input as the layer routes it to the control.
    void DispatchMouseDown(TMouseButton b, TShiftState s, int x, int y) { MouseDown(b, s, x, y); }
    void DispatchMouseMove(TShiftState s, int x, int y) { MouseMove(s, x, y); }
    void DispatchMouseUp(TMouseButton b, TShiftState s, int x, int y) { MouseUp(b, s, x, y); }
    void DispatchClick() { Click(); }
    void DispatchDblClick() { DblClick(); }
    void DispatchMouseEnter() { CMMouseEnter(); }
    void DispatchMouseLeave() { CMMouseLeave(); }
    void DispatchContextPopup(TPoint screenPos) { DoContextPopup(screenPos); }
    void ParentDestroyed() { FParent = nullptr; }
    void ParentFontChanged();

    // The mouse as the layer hands it to the control, in the control's coordinates: the
    // classic sequence of the component model. A press captures the mouse until the
    // release; a left press and release inside make a click; the second press of a
    // double click makes a double click before its press, and its release no click; a
    // right release inside opens the control's popup menu. A disabled control gets
    // nothing but the release of a press it got.
    void RouteMouseDown(TMouseButton button, TPoint p, TShiftState shift, bool doubleClick);
    void RouteMouseMove(TPoint p, TShiftState shift);
    void RouteMouseUp(TMouseButton button, TPoint p, TShiftState shift, bool buttonsLeft);
    // The pointer crossed the control's bounds: the control is told once per crossing.
    void RoutePointerCrossed(bool inside);
    bool PointerInside() const { return FPointerInside; }
    bool Captured() const { return FCaptured; }

protected:
    explicit TControl(TComponent* AOwner);
    // Adopts the control's own window on the platform; called once by the constructor of
    // each windowed control that has one.
    void InitPeer(std::unique_ptr<TControlPeer> peer);
    // Records new bounds without touching the platform window, with the size
    // notification when the size changed.
    void StoreBounds(int l, int t, int w, int h);

    virtual void Click();
    virtual void DblClick();
    virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseMove(TShiftState Shift, int X, int Y);
    virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    // The pointer entered or left the control (CM_MOUSEENTER, CM_MOUSELEAVE).
    virtual void CMMouseEnter() {}
    virtual void CMMouseLeave() {}
    // The size changed (WM_SIZE).
    virtual void WMSize() {}
    virtual void FontChanged() { Invalidate(); }
    virtual void EnabledChanged() { Invalidate(); }
    virtual void ColorChanged() { Invalidate(); }
    virtual void DoContextPopup(TPoint screenPos);

private:
    void OwnFontChanged();

    std::unique_ptr<TControlPeer> FPeer;
    TWinControl* FParent = nullptr;
    // The layer's bookkeeping of the mouse for this control: a left press whose release
    // is still to come, a press whose release goes here too, and whether the control was
    // last told that the pointer is over it.
    bool FClicked = false;
    bool FCaptured = false;
    bool FPointerInside = false;
    int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    bool FVisible = true;
    bool FEnabled = true;
    TFont FFont;
    bool FParentFont = true;
    bool FFontFromParent = false;
    TColor FColor = clBtnFace;
    std::string FHint;
    bool FShowHint = false;
    bool FParentShowHint = true;
    TCursor FCursor = crDefault;
    TPopupMenu* FPopupMenu = nullptr;
    TControlStyle FControlStyle;
};

// A control without a platform window of its own in the classic sense: it paints with
// Paint on its parent's surface, through Canvas.
class TGraphicControl : public TControl {
public:
    ~TGraphicControl() override;
    TCanvas* Canvas() { return &FCanvas; }
    // Paints the control onto another canvas (a bitmap's, say) with its top-left
    // corner at the canvas's origin; the clip rectangle is the target's.
    void PaintTo(TCanvas* target);
    // Called by the layer when the control's window paints: the device's origin is the
    // control's top-left corner, `clip` the part to paint, in the control's coordinates.
    void PaintOn(TPaintDevice& device, const TRect& clip);

protected:
    explicit TGraphicControl(TComponent* AOwner);
    virtual void Paint() {}

private:
    TCanvas FCanvas;
};

class TWinControl : public TControl {
public:
    ~TWinControl() override;
    const std::vector<TControl*>& Controls() const { return FControls; }
    void InsertControl(TControl* c);
    void RemoveControl(TControl* c);
    bool TabStop() const { return FTabStop; }
    void SetTabStop(bool v);
    // The topmost visible graphic control at p (client coordinates), or nullptr.
    TControl* ControlAtPos(TPoint p) const;

protected:
    explicit TWinControl(TComponent* AOwner) : TControl(AOwner) {}
    void FontChanged() override;

private:
    std::vector<TControl*> FControls;
    bool FTabStop = true;
};

