#include "Display.h"
#include "DisplayBackend.h"
#include "Internal.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

QImage gFakeImage;
const QImage* gFakeScreen = nullptr;
TPoint gFakePointer;
std::string gFakeStatusLine;
bool gFakePointerKnown = true;

QRect ToQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }

// One connection to the X server for the whole process, opened on first use.
struct XConnection {
    xcb_connection_t* conn = nullptr;
    xcb_window_t root = 0;
    TRect rootRect;
    bool pixelsFit = false;  // 32 bits per pixel, depth 24, host byte order
    bool shm = false;

    static XConnection* Get()
    {
        static XConnection* instance = [] {
            auto* x = new XConnection;
            if (!x->Open()) {
                delete x;
                return static_cast<XConnection*>(nullptr);
            }
            return x;
        }();
        return instance;
    }

    bool Open()
    {
        if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb")) return false;
        int screenNum = 0;
        conn = xcb_connect(nullptr, &screenNum);
        if (!conn || xcb_connection_has_error(conn)) return false;
        const xcb_setup_t* setup = xcb_get_setup(conn);
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
        for (int i = 0; i < screenNum && it.rem; ++i) xcb_screen_next(&it);
        if (!it.rem) return false;
        xcb_screen_t* screen = it.data;
        root = screen->root;
        rootRect = {0, 0, screen->width_in_pixels, screen->height_in_pixels};

        const bool hostLittle = [] {
            uint16_t v = 1;
            return *reinterpret_cast<uint8_t*>(&v) == 1;
        }();
        const bool orderFits = (setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) == hostLittle;
        xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup);
        for (; f.rem; xcb_format_next(&f))
            if (f.data->depth == screen->root_depth && f.data->bits_per_pixel == 32) pixelsFit = orderFits;
        if (screen->root_depth != 24 && screen->root_depth != 32) pixelsFit = false;

        // A request of an extension the server lacks would shut the connection down:
        // ask whether it is there first.
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn, &xcb_shm_id);
        if (ext && ext->present) {
            xcb_shm_query_version_reply_t* v = xcb_shm_query_version_reply(conn, xcb_shm_query_version(conn), nullptr);
            shm = v != nullptr;
            free(v);
        }
        return pixelsFit && !xcb_connection_has_error(conn);
    }
};

}  // namespace

namespace {

// The program on a Wayland desktop, as an X11 client of its Xwayland.
bool OnWaylandThroughX()
{
    return qGuiApp && QGuiApplication::platformName() == QLatin1String("xcb") && IsWaylandSession();
}

struct FakeBackend : TDisplayDevice::Backend {
    bool Read(const TRect& r, QImage& out) override
    {
        if (!gFakeScreen) return false;
        for (int y = 0; y < r.Height(); ++y) {
            const QRgb* in = reinterpret_cast<const QRgb*>(gFakeScreen->constScanLine(r.Top + y)) + r.Left;
            std::memcpy(out.scanLine(y), in, size_t(r.Width()) * 4);
        }
        return true;
    }
    TRect Bounds() override { return gFakeScreen ? TRect{0, 0, gFakeScreen->width(), gFakeScreen->height()} : TRect{}; }
    const char* Path() const override { return "fake"; }
};

struct XcbBackend : TDisplayDevice::Backend {
    XConnection* x;
    xcb_shm_seg_t seg = 0;
    uint8_t* shmAddr = nullptr;
    size_t shmSize = 0;
    bool shmBroken = false;

    explicit XcbBackend(XConnection* c) : x(c) { shmBroken = !x->shm; }
    ~XcbBackend() override { DropSegment(); }

    void DropSegment()
    {
        if (shmAddr) {
            xcb_shm_detach(x->conn, seg);
            xcb_flush(x->conn);
            shmdt(shmAddr);
            shmAddr = nullptr;
            shmSize = 0;
        }
    }

