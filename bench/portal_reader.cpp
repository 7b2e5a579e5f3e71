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
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDeadlineTimer>
#include <QFile>
#include <QRect>
#include <QSocketNotifier>

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <xcb/xcb.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

// A stream of the answer to Start: its PipeWire node and what it shows.
struct StreamInfo {
    uint node = 0;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& arg, const StreamInfo& s)
{
    arg.beginStructure();
    arg << s.node << s.properties;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, StreamInfo& s)
{
    arg.beginStructure();
    arg >> s.node >> s.properties;
    arg.endStructure();
    return arg;
}
Q_DECLARE_METATYPE(StreamInfo)

namespace {

const QString kPortal = "org.freedesktop.portal.Desktop";
const QString kDesktop = "/org/freedesktop/portal/desktop";
constexpr int kView = 128, kSquare = 34;

constexpr uint32_t rgb(uint32_t r, uint32_t g, uint32_t b)
{
    return r << 16 | g << 8 | b;
}

[[noreturn]] void fail(const QString& what)
{
    std::fprintf(stderr, "%s\n", qPrintable(what));
    std::exit(1);
}

QPoint readPair(const QVariant& v)
{
    const QDBusArgument arg = v.value<QDBusArgument>();
    int a = 0, b = 0;
    arg.beginStructure();
    arg >> a >> b;
    arg.endStructure();
    return {a, b};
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

// The newest frame and pointer position of every stream, read on the Qt thread: PipeWire's
// loop is driven by a socket notifier.
class Screen
{
public:
    Screen(int fd, const QList<StreamInfo>& streams) : FStreams(streams.size())
    {
        FLoop = pw_loop_new(nullptr);
        pw_loop_enter(FLoop);
        FNotifier = std::make_unique<QSocketNotifier>(pw_loop_get_fd(FLoop), QSocketNotifier::Read);
        QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] { pw_loop_iterate(FLoop, 0); });
        FContext = pw_context_new(FLoop, nullptr, 0);
        FCore = pw_context_connect_fd(FContext, fd, nullptr, 0);
        if (!FCore)
            fail("cannot connect to the PipeWire remote");
        for (int i = 0; i < streams.size(); ++i) {
            const QPoint position = readPair(streams[i].properties.value("position"));
            const QPoint size = readPair(streams[i].properties.value("size"));
            connectStream(FStreams[i], streams[i].node, QRect(position, QSize(size.x(), size.y())));
        }
    }

    std::optional<uint32_t> colourAt(QPoint p) const
    {
        for (const Stream& s : FStreams) {
            if (!s.area.contains(p) || s.frame.empty())
                continue;
            const uint8_t* px = &s.frame[4 * ((p.y() - s.area.y()) * s.format.size.width + p.x() - s.area.x())];
            const bool bgr = s.format.format == SPA_VIDEO_FORMAT_BGRx || s.format.format == SPA_VIDEO_FORMAT_BGRA;
            return bgr ? rgb(px[2], px[1], px[0]) : rgb(px[0], px[1], px[2]);
        }
        return std::nullopt;
    }

    std::optional<QPoint> pointer() const
    {
        for (const Stream& s : FStreams)
            if (s.pointer)
                return s.pointer;
        return std::nullopt;
    }

    std::function<void()> OnChange;

private:
    struct Stream {
        Screen* screen = nullptr;
        QRect area;
        pw_stream* stream = nullptr;
        spa_hook listener{};
        spa_video_info_raw format{};
        std::vector<uint8_t> frame;
        std::optional<QPoint> pointer;
    };

