// The screen on a Wayland session. An X11 client there sees neither the screen nor the
// pointer outside its own windows; the desktop shows them only through its screen-cast
// portal (org.freedesktop.portal.ScreenCast), which asks the user once and then hands
// over PipeWire streams of the monitors, the pointer's position riding along as cursor
// metadata. The window itself stays an X11 window under Xwayland: only the screen and
// the pointer come from here.
//
// A desktop's services come and go while the program runs (an update restarts the portal
// or PipeWire, the compositor ends a cast when a monitor changes): every such end shows
// as a line in the view, and the cast is asked for again with the restore token, so
// without a dialog. Only an end that the user chose stays until the next start.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Forms.h"
#include "FrameStore.h"
#include "SysUtils.h"
#include "qt/QtInternal.h"
#include "wayland/Portal.h"
#include "wayland/ScreenCastOffer.h"
#include "wayland/ScreenCastStreams.h"
#include "wayland/ScreenCastToken.h"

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
// The answers of a request: granted, cancelled by the user, failed otherwise.
constexpr uint kResponseCancelled = 1;

// What the view shows instead of the screen while it cannot be read. Each fits the
// view's width in the window's font.
const char* const kAsking = "Warte auf Freigabe ...";
const char* const kRefused = "Bildfreigabe abgelehnt";
const char* const kEnded = "Bildfreigabe beendet";
const char* const kInterrupted = "Bildfreigabe unterbrochen";
const char* const kBadFormat = "Bildformat nicht lesbar";
const char* const kNoPointer = "Mauszeiger nicht lesbar";
const char* const kPointerHidden = "Mauszeiger nicht sichtbar";
const char* const kMonitorNotShared = "Monitor nicht freigegeben";
const char* const kNoPortal = "Bildschirm nicht lesbar";
const char* const kNoPicker = "Kein Farbwähler verfügbar";

// How long a failed pick is shown in the view.
constexpr int kPickFailureShownMs = 4000;
// The cast is asked for again at most this often a minute, and after a failed attempt
// only after a pause that doubles each time: never in a loop, whatever the desktop does.
constexpr int kAsksPerMinute = 4;
constexpr int kFirstRetryMs = 1000, kLongestRetryMs = 60000;
// An end of the cast counts as the desktop's own (not the user's) when a disruption
// (PipeWire or the portal gone, the monitors changed) comes this close to it.
constexpr int kDisruptionWindowMs = 3000;
// A portal whose backend starts on demand may answer the very first ask before it is
// ready (KDE's says it has no screen to select): the first ask is tried this often in
// all, this far apart.
constexpr int kFirstAttempts = 3, kFirstAttemptPauseMs = 2000;
// A stream that stands still this long after it streamed has lost its producer (KDE's
// backend ended without the portal closing the session); WirePlumber's restart takes a
// fraction of a second.
constexpr int kInterruptionMs = 5000;
// The blocking calls of the portal's handshake wait at most this long.
constexpr int kCallTimeoutMs = 10000;

int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool SetsTo(const char* name, const char* value)
{
    const char* v = std::getenv(name);
    return v && std::string(v) == value;
}

// The restore token is a permission to see the screen: it is kept where only the user
// can read it, in the per-user settings folder, never in the settings file beside the
// program.
std::string TokenFile() { return ScreenCastTokenFile(); }

std::string ProgramName() { return Application ? Application->Title() : std::string("quendrix"); }

// One request to the portal: its answer comes as a Response signal of an object whose
// path we name ourselves, listened to before the call, so that it cannot come first.
class TPortalRequest : public QObject {
    Q_OBJECT
public:
    using TAnswer = std::function<void(uint response, const QVariantMap& results)>;
    using TError = std::function<void(const QString& message)>;