    // A segment large enough for `bytes`, made once and grown only when a larger read
    // comes; false when the server refuses shared memory.
    bool EnsureSegment(size_t bytes)
    {
        if (shmBroken) return false;
        if (shmAddr && shmSize >= bytes) return true;
        DropSegment();
        size_t size = std::max<size_t>(bytes, 256 * 256 * 4);
        int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        if (id < 0) {
            shmBroken = true;
            return false;
        }
        void* addr = shmat(id, nullptr, 0);
        if (addr == reinterpret_cast<void*>(-1)) {
            shmctl(id, IPC_RMID, nullptr);
            shmBroken = true;
            return false;
        }
        seg = xcb_generate_id(x->conn);
        xcb_generic_error_t* err = xcb_request_check(x->conn, xcb_shm_attach_checked(x->conn, seg, uint32_t(id), 0));
        // Marked for removal at once: it goes away with the last detach, even on a crash.
        shmctl(id, IPC_RMID, nullptr);
        if (err) {
            free(err);
            shmdt(addr);
            shmBroken = true;
            return false;
        }
        shmAddr = static_cast<uint8_t*>(addr);
        shmSize = size;
        return true;
    }

    bool Read(const TRect& r, QImage& out) override
    {
        const size_t bytes = size_t(r.Width()) * size_t(r.Height()) * 4;
        if (EnsureSegment(bytes)) {
            auto cookie = xcb_shm_get_image(x->conn, x->root, int16_t(r.Left), int16_t(r.Top), uint16_t(r.Width()),
                                            uint16_t(r.Height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, seg, 0);
            xcb_generic_error_t* err = nullptr;
            xcb_shm_get_image_reply_t* reply = xcb_shm_get_image_reply(x->conn, cookie, &err);
            if (reply) {
                free(reply);
                for (int y = 0; y < r.Height(); ++y)
                    std::memcpy(out.scanLine(y), shmAddr + size_t(y) * size_t(r.Width()) * 4, size_t(r.Width()) * 4);
                return true;
            }
            free(err);
            shmBroken = true;  // the plain request takes over from now on
            DropSegment();
        }
        auto cookie = xcb_get_image(x->conn, XCB_IMAGE_FORMAT_Z_PIXMAP, x->root, int16_t(r.Left), int16_t(r.Top),
                                    uint16_t(r.Width()), uint16_t(r.Height()), ~0u);
        xcb_get_image_reply_t* reply = xcb_get_image_reply(x->conn, cookie, nullptr);
        if (!reply) return false;
        const uint8_t* data = xcb_get_image_data(reply);
        if (size_t(xcb_get_image_data_length(reply)) >= bytes)
            for (int y = 0; y < r.Height(); ++y)
                std::memcpy(out.scanLine(y), data + size_t(y) * size_t(r.Width()) * 4, size_t(r.Width()) * 4);
        free(reply);
        return true;
    }
    TRect Bounds() override { return x->rootRect; }
    const char* Path() const override { return shmBroken ? "xcb" : "xcb-shm"; }
};

struct QtBackend : TDisplayDevice::Backend {
    bool Read(const TRect& r, QImage& out) override
    {
        out.fill(Qt::black);
        QPainter p(&out);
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

// Screen rectangles inside the device's bounds that no monitor shows, as spans per
// row would cost time on every read; the common cases are one monitor or monitors
// that tile the bounds, where nothing needs masking.
void MaskOutsideScreens(const TRect& r, QImage& img)
{
    if (gFakeScreen || !qGuiApp) return;
    std::vector<QRect> screens;
    for (QScreen* s : QGuiApplication::screens()) screens.push_back(PhysicalGeometry(s));
    if (screens.size() <= 1) return;
    const QRect area = ToQRect(r);
    int64_t covered = 0;
    for (const QRect& s : screens) covered += int64_t(s.intersected(area).width()) * s.intersected(area).height();
    if (covered >= int64_t(area.width()) * area.height()) return;
    for (int y = 0; y < r.Height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < r.Width(); ++x) {
            QPoint p(r.Left + x, r.Top + y);
            bool inside = false;
            for (const QRect& s : screens) inside = inside || s.contains(p);
            if (!inside) row[x] = 0xFF000000u;
        }
    }
}

}  // namespace

TDisplayDevice::TDisplayDevice()
{
    // On a Wayland session our X server is Xwayland, which sees only X11 windows: the
    // screen comes through the desktop's portal instead.
    if (OnWaylandThroughX())
        FBackend = MakePortalBackend();
    else if (XConnection* x = XConnection::Get())
        FBackend = std::make_unique<XcbBackend>(x);
    else
        FBackend = std::make_unique<QtBackend>();
}

std::string TDisplayDevice::StatusLine() const { return gFakeScreen ? gFakeStatusLine : FBackend->StatusLine(); }

bool TDisplayDevice::PicksItself() const { return !gFakeScreen && FBackend->PicksItself(); }

bool TDisplayDevice::PickColor(QRgb& color) { return !gFakeScreen && FBackend->PickColor(color); }

TDisplayDevice::~TDisplayDevice() = default;

TRect TDisplayDevice::Bounds()
{
    static FakeBackend fake;
    return gFakeScreen ? fake.Bounds() : FBackend->Bounds();
}

const char* TDisplayDevice::Path() const { return gFakeScreen ? "fake" : FBackend->Path(); }

const QImage& TDisplayDevice::Read(const TRect& r)
{
    static FakeBackend fake;
    Backend& b = gFakeScreen ? static_cast<Backend&>(fake) : *FBackend;
    const int w = std::max(0, r.Width()), h = std::max(0, r.Height());
    if (FImage.width() != w || FImage.height() != h) FImage = QImage(w, h, QImage::Format_RGB32);
    if (w == 0 || h == 0) return FImage;

    const TRect inside = IntersectRect(r, Bounds());
    if (inside == r) {
        if (!b.Read(r, FImage)) FImage.fill(Qt::black);
    } else {
        FImage.fill(Qt::black);
        if (!inside.IsEmpty()) {
            if (FCompose.width() != inside.Width() || FCompose.height() != inside.Height())
                FCompose = QImage(inside.Width(), inside.Height(), QImage::Format_RGB32);
            if (b.Read(inside, FCompose))
                for (int y = 0; y < inside.Height(); ++y)
                    std::memcpy(FImage.scanLine(inside.Top - r.Top + y) + (inside.Left - r.Left) * 4,
                                FCompose.constScanLine(y), size_t(inside.Width()) * 4);
        }
    }
    MaskOutsideScreens(r, FImage);
    return FImage;
}

bool DisplayPacesRepaints() { return !gFakeScreen && PortalInUse(); }

int64_t DisplayLastArrival() { return PortalLastArrival(); }

bool QueryPointerPosition(TPoint& p)
{
    if (gFakeScreen) {
        p = gFakePointer;
        return gFakePointerKnown;
    }
    // On a Wayland desktop only the portal knows where the pointer is. Until it says,
    // the position Xwayland saw last over our windows is the best guess (a menu opened
    // by a click there opens in the right place), but it is not the pointer's.
    const bool portal = PortalInUse();
    if (portal && PortalPointer(p)) return true;
    if (XConnection* x = XConnection::Get()) {
        xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(x->conn, xcb_query_pointer(x->conn, x->root), nullptr);
        if (reply) {
            p = {reply->root_x, reply->root_y};
            free(reply);
            return !portal;
        }
    }
    const QPoint q = QCursor::pos();
    p = {q.x(), q.y()};
    return !portal;
}

void SetFakeScreen(const QImage* screen)
{
    if (screen) {
        gFakeImage = screen->convertToFormat(QImage::Format_RGB32);
        gFakeScreen = &gFakeImage;
    } else {
        gFakeImage = QImage();
        gFakeScreen = nullptr;
    }
}

void SetFakePointer(TPoint p) { gFakePointer = p; }

void SetFakeScreenState(const std::string& statusLine, bool pointerKnown)
{
    gFakeStatusLine = statusLine;
    gFakePointerKnown = pointerKnown;
}

// ---------------------------------------------------------------- screen coordinates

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
