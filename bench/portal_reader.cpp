// A bare reader of the desktop's screen cast portal: the handshake on the session bus, then
// every stream read with PipeWire, and nothing else. It checks the Wayland test session end
// to end, and it is the floor of the latency benchmark: no program that reads the screen this
// way can show the pointer's surroundings sooner.
//
// Usage: quendrix_portal_reader --probe|--window [--restore=FILE]
//   --probe    prints "pointer X Y" and "pixel X Y RRGGBB" (the pixel under the pointer)
//              whenever they change
//   --window   shows the 34 x 34 square around the pointer of every arriving frame,
//              stretched to 128 x 128, in an X11 window; prints "window ID"
//   --restore  asks the portal to remember the grant: restores with the token in FILE, if
//              there is one, and keeps the new token there
// Prints "streams N" once the portal has granted N streams, and "closed" when the portal
// ends the session. A refused or failed request ends it with status 1.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDeadlineTimer>
#include <QFile>
#include <QSocketNotifier>

#include <pipewire/pipewire.h>
#include <xcb/xcb.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "PipeWireScreen.h"
#include "StreamInfo.h"

namespace {

const QString kPortal = "org.freedesktop.portal.Desktop";
const QString kDesktop = "/org/freedesktop/portal/desktop";
constexpr int kView = 128, kSquare = 34;

[[noreturn]] void fail(const QString& what)
{
    std::fprintf(stderr, "%s\n", qPrintable(what));
    std::exit(1);
}

// The portal's calls whose answer comes later, by a Response signal of a Request object.
class Portal : public QObject
{
    Q_OBJECT
public:
    QVariantMap request(const QString& interface, const QString& method, QVariantList args)
    {
        const QString token = "quendrix" + QString::number(++FCounter);
        const QString path = kDesktop + "/request/" + FBus.baseService().mid(1).replace('.', '_') + "/" + token;
        // The answer may come before the call returns: listen first.
        FBus.connect(kPortal, path, "org.freedesktop.portal.Request", "Response", this,
                     SLOT(response(uint, QVariantMap)));
        QVariantMap options = args.takeLast().toMap();
        options["handle_token"] = token;
        args << options;
        FAnswered = false;
        call(interface, method, args);
        const QDeadlineTimer deadline(30000);
        while (!FAnswered && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        FBus.disconnect(kPortal, path, "org.freedesktop.portal.Request", "Response", this,
                        SLOT(response(uint, QVariantMap)));
        if (!FAnswered)
            fail(method + ": no response");
        if (FCode != 0)
            fail(QString("%1: response %2").arg(method).arg(FCode));
        return FResults;
    }

    QDBusMessage call(const QString& interface, const QString& method, const QVariantList& args)
    {
        QDBusMessage m = QDBusMessage::createMethodCall(kPortal, kDesktop, interface, method);
        m.setArguments(args);
        const QDBusMessage r = FBus.call(m);
        if (r.type() == QDBusMessage::ErrorMessage)
            fail(method + ": " + r.errorMessage());
        return r;
    }

    void watchSession(const QString& session)
    {
        FBus.connect(kPortal, session, "org.freedesktop.portal.Session", "Closed", this, SLOT(closed()));
    }

private slots:
    void response(uint code, const QVariantMap& results)
    {
        FCode = code;
        FResults = results;
        FAnswered = true;
    }

    void closed()
    {
        std::puts("closed");
        std::exit(0);
    }

private:
    QDBusConnection FBus = QDBusConnection::sessionBus();
    int FCounter = 0;
    bool FAnswered = false;
    uint FCode = 0;
    QVariantMap FResults;
};

// Says where the pointer is and what is under it, whenever either changes.
class Probe
{
public:
    void show(const PipeWireScreen& screen)
    {
        const std::optional<QPoint> p = screen.pointer();
        if (!p)
            return;
        if (p != FPointer)
            std::printf("pointer %d %d\n", p->x(), p->y());
        const std::optional<uint32_t> colour = screen.colourAt(*p);
        if (colour && (p != FPointer || colour != FColour))
            std::printf("pixel %d %d %06X\n", p->x(), p->y(), *colour);
        FPointer = p;
        FColour = colour;
    }

private:
    std::optional<QPoint> FPointer;
    std::optional<uint32_t> FColour;
};

// The square around the pointer, enlarged in an X11 window, drawn as soon as a frame shows
// something new there. The same picture again is not drawn: the window is on the screen
// it reads, and every drawing would bring a new frame.
class View
{
public:
    View()
    {
        FConnection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(FConnection))
            fail("cannot open the display");
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data;
        FWindow = xcb_generate_id(FConnection);
        const uint32_t values[] = {screen->black_pixel, XCB_EVENT_MASK_EXPOSURE};
        xcb_create_window(FConnection, XCB_COPY_FROM_PARENT, FWindow, screen->root, 0, 0, kView, kView, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                          values);
        const char title[] = "quendrix portal reader";
        xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, FWindow, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            sizeof title - 1, title);
        FGc = xcb_generate_id(FConnection);
        xcb_create_gc(FConnection, FGc, FWindow, 0, nullptr);
        xcb_map_window(FConnection, FWindow);
        xcb_flush(FConnection);
        std::printf("window 0x%x\n", FWindow);
        FNotifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(FConnection), QSocketNotifier::Read);
        QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] { handleEvents(); });
    }

    void show(const PipeWireScreen& screen)
    {
        const std::optional<QPoint> p = screen.pointer();
        if (!p)
            return;
        std::vector<uint32_t> pixels(kView * kView);
        for (int y = 0; y < kView; ++y)
            for (int x = 0; x < kView; ++x) {
                const QPoint source(p->x() - kSquare / 2 + (2 * x + 1) * kSquare / (2 * kView),
                                    p->y() - kSquare / 2 + (2 * y + 1) * kSquare / (2 * kView));
                pixels[y * kView + x] = screen.colourAt(source).value_or(0);
            }
        if (pixels != FPixels) {
            FPixels = std::move(pixels);
            draw();
        }
    }

