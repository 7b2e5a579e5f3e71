// The desktop portal of the Wayland end-to-end tests. It owns org.freedesktop.portal.Desktop
// on the session's private bus and answers the program's screen cast requests with mutter's
// own screen cast, as GNOME's portal does; only its "dialog" is played: the answer the test
// chose on the command line. The colour pick reads the pixel under the pointer from a stream
// of its own. A test interface moves the pointer and presses keys through mutter's remote
// desktop and takes the screen away from the program again.
//
// Usage: quendrix_portal_service [--answer=grant|refuse|never] [--no-cursor-metadata] [--tokens=PATH]
//                                [--share-first] [--no-position] [--last-first] [--fail-first]
//                                [--pick=never]
//                                [--producer=rgb|uyvy|hostile]
//   --answer=never the dialog stays open: Start never answers
//   --share-first  shares only the primary monitor, even with a request for several
//   --no-position  the streams of Start carry a size but no position, as KDE's portal sends them
//   --last-first   the streams of Start come in the reverse order of the monitors (KDE's
//                  portal lists the monitor right of the primary one first)
//   --fail-first   the first Start fails (response 2) and its session closes, as KDE's
//                  portal does while its backend is still starting
//   --pick=never   PickColor never answers: the request stays pending
//   --producer     Start hands out a video source of the portal's own instead of mutter's
//                  stream (see video_producer.h)
// Prints "ready" once it serves, "dialog" each time the user would have been asked,
// "restored" each time a restore token spared the question, and "pick" each time a colour
// pick is asked for.
// When mutter ends the portal's own session (PipeWire went away, a monitor changed), the
// portal says "mutter closed the portal's own session", makes a new one as soon as mutter
// and PipeWire allow, and says "serving again"; GNOME's portal keeps serving in the same way.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QFile>
#include <QPointF>
#include <QRect>
#include <QSaveFile>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <pipewire/pipewire.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

#include "PipeWireScreen.h"
#include "StreamInfo.h"
#include "video_producer.h"

namespace {

const QString kScreenCast = "org.gnome.Mutter.ScreenCast";
const QString kRemoteDesktop = "org.gnome.Mutter.RemoteDesktop";
const QString kDisplayConfig = "org.gnome.Mutter.DisplayConfig";
const QString kDesktop = "/org/freedesktop/portal/desktop";
const QString kTestPath = "/org/quendrix/TestPortal";

QDBusConnection bus()
{
    return QDBusConnection::sessionBus();
}

QDBusMessage call(const QString& service, const QString& path, const QString& interface, const QString& method,
                  const QVariantList& args = {})
{
    QDBusMessage m = QDBusMessage::createMethodCall(service, path, interface, method);
    m.setArguments(args);
    const QDBusMessage r = bus().call(m);
    if (r.type() == QDBusMessage::ErrorMessage)
        throw std::runtime_error((method + ": " + r.errorMessage()).toStdString());
    return r;
}

QVariant readProperty(const QString& service, const QString& path, const QString& interface, const QString& name)
{
    const QDBusMessage r = call(service, path, "org.freedesktop.DBus.Properties", "Get", {interface, name});
    return r.arguments().at(0).value<QDBusVariant>().variant();
}

QString objectPath(const QDBusMessage& reply)
{
    return reply.arguments().at(0).value<QDBusObjectPath>().path();
}

QVariant pair(int a, int b)
{
    QDBusArgument arg;
    arg.beginStructure();
    arg << a << b;
    arg.endStructure();
    return QVariant::fromValue(arg);
}

// The connectors of mutter's monitors, one for each logical monitor, the primary one first.
QStringList connectors()
{
    const QDBusMessage state = call(kDisplayConfig, "/org/gnome/Mutter/DisplayConfig", kDisplayConfig,
                                    "GetCurrentState");
    const QDBusArgument logical = state.arguments().at(2).value<QDBusArgument>();
    QStringList result;
    logical.beginArray();
    while (!logical.atEnd()) {
        int x, y;
        double scale;
        uint transform;
        bool primary;
        QStringList shown;
        QVariantMap properties;
        logical.beginStructure();
        logical >> x >> y >> scale >> transform >> primary;
        logical.beginArray();
        while (!logical.atEnd()) {
            QString connector, vendor, product, serial;
            logical.beginStructure();
            logical >> connector >> vendor >> product >> serial;
            logical.endStructure();
            shown << connector;
        }
        logical.endArray();
        logical >> properties;
        logical.endStructure();
        if (primary)
            result.prepend(shown.first());
        else
            result.append(shown.first());
    }
    logical.endArray();
    return result;
}

// A remote desktop session of mutter with a screen cast session linked to it: the streams
// of the monitors come from the second, pointer and keys go through the first, which maps
// absolute pointer positions through one of those streams.
class MutterCast : public QObject
{
    Q_OBJECT
public:
    struct Stream {
        QString connector, path;
        uint node = 0;  // PipeWire's id 0 is its core, never a stream
        QRect area;
    };

