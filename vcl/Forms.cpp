#include "Forms.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QMoveEvent>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QThread>
#include <QTranslator>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <fcntl.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ControlWidget.h"
#include "Display.h"
#include "qt/QtInternal.h"
#include "SysUtils.h"

TApplication* Application = nullptr;
TScreen* Screen = nullptr;

std::string ExceptionText(const std::string& message)
{
    std::string msg = message;
    if (!msg.empty()) {
        // Compare the last character, not the last byte: a UTF-8 text may end in a
        // multi-byte character, which sorts after "." as well.
        unsigned char last = static_cast<unsigned char>(msg.back());
        if (last > '.') msg += '.';
    }
    return msg;
}

void ReportCurrentException()
{
    if (Application) {
        Application->HandleException(Application);
        return;
    }
    try {
        throw;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", ExceptionText(e.what()).c_str());
    } catch (...) {
        std::fprintf(stderr, "Unbekannter Fehler.\n");
    }
}

// ---------------------------------------------------------------- key codes

namespace {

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

// ---------------------------------------------------------------- the form's window

class TFormWidget : public QWidget {
public:
    explicit TFormWidget(TForm* f) : form(f) { setAttribute(Qt::WA_DeleteOnClose, false); }
    ~TFormWidget() override
    {
        if (form) form->WidgetDestroyed();
    }
    TForm* form;

protected:
    bool Live() const { return form && !form->Destroying(); }
    void closeEvent(QCloseEvent* e) override
    {
        // The form decides: Close runs OnClose and hides the window itself, or leaves
        // it open when OnClose raised an error or chose caNone.
        e->ignore();
        if (Live()) Guarded([&] { form->Close(); });
    }
    void moveEvent(QMoveEvent*) override
    {
        if (Live()) {
            const QPoint p = ToPhysical(pos());
            form->PlatformMoved(p.x(), p.y(), isVisible());
        }
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        if (!Live() || e == gPreviewedKey) return;
        WORD key = VirtualKey(e->key());
        if (!key) return QWidget::keyPressEvent(e);
        const TShiftState s = ShiftFromQt(e->modifiers(), Qt::NoButton);
        Guarded([&] { form->KeyDown(key, s); });
    }
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::ToolTip && Live()) return ShowControlHint(form, this, e);
        if (e->type() == QEvent::ScreenChangeInternal && Live()) {
            // Once the toolkit has finished moving the window to the other monitor.
            QTimer::singleShot(0, this, [this] {
                if (Live()) Guarded([&] { form->PlatformScreenChanged(); });
            });
        }
        return QWidget::event(e);
    }
};

// The application object of the platform. It hands keys to a form with key preview
// before the focused control sees them, and it keeps every exception away from Qt.
class TQtApplication : public QApplication {
public:
    TQtApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* e) override
    {
        try {
            // The session manager's end of the session arrives as a Quit for the
            // application object; our own loop never quits on it by itself.
            if (e->type() == QEvent::Quit && receiver == this) {
                if (Application) Application->EndSession();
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
        auto* fw = dynamic_cast<TFormWidget*>(w->window());
        if (!fw || fw == w || !fw->form || !fw->form->KeyPreview()) return false;
        auto* ke = static_cast<QKeyEvent*>(e);
        WORD key = VirtualKey(ke->key());
        if (!key) return false;
        previewed = true;
        bool consumed = false;
        Guarded([&] { consumed = fw->form->KeyDown(key, ShiftFromQt(ke->modifiers(), Qt::NoButton)); });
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

// ---------------------------------------------------------------- end of the session

// The signals that end a session: a logout or a service manager (SIGTERM), a closed
// terminal (SIGHUP), Ctrl+C (SIGINT). The handler only writes the signal's number into
// a pipe; the message loop reads it and closes the main window the normal way.
constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};
int gEndSignalPipe[2] = {-1, -1};
// Counted atomically: the toolkit's threads take signals too, so two of them can arrive
// at the same moment in two threads.
std::atomic<int> gEndSignalsSeen{0};
static_assert(std::atomic<int>::is_always_lock_free, "used in a signal handler");

extern "C" void OnEndSignal(int sig)
{
    // A second signal means the first one's close is taking too long, or hangs: the
    // process ends at once, as without a handler.
    if (gEndSignalsSeen.fetch_add(1) > 0) {
        ::signal(sig, SIG_DFL);
        ::raise(sig);
        return;
    }
    const int savedErrno = errno;
    const unsigned char b = static_cast<unsigned char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(gEndSignalPipe[1], &b, 1);
    errno = savedErrno;
}

// True when signals now reach OnEndSignal. A signal the program was started with
// ignored (nohup, a background job of a script) stays ignored.
bool InstallEndSignals()
{
    if (::pipe2(gEndSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction sa {};
    sa.sa_handler = OnEndSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : kEndSignals) sigaddset(&sa.sa_mask, sig);
    sa.sa_flags = SA_RESTART;
    for (int sig : kEndSignals) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        ::sigaction(sig, &sa, nullptr);
    }
    return true;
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

void EnsureDisplayOrExit()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform && std::strncmp(platform, "xcb", 3) != 0) return;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::fprintf(stderr,
                     "quendrix: Keine grafische Anzeige gefunden (DISPLAY ist nicht gesetzt).\n"
                     "Quendrix braucht einen X-Server, zum Beispiel die Desktop-Sitzung oder Xvfb.\n");
        std::exit(1);
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const bool ok = c && !xcb_connection_has_error(c);
    if (c) xcb_disconnect(c);
    if (!ok) {
        std::fprintf(stderr, "quendrix: Die Anzeige \"%s\" ist nicht erreichbar.\n", display);
        std::exit(1);
    }
    // Screen reading needs X11; on a Wayland desktop Quendrix runs through XWayland.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
}

}  // namespace

