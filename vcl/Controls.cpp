#include "Controls.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPointer>
#include <QTimer>
#include <QToolTip>
#include <QWidget>

#include <algorithm>

#include "ControlWidget.h"
#include "DisplayBackend.h"
#include "Forms.h"
#include "Internal.h"
#include "Menus.h"

// ---------------------------------------------------------------- platform glue

int PlatformCursorShape(TCursor c)
{
    switch (c) {
    case crHandPoint: return Qt::PointingHandCursor;
    case crCross: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crHourGlass: return Qt::WaitCursor;
    default: return Qt::ArrowCursor;
    }
}

TShiftState ShiftFromQt(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons)
{
    TShiftState s;
    if (mods & Qt::ShiftModifier) s.Include(ssShift);
    if (mods & Qt::ControlModifier) s.Include(ssCtrl);
    if (mods & Qt::AltModifier) s.Include(ssAlt);
    if (buttons & Qt::LeftButton) s.Include(ssLeft);
    if (buttons & Qt::RightButton) s.Include(ssRight);
    if (buttons & Qt::MiddleButton) s.Include(ssMiddle);
    return s;
}

namespace {

bool ToMouseButton(Qt::MouseButton b, TMouseButton& out)
{
    switch (b) {
    case Qt::LeftButton: out = mbLeft; return true;
    case Qt::RightButton: out = mbRight; return true;
    case Qt::MiddleButton: out = mbMiddle; return true;
    default: return false;
    }
}

QString HintText(const std::string& hint)
{
    QString s = QStr(hint);
    // A hint may carry a long form behind "|"; the tooltip shows the short form.
    int bar = s.indexOf(QLatin1Char('|'));
    if (bar >= 0) s.truncate(bar);
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return s;
}

}  // namespace

bool ShowControlHint(TControl* c, QWidget* w, QEvent* e)
{
    auto* he = static_cast<QHelpEvent*>(e);
    if (c->ShowHint() && !c->Hint().empty()) {
        QToolTip::showText(he->globalPos(), HintText(c->Hint()), w, QRect(), Application->HintHidePause());
    } else {
        QToolTip::hideText();
        e->ignore();
    }
    return true;
}

// ---------------------------------------------------------------- the pointer

namespace {

// Where the last mouse event the application saw put the pointer, in screen
// coordinates.
QPoint gPointer;
// The control the pointer is over while a popup menu covers that place.
QPointer<TControlWidget> gCovered;

bool PopupShowing()
{
    if (QApplication::activePopupWidget()) return true;
    // While a popup is being shown it is not yet the active one.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowType() == Qt::Popup && w->isVisible()) return true;
    return false;
}

// A popup menu that opens at the pointer covers the control under it, and the toolkit
// then tells the control that the pointer has left. It has not crossed the control's
// bounds, though: it stands where it stood, and a button pressed to open its menu
// stays pressed until the menu closes and the release is handled. While the popup is
// open, the control follows the pointer through the events the popup gets: it learns
// when the pointer really leaves it, and when it comes back.
bool CoveredByPopup(TControlWidget* w)
{
    if (!PopupShowing() || !w->PointerWithin()) return false;
    gCovered = w;
    return true;
}

void FollowCoveredPointer()
{
    if (!gCovered) return;
    TControlWidget* w = gCovered;
    if (!PopupShowing()) gCovered = nullptr;
    w->PointerCrossed(w->PointerWithin());
}

}  // namespace

void NotePointerEvent(QObject* receiver, QEvent* e)
{
    switch (e->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        gPointer = static_cast<QMouseEvent*>(e)->globalPosition().toPoint();
        if (PortalInUse()) {
            const QPoint p = ToPhysical(gPointer);
            PortalNoteWindowPointer({p.x(), p.y()});
        }
        FollowCoveredPointer();
        break;
    case QEvent::Hide:
        // The popup has closed: the control learns where the pointer ended up. The
        // check waits for the popup to have left the toolkit's list.
        if (gCovered && receiver->isWidgetType() && static_cast<QWidget*>(receiver)->windowType() == Qt::Popup)
            QTimer::singleShot(0, [] { FollowCoveredPointer(); });
        break;
    default: break;
    }
}

bool TControlWidget::PointerWithin() const { return rect().contains(mapFromGlobal(gPointer)); }

TControlWidget::TControlWidget(TControl* c, TGraphicControl* g) : control(c), graphic(g)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

TControlWidget::~TControlWidget()
{
    if (control) control->WidgetDestroyed();
}

bool TControlWidget::Live() const { return control && !control->Destroying(); }

