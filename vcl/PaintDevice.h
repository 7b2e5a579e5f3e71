// What a platform gives the canvas to draw with: a paint device for a bitmap's pixels or
// a window's back buffer, and the fonts. The canvas decides which pixels the classic
// rules touch (fills without their right and bottom edge, lines without their end
// point, ellipses of a thin pen, stretched copies, text by its alignment); a device only
// carries out these few operations, in design pixels, each of which it may draw N x N
// device pixels big on a window of a screen scaled by N.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Classes.h"
#include "PixelBuffer.h"

// 0x00BBGGRR, as TColor; a plain colour, never a system colour.
using TRgb = int32_t;

// How a drawing combines with what is there.
enum class TRasterOp : uint8_t {
    Copy,     // the colour
    NotXor,   // not (colour xor what is there): a black pen inverts
    Xor,      // colour xor what is there
    Not,      // what is there, inverted
    NotCopy,  // the colour, inverted
};

// A font as the platform draws it, made once for a description and shared.
class TFontFace {
public:
    virtual ~TFontFace() = default;
    // The height of a line and the distance from its top to the baseline.
    virtual int Height() const = 0;
    virtual int Ascent() const = 0;
    // The width of a run of text (UTF-8), glyph by glyph.
    virtual int Advance(const std::string& text) const = 0;
    // A face without a bold of its own is made bold as GDI does for raster faces: each
    // glyph struck twice, one pixel apart, and each run one pixel wider.
    bool Overstrike = false;
};

// The platform's font for a description: a face name, a height (negative: the
// character height in pixels; positive: the cell height) and the styles, as bits of
// TFontStyle.
std::shared_ptr<const TFontFace> ResolveFontFace(const std::string& name, int height, unsigned styles);

// Where a device keeps what it made of a picture for drawing it (a masked copy, say), for
// as long as the picture's owner keeps the slot and its version does not change.
struct TPictureCache {
    uint64_t Version = 0;               // bumped by the owner on every change of the pixels
    std::shared_ptr<void> Data;         // the device's, whatever it keeps
    uint64_t DataVersion = ~uint64_t(0);
    TRgb DataKey = -1;
};

class TPaintDevice {
public:
    virtual ~TPaintDevice() = default;
    // Device pixels per design pixel: 1 on a bitmap, N on a window of a screen scaled by N.
    virtual int Scale() const = 0;
    // From Enter to the matching Leave, everything is drawn relative to `origin` and only
    // inside `clip`, which counts from the new origin (a control's place in its window).
    virtual void Enter(TPoint origin, const TRect& clip) = 0;
    virtual void Leave() = 0;

    virtual void Fill(const TRect& r, TRgb color, TRasterOp op) = 0;
    // Single pixels, each a design pixel.
    virtual void Points(const TPoint* points, size_t count, TRgb color, TRasterOp op) = 0;
    // A line of a pen wider than one pixel, with round ends.
    virtual void WideLine(TPoint a, TPoint b, int width, TRgb color, TRasterOp op) = 0;
    // The ellipse inside the box (its right and bottom edge excluded), outlined with a
    // pen of `penWidth` (wider than one pixel: the canvas lays thin outlines itself),
    // filled where brushColor is not clNone.
    virtual void Ellipse(const TRect& box, int penWidth, TRgb penColor, TRgb brushColor, TRasterOp op) = 0;
    // A run of text with its top-left corner at (left, top), glyphs only.
    virtual void Text(int left, int top, const std::string& text, const TFontFace& face, TRgb color) = 0;
    // The `source` part of a picture, its top-left corner at `at`: each picture pixel one
    // design pixel (ratio 1), or one device pixel (ratio = Scale(): a picture made at
    // the device's own resolution). Pixels of the colour `key` are left out (-1: none).
    virtual void Picture(TPoint at, const TPixelBuffer& picture, const TRect& source, int ratio, TRgb key,
                         TPictureCache* cache) = 0;
};

// A paint device on a picture's pixels: drawing changes them in place. The device must
// be gone before the picture is read, resized or freed.
std::unique_ptr<TPaintDevice> OpenPictureDevice(TPixelBuffer& picture);

// A picture read from BMP, PNG or ICO bytes: 24 bits (BGR24), or 32 with the picture's
// alpha in the unused byte where `withAlpha`. False for anything else.
bool DecodePicture(const void* data, size_t size, TPixelBuffer& picture, bool withAlpha);

// The RGB value of system colour `index` in the desktop's current palette.
TRgb PlatformSystemColor(int index);