// The window is drawn in design pixels, each an N x N block of device pixels for a whole
// factor N: a fraction would split the design's one-pixel lines, glyphs and patterns into
// uneven runs. The desktop's factor from its DPI is rounded by the toolkit; the factors a
// user sets by hand are not, so they are rounded here, half up, and never below 1.
namespace {

std::string RoundedFactor(const std::string& text)
{
    char* end = nullptr;
    const double f = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || !std::isfinite(f)) return text;
    return std::to_string(std::max(1L, std::lround(f)));
}

}  // namespace

std::string RoundedScreenFactors(const std::string& list)
{
    // "2;1" or "HDMI-1=1.5;DP-1=1": each entry's value, after an optional name.
    std::string out;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        std::string entry = list.substr(start, end - start);
        const size_t eq = entry.rfind('=');
        entry = eq == std::string::npos ? RoundedFactor(entry) : entry.substr(0, eq + 1) + RoundedFactor(entry.substr(eq + 1));
        if (!out.empty() || start > 0) out += ';';
        out += entry;
        start = end + 1;
    }
    return out;
}

namespace {

void UseWholeScaleFactors()
{
    // The toolkit lets its environment variable override the policy set here.
    setenv("QT_SCALE_FACTOR_ROUNDING_POLICY", "Round", 1);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
    if (const char* f = std::getenv("QT_SCALE_FACTOR"); f && *f) setenv("QT_SCALE_FACTOR", RoundedScreenFactors(f).c_str(), 1);
    if (const char* f = std::getenv("QT_SCREEN_SCALE_FACTORS"); f && *f)
        setenv("QT_SCREEN_SCALE_FACTORS", RoundedScreenFactors(f).c_str(), 1);
}

}  // namespace

// ---------------------------------------------------------------- TForm

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner)
{
    auto* w = new TFormWidget(this);
    w->setAutoFillBackground(true);
    InitWidget(w);
    ColorChanged();
    UpdateWindowFlags();
    FIcon.OnChange = [this](TObject*) {
        const QIcon icon(QPixmap::fromImage(QImage::fromData(FIcon.Data().Bytes.data(), int(FIcon.Data().Bytes.size()))));
        if (Widget()) Widget()->setWindowIcon(icon);
        // The first form's picture is the program's picture.
        if (QGuiApplication::windowIcon().isNull()) QGuiApplication::setWindowIcon(icon);
    };
}

TForm::~TForm()
{
    if (Application) Application->FormDestroyed(this);
}

void TForm::AfterConstruction()
{
    // An error in OnCreate is reported, and the form is still created and shown.
    Guarded([&] {
        if (OnCreate) OnCreate(this);
    });
}

void TForm::BeforeDestruction()
{
    if (FDestroyHandled) return;
    FDestroyHandled = true;
    Guarded([&] {
        if (OnDestroy) OnDestroy(this);
    });
}

void TForm::SetCaption(const std::string& v)
{
    FCaption = v;
    if (Widget()) Widget()->setWindowTitle(QStr(v));
}