bool TControlWidget::event(QEvent* e)
{
    if (!Live()) return QWidget::event(e);
    switch (e->type()) {
    case QEvent::Enter: PointerCrossed(true); return true;
    case QEvent::Leave:
        if (CoveredByPopup(this)) return true;
        PointerCrossed(false);
        return true;
    case QEvent::ToolTip: return ShowControlHint(control, this, e);
    case QEvent::ContextMenu:
        // Menus open on the release of the right button, as on the classic desktop.
        if (static_cast<QContextMenuEvent*>(e)->reason() != QContextMenuEvent::Mouse) {
            Guarded([&] { control->DispatchContextPopup(control->ClientToScreen({0, 0})); });
        }
        return true;
    default: return QWidget::event(e);
    }
}

void TControlWidget::PointerCrossed(bool inside)
{
    if (inside == pointerInside || !Live()) return;
    pointerInside = inside;
    Guarded([&] {
        if (inside)
            control->DispatchMouseEnter();
        else
            control->DispatchMouseLeave();
    });
}

namespace {
// The window whose controls are being painted, while one is.
QWidget* gPaintingWindow = nullptr;
}  // namespace

void TControlWidget::paintEvent(QPaintEvent* e)
{
    if (!Live() || !graphic) return;
    QPainter p(this);
    const QRect r = e->rect();
    QWidget* const outer = gPaintingWindow;
    gPaintingWindow = window();
    graphic->PaintWidget(&p, {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()});
    gPaintingWindow = outer;
}

void TControlWidget::mousePressEvent(QMouseEvent* e)
{
    TMouseButton b;
    if (!Live() || !control->Enabled() || !ToMouseButton(e->button(), b)) {
        e->ignore();
        return;
    }
    if (b == mbLeft && control->ControlStyle().ClickEvents) clicked = true;
    captured = true;
    const QPoint p = e->position().toPoint();
    const TShiftState s = ShiftFromQt(e->modifiers(), e->buttons());
    Guarded([&] { control->DispatchMouseDown(b, s, p.x(), p.y()); });
}

void TControlWidget::mouseDoubleClickEvent(QMouseEvent* e)
{
    TMouseButton b;
    if (!Live() || !control->Enabled() || !ToMouseButton(e->button(), b)) {
        e->ignore();
        return;
    }
    if (b == mbLeft && !control->ControlStyle().DoubleClicks) {
        mousePressEvent(e);  // without double clicks the second press is a plain press
        return;
    }
    // The second press of a double click: DblClick before its MouseDown, and its
    // release makes no click.
    clicked = false;
    captured = true;
    const QPoint p = e->position().toPoint();
    TShiftState s = ShiftFromQt(e->modifiers(), e->buttons());
    s.Include(ssDouble);
    if (b == mbLeft) Guarded([&] { control->DispatchDblClick(); });
    if (!Live()) return;
    Guarded([&] { control->DispatchMouseDown(b, s, p.x(), p.y()); });
}

void TControlWidget::mouseMoveEvent(QMouseEvent* e)
{
    if (!Live()) {
        e->ignore();
        return;
    }
    const QPoint p = e->position().toPoint();
    // While a button is held the toolkit sends the pressed control no enter or leave
    // until the release; the control still has to know when the pointer crosses its
    // bounds, so the moves it captures tell it.
    if (captured) PointerCrossed(rect().contains(p));
    if (!Live() || !control->Enabled()) {
        e->ignore();
        return;
    }
    const TShiftState s = ShiftFromQt(e->modifiers(), e->buttons());
    Guarded([&] { control->DispatchMouseMove(s, p.x(), p.y()); });
}

void TControlWidget::mouseReleaseEvent(QMouseEvent* e)
{
    TMouseButton b;
    // A disabled control gets no mouse input, except the release of a press it got.
    if (!Live() || !ToMouseButton(e->button(), b) || (!captured && !control->Enabled())) {
        e->ignore();
        return;
    }
    if (e->buttons() == Qt::NoButton) captured = false;
    const QPoint p = e->position().toPoint();
    const TShiftState s = ShiftFromQt(e->modifiers(), e->buttons());
    const bool inside = rect().contains(p);
    if (b == mbLeft && clicked) {
        clicked = false;
        if (inside) Guarded([&] { control->DispatchClick(); });
    }
    if (!Live()) return;
    Guarded([&] { control->DispatchMouseUp(b, s, p.x(), p.y()); });
    if (b == mbRight && inside && Live()) {
        const QPoint g = ToPhysical(e->globalPosition().toPoint());
        Guarded([&] { control->DispatchContextPopup({g.x(), g.y()}); });
    }
}

// ---------------------------------------------------------------- TControl

TControl::TControl(TComponent* AOwner) : TComponent(AOwner)
{
    FFont.OnChange = [this](TObject*) { OwnFontChanged(); };
}

TControl::~TControl()
{
    BeginDestroy();
    DestroyComponents();
    FFont.OnChange = nullptr;
    if (FParent) FParent->RemoveControl(this);
    QWidget* w = FWidget;
    FWidget = nullptr;
    delete w;
}