    TPortalRequest(QObject* parent, QDBusConnection bus, const QString& interface, const QString& method,
                   QList<QVariant> args, QVariantMap options, TAnswer answer, TError error)
        : QObject(parent), FBus(bus), FAnswer(std::move(answer)), FError(std::move(error))
    {
        static int counter = 0;
        const QString token = QStringLiteral("quendrix%1").arg(++counter);
        QString sender = FBus.baseService().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        FPath = kPortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
        FBus.connect(kPortal, FPath, kRequest, QStringLiteral("Response"), this, SLOT(OnResponse(uint, QVariantMap)));
        options.insert(QStringLiteral("handle_token"), token);
        QDBusMessage call = QDBusMessage::createMethodCall(kPortal, kPortalPath, interface, method);
        args.append(options);
        call.setArguments(args);
        auto* watcher = new QDBusPendingCallWatcher(FBus.asyncCall(call, kCallTimeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            if (w->isError()) Fail(w->error().name() + QStringLiteral(": ") + w->error().message());
        });
    }

    // Withdraws the request: no answer reaches anyone any more, and the portal drops it.
    void Cancel()
    {
        if (Done()) return;
        FAnswer = nullptr;
        FError = nullptr;
        FBus.asyncCall(QDBusMessage::createMethodCall(kPortal, FPath, kRequest, QStringLiteral("Close")));
        deleteLater();
    }
    bool Done() const { return !FAnswer && !FError; }

private slots:
    void OnResponse(uint response, const QVariantMap& results)
    {
        auto answer = std::exchange(FAnswer, nullptr);
        FError = nullptr;
        deleteLater();
        if (answer) answer(response, results);
    }

private:
    void Fail(const QString& message)
    {
        auto error = std::exchange(FError, nullptr);
        FAnswer = nullptr;
        deleteLater();
        if (error) error(message);
    }

    QDBusConnection FBus;
    QString FPath;
    TAnswer FAnswer;
    TError FError;
};

class TPortalScreen : public QObject, TScreenCastStreams::Listener {
    Q_OBJECT

public:
    enum class TState { Asking, Running, Refused, Ended, NoPointer, NoPortal, BadFormat };

    TPortalScreen();
    ~TPortalScreen() override;

    static TPortalScreen& Get();
    static TPortalScreen* Existing() { return FInstance; }

    TFrameStore Store;
    // When the last arrival came that changed the picture (steady clock, nanoseconds).
    std::atomic<int64_t> LastArrival{0};
    std::string StatusLine() const;
    bool Pointer(TPoint& p) const;
    bool PicksItself() const { return FState == TState::NoPointer; }
    // The desktop's own colour picker: the user points at a pixel, and its colour comes
    // back; false when the desktop has no picker, the user cancelled, or the program ends.
    bool PickColor(TColor& color);

    // PipeWire's thread: an arrival changed what the view would show; a stream's state
    // or the connection changed. Both wake the user-interface thread.
    void StreamArrived() override;
    void StreamsChanged() override;
    // Where the window system saw the pointer, over the program's own window.
    void NoteWindowPointer(TPoint observed);
    void NoteWindowPointerLeft();
    void CheckPlaces();

public slots:
    void OnClosed();
    void OnPortalOwner(const QString& name, const QString& oldOwner, const QString& newOwner);
    void OnBusDisconnected();

protected:
    void customEvent(QEvent* e) override;

private:
    void Wake();
    void Begin();
    void CreateSession();
    void SelectSources();
    void StartCast();
    void OpenStreams(const QVariantMap& results);
    void ConnectStreams(int fd, const std::vector<TStreamOffer>& offers);
    // The cast has ended or cannot go on: the streams stop and the view says why.
    void Show(TState state);
    // A step of the handshake failed, not by the user's answer.
    void Failed();
    // An attempt failed or the cast ended, not by the user: ask again when allowed.
    void Retry(int delayMs);
    void AskAgain();
    // The cast ended: the user's doing unless the desktop was disrupted around it.
    void CastEnded();
    void Disrupted();
    void CheckStreams();
    void KeepToken(const QString& token);
    bool UncoveredMonitor() const;
    void WatchScreen(QScreen* s);
    void EndPickFailureLater();
    TPortalRequest* Request(const QString& interface, const QString& method, QList<QVariant> args, QVariantMap options,
                            TPortalRequest::TAnswer answer);