    MutterCast(const QStringList& monitors, uint cursorMode)
    {
        FSession = objectPath(call(kRemoteDesktop, "/org/gnome/Mutter/RemoteDesktop", kRemoteDesktop, "CreateSession"));
        bus().connect(kRemoteDesktop, FSession, kRemoteDesktop + ".Session", "Closed", this, SLOT(mutterClosed()));
        const QString id = readProperty(kRemoteDesktop, FSession, kRemoteDesktop + ".Session", "SessionId").toString();
        const QString cast = objectPath(call(kScreenCast, "/org/gnome/Mutter/ScreenCast", kScreenCast, "CreateSession",
                                             {QVariantMap{{"remote-desktop-session-id", id}}}));
        for (const QString& connector : monitors) {
            Stream s;
            s.connector = connector;
            s.path = objectPath(call(kScreenCast, cast, kScreenCast + ".Session", "RecordMonitor",
                                     {connector, QVariantMap{{"cursor-mode", cursorMode}}}));
            bus().connect(kScreenCast, s.path, kScreenCast + ".Stream", "PipeWireStreamAdded", this,
                          SLOT(streamAdded(QDBusMessage)));
            const QVariantMap parameters =
                qdbus_cast<QVariantMap>(readProperty(kScreenCast, s.path, kScreenCast + ".Stream", "Parameters"));
            s.area = streamArea(parameters);
            FStreams.push_back(s);
        }
    }

    ~MutterCast() override
    {
        bus().call(QDBusMessage::createMethodCall(kRemoteDesktop, FSession, kRemoteDesktop + ".Session", "Stop"));
    }

    // Starts the streams; done learns whether every stream got its PipeWire node.
    void start(std::function<void(bool)> done)
    {
        FStarted = std::move(done);
        call(kRemoteDesktop, FSession, kRemoteDesktop + ".Session", "Start");
        QTimer::singleShot(10000, this, [this] { finishStart(false); });
    }

    const QList<Stream>& streams() const { return FStreams; }

    void movePointer(double x, double y)
    {
        const Stream* on = &FStreams.first();
        for (const Stream& s : FStreams)
            if (s.area.contains(int(x), int(y)))
                on = &s;
        call(kRemoteDesktop, FSession, kRemoteDesktop + ".Session", "NotifyPointerMotionAbsolute",
             {on->path, x - on->area.x(), y - on->area.y()});
    }

    // A button press and release where the pointer is, as the desktop's mouse gives it:
    // it reaches Wayland windows too, which clicks through Xwayland never do.
    void click(int button)
    {
        for (bool down : {true, false})
            call(kRemoteDesktop, FSession, kRemoteDesktop + ".Session", "NotifyPointerButton", {button, down});
    }

    void pressKey(uint keysym)
    {
        for (bool down : {true, false})
            call(kRemoteDesktop, FSession, kRemoteDesktop + ".Session", "NotifyKeyboardKeysym", {keysym, down});
    }

    std::function<void()> OnClosed;

private slots:
    void streamAdded(const QDBusMessage& m)
    {
        for (Stream& s : FStreams)
            if (s.path == m.path())
                s.node = m.arguments().at(0).toUInt();
        if (std::all_of(FStreams.begin(), FStreams.end(), [](const Stream& s) { return s.node != 0; }))
            finishStart(true);
    }

