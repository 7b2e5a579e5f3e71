// A form's window on Qt: a QWidget whose input, paints, moves and hints go to the form.
// The form's controls are windowless; the widget paints the form's face, and the form
// paints its controls on it.
#include "qt/QtWindow.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPalette>
#include <QPixmap>
#include <QTimer>
#include <QToolTip>
#include <QWindow>

#include "qt/QtInternal.h"

using namespace vcl;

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
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return s;
}

TRect ToTRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
QRect ToQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }

class TFormWidget : public QWidget {
public:
    explicit TFormWidget(TForm& f) : form(&f), events(&f.WindowEvents())
    {
        setAttribute(Qt::WA_DeleteOnClose, false);
        setAutoFillBackground(true);
        // The controls are the form's own: they need every move, also without a button.
        setMouseTracking(true);
    }
    TForm* form;
    TWindowEvents* events;
    bool Live() const { return form && !form->Destroying(); }

protected:
    void closeEvent(QCloseEvent* e) override
    {
        e->ignore();
        if (Live()) events->WindowCloseRequest();
    }
    void moveEvent(QMoveEvent*) override
    {
        if (!Live()) return;
        const QPoint p = ToPhysical(pos());
        events->WindowMoved({p.x(), p.y()}, isVisible());
    }
    void paintEvent(QPaintEvent* e) override
    {
        if (!Live()) return;
        QPainter p(this);
        const std::unique_ptr<TPaintDevice> device = PainterDevice(p);
        std::vector<TRect> dirty;
        for (const QRect& r : e->region()) dirty.push_back(ToTRect(r));
        events->WindowPaint(*device, dirty);
    }
    void mousePressEvent(QMouseEvent* e) override { Press(e, false); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { Press(e, true); }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (!Live()) return;
        const QPoint p = e->position().toPoint();
        events->WindowMouseMove({p.x(), p.y()}, ShiftFromQt(e->modifiers(), e->buttons()));
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        TMouseButton b;
        if (!Live() || !ToMouseButton(e->button(), b)) return;
        const QPoint p = e->position().toPoint();
        events->WindowMouseUp(b, {p.x(), p.y()}, ShiftFromQt(e->modifiers(), e->buttons()), e->buttons() != Qt::NoButton);
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        if (!Live() || KeyPreviewedAlready(e)) return;
        const WORD key = KeyOfQt(e->key());
        if (!key) return QWidget::keyPressEvent(e);
        events->WindowKeyDown(key, ShiftFromQt(e->modifiers(), Qt::NoButton));
    }
    bool event(QEvent* e) override
    {
        if (!Live()) return QWidget::event(e);
        switch (e->type()) {
        case QEvent::Leave: events->WindowMouseLeave(); return true;
        case QEvent::ToolTip: {
            auto* he = static_cast<QHelpEvent*>(e);
            std::string text;
            TRect area;
            if (events->WindowHint({he->pos().x(), he->pos().y()}, text, area)) {
                QToolTip::showText(he->globalPos(), HintText(text), this, ToQRect(area), Application->HintHidePause());
            } else {
                QToolTip::hideText();
                e->ignore();
            }
            return true;
        }
        case QEvent::ScreenChangeInternal:
            // Once the toolkit has finished moving the window to the other monitor.
            QTimer::singleShot(0, this, [this] {
                if (Live()) Guarded([&] { events->WindowScreenChanged(); });
            });
            break;
        default: break;
        }
        return QWidget::event(e);
    }

private:
    void Press(QMouseEvent* e, bool doubleClick)
    {
        TMouseButton b;
        if (!Live() || !ToMouseButton(e->button(), b)) return;
        const QPoint p = e->position().toPoint();
        events->WindowMouseDown(b, {p.x(), p.y()}, ShiftFromQt(e->modifiers(), e->buttons()), doubleClick);
    }
};

class TQtWindowPeer : public TWindowPeer {
public:
    explicit TQtWindowPeer(TForm& form) : W(new TFormWidget(form)) {}
    ~TQtWindowPeer() override
    {
        W->form = nullptr;
        delete W;
    }

    void SetParent(TControlPeer*) override {}
    void SetBounds(const TRect& r) override { Place({r.Left, r.Top}, r.Width(), r.Height()); }
    void SetVisible(bool visible) override
    {
        if (!visible) W->hide();
    }
    void SetEnabled(bool enabled) override { W->setEnabled(enabled); }
    void SetTabStop(bool) override {}
    void Invalidate(const TRect& r) override { W->update(ToQRect(r)); }
    void Repaint(const TRect& r) override { W->repaint(ToQRect(r)); }
    void Update() override { QCoreApplication::sendPostedEvents(W, QEvent::UpdateRequest); }
    TPoint ClientToScreen(TPoint p) const override { return WidgetToScreen(W, p); }
    TPoint ScreenToClient(TPoint p) const override { return ScreenToWidget(W, p); }
    void SetCursor(TCursor c) override { SetWidgetCursor(W, c); }
    void* Native() const override { return W; }