    static TPortalScreen* FInstance;
    QDBusConnection FBus = QDBusConnection::sessionBus();
    QDBusServiceWatcher FPortalWatcher;
    TScreenCastStreams FStreams{Store, *this};
    TState FState = TState::Asking;
    QString FSession;
    QPointer<TPortalRequest> FPending;  // the handshake's request under way
    uint FCursorMode = kCursorHidden;
    int FAttempt = 0;                   // which attempt a reply belongs to
    std::atomic<bool> FWakePending{false};
    std::atomic<bool> FStreamsChanged{false};

    // Recovery.
    std::string FToken;                 // the last restore token, kept here too
    bool FEverStarted = false;          // a cast ran once
    bool FRevoked = false;              // the user ended it: respected until the next start
    int FFailures = 0;                  // attempts since the last cast that ran
    std::deque<int64_t> FAsks;          // when the cast was asked for again, last minute
    int64_t FLastDisruption = -1000000;
    QTimer FRetryTimer;
    QTimer FDecisionTimer;              // an end waits this long for a disruption
    bool FTokenProblemSaid = false;
    int FFirstAttempts = 1;             // asks before any cast ran
    QTimer FInterruptionTimer;
    bool FGuessedPlaces = false;        // the monitors were placed without positions
    TPoint FObserved;                   // the window system's last pointer over our window
    bool FObservedInside = false;       // and the pointer has not left the window since

    // A colour pick waiting for its answer.
    bool FPickWaiting = false;
    bool FPicked = false;
    TColor FPickedColor = 0;
    int64_t FPickFailedUntil = 0;
    bool FPickProblemSaid = false;
};

TPortalScreen* TPortalScreen::FInstance = nullptr;

TPortalScreen& TPortalScreen::Get()
{
    if (!FInstance) FInstance = new TPortalScreen;  // owned by the application object
    return *FInstance;
}

TPortalScreen::TPortalScreen() : QObject(QCoreApplication::instance())
{
    FInstance = this;
    FRetryTimer.setSingleShot(true);
    connect(&FRetryTimer, &QTimer::timeout, this, [this] { AskAgain(); });
    FDecisionTimer.setSingleShot(true);
    FDecisionTimer.setInterval(kDisruptionWindowMs / 2);
    FInterruptionTimer.setSingleShot(true);
    FInterruptionTimer.setInterval(kInterruptionMs);
    connect(&FInterruptionTimer, &QTimer::timeout, this, [this] {
        if (FState != TState::Running || FStreams.Health() != TScreenCastStreams::THealth::Interrupted) return;
        Disrupted();
        Show(TState::Ended);
        Retry(0);
    });
    // No disruption came with the end: the user stopped the sharing.
    connect(&FDecisionTimer, &QTimer::timeout, this, [this] { FRevoked = true; });
    if (FBus.isConnected()) {
        FPortalWatcher.setConnection(FBus);
        FPortalWatcher.setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
        FPortalWatcher.addWatchedService(kPortal);
        connect(&FPortalWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &TPortalScreen::OnPortalOwner);
        FBus.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"), QStringLiteral("org.freedesktop.DBus.Local"),
                     QStringLiteral("Disconnected"), this, SLOT(OnBusDisconnected()));
    }
    // A compositor ends its casts when a monitor is added, turned or resized; the X
    // server of the window hears of it too.
    if (qGuiApp) {
        for (QScreen* s : QGuiApplication::screens()) WatchScreen(s);
        connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* s) {
            WatchScreen(s);
            Disrupted();
        });
        connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this](QScreen*) { Disrupted(); });
    }
    std::string problem;
    FToken = LoadScreenCastToken(TokenFile(), problem);
    Begin();
}

TPortalScreen::~TPortalScreen()
{
    FStreams.Stop();
    FInstance = nullptr;
}