    void mutterClosed()
    {
        if (OnClosed)
            OnClosed();
    }

private:
    void finishStart(bool ok)
    {
        if (FStarted)
            std::exchange(FStarted, {})(ok);
    }

    QString FSession;
    QList<Stream> FStreams;
    std::function<void(bool)> FStarted;
};

struct Options {
    enum class Answer { Grant, Refuse, Never } answer = Answer::Grant;
    bool cursorMetadata = true;
    QString tokens;
    bool shareFirst = false;
    bool position = true;
    bool lastFirst = false;
    bool failFirst = false;
    bool pickAnswers = true;
    std::optional<VideoProducer::Mode> producer;
};

const char* kPortalXml = R"(
<interface name="org.freedesktop.portal.ScreenCast">
  <method name="CreateSession"><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
  <method name="SelectSources"><arg type="o" direction="in"/><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
  <method name="Start"><arg type="o" direction="in"/><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
  <method name="OpenPipeWireRemote"><arg type="o" direction="in"/><arg type="a{sv}" direction="in"/><arg type="h" direction="out"/></method>
  <property name="AvailableSourceTypes" type="u" access="read"/>
  <property name="AvailableCursorModes" type="u" access="read"/>
  <property name="version" type="u" access="read"/>
</interface>
<interface name="org.freedesktop.portal.Screenshot">
  <method name="PickColor"><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
  <property name="version" type="u" access="read"/>
</interface>)";

const char* kRequestXml = R"(
<interface name="org.freedesktop.portal.Request">
  <method name="Close"/>
  <signal name="Response"><arg type="u"/><arg type="a{sv}"/></signal>
</interface>)";

const char* kSessionXml = R"(
<interface name="org.freedesktop.portal.Session">
  <method name="Close"/>
  <signal name="Closed"><arg type="a{sv}"/></signal>
</interface>)";

const char* kTestXml = R"(
<interface name="org.quendrix.TestPortal">
  <method name="MovePointer"><arg type="d" direction="in"/><arg type="d" direction="in"/></method>
  <method name="Pixel"><arg type="i" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/></method>
  <method name="KeyPress"><arg type="u" direction="in"/></method>
  <method name="Click"><arg type="i" direction="in"/></method>
  <method name="Revoke"><arg type="u" direction="out"/></method>
  <method name="DropCasts"><arg type="u" direction="out"/></method>
</interface>)";

// The portal's objects: the portal itself, its requests and sessions below it, and the
// test interface.
class Portal : public QDBusVirtualObject
{
public:
    explicit Portal(const Options& options) : FOptions(options)
    {
        FIdle.setSingleShot(true);
        FIdle.setInterval(1000);
        QObject::connect(&FIdle, &QTimer::timeout, [this] { FScreen.reset(); });
        FWatcher.setConnection(bus());
        FWatcher.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
        // A program that leaves the bus closes its sessions, as the real portal does.
        QObject::connect(&FWatcher, &QDBusServiceWatcher::serviceUnregistered, [this](const QString& name) {
            for (auto it = FSessions.begin(); it != FSessions.end();)
                it = it->second.owner == name ? FSessions.erase(it) : std::next(it);
            FWatcher.removeWatchedService(name);
        });
        QFile file(FOptions.tokens);
        if (!FOptions.tokens.isEmpty() && file.open(QIODevice::ReadOnly))
            for (const QByteArray& line : file.readAll().split('\n'))
                if (!line.isEmpty())
                    FTokens[QString::fromUtf8(line)] = 2;
    }

    QString introspect(const QString& path) const override
    {
        if (path == kTestPath)
            return kTestXml;
        if (path == kDesktop)
            return kPortalXml;
        return path.startsWith(kDesktop + "/request/") ? kRequestXml : kSessionXml;
    }

    bool handleMessage(const QDBusMessage& m, const QDBusConnection&) override
    {
        if (m.interface() == "org.freedesktop.DBus.Introspectable")
            return false;  // Qt answers it from introspect()
        try {
            dispatch(m);
        } catch (const std::exception& e) {
            bus().send(m.createErrorReply(QDBusError::Failed, QString::fromUtf8(e.what())));
        }
        return true;
    }

