// The platform on Qt: the application object, its message loop, the desktop's activation
// and end of the session, popups and dialogs that have to close when the program ends,
// and what happens when the display's server goes away.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>

#include "DisplayBackend.h"
#include "Forms.h"
#include "posix/Process.h"
#include "qt/QtInternal.h"
#include "qt/QtWindow.h"
#include "wayland/Portal.h"
#include "x11/Probe.h"

using namespace vcl;

namespace {

// ---------------------------------------------------------------- key codes

// The key event the form has already seen through its key preview. When the focused
// control ignores it, Qt hands the same event on to the form's window, which must not
// handle it a second time.
const QEvent* gPreviewedKey = nullptr;

WORD VirtualKey(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return WORD('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return WORD('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return WORD(VK_F1 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab: case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return: case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    default: return 0;
    }
}

// ---------------------------------------------------------------- the application object

TPlatformEvents* gEvents = nullptr;

// Events handed to the program's objects, and wake-ups asked for: the loop's wait ends on
// either, not on the screen watch's own bookkeeping (see TQtEventLoop). Other threads of
// the toolkit deliver to their own objects too.
std::atomic<uint64_t> gDelivered{0};
std::atomic<uint64_t> gWakes{0};

// Which events end a wait for the screen's next change: not the watch's own, and not the
// toolkit's painting, which changes nothing that the view shows (the readouts that a
// frame changed are painted a moment after it, and that must not ask for another frame).
bool EndsTheWait(const QObject* receiver, const QEvent* e)
{
    switch (e->type()) {
    case QEvent::UpdateRequest:
    case QEvent::UpdateLater:
    case QEvent::Paint: return false;
    default: return !IsScreenWatchObject(receiver);
    }
}

bool PopupOpen()
{
    if (QApplication::activePopupWidget()) return true;
    // While a popup is being shown it is not yet the active one.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowType() == Qt::Popup && w->isVisible()) return true;
    return false;
}

// Every mouse event the application sees tells where the pointer is, also while a popup
// menu takes them all.
void NotePointerEvent(QObject* receiver, QEvent* e)
{
    switch (e->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        const QPoint g = ToPhysical(static_cast<QMouseEvent*>(e)->globalPosition().toPoint());
        // Over one of our windows the X server knows the pointer's true place, also on
        // a Wayland desktop.
        if (PortalInUse()) PortalNoteWindowPointer({g.x(), g.y()});
        if (gEvents) gEvents->PlatformPointerSeen({g.x(), g.y()});
        break;
    }
    case QEvent::Leave:
        if (PortalInUse() && receiver->isWidgetType() && static_cast<QWidget*>(receiver)->isWindow())
            PortalNoteWindowPointerLeft();
        break;
    case QEvent::Hide:
        // The popup has closed: the forms learn where the pointer ended up. The check
        // waits for the popup to have left the toolkit's list.
        if (gEvents && receiver->isWidgetType() && static_cast<QWidget*>(receiver)->windowType() == Qt::Popup)
            QTimer::singleShot(0, [] {
                if (gEvents) gEvents->PlatformPopupClosed();
            });
        break;
    default: break;
    }
}

// The application object of the platform. It hands keys to a form with key preview
// before the focused control sees them, and it keeps every exception away from Qt.
class TQtApplication : public QApplication {
public:
    TQtApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* e) override
    {
        if (EndsTheWait(receiver, e)) ++gDelivered;
        try {
            // The session manager's end of the session arrives as a Quit for the
            // application object; our own loop never quits on it by itself.
            if (e->type() == QEvent::Quit && receiver == this) {
                if (gEvents) gEvents->PlatformEndSession();
                return true;
            }
            NotePointerEvent(receiver, e);
            bool previewed = false;
            if (e->type() == QEvent::KeyPress && receiver->isWidgetType()) {
                if (PreviewKey(static_cast<QWidget*>(receiver), e, previewed)) return true;
            }
            if (!previewed) return QApplication::notify(receiver, e);
            const QEvent* outer = gPreviewedKey;
            gPreviewedKey = e;
            const bool handled = QApplication::notify(receiver, e);
            gPreviewedKey = outer;
            return handled;
        } catch (...) {
            ReportCurrentException();
            return true;
        }
    }

private:
    // Gives a key to the form before the focused control; true when the form consumed
    // it. `previewed` tells whether the form saw it at all.
    static bool PreviewKey(QWidget* w, QEvent* e, bool& previewed)
    {
        TForm* form = FormOfWindow(w->window());
        if (!form || w->window() == w || !form->KeyPreview()) return false;
        auto* ke = static_cast<QKeyEvent*>(e);
        WORD key = VirtualKey(ke->key());
        if (!key) return false;
        previewed = true;
        bool consumed = false;
        Guarded([&] { consumed = form->KeyDown(key, ShiftFromQt(ke->modifiers(), Qt::NoButton)); });
        return consumed;
    }
};