void TPortalScreen::WatchScreen(QScreen* s)
{
    connect(s, &QScreen::geometryChanged, this, [this] { Disrupted(); });
}

// ---------------------------------------------------------------- what the view shows

std::string TPortalScreen::StatusLine() const
{
    if (NowMs() < FPickFailedUntil) return kNoPicker;
    switch (FState) {
    case TState::Asking: return kAsking;
    case TState::Refused: return kRefused;
    case TState::Ended: return kEnded;
    case TState::NoPointer: return kNoPointer;
    case TState::NoPortal: return kNoPortal;
    case TState::BadFormat: return kBadFormat;
    case TState::Running: break;
    }
    switch (FStreams.Health()) {
    case TScreenCastStreams::THealth::BadFormat:
    case TScreenCastStreams::THealth::NoFormat: return kBadFormat;
    case TScreenCastStreams::THealth::ConnectionLost:
    case TScreenCastStreams::THealth::StreamEnded: return kEnded;
    case TScreenCastStreams::THealth::Interrupted: return kInterrupted;
    default: break;
    }
    if (!Store.HasFrames()) return kAsking;
    if (!Store.HasPointer() || Store.PointerAway()) return UncoveredMonitor() ? kMonitorNotShared : kPointerHidden;
    return {};
}

bool TPortalScreen::Pointer(TPoint& p) const
{
    if (FState != TState::Running || !Store.HasPointer() || Store.PointerAway()) return false;
    const auto health = FStreams.Health();
    if (health != TScreenCastStreams::THealth::Streaming && health != TScreenCastStreams::THealth::Starting) return false;
    p = Store.Pointer();
    return true;
}

bool TPortalScreen::UncoveredMonitor() const
{
    // Under Xwayland the X server's monitors are the desktop's: one that no stream shows
    // was added after the cast began, or left out of it.
    if (!qGuiApp) return false;
    const TRect bounds = Store.Bounds();
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect g = PhysicalGeometry(s);
        const TPoint centre{g.center().x(), g.center().y()};
        if (!bounds.Contains(centre)) return true;
    }
    return false;
}

// ---------------------------------------------------------------- waking the view

void TPortalScreen::StreamArrived()
{
    LastArrival = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count();
    Wake();
}

void TPortalScreen::StreamsChanged()
{
    FStreamsChanged = true;
    Wake();
}

void TPortalScreen::Wake()
{
    // One wake-up is enough however many arrivals come before the loop takes it.
    if (!FWakePending.exchange(true)) QCoreApplication::postEvent(this, new QEvent(QEvent::User));
}

void TPortalScreen::customEvent(QEvent*)
{
    FWakePending = false;
    if (FStreamsChanged.exchange(false)) CheckStreams();
    CheckPlaces();
}

void TPortalScreen::CheckStreams()
{
    if (FState != TState::Running) return;
    switch (FStreams.Health()) {
    case TScreenCastStreams::THealth::ConnectionLost:
        // PipeWire itself went away: the desktop's doing.
        Disrupted();
        Show(TState::Ended);
        Retry(kFirstRetryMs);
        break;
    case TScreenCastStreams::THealth::StreamEnded: CastEnded(); break;
    case TScreenCastStreams::THealth::BadFormat:
        // Asking again would give the same streams in the same formats.
        Show(TState::BadFormat);
        break;
    case TScreenCastStreams::THealth::Interrupted:
        if (!FInterruptionTimer.isActive()) FInterruptionTimer.start();
        break;
    default: FInterruptionTimer.stop(); break;
    }
}

// ---------------------------------------------------------------- the handshake