void TControl::InitWidget(QWidget* w)
{
    FWidget = w;
    FWidget->setGeometry(FLeft, FTop, FWidth, FHeight);
}

void TControl::SetBounds(int l, int t, int w, int h)
{
    w = std::max(0, w);
    h = std::max(0, h);
    if (l == FLeft && t == FTop && w == FWidth && h == FHeight) return;
    if (FWidget) FWidget->setGeometry(l, t, w, h);
    StoreBounds(l, t, w, h);
}

void TControl::StoreBounds(int l, int t, int w, int h)
{
    const bool resized = w != FWidth || h != FHeight;
    FLeft = l;
    FTop = t;
    FWidth = w;
    FHeight = h;
    if (resized) {
        WMSize();
        if (OnResize) OnResize(this);
    }
}

TPoint TControl::ClientToScreen(TPoint p) const
{
    if (!FWidget) return p;
    const QPoint g = ToPhysical(FWidget->mapToGlobal(QPoint(p.X, p.Y)));
    return {g.x(), g.y()};
}

TPoint TControl::ScreenToClient(TPoint p) const
{
    if (!FWidget) return p;
    const QPoint l = FWidget->mapFromGlobal(FromPhysical(QPoint(p.X, p.Y)));
    return {l.x(), l.y()};
}

void TControl::SetParent(TWinControl* p)
{
    if (p == FParent) return;
    if (FParent) FParent->RemoveControl(this);
    FParent = p;
    if (FParent) {
        FParent->InsertControl(this);
        if (FWidget) {
            FWidget->setParent(FParent->Widget());
            FWidget->setGeometry(FLeft, FTop, FWidth, FHeight);
            FWidget->setVisible(FVisible);
        }
        if (FParentFont) ParentFontChanged();
    } else if (FWidget) {
        FWidget->setParent(nullptr);
    }
}

void TControl::SetVisible(bool v)
{
    if (v == FVisible) return;
    FVisible = v;
    if (FWidget && (FParent || !v)) FWidget->setVisible(v);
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
    if (!FWidget) return;
    if (c == crDefault)
        FWidget->unsetCursor();
    else
        FWidget->setCursor(QCursor(Qt::CursorShape(PlatformCursorShape(c))));
}

void TControl::Invalidate()
{
    if (!FWidget) return;
    if (FWidget->window() != gPaintingWindow) {
        FWidget->update();
        return;
    }
    // Asked for while its window paints (a readout that the view's paint changes): the
    // toolkit would repaint it in a pass of its own right after this one, and each pass
    // hands the window to the X server again. Asked for a moment later, the repaint joins
    // the window's next one, which the running view asks for at once.
    QMetaObject::invokeMethod(
        FWidget, [w = QPointer<QWidget>(FWidget)] {
            if (w) w->update();
        },
        Qt::QueuedConnection);
}

void TControl::Repaint()
{
    if (FWidget) FWidget->repaint();
}

void TControl::Update()
{
    if (FWidget) QCoreApplication::sendPostedEvents(FWidget->window(), QEvent::UpdateRequest);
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

// ---------------------------------------------------------------- TGraphicControl

TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner)
{
    HDC dc = FCanvas.Handle();
    dc->kind = TDeviceContext::Widget;
    InitWidget(new TControlWidget(this, this));
}

TGraphicControl::~TGraphicControl()
{
    // Paint is gone with the derived class: no paint may reach it from here on.
    if (auto* w = static_cast<TControlWidget*>(Widget())) w->graphic = nullptr;
}

void TGraphicControl::PaintTo(TCanvas* target)
{
    HDC own = FCanvas.Handle();
    FCanvas.SetHandle(target->Handle());
    Guarded([&] { Paint(); });
    FCanvas.SetHandle(own);
}

void TGraphicControl::PaintWidget(void* painter, const TRect& clip)
{
    BeginWidgetPaint(FCanvas, *static_cast<QPainter*>(painter), clip);
    Guarded([&] { Paint(); });
    EndWidgetPaint(FCanvas);
}

// ---------------------------------------------------------------- TWinControl

TWinControl::~TWinControl()
{
    // The owned components go while this control still stands, so that each child can
    // leave its parent's list; children owned by someone else just lose their parent.
    BeginDestroy();
    DestroyComponents();
    for (TControl* c : FControls) c->ParentDestroyed();
    FControls.clear();
}

void TWinControl::InsertControl(TControl* c)
{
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
    if (Widget()) Widget()->setFocusPolicy(v ? Qt::StrongFocus : Qt::ClickFocus);
}

void TWinControl::FontChanged()
{
    TControl::FontChanged();
    for (TControl* c : FControls) c->ParentFontChanged();
}