void TForm::SetBorderStyle(TFormBorderStyle v)
{
    FBorderStyle = v;
    UpdateWindowFlags();
}

void TForm::SetBorderIcons(TBorderIcons v)
{
    FBorderIcons = v;
    UpdateWindowFlags();
}

void TForm::SetFormStyle(TFormStyle v)
{
    FFormStyle = v;
    UpdateWindowFlags();
}

void TForm::UpdateWindowFlags()
{
    QWidget* w = Widget();
    if (!w) return;
    Qt::WindowFlags f = FBorderStyle == bsToolWindow || FBorderStyle == bsSizeToolWin ? Qt::Tool : Qt::Window;
    if (FBorderStyle == bsNone) f |= Qt::FramelessWindowHint;
    f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (FBorderIcons.Contains(biSystemMenu)) f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    const bool fixed = FBorderStyle == bsSingle || FBorderStyle == bsDialog || FBorderStyle == bsToolWindow;
    if (FBorderIcons.Contains(biSystemMenu) && FBorderIcons.Contains(biMinimize)) f |= Qt::WindowMinimizeButtonHint;
    if (FBorderIcons.Contains(biSystemMenu) && FBorderIcons.Contains(biMaximize) && !fixed) f |= Qt::WindowMaximizeButtonHint;
    if (FFormStyle == fsStayOnTop) f |= Qt::WindowStaysOnTopHint;
    const bool visible = w->isVisible();
    w->setWindowFlags(f);
    SetBounds(Left(), Top(), Width(), Height());
    if (visible) w->show();
}

void TForm::SetBounds(int l, int t, int w, int h)
{
    w = std::max(0, w);
    h = std::max(0, h);
    StoreBounds(l, t, w, h);
    QWidget* wid = Widget();
    if (!wid) return;
    // Left and Top place the outer frame, as move() does for a window.
    wid->move(FromPhysical(QPoint(l, t)));
    const bool fixed = FBorderStyle == bsSingle || FBorderStyle == bsDialog || FBorderStyle == bsToolWindow;
    if (fixed)
        wid->setFixedSize(w, h);
    else
        wid->resize(w, h);
}

void TForm::PlatformScreenChanged()
{
    // On a monitor of another scale the window keeps its size in design pixels. The
    // toolkit keeps the size in device pixels instead, and the window manager the size
    // limits that the fixed size set: both are set again for the new scale.
    QWidget* wid = Widget();
    if (!wid) return;
    wid->setMinimumSize(0, 0);
    wid->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const bool fixed = FBorderStyle == bsSingle || FBorderStyle == bsDialog || FBorderStyle == bsToolWindow;
    if (fixed)
        wid->setFixedSize(Width(), Height());
    else
        wid->resize(Width(), Height());
}

void TForm::PlatformMoved(int l, int t, bool shown)
{
    // The first move of the shown window is the window manager's placement, which may
    // put it elsewhere than asked (sway centres its floating windows): that place is not
    // the user's, and the form keeps the one it asked for. A window manager that places
    // the window where asked may not report a move at all: after a second, any move is
    // the user's.
    if (!shown) return;
    if (FPlacing) {
        FPlacing = false;
        if (std::chrono::steady_clock::now() - FShownAt < std::chrono::seconds(1)) return;
    }
    // The window manager or the user moved the window: remember where, without
    // moving it again (placing the window here would answer with another move).
    StoreBounds(l, t, Width(), Height());
}

void TForm::ColorChanged()
{
    if (QWidget* w = Widget()) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, ToQColor(Color()));
        w->setPalette(pal);
    }
    TWinControl::ColorChanged();
}

bool TForm::Showing() const { return Widget() && Widget()->isVisible(); }

void TForm::Show()
{
    SetVisible(true);
    QWidget* w = Widget();
    if (!w || w->isVisible()) return;
    if (OnShow) OnShow(this);
    FPlacing = true;
    FShownAt = std::chrono::steady_clock::now();
    w->show();
    w->raise();
    w->activateWindow();
}

void TForm::Close()
{
    TCloseAction action = caHide;
    if (OnClose) {
        const bool mainForm = Application && Application->MainForm() == this;
        if (mainForm) Application->NoteClosing(true);
        try {
            OnClose(this, action);
        } catch (...) {
            if (mainForm) Application->NoteClosing(false);
            throw;
        }
        if (mainForm) Application->NoteClosing(false);
    }
    if (action == caNone) return;
    if (Application && Application->MainForm() == this) Application->Terminate();
    SetVisible(false);
    if (Widget()) Widget()->hide();
}