TPortalRequest* TPortalScreen::Request(const QString& interface, const QString& method, QList<QVariant> args,
                                       QVariantMap options, TPortalRequest::TAnswer answer)
{
    const int attempt = FAttempt;
    auto* r = new TPortalRequest(
        this, FBus, interface, method, std::move(args), std::move(options),
        [this, attempt, answer = std::move(answer)](uint response, const QVariantMap& results) {
            if (attempt == FAttempt) answer(response, results);
        },
        [this, attempt](const QString&) {
            // The portal did not take the call (it has gone, or never was).
            if (attempt == FAttempt) Failed();
        });
    FPending = r;
    return r;
}

void TPortalScreen::Begin()
{
    FState = TState::Asking;
    if (!FBus.isConnected()) return Show(TState::NoPortal);
    QDBusMessage get = QDBusMessage::createMethodCall(kPortal, kPortalPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << kScreenCast << QStringLiteral("AvailableCursorModes");
    const int attempt = FAttempt;
    auto* watcher = new QDBusPendingCallWatcher(FBus.asyncCall(get, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, attempt](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (attempt != FAttempt) return;
        const QDBusMessage reply = w->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return Failed();
        const uint modes = reply.arguments().first().value<QDBusVariant>().variant().toUInt();
        // Without the pointer's position in the stream there is nothing to magnify
        // around: no screen is asked for, and a pick goes to the desktop's own picker.
        if (!(modes & kCursorMetadata)) return Show(TState::NoPointer);
        FCursorMode = kCursorMetadata;
        CreateSession();
    });
}

void TPortalScreen::CreateSession()
{
    Request(kScreenCast, QStringLiteral("CreateSession"), {},
            {{QStringLiteral("session_handle_token"), QStringLiteral("quendrix%1").arg(FAttempt)}},
            [this](uint response, const QVariantMap& results) {
                if (response != 0) return Failed();
                const QVariant handle = results.value(QStringLiteral("session_handle"));
                FSession = handle.canConvert<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path() : handle.toString();
                FBus.connect(kPortal, FSession, kSession, QStringLiteral("Closed"), this, SLOT(OnClosed()));
                SelectSources();
            });
}

void TPortalScreen::SelectSources()
{
    QVariantMap options{{QStringLiteral("types"), kSourceMonitor},
                        {QStringLiteral("multiple"), true},
                        {QStringLiteral("cursor_mode"), FCursorMode},
                        {QStringLiteral("persist_mode"), kPersistUntilRevoked}};
    if (!FToken.empty()) options.insert(QStringLiteral("restore_token"), QString::fromStdString(FToken));
    Request(kScreenCast, QStringLiteral("SelectSources"), {QVariant::fromValue(QDBusObjectPath(FSession))}, options,
            [this](uint response, const QVariantMap&) {
                if (response != 0) return Failed();
                StartCast();
            });
}

void TPortalScreen::StartCast()
{
    Request(kScreenCast, QStringLiteral("Start"), {QVariant::fromValue(QDBusObjectPath(FSession)), QString()}, {},
            [this](uint response, const QVariantMap& results) {
                if (response == kResponseCancelled) return Show(TState::Refused);  // the user said no
                if (response != 0) return Failed();
                OpenStreams(results);
            });
}

void TPortalScreen::KeepToken(const QString& token)
{
    // The token is good for one restore; each start hands out the next one. Where the
    // file cannot keep it, this run still does, for the next time the cast is asked for.
    FToken = token.toStdString();
    std::string problem;
    if (SaveScreenCastToken(TokenFile(), FToken, problem) || FTokenProblemSaid) return;
    FTokenProblemSaid = true;
    std::fprintf(stderr, "%s: Die Bildfreigabe kann nicht behalten werden: %s %s. Beim nächsten Start fragt der Desktop wieder.\n",
                 ProgramName().c_str(), TokenFile().c_str(), problem.c_str());
}

void TPortalScreen::OpenStreams(const QVariantMap& results)
{
    // The user has granted the cast once: from now on it may be asked for again.
    FEverStarted = true;
    const QString token = results.value(QStringLiteral("restore_token")).toString();
    if (!token.isEmpty()) KeepToken(token);

    const std::vector<TStreamOffer> offers = ReadStreamOffers(results.value(QStringLiteral("streams")));
    if (offers.empty()) return Failed();

    QDBusMessage open = QDBusMessage::createMethodCall(kPortal, kPortalPath, kScreenCast, QStringLiteral("OpenPipeWireRemote"));
    open << QVariant::fromValue(QDBusObjectPath(FSession)) << QVariantMap();
    const int attempt = FAttempt;
    auto* watcher = new QDBusPendingCallWatcher(FBus.asyncCall(open, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, attempt, offers](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (attempt != FAttempt) return;
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
        const int fd = reply.isValid() && reply.value().isValid()
                           ? fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 3)
                           : -1;
        if (fd < 0) return Failed();
        ConnectStreams(fd, offers);
    });
}

