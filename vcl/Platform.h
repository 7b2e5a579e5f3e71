// What a platform gives the classic layer beyond painting (PaintDevice.h) and the screen
// (DisplayBackend.h): top-level windows and the native controls inside them, the message
// loop's wait and wake, hints, cursors, monitors, and the application's own start. The
// layer keeps the classic rules (which control the mouse is over, enter and leave,
// capture, clicks, key preview, when idle runs); a backend only carries out what its
// platform does differently. Only files of vcl/ include this.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes.h"
#include "Graphics.h"
#include "PaintDevice.h"

class TClipboardBackend;
class TForm;
class TDialogService;
class TMenuItem;
class TPopupMenu;

using TVirtualKey = uint16_t;
enum TMouseButton : int;
using TCursor = int;

// How a top-level window looks and behaves: the classic border styles and icons, reduced
// to what a platform window needs to know.
struct TWindowStyle {
    bool ToolWindow = false;    // a small caption bar, not in the task list
    bool Frameless = false;
    bool FixedSize = false;
    bool CloseBox = true;
    bool MinimizeBox = false;
    bool MaximizeBox = false;
    bool StayOnTop = false;
};

// What a top-level window tells its form. Positions are the window's client coordinates
// in design pixels; screen positions are the screen's own pixels.
class TWindowEvents {
public:
    virtual ~TWindowEvents() = default;
    // Paint what lies in the rectangles of `dirty`, the part of the window to be painted
    // (the window's face is already there). A control that touches none of them is not
    // painted: a region of two small parts far apart (the view and a readout, each frame)
    // does not repaint everything between them.
    virtual void WindowPaint(TPaintDevice& device, const std::vector<TRect>& dirty) = 0;
    virtual void WindowMouseMove(TPoint p, TShiftState shift) = 0;
    // doubleClick: the second press of a double click.
    virtual void WindowMouseDown(TMouseButton button, TPoint p, TShiftState shift, bool doubleClick) = 0;
    // buttonsLeft: whether any button is still held after this release.
    virtual void WindowMouseUp(TMouseButton button, TPoint p, TShiftState shift, bool buttonsLeft) = 0;
    // The pointer left the window, or something came between it and the pointer.
    virtual void WindowMouseLeave() = 0;
    // The platform asks for a hint at p: the text and the area of the window it belongs
    // to (the hint goes when the pointer leaves it); false for none.
    virtual bool WindowHint(TPoint p, std::string& text, TRect& area) = 0;
    // A key that reached the window itself; true when the form consumed it.
    virtual bool WindowKeyDown(TVirtualKey key, TShiftState shift) = 0;
    virtual void WindowCloseRequest() = 0;
    // The window stands at `topLeft` now (its frame's corner, screen pixels); `shown`:
    // while it is shown.
    virtual void WindowMoved(TPoint topLeft, bool shown) = 0;
    // The window went onto a monitor of another scale.
    virtual void WindowScreenChanged() = 0;
    // Another program destroyed the window (on X11 any client may): it is gone for good.
    virtual void WindowDestroyed() = 0;
};

// A control's own window on the platform: the top-level window of a form, or a native
// control inside one.
class TControlPeer {
public:
    virtual ~TControlPeer() = default;
    // A native control goes into its parent's window (nullptr: out of any).
    virtual void SetParent(TControlPeer* parent) = 0;
    // Client coordinates within the parent window; the size in design pixels.
    virtual void SetBounds(const TRect& r) = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual void SetTabStop(bool tabStop) = 0;
    // A deferred repaint of part of the window, an immediate one, and whatever is pending.
    virtual void Invalidate(const TRect& r) = 0;
    // Several parts at once: for a platform where each request costs a trip to its
    // window server, one request.
    virtual void Invalidate(const std::vector<TRect>& parts)
    {
        for (const TRect& r : parts) Invalidate(r);
    }
    virtual void Repaint(const TRect& r) = 0;
    virtual void Update() = 0;
    virtual TPoint ClientToScreen(TPoint p) const = 0;
    virtual TPoint ScreenToClient(TPoint p) const = 0;
    virtual void SetCursor(TCursor cursor) = 0;
    // The platform's own window object, for the backend and its tests.
    virtual void* Native() const = 0;
};

class TWindowPeer : public TControlPeer {
public:
    virtual void SetCaption(const std::string& caption) = 0;
    // A picture in BMP, PNG or ICO; empty: none.
    virtual void SetIcon(const std::vector<uint8_t>& picture) = 0;
    virtual void SetStyle(const TWindowStyle& style) = 0;
    // The frame's top-left corner in screen pixels and the client size in design pixels.
    virtual void Place(TPoint topLeft, int clientWidth, int clientHeight) = 0;
    virtual void SetColor(TColor color) = 0;
    // Shows the window, raised and activated.
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual bool Showing() const = 0;
    // Shows a hint with its top-left near the screen point, for the application's hint time,
    // until the pointer leaves `area` (client coordinates); an empty text hides it.
    virtual void ShowHint(const std::string& text, TPoint screen, const TRect& area, int milliseconds) = 0;
    // The window went onto a monitor of another scale: its design size is set again.
    virtual void FitToScreen(int clientWidth, int clientHeight, bool fixedSize) = 0;
};