    // Makes the portal's own session with mutter: its streams show the screen to the colour
    // pick and to the tests, its virtual devices move the pointer and press keys. ready runs
    // once it serves. When mutter ends it, a new one is made, again and again until mutter
    // and PipeWire take it.
    void startControl(std::function<void()> ready)
    {
        FControlReady = false;
        try {
            FControl = std::make_unique<MutterCast>(connectors(), 2);
            FControl->OnClosed = [this, ready] { controlClosed(ready); };
            FControl->start([this, ready](bool ok) {
                if (!ok) {
                    std::fputs("mutter's streams did not start\n", stderr);
                    return retryControl(ready);
                }
                // Mutter's virtual keyboard drops the first key it is sent.
                FControl->pressKey(0xffe1);  // Shift_L
                placePointer([this, ready] {
                    FControlReady = true;
                    ready();
                });
            });
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            retryControl(ready);
        }
    }

    // The video source that Start hands out instead of mutter's streams; it shows the
    // primary monitor's size and follows the pointer the tests move. ready runs once
    // PipeWire has made its node.
    void startProducer(VideoProducer::Mode mode, std::function<void()> ready)
    {
        const QRect area = FProducerArea = FControl->streams().first().area;
        FProducer = std::make_unique<VideoProducer>(mode, area.size(), [this, area]() -> std::optional<QPoint> {
            return FTarget - area.topLeft();
        });
        FProducer->OnReady = ready;
        FProducer->OnFrame = [](const char* what) { std::printf("frame %s\n", what); };
    }

private:
    void retryControl(std::function<void()> ready)
    {
        FControlReady = false;
        // The answers waiting for the screen get what there is; the screen's streams are gone.
        for (auto& [id, answer] : std::exchange(FWaiting, {}))
            if (FScreen)
                answer(true);
        FScreen.reset();
        if (FControl)
            FControl.release()->deleteLater();  // this may run in one of its slots
        QTimer::singleShot(500, [this, ready] { startControl(ready); });
    }

    void controlClosed(std::function<void()> ready)
    {
        std::puts("mutter closed the portal's own session");
        retryControl(ready);
    }

    MutterCast& control()
    {
        if (!FControl || !FControlReady)
            throw std::runtime_error("the portal's own session with mutter is not running");
        return *FControl;
    }

    // Until a pointer device has moved, mutter counts the pointer as hidden and the streams
    // carry no position; and the first events of a new virtual device may get lost. So the
    // pointer goes where a desktop's pointer starts, the middle of the primary monitor, or
    // back where the tests put it before a new session was made, until the screen cast
    // shows it there.
    void placePointer(std::function<void()> done)
    {
        const QList<MutterCast::Stream>& streams = FControl->streams();
        const bool shown = FPlaced && std::any_of(streams.begin(), streams.end(), [this](const MutterCast::Stream& s) {
            return s.area.contains(FTarget);
        });
        const QPoint where = shown ? FTarget : streams.first().area.center();
        FControl->movePointer(where.x(), where.y());
        FTarget = where;
        waitForScreen([this, done](bool late) {
            const bool placed = FScreen->pointer() == FTarget;
            if (placed) {
                FPlaced = true;
                done();
            } else if (late) {
                QTimer::singleShot(0, [this, done] {
                    if (FControl)
                        placePointer(done);
                });
            }
            return placed || late;
        });
    }

    struct Session {
        QString owner;
        bool selected = false, started = false, multiple = false, restored = false;
        bool running = false;  // granted, its streams handed out
        uint cursorMode = 1, persist = 0;
        std::unique_ptr<MutterCast> cast;
    };