void TPortalScreen::ConnectStreams(int fd, const std::vector<TStreamOffer>& offers)
{
    std::vector<TRect> monitors;
    if (qGuiApp)
        for (QScreen* s : QGuiApplication::screens()) {
            const QRect g = PhysicalGeometry(s);
            monitors.push_back({g.left(), g.top(), g.left() + g.width(), g.top() + g.height()});
        }
    const std::vector<TRect> places = PlaceStreams(offers, monitors);
    FGuessedPlaces = offers.size() > 1 && std::any_of(offers.begin(), offers.end(), [](const TStreamOffer& o) {
                         return o.hasSize && !o.hasPosition;
                     });
    Store.Clear();
    std::vector<uint32_t> nodes;
    for (size_t i = 0; i < offers.size(); ++i) {
        if (places[i].IsEmpty())
            Store.AddMonitor(int(i));
        else
            Store.PlaceMonitor(int(i), places[i]);
        nodes.push_back(offers[i].node);
    }
    if (!FStreams.Start(fd, nodes)) return Failed();
    FState = TState::Running;
    FFailures = 0;
    Wake();
    // PipeWire tells a stream nothing when its link finds no common format: the view
    // looks again once the streams have had time to agree on one.
    const int attempt = FAttempt;
    QTimer::singleShot(TScreenCastStreams::kFormatDeadlineMs + 50, Qt::PreciseTimer, this, [this, attempt] {
        if (attempt == FAttempt) Wake();
    });
}

void TPortalScreen::NoteWindowPointer(TPoint observed)
{
    FObserved = observed;
    FObservedInside = true;
    CheckPlaces();
}

void TPortalScreen::NoteWindowPointerLeft() { FObservedInside = false; }

void TPortalScreen::CheckPlaces()
{
    // Monitors of one size placed without positions may stand in each other's places:
    // where the window system's pointer and the streams' disagree in just that way, the
    // two trade places. The window system's word stays true while the pointer stays
    // over the window, however long it stands still there (it may have come to rest
    // before the streams ran); each stream report is compared with it.
    if (!FGuessedPlaces || FState != TState::Running || !FObservedInside) return;
    int index = -1;
    TPoint onMonitor;
    if (!Store.LastPointerReport(index, onMonitor)) return;
    const int other = MisplacedStream(Store.Placements(), index, onMonitor, FObserved);
    if (other < 0) return;
    Store.SwapPlacements(index, other);
    Wake();
}

// ---------------------------------------------------------------- ends and recovery

void TPortalScreen::Show(TState state)
{
    FStreams.Stop();
    Store.Clear();
    if (FPending) FPending->Cancel();
    FState = state;
    LastArrival = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count();
    Wake();  // the view shows the line at once
}

void TPortalScreen::Failed()
{
    if (FEverStarted) {
        Show(TState::Ended);
        return Retry(kFirstRetryMs);
    }
    Show(TState::NoPortal);
    if (FFirstAttempts < kFirstAttempts) {
        ++FFirstAttempts;
        FRetryTimer.start(kFirstAttemptPauseMs);
    }
}

void TPortalScreen::Disrupted()
{
    FLastDisruption = NowMs();
    // An end that waits for its verdict was the desktop's, not the user's.
    if (FDecisionTimer.isActive()) {
        FDecisionTimer.stop();
        Retry(kFirstRetryMs);
    }
}

