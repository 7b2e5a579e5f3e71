/*
 * Implements what controls share: bounds, parent links, inherited fonts and hints, repainting and
 * mouse input. A control with a peer passes changes to its own platform window; one without looks
 * up its parents for the nearest window and repaints its place there. Mouse input enters through
 * the Route methods, which keep the press, capture and pointer flags and call the virtual
 * handlers, which in turn fire the events. A handler may destroy the control, so the routing
 * checks a TAlive before it goes on using it.
 */
#include "Controls.h"

#include <algorithm>

#include "Forms.h"
#include "Internal.h"
#include "Menus.h"
#include "Platform.h"

using namespace vcl;

// ---------------------------------------------------------------- TControl

TControl::TControl(TComponent* AOwner) : TComponent(AOwner)
{
    FFont.OnChange = [this](TObject*) { OwnFontChanged(); };
}

TControl::~TControl()
{
    BeginDestroy();
    DestroyComponents();
    // No font change may reach a half-destroyed control. Leaving the parent's list next keeps the
    // parent from holding a dangling pointer, and the peer goes last.
    FFont.OnChange = nullptr;
    if (FParent) FParent->RemoveControl(this);
    ControlGone(this);
    FPeer.reset();
}

void TControl::InitPeer(std::unique_ptr<TControlPeer> peer)
{
    FPeer = std::move(peer);
    if (FPeer) FPeer->SetBounds(BoundsRect());
}

TForm* TControl::ParentForm() const
{
    const TControl* c = this;
    while (c && !dynamic_cast<const TForm*>(c)) c = c->FParent;
    // Null when the chain of parents ends without a form.
    return const_cast<TForm*>(static_cast<const TForm*>(c));
}

TRect TControl::BoundsInWindow() const
{
    // A graphic control's place counts from the nearest ancestor with a window of its own.
    if (FPeer) return ClientRect();
    // Adds the offsets of the parents that have no window: a 20 by 10 control at (5,5) in such a
    // parent at (100,50) gives (105,55)-(125,65).
    TRect r = BoundsRect();
    for (const TControl* p = FParent; p && !p->FPeer; p = p->FParent) {
        r.Left += p->FLeft, r.Right += p->FLeft;
        r.Top += p->FTop, r.Bottom += p->FTop;
    }
    return r;
}

namespace {

// The nearest window on the platform that shows the control: its own, or an ancestor's.
TControlPeer* WindowOf(const TControl* c)
{
    for (; c; c = c->Parent())
        if (c->Peer()) return c->Peer();
    return nullptr;
}

}  // namespace

void TControl::SetBounds(int l, int t, int w, int h)
{
    w = std::max(0, w);
    h = std::max(0, h);
    if (l == FLeft && t == FTop && w == FWidth && h == FHeight) return;
    // Taken before the new bounds are stored, because the area the control leaves must be
    // repainted as well as the one it moves to.
    const TRect before = BoundsInWindow();
    StoreBounds(l, t, w, h);
    if (FPeer) {
        FPeer->SetBounds(BoundsRect());
    } else if (TControlPeer* window = WindowOf(FParent)) {
        window->Invalidate(before);
        window->Invalidate(BoundsInWindow());
    }
}

void TControl::StoreBounds(int l, int t, int w, int h)
{
    const bool resized = w != FWidth || h != FHeight;
    FLeft = l;
    FTop = t;
    FWidth = w;
    FHeight = h;
    // A move alone notifies nobody. All four fields are already stored, so WMSize and OnResize
    // read the new bounds.
    if (resized) {
        WMSize();
        if (OnResize) OnResize(this);
    }
}

TPoint TControl::ClientToScreen(TPoint p) const
{
    TControlPeer* window = WindowOf(this);
    if (!window) return p;
    const TRect r = BoundsInWindow();
    // A control without a window adds its place in the window: (2,3) in a control at (105,55) is
    // converted as (107,58). ScreenToClient subtracts the same offset.
    return window->ClientToScreen({p.X + (FPeer ? 0 : r.Left), p.Y + (FPeer ? 0 : r.Top)});
}

TPoint TControl::ScreenToClient(TPoint p) const
{
    TControlPeer* window = WindowOf(this);
    if (!window) return p;
    const TPoint c = window->ScreenToClient(p);
    if (FPeer) return c;
    const TRect r = BoundsInWindow();
    return {c.X - r.Left, c.Y - r.Top};
}