private:
    void draw()
    {
        if (FPixels.empty())
            return;
        xcb_put_image(FConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, FWindow, FGc, kView, kView, 0, 0, 0, 24,
                      uint32_t(FPixels.size() * 4), reinterpret_cast<const uint8_t*>(FPixels.data()));
        xcb_flush(FConnection);
    }

    void handleEvents()
    {
        while (xcb_generic_event_t* e = xcb_poll_for_event(FConnection)) {
            if ((e->response_type & 0x7f) == XCB_EXPOSE)
                draw();
            std::free(e);
        }
        if (xcb_connection_has_error(FConnection))
            fail("the display went away");
    }

    xcb_connection_t* FConnection;
    xcb_window_t FWindow;
    xcb_gcontext_t FGc;
    std::unique_ptr<QSocketNotifier> FNotifier;
    std::vector<uint32_t> FPixels;
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    pw_init(&argc, &argv);
    qDBusRegisterMetaType<StreamInfo>();
    qDBusRegisterMetaType<QList<StreamInfo>>();
    const QStringList args = app.arguments().mid(1);
    const bool probe = args.value(0) == "--probe", window = args.value(0) == "--window";
    const QString restore = args.value(1).startsWith("--restore=") ? args.value(1).mid(10) : QString();
    if (!(probe || window) || args.size() != (restore.isEmpty() ? 1 : 2))
        fail("usage: quendrix_portal_reader --probe|--window [--restore=FILE]");

    Portal portal;
    const QString screenCast = "org.freedesktop.portal.ScreenCast";
    const QString session =
        portal.request(screenCast, "CreateSession", {QVariantMap{{"session_handle_token", "quendrix"}}})
            .value("session_handle")
            .toString();
    portal.watchSession(session);
    QVariantMap selection{{"types", 1u}, {"multiple", true}, {"cursor_mode", 4u}};
    QFile tokenFile(restore);
    if (!restore.isEmpty()) {
        selection["persist_mode"] = 2u;
        if (tokenFile.open(QIODevice::ReadOnly))
            selection["restore_token"] = QString::fromUtf8(tokenFile.readAll().trimmed());
        tokenFile.close();
    }
    portal.request(screenCast, "SelectSources", {QVariant::fromValue(QDBusObjectPath(session)), selection});
    const QVariantMap started =
        portal.request(screenCast, "Start", {QVariant::fromValue(QDBusObjectPath(session)), QString(), QVariantMap()});
    if (!restore.isEmpty() && started.contains("restore_token")) {
        if (!tokenFile.open(QIODevice::WriteOnly))
            fail("cannot write " + restore);
        tokenFile.write(started.value("restore_token").toString().toUtf8());
        tokenFile.close();
    }
    const auto streams = qdbus_cast<QList<StreamInfo>>(started.value("streams"));
    const QDBusMessage remote = portal.call(screenCast, "OpenPipeWireRemote",
                                            {QVariant::fromValue(QDBusObjectPath(session)), QVariantMap()});
    const int fd = dup(remote.arguments().at(0).value<QDBusUnixFileDescriptor>().fileDescriptor());
    std::printf("streams %d\n", int(streams.size()));

    QList<PipeWireScreen::Source> sources;
    for (const StreamInfo& s : streams)
        sources.append({s.node, streamArea(s.properties)});
    PipeWireScreen screen(fd, sources, "quendrix-portal-reader", [](const QString& what) { fail(what); });
    Probe prober;
    std::unique_ptr<View> view;
    if (window)
        view = std::make_unique<View>();
    screen.OnChange = [&] { probe ? prober.show(screen) : view->show(screen); };
    return app.exec();
}

#include "portal_reader.moc"