void TPortalScreen::CastEnded()
{
    const bool wasRunning = FState == TState::Running || FState == TState::Asking;
    Show(TState::Ended);
    if (!wasRunning) return;
    // The portal closes the session the same way whether the user stopped the sharing
    // or the compositor ended the cast because a monitor changed; only what came with it
    // tells them apart.
    if (NowMs() - FLastDisruption < kDisruptionWindowMs)
        Retry(kFirstRetryMs);
    else
        FDecisionTimer.start();
}

void TPortalScreen::OnClosed() { CastEnded(); }

void TPortalScreen::OnPortalOwner(const QString&, const QString&, const QString& newOwner)
{
    if (newOwner.isEmpty()) {
        // The portal went away: its sessions and requests with it.
        Disrupted();
        FPickWaiting = false;
        if (FState == TState::Running || FState == TState::Asking) {
            Show(TState::Ended);
            Retry(kFirstRetryMs);
        }
        return;
    }
    // A portal is there again.
    if ((FState == TState::Ended || FState == TState::NoPortal) && !FDecisionTimer.isActive()) Retry(0);
}

void TPortalScreen::OnBusDisconnected()
{
    // Nothing can be asked of the desktop any more; streams that still run go on.
    FPickWaiting = false;
    FRetryTimer.stop();
    if (FState != TState::Running) Show(TState::NoPortal);
}

void TPortalScreen::Retry(int delayMs)
{
    if (FRevoked || FState == TState::Refused || FState == TState::NoPointer || FState == TState::BadFormat) return;
    // Without a token the portal would ask the user, out of the blue: only the first
    // ask may do that.
    if (FEverStarted && FToken.empty()) return;
    const int64_t now = NowMs();
    while (!FAsks.empty() && now - FAsks.front() >= 60000) FAsks.pop_front();
    int64_t at = now + delayMs;
    if (FFailures > 0 && !FAsks.empty())
        at = std::max(at, FAsks.back() + std::min<int64_t>(kLongestRetryMs, int64_t(kFirstRetryMs) << std::min(FFailures, 6)));
    if (int(FAsks.size()) >= kAsksPerMinute) at = std::max(at, FAsks.front() + 60000);
    const int wait = int(std::max<int64_t>(0, at - now));
    if (FRetryTimer.isActive() && FRetryTimer.remainingTime() <= wait) return;
    FRetryTimer.start(wait);
}

void TPortalScreen::AskAgain()
{
    if (FRevoked || !(FState == TState::Ended || FState == TState::NoPortal)) return;
    FAsks.push_back(NowMs());
    ++FFailures;
    ++FAttempt;
    FStreams.Stop();
    Store.Clear();
    if (!FSession.isEmpty()) {
        FBus.disconnect(kPortal, FSession, kSession, QStringLiteral("Closed"), this, SLOT(OnClosed()));
        FBus.asyncCall(QDBusMessage::createMethodCall(kPortal, FSession, kSession, QStringLiteral("Close")));
        FSession.clear();
    }
    Begin();
    Wake();
}

// ---------------------------------------------------------------- the colour pick