void TControl::SetParent(TWinControl* p)
{
    if (p == FParent) return;
    if (FParent) FParent->RemoveControl(this);
    FParent = p;
    // The platform window moves under the nearest window among the new parents, or under none when
    // the control is detached. Bounds and visibility are then applied again from the fields, which
    // hold what was set in the meantime.
    if (FPeer) FPeer->SetParent(FParent ? WindowOf(FParent) : nullptr);
    if (FParent) {
        FParent->InsertControl(this);
        if (FPeer) {
            FPeer->SetBounds(BoundsRect());
            FPeer->SetVisible(FVisible);
        } else {
            Invalidate();
        }
        if (FParentFont) ParentFontChanged();
    }
}

void TControl::SetVisible(bool v)
{
    if (v == FVisible) return;
    FVisible = v;
    if (FPeer) {
        // Showing waits for a parent: without one only FVisible is recorded, and SetParent applies
        // it later. Hiding goes through at once.
        if (FParent || !v) FPeer->SetVisible(v);
    } else if (TControlPeer* window = WindowOf(FParent)) {
        // Goes to the window directly: when hiding, FVisible is already false and Invalidate()
        // would return without clearing the control's old picture.
        window->Invalidate(BoundsInWindow());
    }
}

void TControl::SetEnabled(bool v)
{
    if (v == FEnabled) return;
    FEnabled = v;
    EnabledChanged();
}

void TControl::SetParentFont(bool v)
{
    FParentFont = v;
    if (v && FParent) ParentFontChanged();
}

void TControl::ParentFontChanged()
{
    if (!FParentFont || !FParent) return;
    // Marks the assignment as inherited. Without the flag OwnFontChanged would take it for a font
    // of the control's own and clear FParentFont, ending the inheritance.
    FFontFromParent = true;
    FFont.Assign(FParent->Font());
    FFontFromParent = false;
}

void TControl::OwnFontChanged()
{
    if (!FFontFromParent) FParentFont = false;
    if (!Destroying()) FontChanged();
}

void TControl::SetColor(TColor v)
{
    if (v == FColor) return;
    FColor = v;
    ColorChanged();
}

bool TControl::ShowHint() const
{
    // Climbs until a control that does not follow its parent, or has none, answers with its own
    // flag.
    if (FParentShowHint && FParent) return FParent->ShowHint();
    return FShowHint;
}

void TControl::SetShowHint(bool v)
{
    FShowHint = v;
    FParentShowHint = false;
}

void TControl::SetCursor(TCursor c)
{
    FCursor = c;
    if (FPeer) FPeer->SetCursor(c);
    else if (TForm* f = ParentForm()) f->ControlCursorChanged(this);
}

void TControl::Invalidate()
{
    if (FPeer) {
        FPeer->Invalidate(ClientRect());
        return;
    }
    if (!FVisible || !FParent) return;
    if (TForm* f = ParentForm()) f->InvalidateArea(BoundsInWindow());
}

void TControl::Repaint()
{
    if (FPeer) {
        FPeer->Repaint(ClientRect());
        return;
    }
    if (!FVisible || !FParent) return;
    if (TControlPeer* window = WindowOf(FParent)) window->Repaint(BoundsInWindow());
}

void TControl::Update()
{
    // Without a window of its own the control has the nearest parent window paint, so whatever
    // else is pending there is painted too.
    if (TControlPeer* window = WindowOf(this)) window->Update();
}

void TControl::Click()
{
    if (OnClick) OnClick(this);
}

void TControl::DblClick()
{
    if (OnDblClick) OnDblClick(this);
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int X, int Y)
{
    if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}

void TControl::DoContextPopup(TPoint screenPos)
{
    if (FPopupMenu && FPopupMenu->AutoPopup()) FPopupMenu->Popup(screenPos.X, screenPos.Y);
}

// ---------------------------------------------------------------- the mouse

void TControl::RoutePointerCrossed(bool inside)
{
    if (inside == FPointerInside || Destroying()) return;
    // Set before the handler runs, so a crossing reported again from inside it is dropped by the
    // test above.
    FPointerInside = inside;
    Guarded([&] {
        if (inside)
            CMMouseEnter();
        else
            CMMouseLeave();
    });
}

void TControl::RouteMouseDown(TMouseButton button, TPoint p, TShiftState shift, bool doubleClick)
{
    if (Destroying() || !Enabled()) return;
    const TAlive alive = Alive();
    // With DoubleClicks off, a left double press falls through to the ordinary path and can make a
    // second Click. A double press of another button does come in here: it gets ssDouble in
    // MouseDown but no DblClick.
    if (doubleClick && !(button == mbLeft && !ControlStyle().DoubleClicks)) {
        // The second press of a double click: DblClick before its MouseDown, and its
        // release makes no click.
        FClicked = false;
        FCaptured = true;
        shift.Include(ssDouble);
        if (button == mbLeft) Guarded([&] { DblClick(); });
        if (!alive.Holds()) return;
        Guarded([&] { MouseDown(button, shift, p.X, p.Y); });
        return;
    }
    if (button == mbLeft && ControlStyle().ClickEvents) FClicked = true;
    FCaptured = true;
    Guarded([&] { MouseDown(button, shift, p.X, p.Y); });
}