    void dispatch(const QDBusMessage& m)
    {
        const QString method = m.interface() + "." + m.member();
        const QVariantList a = m.arguments();
        QVariantList reply;
        if (method == "org.freedesktop.DBus.Properties.Get") {
            // Others ask too: PipeWire's realtime module asks for the portal's Realtime
            // interface, and waits long for an answer that never comes.
            const QVariantMap all = properties(a[0].toString());
            if (!all.contains(a[1].toString())) {
                bus().send(m.createErrorReply(QDBusError::UnknownProperty, "No property " + a[1].toString()));
                return;
            }
            reply << QVariant::fromValue(QDBusVariant(all.value(a[1].toString())));
        } else if (method == "org.freedesktop.DBus.Properties.GetAll") {
            reply << properties(a[0].toString());
        } else if (method == "org.freedesktop.portal.ScreenCast.CreateSession") {
            return createSession(m, qdbus_cast<QVariantMap>(a[0]));
        } else if (method == "org.freedesktop.portal.ScreenCast.SelectSources") {
            return selectSources(m, qdbus_cast<QVariantMap>(a[1]));
        } else if (method == "org.freedesktop.portal.ScreenCast.Start") {
            return start(m, qdbus_cast<QVariantMap>(a[2]));
        } else if (method == "org.freedesktop.portal.ScreenCast.OpenPipeWireRemote") {
            reply << QVariant::fromValue(openPipeWireRemote(m));
        } else if (method == "org.freedesktop.portal.Screenshot.PickColor") {
            return pickColor(m, qdbus_cast<QVariantMap>(a[1]));
        } else if (method == "org.freedesktop.portal.Request.Close") {
            FRequests.erase(m.path());
        } else if (method == "org.freedesktop.portal.Session.Close") {
            ownSession(m, m.path());
            FSessions.erase(m.path());
        } else if (method == "org.quendrix.TestPortal.MovePointer") {
            movePointer(QPointF(a[0].toDouble(), a[1].toDouble()));
        } else if (method == "org.quendrix.TestPortal.Pixel") {
            return pixel(m, QPoint(a[0].toInt(), a[1].toInt()));
        } else if (method == "org.quendrix.TestPortal.KeyPress") {
            control().pressKey(a[0].toUInt());
        } else if (method == "org.quendrix.TestPortal.Click") {
            control().click(a[0].toInt());
        } else if (method == "org.quendrix.TestPortal.Revoke") {
            reply << revoke();
        } else if (method == "org.quendrix.TestPortal.DropCasts") {
            reply << dropCasts();
        } else {
            bus().send(m.createErrorReply(QDBusError::UnknownMethod, "No method " + method));
            return;
        }
        bus().send(m.createReply(reply));
    }

    QVariantMap properties(const QString& interface) const
    {
        if (interface == "org.freedesktop.portal.ScreenCast")
            return {{"version", 4u}, {"AvailableSourceTypes", 1u}, {"AvailableCursorModes", cursorModes()}};
        if (interface == "org.freedesktop.portal.Screenshot")
            return {{"version", 2u}};
        return {};
    }

    uint cursorModes() const { return FOptions.cursorMetadata ? 7u : 3u; }

    void movePointer(QPointF p)
    {
        control().movePointer(p.x(), p.y());
        FTarget = p.toPoint();
    }

    // Answers with the request's handle at once; the result follows by its Response signal.
    QString openRequest(const QDBusMessage& m, const QVariantMap& options)
    {
        const QString token = options.value("handle_token", "r" + QString::number(++FCounter)).toString();
        const QString path = kDesktop + "/request/" + senderElement(m.service()) + "/" + token;
        FRequests[path] = m.service();
        bus().send(m.createReply(QVariant::fromValue(QDBusObjectPath(path))));
        return path;
    }

    void respond(const QString& request, uint code, const QVariantMap& results = {})
    {
        const auto it = FRequests.find(request);
        if (it == FRequests.end())
            return;  // its caller closed it
        QDBusMessage signal =
            QDBusMessage::createTargetedSignal(it->second, request, "org.freedesktop.portal.Request", "Response");
        signal << code << results;
        bus().send(signal);
        FRequests.erase(it);
    }

    static QString senderElement(QString name)
    {
        return name.mid(1).replace('.', '_');
    }

    Session& ownSession(const QDBusMessage& m, const QString& path)
    {
        const auto it = FSessions.find(path);
        if (it == FSessions.end() || it->second.owner != m.service())
            throw std::runtime_error("No such session");
        return it->second;
    }

    void createSession(const QDBusMessage& m, const QVariantMap& options)
    {
        const QString request = openRequest(m, options);
        const QString path = kDesktop + "/session/" + senderElement(m.service()) + "/" +
                             options.value("session_handle_token", "s" + QString::number(++FCounter)).toString();
        FSessions[path].owner = m.service();
        FWatcher.addWatchedService(m.service());
        // The real portal hands the session's path over as a string, not as an object path.
        respond(request, 0, {{"session_handle", path}});
    }

