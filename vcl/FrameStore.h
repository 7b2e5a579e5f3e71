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

// The largest desktop coordinate and size there can be: an X server counts in 16 bits,
// and the window that shows the view lives on one (Xwayland on a Wayland desktop).
// Positions and sizes that producers and portals report are clamped to it, so that no
// sum of them overflows.
constexpr int kDesktopExtent = 32767;
// The largest side of a frame the streams are asked for.
constexpr int kMaxFrameSide = 16384;

// Where a frame lies in a buffer that a producer filled, as its chunk describes it.
struct TFrameSpan {
    size_t start = 0;  // the first row's first byte, from the buffer's start
    int stride = 0;    // bytes from one row to the next
};
// Whether a frame of `height` rows of `width` four-byte pixels, described by a chunk's
// offset, size and stride (0: rows packed), lies wholly inside the `capacity` bytes
// that are mapped; `span` then says where. The chunk is the producer's word, so every
// part of it is checked against the mapping and against the others.
bool FrameInBuffer(uint64_t capacity, uint32_t offset, uint32_t size, int32_t stride, int width, int height,
                   TFrameSpan& span);

class TFrameStore {
public:
    // Monitor `index` stands at `placement` on the desktop, in the pixels that the
    // pointer and every read use (clamped to the desktop's extent). A monitor that was
    // never placed takes its place at the origin, the size of its frames.
    void PlaceMonitor(int index, const TRect& placement);
    // Monitor `index` is known, but not where it stands: it takes the origin, the size
    // of its frames.
    void AddMonitor(int index);
    // Forgets every monitor, frame and the pointer, as before the first stream.
    void Clear();

    // A frame of monitor `index`: `height` rows of `width` pixels, `stride` bytes from one
    // row to the next. It is copied. True when it changes the pixels that the reads since
    // the previous arrival covered, that is when a repaint would show something new.
    bool PutFrame(int index, const uint8_t* data, int width, int height, int stride, TPixelLayout layout);
    // The pointer as monitor `index`'s stream places it, in that stream's pixels. True
    // when it moved, or came back onto a monitor.
    bool PutPointer(int index, int x, int y);
    // Monitor `index`'s stream says the pointer is not on it (elsewhere, or hidden). True
    // when that leaves the pointer on no monitor at all.
    bool PutPointerAway(int index);

    // Whether a pointer position has arrived yet, and the last one, in desktop pixels.
    bool HasPointer() const;
    TPoint Pointer() const;
    // The last pointer report of a stream: which monitor's, and where on it, in that
    // stream's pixels. False before the first.
    bool LastPointerReport(int& index, TPoint& onMonitor) const;
    // Monitors a and b trade places (a guess of where they stand turned out wrong).
    void SwapPlacements(int a, int b);
    // Every monitor's place, by index; an empty rectangle for one placed by its frames.
    std::vector<TRect> Placements() const;
    // Whether every monitor's stream said last that the pointer is not on it: the pointer
    // is where no stream shows it (or hidden), and its last position is stale.
    bool PointerAway() const;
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
        bool pointerAway = false;  // its stream's last word on the pointer: not here
    };
    Monitor* Find(int index);
    const Monitor* Find(int index) const;
    Monitor& Get(int index);
    static TRect Effective(const Monitor& m);
    bool AllAway() const;
    static bool SamePixels(const QImage& a, const QImage& b, const QRect& area);
    static void ReadFrom(const Monitor& m, const TRect& r, QImage& out);

    mutable std::mutex FLock;
    std::vector<Monitor> FMonitors;
    TPoint FPointer;
    bool FHasPointer = false;
    int FReportIndex = -1;   // the last pointer report, as the stream gave it
    TPoint FReport;
    TRect FRead;                   // what the reads since the last arrival covered
    bool FArrivedSinceRead = true;
};
