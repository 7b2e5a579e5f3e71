// The display device: reads any rectangle of the screen into a buffer that is reused
// from read to read. The platform's backend reads the screen (on X11 an XCB shared-memory
// image, on a Wayland desktop its screen-cast portal); tests make a picture play the
// screen.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Classes.h"
#include "Graphics.h"
#include "PixelBuffer.h"

class TDisplayDevice {
public:
    TDisplayDevice();
    ~TDisplayDevice();
    TDisplayDevice(const TDisplayDevice&) = delete;
    TDisplayDevice& operator=(const TDisplayDevice&) = delete;

    // The pixels of r (BGRX32), exactly r's size; pixels outside every screen are black.
    // The picture stays valid until the next read.
    const TPixelBuffer& Read(const TRect& r);
    // The rectangle that holds every screen.
    TRect Bounds();
    // Which path reads the pixels: "xcb-shm", "xcb", "portal", "qt" or "fake".
    const char* Path() const;
    // A short line to show instead of the screen while the desktop does not (or no
    // longer) let us see it, as on a Wayland session before the user has agreed; empty
    // while the screen can be read.
    std::string StatusLine() const;
    // Whether the desktop picks colours itself: where it gives no pointer position, the
    // pixel under the pointer is not ours to read, and PickColor asks the desktop's own
    // picker (the user points at a pixel). False when the user cancels.
    bool PicksItself() const;
    bool PickColor(TColor& color);

    struct Backend;

private:
    std::unique_ptr<Backend> FBackend;
    TPixelBuffer FImage;    // what Read returns
    TPixelBuffer FCompose;  // the reused buffer for reads that reach outside the screens
};

// The pointer's position in screen coordinates. False where the desktop does not say
// where it is now (p then holds the best guess, for placing a menu).
bool QueryPointerPosition(TPoint& p);

// Whether the screen's picture arrives by itself, as frames from a Wayland desktop
// that the message loop is woken for, or the display reports its changes, as an X server
// with damage reports and raw pointer motion does: then a repaint before the next change
// would paint the same picture again, and an idle pass that is not done waits for the
// next event (a change of the screen or the pointer among them).
bool DisplayPacesRepaints();
// The loop says whether the pictures are live (its idle passes are not done): while they
// are, the display reports its changes where it can; when they stop, it stops listening,
// so that nothing wakes the program.
void DisplayFollowChanges(bool live);
// For measurements: when the last arrival came that changed the picture, in nanoseconds
// of the steady clock (std::chrono::steady_clock); 0 where pictures do not arrive.
int64_t DisplayLastArrival();

// Test hooks: while a fake screen is set, every display device reads it (its top-left
// pixel at screen 0, 0) and the pointer stands where SetFakePointer put it.
void SetFakeScreen(const TPixelBuffer* screen);
void SetFakePointer(TPoint p);
// What the fake screen's device says of itself: the line instead of the screen (empty:
// it can be read) and whether the pointer can be read.
void SetFakeScreenState(const std::string& statusLine, bool pointerKnown);
// Whether the fake screen's device reports its changes (DisplayPacesRepaints), as an X
// server with damage reports does, and whether the loop has asked it to follow them now.
void SetFakeScreenReportsChanges(bool reports);
bool FakeScreenFollowed();
