// The screen on Qt: which reader a display device gets (the X server's where the toolkit
// runs on X11, the desktop's portal on a Wayland session under Xwayland, Qt's screen grab
// elsewhere), the pointer, the monitors, and screen coordinates between the toolkit's
// pixels and the screen's own.
#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "DisplayBackend.h"
#include "qt/QtInternal.h"
#include "wayland/Portal.h"
#include "x11/XcbChanges.h"
#include "x11/XcbScreen.h"

namespace {

bool OnX11() { return qGuiApp && QGuiApplication::platformName() == QLatin1String("xcb"); }

// The program on a Wayland desktop, as an X11 client of its Xwayland.
bool OnWaylandThroughX() { return OnX11() && IsWaylandSession(); }

QRect ToQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }

struct QtBackend : TDisplayDevice::Backend {
    bool Read(const TRect& r, TPixelBuffer& out) override
    {
        out.Fill(0);
        QImage view = WritableImageView(out);
        QPainter p(&view);
        for (QScreen* s : QGuiApplication::screens()) {
            const QRect part = s->geometry().intersected(ToQRect(r));
            if (part.isEmpty()) continue;
            const QRect local = part.translated(-s->geometry().topLeft());
            QPixmap pm = s->grabWindow(0, local.x(), local.y(), local.width(), local.height());
            p.drawPixmap(part.topLeft() - QPoint(r.Left, r.Top), pm);
        }
        return true;
    }
    TRect Bounds() override
    {
        QRect u;
        if (qGuiApp)
            for (QScreen* s : QGuiApplication::screens()) u = u.united(s->geometry());
        return {u.left(), u.top(), u.left() + u.width(), u.top() + u.height()};
    }
    const char* Path() const override { return "qt"; }
};

// The root grows and shrinks with the monitors; the toolkit's own connection hears of it
// (RandR's notices), and the screen's reads learn the new size from the server.
void WatchRootSize()
{
    static bool watching = false;
    if (watching || !qGuiApp) return;
    watching = true;
    const auto watch = [](QScreen* s) { QObject::connect(s, &QScreen::geometryChanged, qGuiApp, [] { XcbRootChanged(); }); };
    for (QScreen* s : QGuiApplication::screens()) watch(s);
    QObject::connect(qGuiApp, &QGuiApplication::screenAdded, qGuiApp, [watch](QScreen* s) {
        watch(s);
        XcbRootChanged();
    });
    QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, qGuiApp, [] { XcbRootChanged(); });
}

}  // namespace

std::unique_ptr<TDisplayDevice::Backend> MakeScreenBackend()
{
    // On a Wayland session our X server is Xwayland, which sees only X11 windows: the
    // screen comes through the desktop's portal instead.
    if (OnWaylandThroughX()) return MakePortalBackend();
    if (OnX11())
        if (auto x = MakeXcbBackend()) {
            WatchRootSize();
            return x;
        }
    return std::make_unique<QtBackend>();
}

bool PlatformPointer(TPoint& p)
{
    // On a Wayland desktop only the portal knows where the pointer is. Until it says,
    // the position Xwayland saw last over our windows is the best guess (a menu opened
    // by a click there opens in the right place), but it is not the pointer's.
    const bool portal = PortalInUse();
    if (portal && PortalPointer(p)) return true;
    if (OnX11() && XcbPointer(p)) return !portal;
    const QPoint q = QCursor::pos();
    p = {q.x(), q.y()};
    return !portal;
}

std::vector<TRect> PlatformMonitors()
{
    std::vector<TRect> out;
    if (!qGuiApp) return out;
    QList<QScreen*> list = QGuiApplication::screens();
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary && list.removeOne(primary)) list.prepend(primary);
    for (QScreen* s : list) {
        const QRect g = PhysicalGeometry(s);
        out.push_back({g.left(), g.top(), g.left() + g.width(), g.top() + g.height()});
    }
    return out;
}

