// Helpers for the unit tests: controls paint into bitmaps, an image plays the screen,
// and errors that reach the application's report are recorded instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <QMouseEvent>

#include <string>
#include <vector>

#include "Forms.h"
#include "Graphics.h"
#include "PixelBuffer.h"

// Paints the control alone (its Paint, no background of its own) into a bitmap of the
// control's size that was first filled with `background`.
void RenderControl(TControl* c, TBitmap* target, TColor background = clWhite);
// Paints the whole window, background and children, into a bitmap of its client size.
void RenderForm(TForm* f, TBitmap* target);

// The colour of a bitmap pixel as 0x00BBGGRR.
TColor PixelAt(const TBitmap& b, int x, int y);
inline TColor Inverted(TColor c) { return ~c & 0xFFFFFF; }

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
void SendMouse(TControl* c, MouseAction a, Qt::MouseButton b = Qt::LeftButton, int x = 1, int y = 1);
void PostMouse(TControl* c, MouseAction a, Qt::MouseButton b = Qt::LeftButton, int x = 1, int y = 1);
void Click(TControl* c);
void SendEnter(TControl* c);
void SendLeave(TControl* c);

// Records what reaches the application's error report for as long as it lives.
class ErrorRecorder {
public:
    ErrorRecorder();
    ~ErrorRecorder();
    std::vector<std::string> Messages;
};

// While it lives, no write of this process grows a file beyond `bytes` (the write fails
// as on a full disk); the old limit and the old handling of the limit's signal come
// back when it goes, also when a failed assertion leaves the test early.
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    unsigned long FOldCur = 0;
    void (*FOldHandler)(int) = nullptr;
};

// A fresh, empty folder that is removed with its contents when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& Path() const { return FPath; }
    std::string File(const std::string& name) const { return FPath + "/" + name; }
    void Write(const std::string& name, const std::string& bytes) const;
    std::string Read(const std::string& name) const;

private:
    std::string FPath;
};