    void selectSources(const QDBusMessage& m, const QVariantMap& options)
    {
        Session& s = ownSession(m, m.arguments()[0].value<QDBusObjectPath>().path());
        const uint cursorMode = options.value("cursor_mode", 1u).toUInt();
        const uint types = options.value("types", 1u).toUInt();
        if (s.selected) {
            bus().send(m.createErrorReply(QDBusError::Failed, "Sources already selected"));
            return;
        }
        if (types & ~1u || !(cursorModes() & cursorMode) || (cursorMode & (cursorMode - 1))) {
            bus().send(m.createErrorReply(QDBusError::InvalidArgs, "Unsupported source type or cursor mode"));
            return;
        }
        s.selected = true;
        s.multiple = options.value("multiple").toBool();
        s.cursorMode = cursorMode;
        s.persist = options.value("persist_mode", 0u).toUInt();
        s.restored = FTokens.erase(options.value("restore_token").toString()) > 0;  // a token serves once
        saveTokens();
        respond(openRequest(m, options), 0);
    }

    void start(const QDBusMessage& m, const QVariantMap& options)
    {
        const QString path = m.arguments()[0].value<QDBusObjectPath>().path();
        Session& s = ownSession(m, path);
        if (!s.selected || s.started)
            throw std::runtime_error("Session not ready to start");
        const QString request = openRequest(m, options);
        s.started = true;
        if (FOptions.failFirst && !FFailedOnce) {
            // A backend that starts on demand and is not ready for the first question.
            FFailedOnce = true;
            std::puts("failed");
            respond(request, 2);
            closeSession(path);
            return;
        }
        if (s.restored)
            std::puts("restored");
        if (!s.restored) {
            std::puts("dialog");
            if (FOptions.answer == Options::Answer::Never)
                return;  // the user looks at the dialog and does nothing
            if (FOptions.answer == Options::Answer::Refuse) {
                respond(request, 1);
                FSessions.erase(path);
                return;
            }
        }
        if (FProducer) {
            s.running = true;
            respond(request, 0, started(s));
            return;
        }
        const uint mutterCursorMode = s.cursorMode == 4 ? 2 : s.cursorMode == 2 ? 1 : 0;
        try {
            const QStringList monitors = connectors();
            const bool all = s.multiple && !FOptions.shareFirst;
            s.cast = std::make_unique<MutterCast>(all ? monitors : monitors.mid(0, 1), mutterCursorMode);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            respond(request, 2);
            FSessions.erase(path);
            return;
        }
        s.cast->OnClosed = [this, path] { closeSession(path); };
        s.cast->start([this, path, request](bool ok) {
            const auto it = FSessions.find(path);
            if (ok && it != FSessions.end()) {
                it->second.running = true;
                respond(request, 0, started(it->second));
            } else {
                respond(request, 2);
                closeSession(path);
            }
        });
    }

    QVariantMap started(const Session& s)
    {
        QList<StreamInfo> streams;
        const auto add = [&](uint node, const QString& id, const QRect& area) {
            QVariantMap properties{{"id", id}, {"size", pair(area.width(), area.height())}, {"source_type", 1u}};
            if (FOptions.position)
                properties["position"] = pair(area.x(), area.y());
            streams.append({node, properties});
        };
        if (FProducer)
            add(FProducer->node(), "producer", FProducerArea);
        else
            for (const MutterCast::Stream& stream : s.cast->streams())
                add(stream.node, stream.connector, stream.area);
        if (FOptions.lastFirst)
            std::reverse(streams.begin(), streams.end());
        QVariantMap results{{"streams", QVariant::fromValue(streams)}};
        if (s.persist != 0) {
            const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
            FTokens[token] = s.persist;
            saveTokens();
            results["restore_token"] = token;
        }
        return results;
    }

    // Tokens that outlive the program are kept in the file, so that a restarted portal knows them.
    void saveTokens()
    {
        if (FOptions.tokens.isEmpty())
            return;
        QSaveFile file(FOptions.tokens);
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the tokens file");
        for (const auto& [token, persist] : FTokens)
            if (persist == 2)
                file.write(token.toUtf8() + "\n");
        file.commit();
    }