    void SetCaption(const std::string& caption) override { W->setWindowTitle(QStr(caption)); }
    void SetIcon(const std::vector<uint8_t>& picture) override
    {
        const QIcon icon(QPixmap::fromImage(QImage::fromData(picture.data(), int(picture.size()))));
        W->setWindowIcon(icon);
        // The first form's picture is the program's picture.
        if (QGuiApplication::windowIcon().isNull()) QGuiApplication::setWindowIcon(icon);
    }
    void SetStyle(const TWindowStyle& s) override
    {
        FFixed = s.FixedSize;
        Qt::WindowFlags f = s.ToolWindow ? Qt::Tool : Qt::Window;
        if (s.Frameless) f |= Qt::FramelessWindowHint;
        f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (s.CloseBox) f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (s.MinimizeBox) f |= Qt::WindowMinimizeButtonHint;
        if (s.MaximizeBox) f |= Qt::WindowMaximizeButtonHint;
        if (s.StayOnTop) f |= Qt::WindowStaysOnTopHint;
        const bool visible = W->isVisible();
        W->setWindowFlags(f);
        if (visible) W->show();
    }
    void Place(TPoint topLeft, int clientWidth, int clientHeight) override
    {
        // The top-left corner places the outer frame, as move() does for a window.
        W->move(FromPhysical(QPoint(topLeft.X, topLeft.Y)));
        if (FFixed)
            W->setFixedSize(clientWidth, clientHeight);
        else
            W->resize(clientWidth, clientHeight);
    }
    void SetColor(TColor color) override
    {
        QPalette pal = W->palette();
        pal.setColor(QPalette::Window, ToQColor(color));
        W->setPalette(pal);
    }
    void Show() override
    {
        W->show();
        W->raise();
        W->activateWindow();
    }
    void Hide() override { W->hide(); }
    bool Showing() const override { return W->isVisible(); }
    void ShowHint(const std::string& text, TPoint screen, const TRect& area, int milliseconds) override
    {
        if (text.empty()) return QToolTip::hideText();
        QToolTip::showText(FromPhysical(QPoint(screen.X, screen.Y)), HintText(text), W, ToQRect(area), milliseconds);
    }
    void FitToScreen(int clientWidth, int clientHeight, bool fixedSize) override
    {
        // The toolkit keeps the size in device pixels, and the window manager the size
        // limits that the fixed size set: both are set again for the new scale.
        W->setMinimumSize(0, 0);
        W->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        if (fixedSize)
            W->setFixedSize(clientWidth, clientHeight);
        else
            W->resize(clientWidth, clientHeight);
    }

private:
    TFormWidget* W;
    bool FFixed = false;
};

// A top-level window of ours that another client destroyed: the toolkit would go on as
// if it were there (a dialog's modal loop waiting for a window that is gone, a menu or a
// hint shown again on it). It is put away as its own close puts it away, and the toolkit
// lets go of it, so that a later show makes a new one.
void PutAwayDestroyed(QWidget* w)
{
    if (auto* fw = dynamic_cast<TFormWidget*>(w)) {
        if (fw->Live()) Guarded([&] { fw->events->WindowDestroyed(); });
    } else if (auto* dialog = qobject_cast<QDialog*>(w)) {
        dialog->reject();
    } else {
        w->hide();
    }
    if (QWindow* handle = w->windowHandle()) handle->destroy();
}

bool Uses(const QWidget* w, xcb_window_t window)
{
    const QWindow* handle = w->windowHandle();
    return handle && handle->handle() && handle->winId() == window;
}

// On X11 any client may destroy another's window (xdotool windowclose does). The
// server tells the window's owner: a destroy notice for the window itself.
class TDestroyedElsewhere : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t") return false;
        const auto* e = static_cast<const xcb_generic_event_t*>(message);
        if ((e->response_type & 0x7F) != XCB_DESTROY_NOTIFY) return false;
        const auto* d = reinterpret_cast<const xcb_destroy_notify_event_t*>(e);
        if (d->event != d->window) return false;  // a child's, reported to its parent
        // The toolkit destroys native windows of its own too: a hint's, when it shows
        // the hint anew, while the widget's own note of its id stays the old one. So a
        // window is matched by the native window the toolkit uses now.
        const xcb_window_t gone = d->window;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!Uses(w, gone)) continue;
            // Not from inside the toolkit's event handling: a close may run loops.
            QTimer::singleShot(0, w, [w, gone] {
                if (Uses(w, gone)) PutAwayDestroyed(w);
            });
            break;
        }
        return false;
    }
};

}  // namespace

void WatchWindowsDestroyedElsewhere()
{
    static TDestroyedElsewhere filter;
    QCoreApplication::instance()->installNativeEventFilter(&filter);
}

std::unique_ptr<TWindowPeer> CreateWindowPeer(TForm& form) { return std::make_unique<TQtWindowPeer>(form); }

TForm* FormOfWindow(QWidget* w)
{
    auto* fw = dynamic_cast<TFormWidget*>(w);
    return fw ? fw->form : nullptr;
}

QWidget* WidgetOf(const TControl* c)
{
    for (; c; c = c->Parent())
        if (c->Peer()) return static_cast<QWidget*>(c->Peer()->Native());
    return nullptr;
}

Qt::CursorShape QtCursorShape(TCursor c)
{
    switch (c) {
    case crHandPoint: return Qt::PointingHandCursor;
    case crCross: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crHourGlass: return Qt::WaitCursor;
    default: return Qt::ArrowCursor;
    }
}

TPoint WidgetToScreen(const QWidget* w, TPoint p)
{
    const QPoint g = ToPhysical(w->mapToGlobal(QPoint(p.X, p.Y)));
    return {g.x(), g.y()};
}

TPoint ScreenToWidget(const QWidget* w, TPoint p)
{
    const QPoint l = w->mapFromGlobal(FromPhysical(QPoint(p.X, p.Y)));
    return {l.x(), l.y()};
}

void SetWidgetCursor(QWidget* w, TCursor c)
{
    if (c == crDefault)
        w->unsetCursor();
    else
        w->setCursor(QCursor(QtCursorShape(c)));
}