void LoadClassicFonts()
{
    // The classic window faces, free re-creations from the fonts-wine package. Where
    // they are missing, Qt falls back to the desktop's sans face.
    for (const char* f : {"ms_sans_serif.ttf", "marlett.ttf"}) {
        const QString path = QStringLiteral("/usr/share/wine/fonts/") + QLatin1String(f);
        if (QFile::exists(path)) QFontDatabase::addApplicationFont(path);
    }
}

// ---------------------------------------------------------------- loss of the display

// When the display's server dies, the toolkit writes a warning and ends the process with
// exit(1) at once: nothing of ours runs in between but this message handler and the
// handlers of exit. The first of them to see the broken connection saves.
QtMessageHandler gToolkitMessages = nullptr;

bool DisplayConnectionBroken()
{
    if (!qGuiApp) return false;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    return c && xcb_connection_has_error(c);
}

void OnToolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (gToolkitMessages) gToolkitMessages(type, context, message);
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    if (Application && QThread::currentThread() == QCoreApplication::instance()->thread() && DisplayConnectionBroken())
        Application->DisplayLost();
}

extern "C" void OnProcessExit()
{
    if (Application && DisplayConnectionBroken()) Application->DisplayLost();
}

// The window is drawn in design pixels, each an N x N block of device pixels for a whole
// factor N: a fraction would split the design's one-pixel lines, glyphs and patterns into
// uneven runs. The desktop's factor from its DPI is rounded by the toolkit; the factors a
// user sets by hand are not, so they are rounded here, half up, and never below 1.
void UseWholeScaleFactors()
{
    // The toolkit lets its environment variable override the policy set here.
    setenv("QT_SCALE_FACTOR_ROUNDING_POLICY", "Round", 1);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
    if (const char* f = std::getenv("QT_SCALE_FACTOR"); f && *f) setenv("QT_SCALE_FACTOR", RoundedScreenFactors(f).c_str(), 1);
    if (const char* f = std::getenv("QT_SCREEN_SCALE_FACTORS"); f && *f)
        setenv("QT_SCREEN_SCALE_FACTORS", RoundedScreenFactors(f).c_str(), 1);
}

// On X11 the toolkit hands a window's back buffer to the server through shared memory,
// and then waits for a round trip before it paints a region it handed over before (the
// server might still be reading it). The view repaints the same region every frame, and
// after a pause, when the view waits for a change, that wait costs more than the frame
// itself: the replies of the toolkit's connection come through its reader thread, which
// has to wake first. The plain image request costs no wait, and the window is small.
void UsePlainBackBuffers() { setenv("QT_XCB_NO_MITSHM", "1", 0); }

// ---------------------------------------------------------------- the loop

class TQtEventLoop : public TEventLoop {
public:
    void ProcessEvents(bool wait) override
    {
        if (!wait || !ScreenWatchRunning()) {
            QCoreApplication::processEvents(wait ? QEventLoop::WaitForMoreEvents : QEventLoop::AllEvents);
            return;
        }
        // The X server's change notices wake the thread for every report, also for damage
        // far from the view and for the pointer checks that found it where it was: those
        // wakes are not the program's events, and the wait goes on through them until a
        // change waits for the view, an event reached the program, or a wake-up was asked.
        for (;;) {
            if (ScreenChangePending()) return;
            const uint64_t delivered = gDelivered, wakes = gWakes;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (gDelivered != delivered || gWakes != wakes || !ScreenWatchRunning()) return;
        }
    }
    void FreeDeferred() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    void Wake() override
    {
        ++gWakes;
        if (auto* disp = QAbstractEventDispatcher::instance()) disp->wakeUp();
    }
    void Post(std::function<void()> f) override
    {
        QMetaObject::invokeMethod(qApp, [f = std::move(f)] { Guarded(f); }, Qt::QueuedConnection);
    }
    void After(int milliseconds, std::function<void()> f) override
    {
        QTimer::singleShot(milliseconds, qApp, [f = std::move(f)] { Guarded(f); });
    }
};

// ---------------------------------------------------------------- the platform