bool TForm::KeyDown(WORD& Key, TShiftState Shift)
{
    if (OnKeyDown) OnKeyDown(this, Key, Shift);
    return Key == 0;
}

// ---------------------------------------------------------------- TApplication

struct TApplication::Private {
    // The toolkit sees the program's name and nothing else: the program has no options,
    // and the toolkit's own (-reverse, -style, -platform ...) must not change it. Qt keeps
    // references to these, so they live as long as the toolkit.
    std::string programName;
    int qtArgc = 1;
    char* qtArgv[2] = {nullptr, nullptr};
    std::unique_ptr<TQtApplication> qt;
    QTranslator translator;
    std::unique_ptr<QSocketNotifier> endSignals;
};

TApplication::TApplication(int& argc, char** argv) : TComponent(nullptr), d(std::make_unique<Private>())
{
    EnsureDisplayOrExit();
    UseWholeScaleFactors();
    d->programName = argc > 0 && argv && argv[0] ? argv[0] : "quendrix";
    d->qtArgv[0] = d->programName.data();
    d->qt = std::make_unique<TQtApplication>(d->qtArgc, d->qtArgv);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    Application = this;
    Screen = new TScreen(this);
    // The executable's name without its last extension, as a program that sets no
    // title of its own is called.
    FTitle = ExtractFileName(ExeName());
    if (const size_t dot = FTitle.rfind('.'); dot != std::string::npos && dot > 0) FTitle.resize(dot);
    LoadClassicFonts();
    if (d->translator.load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&d->translator);
    QObject::connect(d->qt.get(), &QGuiApplication::applicationStateChanged, [this](Qt::ApplicationState s) {
        Guarded([&] { SetActiveFromPlatform(s == Qt::ApplicationActive); });
    });
    gToolkitMessages = qInstallMessageHandler(OnToolkitMessage);
    std::atexit(OnProcessExit);
    if (InstallEndSignals()) {
        d->endSignals = std::make_unique<QSocketNotifier>(gEndSignalPipe[0], QSocketNotifier::Read);
        QObject::connect(d->endSignals.get(), &QSocketNotifier::activated, [this] {
            unsigned char b[16];
            while (::read(gEndSignalPipe[0], b, sizeof b) > 0) {
            }
            Guarded([&] { EndSession(); });
        });
    }
}

TApplication::~TApplication()
{
    OnIdle = nullptr;
    OnActivate = nullptr;
    OnDeactivate = nullptr;
    // Forms and their components go while the platform is still there.
    DestroyComponents();
    Screen = nullptr;
    Application = nullptr;
}

void TApplication::Initialize() {}

void TApplication::FormCreated(TForm* form)
{
    if (!FMainForm) FMainForm = form;
    form->AfterConstruction();
}

void TApplication::FormDestroyed(TForm* f)
{
    if (FMainForm == f) FMainForm = nullptr;
}

std::string TApplication::ExeName() const
{
    // The path exactly as the system has it: a folder whose name is not UTF-8 (an old
    // archive unpacked in Latin-1, say) must still lead back to that folder.
    std::string path(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0) break;
        if (size_t(n) < path.size()) {
            path.resize(size_t(n));
            return path;
        }
        path.resize(path.size() * 2);
    }
    return QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
}

int TApplication::Run()
{
    if (FMainForm && !FTerminated) {
        Guarded([&] { FMainForm->Show(); });
        if (FMainForm && FMainForm->Showing()) ActivateNewMainWindow();
    }
    while (!FTerminated) HandleMessage();
    return FExitCode;
}

void TApplication::ActivateNewMainWindow()
{
    // On the classic desktop a newly shown main window is activated before it first
    // paints, so its first picture is already the active one. An X11 window manager
    // gives the focus only after the window's first expose; waiting for it would paint
    // the inactive picture first. So the activation comes now, and the platform's own
    // state confirms it a moment later, or takes it back where the window manager did
    // not give the window the focus after all.
    SetActiveFromPlatform(true);
    QTimer::singleShot(1500, FMainForm->Widget(), [this] {
        Guarded([&] { SetActiveFromPlatform(QGuiApplication::applicationState() == Qt::ApplicationActive); });
    });
}

