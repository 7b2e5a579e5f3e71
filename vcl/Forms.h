// Forms, the application object with its message loop and idle processing, and the
// screen's cursor override.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Controls.h"
#include "Platform.h"
#include "OSServices.h"

#include "ClassicNamesBegin.h"

namespace vcl {
using WORD = uint16_t;
constexpr WORD VK_BACK = 8, VK_TAB = 9, VK_RETURN = 13, VK_SHIFT = 16, VK_CONTROL = 17, VK_MENU = 18,
               VK_ESCAPE = 27, VK_SPACE = 32, VK_PRIOR = 33, VK_NEXT = 34, VK_END = 35, VK_HOME = 36,
               VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40, VK_INSERT = 45, VK_DELETE = 46,
               VK_F1 = 112;
}  // namespace vcl

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TCloseAction { caNone, caHide, caFree, caMinimize };

enum class TBorderIcon : uint8_t { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };
constexpr TBorderIcon biSystemMenu = TBorderIcon::biSystemMenu;
constexpr TBorderIcon biMinimize = TBorderIcon::biMinimize;
constexpr TBorderIcon biMaximize = TBorderIcon::biMaximize;
constexpr TBorderIcon biHelp = TBorderIcon::biHelp;

using TBorderIcons = TSet<TBorderIcon>;

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TKeyEvent = std::function<void(TObject* Sender, vcl::WORD& Key, TShiftState Shift)>;
using TIdleEvent = std::function<void(TObject* Sender, bool& Done)>;
using TExceptionEvent = std::function<void(TObject* Sender, const std::exception& E)>;

class TForm : public TWinControl, private TWindowEvents {
public:
    explicit TForm(TComponent* AOwner);
    ~TForm() override;

    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& v);
    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle v);
    TBorderIcons BorderIcons() const { return FBorderIcons; }
    void SetBorderIcons(TBorderIcons v);
    TFormStyle FormStyle() const { return FFormStyle; }
    void SetFormStyle(TFormStyle v);
    bool KeyPreview() const { return FKeyPreview; }
    void SetKeyPreview(bool v) { FKeyPreview = v; }
    bool DoubleBuffered() const { return FDoubleBuffered; }
    void SetDoubleBuffered(bool v) { FDoubleBuffered = v; }
    // The size of the window's inside; Left and Top place its outer frame.
    int ClientWidth() const { return Width(); }
    int ClientHeight() const { return Height(); }
    void SetClientWidth(int v) { SetBounds(Left(), Top(), v, Height()); }
    void SetClientHeight(int v) { SetBounds(Left(), Top(), Width(), v); }
    void SetBounds(int l, int t, int w, int h) override;

    // The picture of the window (its title bar and the task list).
    TIcon* Icon() { return &FIcon; }

    bool Showing() const;
    void Show();
    // Runs OnClose; unless the action is caNone, the window goes, and with the main
    // window the application ends. An exception from OnClose leaves the window open.
    void Close();

    // Runs OnCreate; the application calls it once the form is fully constructed.
    void AfterConstruction();
    // Runs OnDestroy, before the form and its components are freed.
    void BeforeDestruction() override;

    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    TCloseEvent OnClose;
    TNotifyEvent OnDestroy;
    TKeyEvent OnKeyDown;

    // The key handling of the form, with key preview. Returns true when the key was
    // consumed (Key set to 0).
    bool KeyDown(vcl::WORD& Key, TShiftState Shift);

    // For the layer: a graphic control's part of the window needs painting (deferred
    // while the window paints, so that it joins the window's next paint instead of
    // costing a pass of its own), and a graphic control's cursor changed.
    void InvalidateArea(const TRect& r);
    void ControlCursorChanged(TControl* c);
    TWindowPeer* Window() const { return static_cast<TWindowPeer*>(Peer()); }
    // The layer's events of the form's window, for the backend's tests.
    TWindowEvents& WindowEvents() { return *this; }
    // The pointer, a screen point seen by any window of the program (a popup's too), and
    // the end of a popup that covered the form.
    void PointerSeen(TPoint screen);
    void PopupClosed();
    // Forgets a control that is going.
    void ControlGone(TControl* c);
    // Repaints asked for while the window painted, kept back to join its next repaint:
    // asked for now; and the loop pass in which the first of them was kept.
    void FlushDeferredRepaints();
    uint64_t DeferredSince() const { return FDeferredRepaints.empty() ? UINT64_MAX : FDeferredSince; }