namespace {

// How often the pointer is asked where it is while the view is live on X11, for pointers
// that another program warped: those raise no raw motion, and their plain motion reaches
// the root only over the root itself. A query costs the program and the X server some
// microseconds; 16 ms shows a warp within about a frame of a 60 Hz display.
constexpr int kWarpCheckMs = 16;

// The X server's change notices in the toolkit's loop: the connection's socket, and the
// timer of the pointer-only query. What they do is bookkeeping; the loop counts only the
// changes they find (ScreenChangePending), not their wakes, as events of the program.
struct TScreenWatch {
    std::unique_ptr<QSocketNotifier> Socket;
    std::unique_ptr<QTimer> WarpCheck;

    bool Running() const { return Socket && XcbChangesRunning(); }
    void Start()
    {
        XcbChangesSetEventCount([] { return LoopEventsDelivered(); });
        const int fd = XcbChangesStart();
        if (fd < 0) return;
        Socket = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(Socket.get(), &QSocketNotifier::activated, [] { XcbChangesTake(); });
        WarpCheck = std::make_unique<QTimer>();
        WarpCheck->setInterval(kWarpCheckMs);
        QObject::connect(WarpCheck.get(), &QTimer::timeout, [] { XcbChangesCheckPointer(); });
        WarpCheck->start();
    }
    void Stop()
    {
        XcbChangesStop();
        Socket.reset();
        WarpCheck.reset();
    }
};

TScreenWatch gWatch;

}  // namespace

void PlatformFollowChanges(bool live)
{
    if (live && !gWatch.Running()) {
        if (gWatch.Socket) gWatch.Stop();  // the notices ended by themselves
        if (OnX11() && !PortalInUse() && XcbChangesPossible()) gWatch.Start();
    } else if (!live && gWatch.Socket) {
        gWatch.Stop();
    }
}

bool PlatformPacesRepaints() { return PortalInUse() || gWatch.Running(); }

bool ScreenWatchRunning() { return gWatch.Running(); }

bool ScreenChangePending() { return gWatch.Running() ? XcbChangesPending() : true; }

bool IsScreenWatchObject(const QObject* o)
{
    return o && ((gWatch.Socket && o == gWatch.Socket.get()) || (gWatch.WarpCheck && o == gWatch.WarpCheck.get()));
}

int64_t PlatformLastArrival() { return PortalLastArrival(); }

namespace {
int ScaleOf(const QScreen* s) { return std::max(1, int(std::lround(s->devicePixelRatio()))); }
}  // namespace

QRect PhysicalRect(const QScreen* s, const QRect& toolkit)
{
    const QPoint origin = s->geometry().topLeft();
    const int n = ScaleOf(s);
    return {origin + (toolkit.topLeft() - origin) * n, toolkit.size() * n};
}

QRect PhysicalGeometry(const QScreen* s) { return PhysicalRect(s, s->geometry()); }

QPoint ToPhysical(const QPoint& toolkit)
{
    const QScreen* s = qGuiApp ? QGuiApplication::screenAt(toolkit) : nullptr;
    if (!s && qGuiApp) s = QGuiApplication::primaryScreen();
    if (!s || ScaleOf(s) == 1) return toolkit;
    const QPoint origin = s->geometry().topLeft();
    return origin + (toolkit - origin) * ScaleOf(s);
}

QPoint FromPhysical(const QPoint& physical)
{
    if (!qGuiApp) return physical;
    const QScreen* s = nullptr;
    for (const QScreen* c : QGuiApplication::screens())
        if (PhysicalGeometry(c).contains(physical)) s = c;
    if (!s) s = QGuiApplication::primaryScreen();
    if (!s || ScaleOf(s) == 1) return physical;
    const QPoint origin = s->geometry().topLeft(), d = physical - origin;
    const int n = ScaleOf(s);
    // Rounded down, also left of and above the origin.
    auto down = [n](int v) { return v >= 0 ? v / n : -((-v + n - 1) / n); };
    return origin + QPoint(down(d.x()), down(d.y()));
}