void TApplication::ProcessMessages()
{
    // Without a display, processing would only run into the toolkit's own end again.
    if (FDisplayLost) return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool TApplication::RunIdleHandler()
{
    bool done = true;
    Guarded([&] {
        if (OnIdle) OnIdle(this, done);
    });
    return done;
}

void TApplication::HandleMessage()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (FTerminated) return;
    const bool done = RunIdleHandler();
    if ((done || DisplayPacesRepaints()) && !FTerminated) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void TApplication::ModalLoop(const std::function<bool()>& running)
{
    // As the main loop, but without deleting objects that were handed to deleteLater:
    // whoever runs this loop may still hold them further up the stack.
    while (running()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!running()) break;
        const bool done = RunIdleHandler();
        if ((done || DisplayPacesRepaints()) && running()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

void TApplication::Terminate()
{
    FTerminated = true;
    // Whatever is open on top of the windows runs a loop of its own, which would keep
    // the program from ending: popup menus close and dialogs are cancelled.
    while (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
        if (QApplication::activePopupWidget() == popup) break;
    }
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible()) dialog->reject();
    if (auto* disp = QAbstractEventDispatcher::instance()) disp->wakeUp();
}

void TApplication::EndSession()
{
    if (FEndingSession) return;
    FEndingSession = true;
    if (FMainForm && FMainForm->Showing()) {
        try {
            FMainForm->Close();
        } catch (...) {
            // The window stays when its close fails, but the session is over: the
            // error goes to standard error and the process ends all the same.
            FExitCode = 1;
            ReportCurrentException();
        }
    }
    Terminate();
}

void TApplication::DisplayLost()
{
    if (FDisplayLost) return;
    FDisplayLost = true;
    FEndingSession = true;  // errors go to standard error from now on
    OnIdle = nullptr;
    bool saved = true;
    // A close under way has saved already or is about to: its own OnClose goes on once
    // this returns, if the process does.
    if (FMainForm && FMainForm->Showing() && !FClosing && FMainForm->OnClose) {
        try {
            TCloseAction action = caHide;
            FMainForm->OnClose(FMainForm, action);
        } catch (...) {
            saved = false;
            ReportCurrentException();
        }
    }
    std::fprintf(stderr, "%s: Die Verbindung zur Anzeige ist abgebrochen%s.\n", FTitle.c_str(),
                 saved ? "; die Einstellungen sind gespeichert" : "");
    std::fflush(stderr);
}

void TApplication::SetActiveFromPlatform(bool active)
{
    if (active == FActive) return;
    FActive = active;
    if (active) {
        if (OnActivate) OnActivate(this);
    } else {
        if (OnDeactivate) OnDeactivate(this);
    }
}

void TApplication::HandleException(TObject*)
{
    try {
        throw;
    } catch (const EAbort&) {
        // Silent by design.
    } catch (const std::exception& e) {
        if (OnException)
            OnException(this, e);
        else
            ShowException(e.what());
    } catch (...) {
        const Exception e("Unbekannter Fehler");
        if (OnException)
            OnException(this, e);
        else
            ShowException(e.what());
    }
}

void TApplication::ShowException(const std::string& message)
{
    if (FEndingSession) {
        std::fprintf(stderr, "%s: %s\n", FTitle.c_str(), ExceptionText(message).c_str());
        return;
    }
    QMessageBox box(QMessageBox::Critical, QStr(FTitle), QStr(ExceptionText(message)), QMessageBox::Ok);
    MakeClassicMessageBox(box);
    ExecModal(box);
}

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

void TScreen::SetCursor(TCursor c)
{
    FCursor = c;
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
    if (c != crDefault) QGuiApplication::setOverrideCursor(QCursor(Qt::CursorShape(PlatformCursorShape(c))));
}

namespace {
QList<QScreen*> MonitorsPrimaryFirst()
{
    QList<QScreen*> list = QGuiApplication::screens();
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary && list.removeOne(primary)) list.prepend(primary);
    return list;
}
TRect ToTRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
}  // namespace

int TScreen::MonitorCount() const { return int(MonitorsPrimaryFirst().size()); }

TRect TScreen::MonitorRect(int i) const
{
    const auto list = MonitorsPrimaryFirst();
    return i >= 0 && i < list.size() ? ToTRect(PhysicalGeometry(list.at(i))) : TRect{};
}

TRect TScreen::WorkAreaRect(int i) const
{
    const auto list = MonitorsPrimaryFirst();
    return i >= 0 && i < list.size() ? ToTRect(PhysicalRect(list.at(i), list.at(i)->availableGeometry())) : TRect{};
}
