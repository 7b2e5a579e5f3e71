// The layer's own view of its objects, on every platform. Only files of vcl/ and tests
// include this.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Graphics.h"
#include "PaintDevice.h"
#include "PixelBuffer.h"

#include "ClassicNamesBegin.h"

class TControl;
class TDisplayDevice;

// Colours between the classic 0x00BBGGRR and a picture's 0x00RRGGBB.
inline TColor FromRgb32(uint32_t rgb) { return vcl::RGB(int(rgb >> 16) & 0xFF, int(rgb >> 8) & 0xFF, int(rgb) & 0xFF); }
inline uint32_t ToRgb32(TColor c)
{
    const TColor rgb = ColorToRGB(c);
    return uint32_t(vcl::GetRValue(rgb)) << 16 | uint32_t(vcl::GetGValue(rgb)) << 8 | uint32_t(vcl::GetBValue(rgb));
}

struct TBitmap::Impl {
    TPixelBuffer Pixels;  // BGR24, or BGRX32 for pf32bit; empty while a side is 0
    // The size as set: a bitmap given its width first and its height later must keep
    // the width meanwhile, while the picture of a zero height is empty.
    int Width = 0;
    int Height = 0;
    TPixelFormat Format = pfDevice;
    // What a paint device made of the pixels for drawing them (a masked copy), kept
    // until the next change or Dormant.
    TPictureCache Cache;
    void Touched() { ++Cache.Version; }
};

struct TIcon::Impl {
    std::vector<uint8_t> Bytes;  // the picture as it was read: the platform makes its icon of it
};

// A device context: where a canvas draws and what it reads.
struct TDeviceContext {
    enum Kind { None, Window, Bitmap, Display };
    Kind kind = None;
    TPaintDevice* device = nullptr;    // while a window paints, or while a bitmap is drawn on
    std::unique_ptr<TPaintDevice> ownDevice;  // a bitmap's, opened lazily and closed on access
    TBitmap* bitmap = nullptr;
    TDisplayDevice* display = nullptr;
    unsigned textAlign = vcl::TA_LEFT | vcl::TA_TOP;
    TPoint penPos;
    TRect clip;
    TPixelBuffer scratch;              // reused target of stretching copies

    ~TDeviceContext();
    // The device to draw on, or nullptr where this context cannot be drawn on.
    TPaintDevice* Device();
    // Closes a bitmap's device so that the pixels can be read or replaced.
    void Release();
};

// Binds a canvas to a window's paint device for one paint.
void BeginDevicePaint(TCanvas& canvas, TPaintDevice& device, const TRect& clip);
void EndDevicePaint(TCanvas& canvas);

// The pixels of a bitmap, with any pending drawing finished.
const TPixelBuffer& BitmapPixels(const TBitmap& b);
TPixelBuffer& BitmapPixelsForWrite(TBitmap& b);

// Nearest-neighbour copy of the rectangle s of src onto all of dst (both BGRX32),
// sampling at the centre of each destination pixel.
void StretchNearest(const TPixelBuffer& src, const TRect& s, TPixelBuffer& dst);

// A scale factor, or a list of them ("2;1", "HDMI-1=1.5;DP-1=1"), with every factor
// rounded to a whole number, half up, and at least 1. Text that is no number stays.
std::string RoundedScreenFactors(const std::string& list);

// A control is going: the forms forget it as the control under the pointer.
void ControlGone(TControl* c);

// Reports the exception that is being handled through the application's error report.
// Every handler call from the platform goes through Guarded, so that no exception
// ever reaches the platform.
void ReportCurrentException();
template <class F>
void Guarded(F&& f)
{
    try {
        f();
    } catch (...) {
        ReportCurrentException();
    }
}

#include "ClassicNamesEnd.h"
