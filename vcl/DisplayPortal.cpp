// The screen on a Wayland session. An X11 client there sees neither the screen nor the
// pointer outside its own windows; the desktop shows them only through its screen-cast
// portal (org.freedesktop.portal.ScreenCast), which asks the user once and then hands
// over PipeWire streams of the monitors, the pointer's position riding along as cursor
// metadata. The window itself stays an X11 window under Xwayland: only the screen and
// the pointer come from here.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QSaveFile>

#include <fcntl.h>
#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "DisplayBackend.h"
#include "Forms.h"
#include "FrameStore.h"
#include "Internal.h"
#include "SysUtils.h"

namespace {

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");
const QString kScreenshot = QStringLiteral("org.freedesktop.portal.Screenshot");

// The portal's cursor modes and source types.
constexpr uint kCursorHidden = 1, kCursorMetadata = 4, kSourceMonitor = 1;
// Permission that lasts until the user takes it back; the portal answers with a token
// that restores it at the next start without asking again.
constexpr uint kPersistUntilRevoked = 2;

// The room a stream's cursor metadata needs: the metadata, a bitmap header, and the
// pointer's picture. GNOME's pointer bitmaps reach 384 x 384; with less room the stream
// silently carries no position at all.
constexpr int kCursorSide = 384;
constexpr int CursorMetaSize(int side) { return int(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap)) + side * side * 4; }

// What the view shows instead of the screen while it cannot be read. Each fits the
// view's width in the window's font.
const char* const kAsking = "Warte auf Freigabe ...";
const char* const kRefused = "Bildfreigabe abgelehnt";
const char* const kEnded = "Bildfreigabe beendet";
const char* const kNoPointer = "Mauszeiger nicht lesbar";
const char* const kNoPortal = "Bildschirm nicht lesbar";

bool SetsTo(const char* name, const char* value)
{
    const char* v = std::getenv(name);
    return v && std::string(v) == value;
}

// The restore token is a permission to see the screen: it is kept where only the user
// can read it, in the per-user settings folder, never in the settings file beside the
// program.
std::string TokenFile()
{
    std::string base = GetEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.empty() || base[0] != '/') base = GetEnvironmentVariable("HOME") + "/.config";
    const std::string app = Application ? Application->Title() : std::string("quendrix");
    return base + "/" + app + "/screencast-token";
}

QString LoadToken()
{
    QFile f(QString::fromLocal8Bit(TokenFile().c_str()));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.read(4096)).trimmed();
}

void SaveToken(const QString& token)
{
    const std::string path = TokenFile();
    ForceDirectories(ExtractFilePath(path));
    QSaveFile f(QString::fromLocal8Bit(path.c_str()));
    if (!f.open(QIODevice::WriteOnly)) return;
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(token.toUtf8());
    f.commit();
}

// Two ints, as the portal gives a stream's position and size.
bool ReadPair(const QVariant& v, int& a, int& b)
{
    if (!v.canConvert<QDBusArgument>()) return false;
    const QDBusArgument arg = v.value<QDBusArgument>();
    arg.beginStructure();
    arg >> a >> b;
    arg.endStructure();
    return true;
}

TPixelLayout LayoutOf(uint32_t format)
{
    switch (format) {
    case SPA_VIDEO_FORMAT_RGBx:
    case SPA_VIDEO_FORMAT_RGBA: return TPixelLayout::RGBx;
    case SPA_VIDEO_FORMAT_xRGB:
    case SPA_VIDEO_FORMAT_ARGB: return TPixelLayout::xRGB;
    case SPA_VIDEO_FORMAT_xBGR:
    case SPA_VIDEO_FORMAT_ABGR: return TPixelLayout::xBGR;
    default: return TPixelLayout::BGRx;
    }
}

class TPortalScreen;

// One monitor's stream. Its callbacks run on PipeWire's thread.
struct TPortalStream {
    TPortalScreen* screen = nullptr;
    int index = 0;
    uint32_t node = 0;
    pw_stream* stream = nullptr;
    spa_hook listener{};
    int width = 0, height = 0;
    TPixelLayout layout = TPixelLayout::BGRx;
};

class TPortalScreen : public QObject {
    Q_OBJECT

public:
    enum class TState { Asking, Running, Refused, Ended, NoPointer, NoPortal };

    TPortalScreen();
    ~TPortalScreen() override;

    static TPortalScreen& Get();
    static TPortalScreen* Existing() { return FInstance; }