protected:
    void ColorChanged() override;

private:
    void UpdateWindowFlags();
    TWindowStyle Style() const;
    bool Fixed() const;

    // TWindowEvents
    void WindowPaint(TPaintDevice& device, const std::vector<TRect>& dirty) override;
    void WindowMouseMove(TPoint p, TShiftState shift) override;
    void WindowMouseDown(TMouseButton button, TPoint p, TShiftState shift, bool doubleClick) override;
    void WindowMouseUp(TMouseButton button, TPoint p, TShiftState shift, bool buttonsLeft) override;
    void WindowMouseLeave() override;
    bool WindowHint(TPoint p, std::string& text, TRect& area) override;
    bool WindowKeyDown(TVirtualKey key, TShiftState shift) override;
    void WindowCloseRequest() override;
    void WindowMoved(TPoint topLeft, bool shown) override;
    void WindowScreenChanged() override;
    void WindowDestroyed() override;

    // Whether the pointer, at its last known place, lies within the control.
    bool PointerWithin(const TControl* c) const;
    void Hover(TControl* c);
    void FollowCoveredPointer();

    std::string FCaption;
    TIcon FIcon;
    TFormBorderStyle FBorderStyle = bsSizeable;
    TBorderIcons FBorderIcons{biSystemMenu, biMinimize, biMaximize};
    TFormStyle FFormStyle = fsNormal;
    bool FKeyPreview = false;
    bool FDoubleBuffered = false;
    bool FDestroyHandled = false;
    bool FPlacing = false;  // shown, and not yet placed by the window manager
    std::chrono::steady_clock::time_point FShownAt;

    // Where the mouse is, for the routing of its input to the graphic controls.
    TControl* FHover = nullptr;      // the control the pointer is over
    TControl* FGrab = nullptr;       // the control a held button's input goes to
    bool FButtonsHeld = false;
    TControl* FLastPress = nullptr;  // a double click counts on the control of its first press
    TControl* FCovered = nullptr;    // under a popup that opened over it
    TPoint FPointer;                 // the last pointer seen, screen pixels
    bool FPainting = false;
    std::vector<TRect> FDeferredRepaints;
    uint64_t FDeferredSince = 0;
};

class TApplication : public TComponent, private TPlatformEvents {
public:
    // Opens the connection to the display. Without a display it says so on standard
    // error and ends the process with exit code 1.
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    void Initialize();
    template <class T>
    void CreateForm(T*& ref)
    {
        T* form = new T(this);
        ref = form;
        FormCreated(form);
    }
    // Shows the main form and runs the message loop until Terminate. Returns the
    // process's exit code: 0, or 1 when the session ended with an error (EndSession).
    int Run();
    // Handles every pending message once, without idle processing.
    void ProcessMessages();
    // One pass of the message loop: pending messages, then the idle handler; waits
    // for the next message unless the idle handler reported that it is not done.
    void HandleMessage();
    // The loop of a modal form: passes of the message loop, idle processing
    // included, for as long as `running` says so.
    void ModalLoop(const std::function<bool()>& running);
    // Ends the message loop. Open popup menus and modal dialogs close (as cancelled),
    // so that the loops they run come back.
    void Terminate();
    bool Terminated() const { return FTerminated; }
    // The end of the session (a termination signal, the session manager's end of the
    // session): the main form closes the normal way, its OnClose included, and the
    // application terminates even when that close fails; errors from now on go to
    // standard error, where nobody would see a message box.
    void EndSession();
    bool EndingSession() const { return FEndingSession; }
    // The connection to the display has broken (its server died): the toolkit ends the
    // process right after this. The main form's OnClose runs once more, with no message
    // box and no message processing, so that what it saves is not lost; then the
    // process ends with exit code 1 and a message on standard error.
    void DisplayLost();
    // For the layer: the main form's OnClose runs.
    void NoteClosing(bool closing) { FClosing = closing; }
    // The platform under the application.
    TPlatform& Platform() const { return *FPlatform; }