void TControl::RouteMouseMove(TPoint p, TShiftState shift)
{
    if (Destroying()) return;
    // While a button is held the pressed control alone gets the mouse; it still has to
    // know when the pointer crosses its bounds.
    const TAlive alive = Alive();
    if (FCaptured) RoutePointerCrossed(ClientRect().Contains(p));
    // A disabled control has still been told of a crossing above, but gets no MouseMove.
    if (!alive.Holds() || !Enabled()) return;
    Guarded([&] { MouseMove(shift, p.X, p.Y); });
}

void TControl::RouteMouseUp(TMouseButton button, TPoint p, TShiftState shift, bool buttonsLeft)
{
    // A disabled control gets no mouse input, except the release of a press it got.
    if (Destroying() || (!FCaptured && !Enabled())) return;
    // Capture lasts until the last button is up: with left and right held, releasing the right one
    // keeps it.
    if (!buttonsLeft) FCaptured = false;
    // Worked out before any handler runs, since Click may resize the control. The order is Click,
    // MouseUp, then the popup menu.
    const bool inside = ClientRect().Contains(p);
    const TAlive alive = Alive();
    if (button == mbLeft && FClicked) {
        // Cleared also when the release is outside, so a press dragged off the control makes no
        // click later.
        FClicked = false;
        if (inside) Guarded([&] { Click(); });
    }
    if (!alive.Holds()) return;
    Guarded([&] { MouseUp(button, shift, p.X, p.Y); });
    if (button == mbRight && inside && alive.Holds()) {
        const TPoint screen = ClientToScreen(p);
        Guarded([&] { DoContextPopup(screen); });
    }
}

// ---------------------------------------------------------------- TGraphicControl

TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner)
{
    HDC dc = FCanvas.Handle();
    dc->kind = TDeviceContext::Window;
}

TGraphicControl::~TGraphicControl() = default;

void TGraphicControl::PaintTo(TCanvas* target)
{
    HDC own = FCanvas.Handle();
    // Paint draws through Canvas, so the canvas borrows the target's handle for the call and gets
    // its own back afterwards.
    FCanvas.SetHandle(target->Handle());
    Guarded([&] { Paint(); });
    FCanvas.SetHandle(own);
}

void TGraphicControl::PaintOn(TPaintDevice& device, const TRect& clip)
{
    BeginDevicePaint(FCanvas, device, clip);
    Guarded([&] { Paint(); });
    EndDevicePaint(FCanvas);
}

// ---------------------------------------------------------------- TWinControl

TWinControl::~TWinControl()
{
    // The owned components go while this control still stands, so that each child can
    // leave its parent's list; children owned by someone else just lose their parent.
    BeginDestroy();
    DestroyComponents();
    // Clears the child's parent pointer, so that its own destructor or a later SetParent does not
    // call RemoveControl on this destroyed object.
    for (TControl* c : FControls) c->ParentDestroyed();
    FControls.clear();
}

void TWinControl::InsertControl(TControl* c)
{
    // A control is listed once. The order of insertion is also the stacking order that
    // ControlAtPos relies on.
    if (std::find(FControls.begin(), FControls.end(), c) == FControls.end()) FControls.push_back(c);
}

void TWinControl::RemoveControl(TControl* c)
{
    auto it = std::find(FControls.begin(), FControls.end(), c);
    if (it != FControls.end()) FControls.erase(it);
}

void TWinControl::SetTabStop(bool v)
{
    FTabStop = v;
    if (Peer()) Peer()->SetTabStop(v);
}

TControl* TWinControl::ControlAtPos(TPoint p) const
{
    // The later control lies above the earlier one (the view above its frame).
    for (auto it = FControls.rbegin(); it != FControls.rend(); ++it) {
        TControl* c = *it;
        // Children with a platform window are passed over, even where they cover p; only those
        // painted on this control's surface count.
        if (!c->Visible() || c->Peer()) continue;
        if (c->BoundsRect().Contains(p)) return c;
    }
    return nullptr;
}

void TWinControl::FontChanged()
{
    TControl::FontChanged();
    // Children that do not follow the parent's font return at once. In the others the assignment
    // leads to their own FontChanged, which carries the font further down.
    for (TControl* c : FControls) c->ParentFontChanged();
}