    TFrameStore Store;
    // When the last arrival came that changed the picture (steady clock, nanoseconds).
    std::atomic<int64_t> LastArrival{0};
    std::string StatusLine() const;
    bool PicksItself() const { return FState == TState::NoPointer; }
    // The desktop's own colour picker: the user points at a pixel, and its colour comes
    // back; false when the desktop has no picker or the user cancelled.
    bool PickColor(QRgb& color);

    // Called on PipeWire's thread when an arrival changes what the view would show, and
    // when the connection to the streams has gone.
    void Arrived();
    void StreamsLost();

public slots:
    void OnResponse(uint response, const QVariantMap& results);
    void OnClosed();

protected:
    void customEvent(QEvent* e) override;

private:
    enum class TStep { None, CreateSession, SelectSources, Start, PickColor };
    void Begin();
    void Request(TStep step, const QString& interface, const QString& method, QList<QVariant> args,
                 QVariantMap options);
    void Failed(TState state);
    void SelectSources();
    void StartCast();
    void OpenStreams(const QVariantMap& results);
    void ConnectStreams(int fd);
    void StopStreams();

    static TPortalScreen* FInstance;
    QDBusConnection FBus = QDBusConnection::sessionBus();
    TState FState = TState::Asking;
    TStep FStep = TStep::None;
    QString FRequestPath;
    QString FSession;
    uint FCursorMode = kCursorHidden;
    std::vector<std::unique_ptr<TPortalStream>> FStreams;
    std::atomic<bool> FWakePending{false};
    std::atomic<bool> FStreamsLost{false};

    pw_thread_loop* FLoop = nullptr;
    pw_context* FContext = nullptr;
    pw_core* FCore = nullptr;
    spa_hook FCoreListener{};

    // A colour pick waiting for its answer.
    QEventLoop* FPickLoop = nullptr;
    bool FPicked = false;
    QRgb FPickedColor = 0;
};

TPortalScreen* TPortalScreen::FInstance = nullptr;

TPortalScreen& TPortalScreen::Get()
{
    if (!FInstance) FInstance = new TPortalScreen;  // owned by the application object
    return *FInstance;
}

TPortalScreen::TPortalScreen() : QObject(QCoreApplication::instance())
{
    pw_init(nullptr, nullptr);
    Begin();
}

TPortalScreen::~TPortalScreen()
{
    StopStreams();
    FInstance = nullptr;
}

std::string TPortalScreen::StatusLine() const
{
    switch (FState) {
    case TState::Asking: return kAsking;
    case TState::Running: return Store.HasFrames() ? std::string() : kAsking;
    case TState::Refused: return kRefused;
    case TState::Ended: return kEnded;
    case TState::NoPointer: return kNoPointer;
    case TState::NoPortal: return kNoPortal;
    }
    return {};
}

void TPortalScreen::Failed(TState state)
{
    StopStreams();
    FState = state;
    Arrived();  // the view shows the line at once
}