    TForm* MainForm() const { return FMainForm; }
    const std::string& Title() const { return FTitle; }
    void SetTitle(const std::string& v) { FTitle = v; }
    std::string ExeName() const;
    int HintHidePause() const { return FHintHidePause; }
    void SetHintHidePause(int ms) { FHintHidePause = ms; }
    bool Active() const { return FActive; }
    // The application's window handle, for the classic signatures that want an owner.
    vcl::HWND Handle() const { return nullptr; }

    TIdleEvent OnIdle;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    // Replaces the error message box, as the classic OnException does.
    TExceptionEvent OnException;

    // Reports the exception being handled: OnException, or the error message box with
    // the application's title as caption.
    void HandleException(TObject* Sender);
    void ShowException(const std::string& message);

    // Called by the layer when the desktop activates or deactivates the application.
    void SetActiveFromPlatform(bool active);
    // For the layer: a form came into being (from its constructor), or went.
    void FormCreatedEarly(TForm* f);
    void FormDestroyed(TForm* f);
    // For the layer: a control is going; no form may keep it as the one under the pointer.
    void ControlGone(TControl* c);
    // For the layer: the passes of the message loop so far.
    uint64_t LoopPasses() const { return FLoopPasses; }

private:
    // TPlatformEvents
    void PlatformActivated(bool active) override { SetActiveFromPlatform(active); }
    void PlatformEndSession() override { EndSession(); }
    void PlatformDisplayLost() override { DisplayLost(); }
    void PlatformPointerSeen(TPoint screen) override;
    void PlatformPopupClosed() override;

    void FormCreated(TForm* form);
    // Runs the idle handler once; true when it is done (or there is none).
    bool RunIdleHandler();
    // One pass of a message loop: the pending messages, then idle processing, then the
    // wait for the next message unless idle is not done; while `running` holds.
    void LoopPass(bool freeDeferred, const std::function<bool()>& running);
    // A newly shown main window counts as activated before it first paints.
    void ActivateNewMainWindow();
    // Asks for the repaints that forms kept back during a paint: all, or those kept
    // since before this pass of the loop.
    void FlushRepaints(bool all);

    std::unique_ptr<TPlatform> FPlatform;
    std::vector<TForm*> FForms;
    TForm* FMainForm = nullptr;
    std::string FTitle;
    int FHintHidePause = 2500;
    bool FTerminated = false;
    bool FActive = false;
    bool FEndingSession = false;
    bool FDisplayLost = false;
    bool FClosing = false;  // the main form's OnClose is running
    int FExitCode = 0;
    uint64_t FLoopPasses = 0;
};

// The text shown for an error: a full stop is appended when the last character sorts
// after ".".
std::string ExceptionText(const std::string& message);

class TScreen : public TComponent {
public:
    explicit TScreen(TComponent* AOwner) : TComponent(AOwner) {}
    // The application-wide cursor override; crDefault lets each control's own apply.
    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor c);
    // The monitors, in screen coordinates; the first is the primary one.
    int MonitorCount() const;
    TRect MonitorRect(int i) const;
    // The part of a monitor that windows may use (without panels), primary first.
    TRect WorkAreaRect(int i) const;

private:
    TCursor FCursor = crDefault;
};

extern TApplication* Application;
extern TScreen* Screen;

#include "ClassicNamesEnd.h"