    void connectStream(Stream& s, uint node, const QRect& area)
    {
        static const pw_stream_events events = [] {
            pw_stream_events e{};
            e.version = PW_VERSION_STREAM_EVENTS;
            e.state_changed = onStateChanged;
            e.param_changed = onParamChanged;
            e.process = onProcess;
            return e;
        }();
        s.screen = this;
        s.area = area;
        s.stream = pw_stream_new(FCore, "quendrix-portal-reader",
                                 pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                   PW_KEY_MEDIA_ROLE, "Screen", nullptr));
        pw_stream_add_listener(s.stream, &s.listener, &events, &s);
        uint8_t buffer[1024];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        spa_rectangle size = SPA_RECTANGLE(uint32_t(area.width()), uint32_t(area.height()));
        spa_rectangle least = SPA_RECTANGLE(1, 1), most = SPA_RECTANGLE(16384, 16384);
        spa_fraction rate = SPA_FRACTION(0, 1), fastest = SPA_FRACTION(1000, 1);
        const spa_pod* format = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
            SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
            SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_RGBx,
                                   SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBA),
            SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size, &least, &most), SPA_FORMAT_VIDEO_framerate,
            SPA_POD_CHOICE_RANGE_Fraction(&rate, &rate, &fastest)));
        if (pw_stream_connect(s.stream, PW_DIRECTION_INPUT, node,
                              pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), &format, 1) < 0)
            fail("cannot connect to stream " + QString::number(node));
    }

    static void onStateChanged(void*, pw_stream_state, pw_stream_state state, const char* error)
    {
        if (state == PW_STREAM_STATE_ERROR)
            fail(QString("stream: ") + error);
    }

    static void onParamChanged(void* data, uint32_t id, const spa_pod* param)
    {
        Stream& s = *static_cast<Stream*>(data);
        if (id != SPA_PARAM_Format || !param)
            return;
        spa_format_video_raw_parse(param, &s.format);
        // Mutter sends no pointer at all unless the metadata has room for its largest cursor.
        const int cursorMeta = sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap) + 384 * 384 * 4;
        uint8_t buffer[1024];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        const spa_pod* params[] = {
            static_cast<const spa_pod*>(spa_pod_builder_add_object(
                &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
                SPA_POD_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr)))),
            static_cast<const spa_pod*>(spa_pod_builder_add_object(&b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta,
                                                                   SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Cursor),
                                                                   SPA_PARAM_META_size, SPA_POD_Int(cursorMeta))),
        };
        pw_stream_update_params(s.stream, params, 2);
    }

    // Every buffer counts: one may carry a frame and the next only the pointer.
    static void onProcess(void* data)
    {
        Stream& s = *static_cast<Stream*>(data);
        while (pw_buffer* b = pw_stream_dequeue_buffer(s.stream)) {
            const spa_buffer* buf = b->buffer;
            if (auto* c = static_cast<spa_meta_cursor*>(
                    spa_buffer_find_meta_data(buf, SPA_META_Cursor, sizeof(spa_meta_cursor))))
                s.pointer = spa_meta_cursor_is_valid(c)
                                ? std::optional(s.area.topLeft() + QPoint(c->position.x, c->position.y))
                                : std::nullopt;
            const spa_data& d = buf->datas[0];
            if (d.data && d.chunk->size > 0 && !(d.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED)) {
                const uint32_t row = s.format.size.width * 4;
                const uint32_t stride = d.chunk->stride > 0 ? uint32_t(d.chunk->stride) : row;
                s.frame.resize(size_t(row) * s.format.size.height);
                for (uint32_t y = 0; y < s.format.size.height; ++y)
                    std::memcpy(&s.frame[y * row], static_cast<uint8_t*>(d.data) + d.chunk->offset + y * stride, row);
            }
            pw_stream_queue_buffer(s.stream, b);
        }
        if (s.screen->OnChange)
            s.screen->OnChange();
    }

    pw_loop* FLoop;
    pw_context* FContext;
    pw_core* FCore;
    std::unique_ptr<QSocketNotifier> FNotifier;
    std::vector<Stream> FStreams;
};

// Says where the pointer is and what is under it, whenever either changes.
class Probe
{
public:
    void show(const Screen& screen)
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

    void show(const Screen& screen)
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

    Screen screen(fd, streams);
    Probe prober;
    std::unique_ptr<View> view;
    if (window)
        view = std::make_unique<View>();
    screen.OnChange = [&] { probe ? prober.show(screen) : view->show(screen); };
    return app.exec();
}

#include "portal_reader.moc"