void TPortalScreen::Begin()
{
    if (!FBus.isConnected()) return Failed(TState::NoPortal);
    QDBusMessage get = QDBusMessage::createMethodCall(kPortal, kPortalPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << kScreenCast << QStringLiteral("AvailableCursorModes");
    const QDBusMessage reply = FBus.call(get, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return Failed(TState::NoPortal);
    const uint modes = reply.arguments().first().value<QDBusVariant>().variant().toUInt();
    // Without the pointer's position in the stream there is nothing to magnify around:
    // no screen is asked for, and a pick goes to the desktop's own colour picker.
    if (!(modes & kCursorMetadata)) return Failed(TState::NoPointer);
    FCursorMode = kCursorMetadata;
    Request(TStep::CreateSession, kScreenCast, QStringLiteral("CreateSession"), {},
            {{QStringLiteral("session_handle_token"), QStringLiteral("quendrix")}});
}

void TPortalScreen::Request(TStep step, const QString& interface, const QString& method, QList<QVariant> args,
                            QVariantMap options)
{
    // The answer comes as a signal of a request object whose path we name ourselves;
    // we listen there before the call, so that an answer cannot come first.
    static int counter = 0;
    const QString token = QStringLiteral("quendrix%1").arg(++counter);
    QString sender = FBus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    if (!FRequestPath.isEmpty())
        FBus.disconnect(kPortal, FRequestPath, kRequest, QStringLiteral("Response"), this,
                        SLOT(OnResponse(uint, QVariantMap)));
    FRequestPath = kPortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
    FBus.connect(kPortal, FRequestPath, kRequest, QStringLiteral("Response"), this, SLOT(OnResponse(uint, QVariantMap)));
    FStep = step;

    options.insert(QStringLiteral("handle_token"), token);
    QDBusMessage call = QDBusMessage::createMethodCall(kPortal, kPortalPath, interface, method);
    args.append(options);
    call.setArguments(args);
    auto* watcher = new QDBusPendingCallWatcher(FBus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, step](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (!w->isError()) return;
        if (step == TStep::PickColor) {
            if (FPickLoop) FPickLoop->quit();
            return;
        }
        Failed(TState::NoPortal);
    });
}

void TPortalScreen::OnResponse(uint response, const QVariantMap& results)
{
    const TStep step = FStep;
    FStep = TStep::None;
    if (step == TStep::PickColor) {
        const QVariant c = results.value(QStringLiteral("color"));
        if (response == 0 && c.canConvert<QDBusArgument>()) {
            double r = 0, g = 0, b = 0;
            const QDBusArgument arg = c.value<QDBusArgument>();
            arg.beginStructure();
            arg >> r >> g >> b;
            arg.endStructure();
            const auto byte = [](double v) { return int(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5); };
            FPickedColor = qRgb(byte(r), byte(g), byte(b));
            FPicked = true;
        }
        if (FPickLoop) FPickLoop->quit();
        return;
    }
    if (response != 0) return Failed(step == TStep::Start ? TState::Refused : TState::Ended);
    switch (step) {
    case TStep::CreateSession: {
        const QVariant handle = results.value(QStringLiteral("session_handle"));
        FSession = handle.canConvert<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path() : handle.toString();
        FBus.connect(kPortal, FSession, kSession, QStringLiteral("Closed"), this, SLOT(OnClosed()));
        SelectSources();
        break;
    }
    case TStep::SelectSources: StartCast(); break;
    case TStep::Start: OpenStreams(results); break;
    default: break;
    }
}

void TPortalScreen::SelectSources()
{
    QVariantMap options{{QStringLiteral("types"), kSourceMonitor},
                        {QStringLiteral("multiple"), true},
                        {QStringLiteral("cursor_mode"), FCursorMode},
                        {QStringLiteral("persist_mode"), kPersistUntilRevoked}};
    const QString token = LoadToken();
    if (!token.isEmpty()) options.insert(QStringLiteral("restore_token"), token);
    Request(TStep::SelectSources, kScreenCast, QStringLiteral("SelectSources"),
            {QVariant::fromValue(QDBusObjectPath(FSession))}, options);
}

void TPortalScreen::StartCast()
{
    Request(TStep::Start, kScreenCast, QStringLiteral("Start"),
            {QVariant::fromValue(QDBusObjectPath(FSession)), QString()}, {});
}

void TPortalScreen::OpenStreams(const QVariantMap& results)
{
    // The token is good for one restore; each start hands out the next one.
    const QString token = results.value(QStringLiteral("restore_token")).toString();
    if (!token.isEmpty()) SaveToken(token);

    const QVariant streams = results.value(QStringLiteral("streams"));
    if (!streams.canConvert<QDBusArgument>()) return Failed(TState::Ended);
    const QDBusArgument arg = streams.value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        uint node = 0;
        QVariantMap props;
        arg.beginStructure();
        arg >> node >> props;
        arg.endStructure();
        auto s = std::make_unique<TPortalStream>();
        s->screen = this;
        s->index = int(FStreams.size());
        s->node = node;
        int x = 0, y = 0, w = 0, h = 0;
        if (ReadPair(props.value(QStringLiteral("position")), x, y) && ReadPair(props.value(QStringLiteral("size")), w, h) &&
            w > 0 && h > 0)
            Store.PlaceMonitor(s->index, {x, y, x + w, y + h});
        FStreams.push_back(std::move(s));
    }
    arg.endArray();
    if (FStreams.empty()) return Failed(TState::Ended);

    QDBusMessage open = QDBusMessage::createMethodCall(kPortal, kPortalPath, kScreenCast, QStringLiteral("OpenPipeWireRemote"));
    open << QVariant::fromValue(QDBusObjectPath(FSession)) << QVariantMap();
    const QDBusReply<QDBusUnixFileDescriptor> reply = FBus.call(open, QDBus::Block, 5000);
    if (!reply.isValid() || !reply.value().isValid()) return Failed(TState::Ended);
    const int fd = fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 3);
    if (fd < 0) return Failed(TState::Ended);
    FState = TState::Running;
    ConnectStreams(fd);
    Arrived();
}

void TPortalScreen::OnClosed()
{
    // The desktop took the permission back, or ended the session.
    Failed(TState::Ended);
}

