// The screen as a desktop's screen-cast streams deliver it: the newest frame of each
// monitor, where each monitor stands on the desktop, and the pointer. The streams'
// thread puts frames and pointer positions in; the user-interface thread reads
// rectangles of the desktop and the pointer, as from the X server.
#pragma once

#include <QImage>

#include <cstdint>
#include <mutex>
#include <vector>

#include "Classes.h"

// How the four bytes of one pixel lie in memory, first byte first (x: unused).
enum class TPixelLayout { BGRx, RGBx, xRGB, xBGR };

class TFrameStore {
public:
    // Monitor `index` stands at `placement` on the desktop, in the pixels that the
    // pointer and every read use. A monitor that was never placed takes its place at
    // the origin, the size of its frames.
    void PlaceMonitor(int index, const TRect& placement);
    void RemoveMonitor(int index);

    // A frame of monitor `index`: `height` rows of `width` pixels, `stride` bytes from one
    // row to the next. It is copied. True when it changes the pixels that the reads since
    // the previous arrival covered, that is when a repaint would show something new.
    bool PutFrame(int index, const uint8_t* data, int width, int height, int stride, TPixelLayout layout);
    // The pointer as monitor `index`'s stream places it, in that stream's pixels. True
    // when it moved.
    bool PutPointer(int index, int x, int y);

    // Whether a pointer position has arrived yet, and the last one, in desktop pixels.
    bool HasPointer() const;
    TPoint Pointer() const;
    // Whether any monitor has delivered a frame.
    bool HasFrames() const;
    // The rectangle that holds every monitor.
    TRect Bounds() const;
    // Fills `out` (Format_RGB32, r's size) with the desktop's pixels of r; black where
    // no monitor's frame is.
    void Read(const TRect& r, QImage& out);

private:
    struct Monitor {
        int index = 0;
        TRect placement;       // on the desktop
        bool placed = false;   // placement given, not taken from the frame
        QImage frame;          // Format_RGB32, the stream's size; null before the first
        QImage spare;          // the buffer the next frame is written into
    };
    Monitor* Find(int index);
    const Monitor* Find(int index) const;
    Monitor& Get(int index);
    static TRect Effective(const Monitor& m);
    static bool SamePixels(const QImage& a, const QImage& b, const QRect& area);
    static void ReadFrom(const Monitor& m, const TRect& r, QImage& out);

    mutable std::mutex FLock;
    std::vector<Monitor> FMonitors;
    TPoint FPointer;
    bool FHasPointer = false;
    TRect FRead;                   // what the reads since the last arrival covered
    bool FArrivedSinceRead = true;
};