class TQtPlatform : public TPlatform {
public:
    TQtPlatform(int& argc, char** argv, TPlatformEvents& events)
    {
        gEvents = &events;
        EnsureX11DisplayOrExit();
        UseWholeScaleFactors();
        UsePlainBackBuffers();
        // The toolkit sees the program's name and nothing else: the program has no
        // options, and the toolkit's own (-reverse, -style, -platform ...) must not
        // change it. Qt keeps references to these, so they live as long as the toolkit.
        FProgramName = argc > 0 && argv && argv[0] ? argv[0] : "quendrix";
        FArgv[0] = FProgramName.data();
        FQt = std::make_unique<TQtApplication>(FArgc, FArgv);
        QGuiApplication::setQuitOnLastWindowClosed(false);
        LoadClassicFonts();
        if (FTranslator.load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(&FTranslator);
        QObject::connect(FQt.get(), &QGuiApplication::applicationStateChanged, [](Qt::ApplicationState s) {
            if (gEvents) Guarded([&] { gEvents->PlatformActivated(s == Qt::ApplicationActive); });
        });
        if (QGuiApplication::platformName() == QLatin1String("xcb")) WatchWindowsDestroyedElsewhere();
        gToolkitMessages = qInstallMessageHandler(OnToolkitMessage);
        std::atexit(OnProcessExit);
        const int endSignals = InstallEndSignals();
        if (endSignals >= 0) {
            FEndSignals = std::make_unique<QSocketNotifier>(endSignals, QSocketNotifier::Read);
            QObject::connect(FEndSignals.get(), &QSocketNotifier::activated, [endSignals] {
                DrainEndSignals(endSignals);
                if (gEvents) Guarded([&] { gEvents->PlatformEndSession(); });
            });
        }
    }
    ~TQtPlatform() override
    {
        FEndSignals.reset();
        gEvents = nullptr;
    }

    TEventLoop& Loop() override { return FLoop; }
    bool ApplicationActive() const override { return QGuiApplication::applicationState() == Qt::ApplicationActive; }
    void CloseModals() override
    {
        while (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
            if (QApplication::activePopupWidget() == popup) break;
        }
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible()) dialog->reject();
    }
    bool PopupShowing() const override { return PopupOpen(); }
    void ShowError(const std::string& title, const std::string& text) override
    {
        QMessageBox box(QMessageBox::Critical, QStr(title), QStr(text), QMessageBox::Ok);
        MakeClassicMessageBox(box);
        ExecModal(box);
    }
    void SetOverrideCursor(TCursor c) override
    {
        while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
        if (c != crDefault) QGuiApplication::setOverrideCursor(QCursor(QtCursorShape(c)));
    }
    std::vector<TRect> Monitors() const override { return PlatformMonitors(); }
    std::vector<TRect> WorkAreas() const override
    {
        std::vector<TRect> out;
        QList<QScreen*> list = QGuiApplication::screens();
        QScreen* primary = QGuiApplication::primaryScreen();
        if (primary && list.removeOne(primary)) list.prepend(primary);
        for (QScreen* s : list) {
            const QRect r = PhysicalRect(s, s->availableGeometry());
            out.push_back({r.left(), r.top(), r.left() + r.width(), r.top() + r.height()});
        }
        return out;
    }
    std::string ExeName() const override
    {
        std::string path = ExecutablePath();
        if (path.empty()) path = QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
        return path;
    }

private:
    std::string FProgramName;
    int FArgc = 1;
    char* FArgv[2] = {nullptr, nullptr};
    std::unique_ptr<TQtApplication> FQt;
    QTranslator FTranslator;
    std::unique_ptr<QSocketNotifier> FEndSignals;
    TQtEventLoop FLoop;
};

}  // namespace

std::unique_ptr<TPlatform> StartPlatform(int& argc, char** argv, TPlatformEvents& events)
{
    return std::make_unique<TQtPlatform>(argc, argv, events);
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

WORD KeyOfQt(int key) { return VirtualKey(key); }

uint64_t LoopEventsDelivered() { return gDelivered; }

bool KeyPreviewedAlready(const QEvent* e) { return e == gPreviewedKey; }

void MakeClassicMessageBox(QMessageBox& box)
{
    // The message is text, never markup, whatever it quotes.
    box.setTextFormat(Qt::PlainText);
    // The classic message box has plain buttons; the style would give OK an icon.
    for (QAbstractButton* b : box.buttons()) b->setIcon(QIcon());
}

int ExecModal(QDialog& dialog)
{
    if (!Application) return dialog.exec();
    dialog.setResult(0);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    // The application's own loop, so that the idle handler keeps running under the
    // dialog as it does under the classic desktop's modal forms.
    Application->ModalLoop([&] { return dialog.isVisible(); });
    return dialog.result();
}