void TPortalScreen::Arrived()
{
    LastArrival = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count();
    // One wake-up is enough however many arrivals come before the loop takes it.
    if (!FWakePending.exchange(true)) QCoreApplication::postEvent(this, new QEvent(QEvent::User));
}

void TPortalScreen::customEvent(QEvent*)
{
    FWakePending = false;
    if (FStreamsLost.exchange(false) && FState == TState::Running) Failed(TState::Ended);
}

void TPortalScreen::StreamsLost()
{
    FStreamsLost = true;
    Arrived();
}

// ---------------------------------------------------------------- PipeWire

void OnStreamParamChanged(void* data, uint32_t id, const spa_pod* param)
{
    auto* s = static_cast<TPortalStream*>(data);
    if (!param || id != SPA_PARAM_Format) return;
    spa_video_info_raw info{};
    uint32_t mediaType = 0, mediaSubtype = 0;
    if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 || mediaType != SPA_MEDIA_TYPE_video ||
        mediaSubtype != SPA_MEDIA_SUBTYPE_raw || spa_format_video_raw_parse(param, &info) < 0)
        return;
    s->width = int(info.size.width);
    s->height = int(info.size.height);
    s->layout = LayoutOf(info.format);

    // Buffers in memory we can map (shared memory; no GPU buffers), and room for the
    // header and for the pointer's metadata with its picture.
    uint8_t buffer[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const spa_pod* params[3];
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
    params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
        SPA_PARAM_META_size, SPA_POD_Int(int(sizeof(spa_meta_header)))));
    params[2] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Cursor),
        SPA_PARAM_META_size,
        SPA_POD_CHOICE_RANGE_Int(CursorMetaSize(kCursorSide), CursorMetaSize(1), CursorMetaSize(1024))));
    pw_stream_update_params(s->stream, params, 3);
}

void OnStreamProcess(void* data)
{
    auto* s = static_cast<TPortalStream*>(data);
    bool news = false;
    pw_buffer* frame = nullptr;
    // Every buffer that waits is looked at for the pointer; only the newest picture is
    // copied.
    while (pw_buffer* b = pw_stream_dequeue_buffer(s->stream)) {
        spa_buffer* buf = b->buffer;
        auto* cursor = static_cast<spa_meta_cursor*>(spa_buffer_find_meta_data(buf, SPA_META_Cursor, sizeof(spa_meta_cursor)));
        if (cursor && spa_meta_cursor_is_valid(cursor))
            news = s->screen->Store.PutPointer(s->index, cursor->position.x, cursor->position.y) || news;
        auto* header = static_cast<spa_meta_header*>(spa_buffer_find_meta_data(buf, SPA_META_Header, sizeof(spa_meta_header)));
        const bool corrupted = header && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED);
        const spa_data& d = buf->datas[0];
        const bool picture = buf->n_datas > 0 && d.data && d.chunk && d.chunk->size > 0 && !corrupted &&
                             !(d.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED);
        if (picture) {
            if (frame) pw_stream_queue_buffer(s->stream, frame);
            frame = b;
        } else {
            pw_stream_queue_buffer(s->stream, b);
        }
    }
    if (frame) {
        const spa_data& d = frame->buffer->datas[0];
        const int stride = d.chunk->stride > 0 ? d.chunk->stride : s->width * 4;
        if (s->width > 0 && s->height > 0 && size_t(stride) * size_t(s->height) <= size_t(d.chunk->size) + d.chunk->offset)
            news = s->screen->Store.PutFrame(s->index, static_cast<const uint8_t*>(d.data) + d.chunk->offset, s->width,
                                             s->height, stride, s->layout) ||
                   news;
        pw_stream_queue_buffer(s->stream, frame);
    }
    if (news) s->screen->Arrived();
}

const pw_stream_events kStreamEvents = [] {
    pw_stream_events e{};
    e.version = PW_VERSION_STREAM_EVENTS;
    e.param_changed = OnStreamParamChanged;
    e.process = OnStreamProcess;
    return e;
}();

void OnCoreError(void* data, uint32_t id, int, int res, const char*)
{
    // The connection to the streams has gone (the desktop ended the cast).
    if (id == PW_ID_CORE && res == -EPIPE) static_cast<TPortalScreen*>(data)->StreamsLost();
}

const pw_core_events kCoreEvents = [] {
    pw_core_events e{};
    e.version = PW_VERSION_CORE_EVENTS;
    e.error = OnCoreError;
    return e;
}();