bool TPortalScreen::PickColor(TColor& color)
{
    if (FPickWaiting || !FBus.isConnected()) return false;
    FPickWaiting = true;
    FPicked = false;
    QString problem;
    auto* request = new TPortalRequest(
        this, FBus, kScreenshot, QStringLiteral("PickColor"), {QString()}, {},
        [this, &problem](uint response, const QVariantMap& results) {
            FPickWaiting = false;
            const QVariant c = results.value(QStringLiteral("color"));
            if (response == 0 && c.canConvert<QDBusArgument>() &&
                c.value<QDBusArgument>().currentSignature() == QLatin1String("(ddd)")) {
                double r = 0, g = 0, b = 0;
                const QDBusArgument arg = c.value<QDBusArgument>();
                arg.beginStructure();
                arg >> r >> g >> b;
                arg.endStructure();
                const auto byte = [](double v) {
                    return v >= 0 && v <= 1 ? int(v * 255.0 + 0.5) : v > 1 ? 255 : 0;  // NaN gives 0
                };
                FPickedColor = vcl::RGB(byte(r), byte(g), byte(b));
                FPicked = true;
            } else if (response != kResponseCancelled) {
                problem = QStringLiteral("Der Farbwähler des Desktops hat mit Fehler %1 geantwortet").arg(response);
            }
        },
        [this, &problem](const QString& message) {
            FPickWaiting = false;
            problem = QStringLiteral("Der Desktop bietet keinen Farbwähler an (%1)").arg(message);
        });
    QPointer<TPortalRequest> pending(request);
    // The pick ends with its answer, when the portal goes away, and when the program
    // ends meanwhile (a signal, the end of the session): nothing else may hold it.
    if (Application) {
        Application->ModalLoop([this] { return FPickWaiting && !Application->Terminated(); });
    } else {
        while (FPickWaiting) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    FPickWaiting = false;
    if (pending) pending->Cancel();
    if (!problem.isEmpty()) {
        // The user pressed a key and nothing happened: the view says so for a moment,
        // and standard error says why, once.
        FPickFailedUntil = NowMs() + kPickFailureShownMs;
        EndPickFailureLater();
        Wake();
        if (!FPickProblemSaid) {
            FPickProblemSaid = true;
            std::fprintf(stderr, "%s: %s.\n", ProgramName().c_str(), problem.toUtf8().constData());
        }
    }
    color = FPickedColor;
    return FPicked;
}

void TPortalScreen::EndPickFailureLater()
{
    // The view goes back to its own picture once the time is up; a timer may fire a
    // little early, and then it waits for the rest.
    const int64_t left = FPickFailedUntil - NowMs();
    if (left <= 0) return Wake();
    QTimer::singleShot(int(left) + 1, Qt::PreciseTimer, this, [this] { EndPickFailureLater(); });
}

// ---------------------------------------------------------------- the backend

struct PortalBackend : TDisplayDevice::Backend {
    TPortalScreen& screen = TPortalScreen::Get();
    bool Read(const TRect& r, TPixelBuffer& out) override
    {
        screen.Store.Read(r, out);
        return true;
    }
    TRect Bounds() override { return screen.Store.Bounds(); }
    const char* Path() const override { return "portal"; }
    std::string StatusLine() const override { return screen.StatusLine(); }
    bool PicksItself() const override { return screen.PicksItself(); }
    bool PickColor(TColor& color) override { return screen.PickColor(color); }
};

}  // namespace

bool IsWaylandSession()
{
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (wayland && *wayland) || SetsTo("XDG_SESSION_TYPE", "wayland");
}

std::unique_ptr<TDisplayDevice::Backend> MakePortalBackend() { return std::make_unique<PortalBackend>(); }

bool PortalInUse() { return TPortalScreen::Existing() != nullptr; }

std::vector<std::string> PortalStatusLines()
{
    return {kAsking, kRefused, kEnded, kInterrupted, kBadFormat, kNoPointer, kPointerHidden, kMonitorNotShared,
            kNoPortal, kNoPicker};
}

void PortalNoteWindowPointer(TPoint observed)
{
    if (TPortalScreen* s = TPortalScreen::Existing()) s->NoteWindowPointer(observed);
}

void PortalNoteWindowPointerLeft()
{
    if (TPortalScreen* s = TPortalScreen::Existing()) s->NoteWindowPointerLeft();
}

bool PortalPointer(TPoint& p)
{
    TPortalScreen* s = TPortalScreen::Existing();
    return s && s->Pointer(p);
}

int64_t PortalLastArrival()
{
    TPortalScreen* s = TPortalScreen::Existing();
    return s ? s->LastArrival.load() : 0;
}

#include "DisplayPortal.moc"