    void closeSession(const QString& path)
    {
        const auto it = FSessions.find(path);
        if (it == FSessions.end())
            return;
        QDBusMessage signal =
            QDBusMessage::createTargetedSignal(it->second.owner, path, "org.freedesktop.portal.Session", "Closed");
        signal << QVariantMap();
        bus().send(signal);
        FSessions.erase(it);
    }

    uint revoke()
    {
        QStringList started;
        for (const auto& [path, s] : FSessions)
            if (s.running)
                started << path;
        for (const QString& path : started)
            closeSession(path);
        return uint(started.size());
    }

    // Ends mutter's screen casts of the started sessions without telling their programs, as
    // KDE's portal does when its backend ends: the streams stand still and nothing else
    // happens. Returns how many it ended.
    uint dropCasts()
    {
        uint dropped = 0;
        for (auto& [path, s] : FSessions)
            if (s.cast) {
                s.cast->OnClosed = nullptr;
                s.cast.reset();
                ++dropped;
            }
        return dropped;
    }

    // Like the PipeWire remote of the real portal, but one that sees every node.
    QDBusUnixFileDescriptor openPipeWireRemote(const QDBusMessage& m)
    {
        if (!ownSession(m, m.arguments()[0].value<QDBusObjectPath>().path()).running)
            throw std::runtime_error("Session not started");
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray socketPath = qgetenv("XDG_RUNTIME_DIR") + "/pipewire-0";
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.constData());
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        const QDBusUnixFileDescriptor result(fd);  // a copy of fd
        close(fd);
        if (!connected)
            throw std::runtime_error("cannot reach PipeWire");
        return result;
    }

    // The user picks the pixel under the pointer. The pick waits for the screen cast to
    // show the pointer where the test put it last, so that a move right before it counts.
    void pickColor(const QDBusMessage& m, const QVariantMap& options)
    {
        const QString request = openRequest(m, options);
        std::puts("pick");
        if (!FOptions.pickAnswers)
            return;  // the user never picks: the request stays open until its caller closes it
        if (!FControlReady)
            return respond(request, 2);
        waitForScreen([this, request](bool late) {
            const std::optional<QPoint> p = FScreen->pointer();
            const std::optional<uint32_t> colour = p ? FScreen->colourAt(*p) : std::nullopt;
            if (!late && !(colour && p == FTarget))
                return false;
            QDBusArgument picked;
            picked.beginStructure();
            for (int shift : {16, 8, 0})
                picked << (colour.value_or(0) >> shift & 0xff) / 255.0;
            picked.endStructure();
            respond(request, colour ? 0 : 2, {{"color", QVariant::fromValue(picked)}});
            return true;
        });
    }

    // A pixel of the desktop as the screen cast shows it, as 0xRRGGBB.
    void pixel(const QDBusMessage& m, QPoint p)
    {
        control();  // throws while there is no screen to read
        waitForScreen([this, m, p](bool late) {
            const std::optional<uint32_t> colour = FScreen->colourAt(p);
            if (colour)
                bus().send(m.createReply(*colour));
            else if (late)
                bus().send(m.createErrorReply(QDBusError::Failed, "No frame shows this pixel"));
            return colour || late;
        });
    }

    // The screen cast of the portal's own session is read only while answers need it, and
    // a second longer for the next one: a stream with a reader makes mutter copy every
    // changed frame. An answer says whether it could be given; late, after two seconds,
    // it must be.
    void waitForScreen(std::function<bool(bool late)> answer)
    {
        FIdle.stop();
        if (!FScreen) {
            QList<PipeWireScreen::Source> sources;
            for (const MutterCast::Stream& s : FControl->streams())
                sources.append({s.node, s.area});
            // Errors throw only while the screen is being made (FScreen is still empty then):
            // a screen that cannot be made fails the answer that wanted it. A stream that breaks
            // later only shows nothing new, and the answers waiting for it run late.
            FScreen = std::make_unique<PipeWireScreen>(-1, sources, "quendrix-portal-pick",
                                                       [this](const QString& what) {
                                                           if (!FScreen)
                                                               throw std::runtime_error(what.toStdString());
                                                       });
            FScreen->OnChange = [this] { answerWaiting(-1); };
        }
        const int id = ++FCounter;
        FWaiting[id] = std::move(answer);
        QTimer::singleShot(2000, [this, id] { answerWaiting(id); });
        answerWaiting(-1);
    }

    void answerWaiting(int late)
    {
        for (auto it = FWaiting.begin(); it != FWaiting.end();)
            it = it->second(it->first == late) ? FWaiting.erase(it) : std::next(it);
        if (FWaiting.empty())
            FIdle.start();
    }

    Options FOptions;
    std::unique_ptr<MutterCast> FControl;
    bool FControlReady = false;
    bool FPlaced = false;  // the pointer has been where FTarget says
    std::unique_ptr<VideoProducer> FProducer;
    QRect FProducerArea;  // the primary monitor's, whose size and place the producer's picture has
    QDBusServiceWatcher FWatcher;
    std::map<QString, Session> FSessions;
    std::map<QString, QString> FRequests;  // path -> caller
    std::map<QString, uint> FTokens;       // restore token -> persist mode
    std::unique_ptr<PipeWireScreen> FScreen;
    std::map<int, std::function<bool(bool late)>> FWaiting;
    QTimer FIdle;
    QPoint FTarget;  // where the pointer was put last
    int FCounter = 0;
    bool FFailedOnce = false;
};