void TPortalScreen::ConnectStreams(int fd)
{
    FLoop = pw_thread_loop_new("quendrix-screen", nullptr);
    FContext = pw_context_new(pw_thread_loop_get_loop(FLoop), nullptr, 0);
    if (!FLoop || !FContext || pw_thread_loop_start(FLoop) < 0) {
        ::close(fd);
        return Failed(TState::Ended);
    }
    pw_thread_loop_lock(FLoop);
    FCore = pw_context_connect_fd(FContext, fd, nullptr, 0);
    if (FCore) pw_core_add_listener(FCore, &FCoreListener, &kCoreEvents, this);
    for (auto& s : FStreams) {
        if (!FCore) break;
        s->stream = pw_stream_new(FCore, "quendrix",
                                  pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                    PW_KEY_MEDIA_ROLE, "Screen", nullptr));
        if (!s->stream) continue;
        pw_stream_add_listener(s->stream, &s->listener, &kStreamEvents, s.get());
        uint8_t buffer[1024];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        spa_rectangle size = SPA_RECTANGLE(1920, 1080), minSize = SPA_RECTANGLE(1, 1), maxSize = SPA_RECTANGLE(16384, 16384);
        spa_fraction rate = SPA_FRACTION(60, 1), minRate = SPA_FRACTION(0, 1), maxRate = SPA_FRACTION(1000, 1);
        const spa_pod* params[1];
        params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
            SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
            SPA_POD_CHOICE_ENUM_Id(9, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_RGBx,
                                   SPA_VIDEO_FORMAT_xRGB, SPA_VIDEO_FORMAT_xBGR, SPA_VIDEO_FORMAT_BGRA,
                                   SPA_VIDEO_FORMAT_RGBA, SPA_VIDEO_FORMAT_ARGB, SPA_VIDEO_FORMAT_ABGR),
            SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size, &minSize, &maxSize), SPA_FORMAT_VIDEO_framerate,
            SPA_POD_CHOICE_RANGE_Fraction(&rate, &minRate, &maxRate)));
        pw_stream_connect(s->stream, PW_DIRECTION_INPUT, s->node,
                          pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
    }
    pw_thread_loop_unlock(FLoop);
    if (!FCore) Failed(TState::Ended);
}

void TPortalScreen::StopStreams()
{
    if (FLoop) pw_thread_loop_stop(FLoop);
    for (auto& s : FStreams)
        if (s->stream) pw_stream_destroy(s->stream);
    FStreams.clear();
    if (FCore) pw_core_disconnect(FCore);
    FCore = nullptr;
    if (FContext) pw_context_destroy(FContext);
    FContext = nullptr;
    if (FLoop) pw_thread_loop_destroy(FLoop);
    FLoop = nullptr;
}

bool TPortalScreen::PickColor(QRgb& color)
{
    if (FStep != TStep::None || FPickLoop) return false;
    FPicked = false;
    QEventLoop loop;
    FPickLoop = &loop;
    Request(TStep::PickColor, kScreenshot, QStringLiteral("PickColor"), {QString()}, {});
    loop.exec();
    FPickLoop = nullptr;
    color = FPickedColor;
    return FPicked;
}

// ---------------------------------------------------------------- the backend

struct PortalBackend : TDisplayDevice::Backend {
    TPortalScreen& screen = TPortalScreen::Get();
    bool Read(const TRect& r, QImage& out) override
    {
        screen.Store.Read(r, out);
        return true;
    }
    TRect Bounds() override { return screen.Store.Bounds(); }
    const char* Path() const override { return "portal"; }
    std::string StatusLine() const override { return screen.StatusLine(); }
    bool PicksItself() const override { return screen.PicksItself(); }
    bool PickColor(QRgb& color) override { return screen.PickColor(color); }
};

}  // namespace

bool IsWaylandSession()
{
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (wayland && *wayland) || SetsTo("XDG_SESSION_TYPE", "wayland");
}

std::unique_ptr<TDisplayDevice::Backend> MakePortalBackend() { return std::make_unique<PortalBackend>(); }

bool PortalPointer(TPoint& p)
{
    TPortalScreen* s = TPortalScreen::Existing();
    if (!s || !s->Store.HasPointer()) return false;
    p = s->Store.Pointer();
    return true;
}

bool PortalPacesRepaints() { return TPortalScreen::Existing() != nullptr; }

int64_t PortalLastArrival()
{
    TPortalScreen* s = TPortalScreen::Existing();
    return s ? s->LastArrival.load() : 0;
}

#include "DisplayPortal.moc"
