// Helpers for the unit tests on every platform: controls paint into bitmaps, an image
// plays the screen, errors that reach the application's report are recorded instead of
// shown, and files live in folders of the test's own. The few helpers that must know
// the platform (a window's own picture, a temporary folder, a full disk, the desktop's
// palette) are carried out in support/qt/ and support/win32/.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Controls.h"
#include "Forms.h"
#include "Graphics.h"
#include "PixelBuffer.h"

// Paints the control alone (its Paint, no background of its own) into a bitmap of the
// control's size that was first filled with `background`.
void RenderControl(TControl* c, TBitmap* target, TColor background = clWhite);
// Paints the whole window, background and children, into a bitmap of its client size.
void RenderForm(TForm* f, TBitmap* target);
// The window painted as on a screen scaled by the whole factor n: every design pixel n
// device pixels wide and high, the window's background and controls included. Pixels
// the window leaves unpainted are magenta. A control with a window of its own is
// painted by the platform; where the platform paints it only at the monitor's own
// resolution (the Win32 track bar), it is left out at every n.
TPixelBuffer RenderFormScaled(TForm* f, int n);
// A graphic control as its window paints it on a screen scaled by n, into a picture of
// the control's size times n.
TPixelBuffer RenderControlScaled(TControl* c, int n);

// The colour of a pixel as 0x00BBGGRR.
TColor PixelAt(const TBitmap& b, int x, int y);
TColor PixelAt(const TPixelBuffer& p, int x, int y);
inline TColor Inverted(TColor c) { return ~c & 0xFFFFFF; }

// The desktop's colour for a system colour's role (clBtnFace, clHighlight ...), as the
// desktop's own palette gives it, not as the layer resolves it.
TColor DesktopPaletteColor(TColor systemColor);

// While it lives, an image plays the screen and the pointer stands where Move puts it.
class FakeScreen {
public:
    explicit FakeScreen(const TPixelBuffer& image);
    ~FakeScreen();
    void MovePointer(int x, int y);
    // What the screen's device says of itself, as a desktop's portal may: the line the
    // view shows instead of the screen (empty: it can be read), and whether the pointer
    // can be read. Reset when the fake screen goes.
    void SetState(const std::string& statusLine, bool pointerKnown);
    // The screen reports its changes, as an X server with damage reports does: an idle
    // pass that is not done then waits for the next event.
    void SetReportsChanges(bool reports);
    // A picture whose every pixel encodes its own coordinates, so that any pixel read
    // back says where it came from: red = x mod 256, green = y mod 256, blue = (x / 256)
    // + 16 * (y / 256).
    static TPixelBuffer Coordinates(int width, int height);
    static TColor CoordinateColor(int x, int y);
};

// Mouse input handed straight to a control, as the layer hands it on, in control
// coordinates; enter and leave as the layer tells them. Posted input arrives with the
// next processing of messages. (Input that a user gives goes through the window:
// WindowInput.h.)
enum class MouseAction { Press, Release, DoubleClick, Move };
void SendMouse(TControl* c, MouseAction a, TMouseButton b = mbLeft, int x = 1, int y = 1);
void PostMouse(TControl* c, MouseAction a, TMouseButton b = mbLeft, int x = 1, int y = 1);
void Click(TControl* c);
void SendEnter(TControl* c);
void SendLeave(TControl* c);

// Counts the repaints of a form's window while it lives: every repaint of the window,
// and those whose area meets `area` (client coordinates, design pixels), before each of
// which `onAreaPaint` runs.
class PaintCounter {
public:
    PaintCounter(TForm* f, const TRect& area, std::function<void()> onAreaPaint = {});
    ~PaintCounter();
    PaintCounter(const PaintCounter&) = delete;
    PaintCounter& operator=(const PaintCounter&) = delete;
    int WindowPaints() const;
    int AreaPaints() const;

private:
    struct State;
    std::unique_ptr<State> FState;
};

// Runs f from the application's message loop, after what is pending now.
void PostToLoop(std::function<void()> f);
// Runs f from the message loop once `milliseconds` have passed (and again every time
// they pass, where `repeat`), for as long as the timer lives.
class LoopTimer {
public:
    LoopTimer(int milliseconds, std::function<void()> f, bool repeat = false);
    ~LoopTimer();
    LoopTimer(const LoopTimer&) = delete;
    LoopTimer& operator=(const LoopTimer&) = delete;

private:
    struct State;
    std::shared_ptr<State> FState;
};

// Records what reaches the application's error report for as long as it lives.
class ErrorRecorder {
public:
    ErrorRecorder();
    ~ErrorRecorder();
    std::vector<std::string> Messages;
};

// The desktop's own clipboard, as other programs see it.
namespace DesktopClipboard {
std::string Text();
void SetText(const std::string& text);
// The picture it holds, as BGRX32; false where it holds none. `hasAlpha`: whether the
// picture is offered with a transparency of its own.
bool Picture(TPixelBuffer& picture, bool& hasAlpha);
}  // namespace DesktopClipboard

// Takes the desktop opener's place for addresses of the scheme "quendrix-test" while it
// lives, and notes what it was handed, in order.
class OpenRecorder {
public:
    OpenRecorder();
    ~OpenRecorder();
    OpenRecorder(const OpenRecorder&) = delete;
    OpenRecorder& operator=(const OpenRecorder&) = delete;
    // What has reached the opener so far (waiting a moment for what is on its way).
    std::vector<std::string> Opened() const;

private:
    struct State;
    std::unique_ptr<State> FState;
};

// While it lives, no write of the program's file code grows a file beyond `bytes`: the
// write fails as on a full disk, after it has written what fits. What was there before
// comes back when it goes, also when a failed assertion leaves the test early.
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct State;
    std::unique_ptr<State> FState;
};

// A fresh, empty folder that is removed with its contents when the object goes.
class TempDir {
public:
    TempDir() : FPath(MakeFolder()) {}
    ~TempDir();
    // The folder's full path as the system spells it, without a separator at its end.
    const std::string& Path() const { return FPath; }
    // A path inside the folder; `name` may name subfolders with "/", which become the
    // platform's separator.
    std::string File(const std::string& name) const;
    void Write(const std::string& name, const std::string& bytes) const;
    std::string Read(const std::string& name) const;

private:
    static std::string MakeFolder();

    std::string FPath;
};