Options parseOptions(const QStringList& args)
{
    Options o;
    for (const QString& arg : args.mid(1)) {
        if (arg == "--answer=grant")
            o.answer = Options::Answer::Grant;
        else if (arg == "--answer=refuse")
            o.answer = Options::Answer::Refuse;
        else if (arg == "--answer=never")
            o.answer = Options::Answer::Never;
        else if (arg == "--no-cursor-metadata")
            o.cursorMetadata = false;
        else if (arg.startsWith("--tokens="))
            o.tokens = arg.mid(9);
        else if (arg == "--share-first")
            o.shareFirst = true;
        else if (arg == "--no-position")
            o.position = false;
        else if (arg == "--last-first")
            o.lastFirst = true;
        else if (arg == "--fail-first")
            o.failFirst = true;
        else if (arg == "--pick=never")
            o.pickAnswers = false;
        else if (arg == "--producer=rgb")
            o.producer = VideoProducer::Mode::Rgb;
        else if (arg == "--producer=uyvy")
            o.producer = VideoProducer::Mode::Uyvy;
        else if (arg == "--producer=hostile")
            o.producer = VideoProducer::Mode::Hostile;
        else
            throw std::runtime_error("usage: quendrix_portal_service [--answer=grant|refuse|never] "
                                     "[--no-cursor-metadata] [--tokens=PATH] [--share-first] [--no-position] [--last-first] [--fail-first] "
                                     "[--pick=never] [--producer=rgb|uyvy|hostile]");
    }
    return o;
}

// Mutter takes its names on the bus some time after it started.
void waitForMutter()
{
    const QDeadlineTimer deadline(20000);
    for (const QString& name : {kDisplayConfig, kScreenCast, kRemoteDesktop})
        while (!bus().interface()->isServiceRegistered(name)) {
            if (deadline.hasExpired())
                throw std::runtime_error("mutter is not on the bus");
            QThread::msleep(50);
        }
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    pw_init(&argc, &argv);
    qDBusRegisterMetaType<StreamInfo>();
    qDBusRegisterMetaType<QList<StreamInfo>>();
    try {
        const Options options = parseOptions(app.arguments());
        waitForMutter();
        Portal portal(options);
        bool serving = false;
        const auto serve = [&] {
            bus().registerVirtualObject(kDesktop, &portal, QDBusConnection::SubPath);
            bus().registerVirtualObject(kTestPath, &portal);
            if (!bus().registerService("org.freedesktop.portal.Desktop")) {
                std::fputs("the portal's name is taken\n", stderr);
                QCoreApplication::exit(1);
                return;
            }
            std::puts("ready");
        };
        portal.startControl([&] {
            if (std::exchange(serving, true)) {
                std::puts("serving again");
            } else if (options.producer) {
                portal.startProducer(*options.producer, serve);
            } else {
                serve();
            }
        });
        return app.exec();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

#include "portal_service.moc"
