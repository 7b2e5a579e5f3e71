// The display device: reads any rectangle of the screen into a buffer that is reused
// from read to read. On X11 it reads through an XCB shared-memory image (the plain
// image request when the server refuses shared memory); elsewhere through Qt's screen
// grab. Tests make an image play the screen.
#pragma once

#include <QImage>

#include <memory>

#include "Classes.h"

class TDisplayDevice {
public:
    TDisplayDevice();
    ~TDisplayDevice();
    TDisplayDevice(const TDisplayDevice&) = delete;
    TDisplayDevice& operator=(const TDisplayDevice&) = delete;

    // The pixels of r in Format_RGB32, exactly r's size; pixels outside every screen
    // are black. The image stays valid until the next read.
    const QImage& Read(const TRect& r);
    // The rectangle that holds every screen.
    TRect Bounds();
    // Which path reads the pixels: "xcb-shm", "xcb", "qt" or "fake".
    const char* Path() const;

    struct Backend;

private:
    std::unique_ptr<Backend> FBackend;
    QImage FImage;          // what Read returns
    QImage FCompose;        // the reused buffer for reads that reach outside the screens
};

// The pointer's position in screen coordinates.
TPoint QueryPointerPosition();

// Test hooks: while a fake screen is set, every display device reads it (its top-left
// pixel at screen 0, 0) and the pointer stands where SetFakePointer put it.
void SetFakeScreen(const QImage* screen);
void SetFakePointer(TPoint p);