// The window of a form; it reports to the form's WindowEvents().
std::unique_ptr<TWindowPeer> CreateWindowPeer(TForm& form);

// What a track bar tells its control.
class TTrackBarEvents {
public:
    virtual ~TTrackBarEvents() = default;
    // The user moved the slider to `position`.
    virtual void TrackBarMoved(int position) = 0;
    // A user action ended (a drag, a click, a key press, a turn of the wheel).
    virtual void TrackBarActionEnded() = 0;
    // The platform asks for a hint; false for none.
    virtual bool TrackBarHint(std::string& text) = 0;
};

struct TTrackBarLook {
    bool Vertical = false;
    bool Ticks = true;
    bool TicksBefore = false;  // above or left
    bool TicksAfter = true;    // below or right
    int Frequency = 1;
};

class TTrackBarPeer : public TControlPeer {
public:
    virtual void SetRange(int min, int max) = 0;
    virtual void SetPosition(int position) = 0;
    virtual void SetPageSize(int pageSize) = 0;
    virtual void SetLook(const TTrackBarLook& look) = 0;
};

std::unique_ptr<TTrackBarPeer> CreateTrackBarPeer(TTrackBarEvents& events);

// Shows the popup menu with its top-left corner at the screen point and returns when it
// closes: the item the user chose, or nullptr.
TMenuItem* PlatformPopupMenu(TPopupMenu& menu, TPoint screen);
// The desktop's menu font.
void AssignPlatformMenuFont(TFont* font);
// The desktop's clipboard, and its dialogs.
TClipboardBackend& PlatformClipboard();
TDialogService& PlatformDialogs();
// Opens a document, program or address with the desktop's opener (never through a
// shell); true when it was handed over.
bool PlatformOpen(const std::string& target);

// The message loop of the platform.
class TEventLoop {
public:
    virtual ~TEventLoop() = default;
    // Handles every pending event once; with `wait`, first waits until there is one.
    virtual void ProcessEvents(bool wait) = 0;
    // Frees what was handed over for freeing once the loop runs again (never inside a
    // nested loop, whose caller may still hold it).
    virtual void FreeDeferred() = 0;
    // Makes a waiting ProcessEvents return; any thread.
    virtual void Wake() = 0;
    // Runs f from the loop, after what is pending now.
    virtual void Post(std::function<void()> f) = 0;
    // Runs f once from the loop, after `milliseconds`.
    virtual void After(int milliseconds, std::function<void()> f) = 0;
};

// What the platform tells the application.
class TPlatformEvents {
public:
    virtual ~TPlatformEvents() = default;
    virtual void PlatformActivated(bool active) = 0;
    // The session ends (a termination signal, the session manager's end of the session).
    virtual void PlatformEndSession() = 0;
    // The connection to the display broke; the process ends right after.
    virtual void PlatformDisplayLost() = 0;
    // A modal loop of the platform's own (a menu's, say) saw the pointer at a screen point.
    virtual void PlatformPointerSeen(TPoint screen) = 0;
    // A popup that covered the program's windows has closed.
    virtual void PlatformPopupClosed() = 0;
};

// The platform's services for the application.
class TPlatform {
public:
    virtual ~TPlatform() = default;
    virtual TEventLoop& Loop() = 0;
    // Whether the desktop has the application active now.
    virtual bool ApplicationActive() const = 0;
    // Closes open popup menus and cancels open dialogs, whose loops would keep the
    // program from ending.
    virtual void CloseModals() = 0;
    // A popup menu of the program is open.
    virtual bool PopupShowing() const = 0;
    // The error message box: the text, the application's title as caption, an error icon.
    virtual void ShowError(const std::string& title, const std::string& text) = 0;
    // The application-wide cursor override; crDefault: none.
    virtual void SetOverrideCursor(TCursor cursor) = 0;
    // The monitors and the parts of them that windows may use, screen pixels, the primary
    // one first.
    virtual std::vector<TRect> Monitors() const = 0;
    virtual std::vector<TRect> WorkAreas() const = 0;
    // The executable's full path, as the system has it.
    virtual std::string ExeName() const = 0;
};

// Starts the platform for the application: opens the display (or says on standard error
// why there is none and ends the process with exit code 1), and reports to `events`.
// The program's command line is not passed on: it has no options.
std::unique_ptr<TPlatform> StartPlatform(int& argc, char** argv, TPlatformEvents& events);
// The platform of the running application.
TPlatform& Platform();
