// Frames for the frame store's tests, made from the coordinate picture, so that every
// pixel read back says where on the desktop it came from.
#pragma once

#include <cstdint>
#include <vector>

#include "FrameStore.h"
#include "Graphics.h"
#include "TestSupport.h"

// The bytes of a frame that shows the desktop's coordinate picture of `place`, with
// `stride` bytes a row (padding filled with 0xEE) in the given layout.
inline std::vector<uint8_t> Frame(const TRect& place, TPixelLayout layout, int extra = 0)
{
    const int stride = place.Width() * 4 + extra;
    std::vector<uint8_t> bytes(size_t(stride) * size_t(place.Height()), 0xEE);
    for (int y = 0; y < place.Height(); ++y)
        for (int x = 0; x < place.Width(); ++x) {
            const TColor c = FakeScreen::CoordinateColor(place.Left + x, place.Top + y);
            const uint8_t r = vcl::GetRValue(c), g = vcl::GetGValue(c), b = vcl::GetBValue(c);
            uint8_t* p = &bytes[size_t(y) * size_t(stride) + size_t(x) * 4];
            switch (layout) {
            case TPixelLayout::BGRx: p[0] = b, p[1] = g, p[2] = r, p[3] = 0x11; break;
            case TPixelLayout::RGBx: p[0] = r, p[1] = g, p[2] = b, p[3] = 0x11; break;
            case TPixelLayout::xRGB: p[0] = 0x11, p[1] = r, p[2] = g, p[3] = b; break;
            case TPixelLayout::xBGR: p[0] = 0x11, p[1] = b, p[2] = g, p[3] = r; break;
            }
        }
    return bytes;
}

inline void Put(TFrameStore& store, int index, const TRect& place, TPixelLayout layout = TPixelLayout::BGRx, int extra = 0)
{
    const std::vector<uint8_t> bytes = Frame(place, layout, extra);
    store.PutFrame(index, bytes.data(), place.Width(), place.Height(), place.Width() * 4 + extra, layout);
}
