// A picture in memory, as the layer hands pictures around: the pixels of a bitmap, of a
// window's back buffer, of a read of the screen. Rows are padded to four bytes, as a
// device-independent bitmap's are, so that any platform can draw from the memory as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

enum class TBufferFormat : uint8_t {
    BGR24,   // blue, green, red: the classic 24-bit bitmap
    BGRX32,  // blue, green, red, unused: the screen's format (0xXXRRGGBB little-endian)
};

class TPixelBuffer {
public:
    TPixelBuffer() = default;
    TPixelBuffer(int width, int height, TBufferFormat format) { Reset(width, height, format); }

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    TBufferFormat Format() const { return FFormat; }
    int BytesPerPixel() const { return FFormat == TBufferFormat::BGR24 ? 3 : 4; }
    // Bytes from one row to the next.
    int Stride() const { return FStride; }
    bool Empty() const { return FWidth <= 0 || FHeight <= 0; }
    // A side of 0 gives an empty buffer that keeps its format.
    void Reset(int width, int height, TBufferFormat format)
    {
        FWidth = width > 0 && height > 0 ? width : 0;
        FHeight = width > 0 && height > 0 ? height : 0;
        FFormat = format;
        FStride = (FWidth * BytesPerPixel() + 3) & ~3;
        FBytes.assign(size_t(FStride) * size_t(FHeight), 0);
    }
    uint8_t* Row(int y) { return FBytes.data() + size_t(y) * size_t(FStride); }
    const uint8_t* Row(int y) const { return FBytes.data() + size_t(y) * size_t(FStride); }
    uint8_t* Bits() { return FBytes.data(); }
    const uint8_t* Bits() const { return FBytes.data(); }
    size_t ByteCount() const { return FBytes.size(); }
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < FWidth && y < FHeight; }

    // A pixel as 0x00RRGGBB.
    uint32_t Rgb(int x, int y) const
    {
        const uint8_t* p = Row(y) + size_t(x) * size_t(BytesPerPixel());
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    void SetRgb(int x, int y, uint32_t rgb)
    {
        uint8_t* p = Row(y) + size_t(x) * size_t(BytesPerPixel());
        p[0] = uint8_t(rgb), p[1] = uint8_t(rgb >> 8), p[2] = uint8_t(rgb >> 16);
        if (FFormat == TBufferFormat::BGRX32) p[3] = 0xFF;
    }
    // Every pixel of a BGRX32 buffer set to one 0x00RRGGBB value (the unused byte 0xFF,
    // as the screen delivers it).
    void Fill(uint32_t rgb)
    {
        if (FFormat == TBufferFormat::BGRX32) {
            const uint32_t v = 0xFF000000u | rgb;
            for (int y = 0; y < FHeight; ++y) {
                auto* row = reinterpret_cast<uint32_t*>(Row(y));
                for (int x = 0; x < FWidth; ++x) row[x] = v;
            }
            return;
        }
        for (int y = 0; y < FHeight; ++y)
            for (int x = 0; x < FWidth; ++x) SetRgb(x, y, rgb);
    }
    bool operator==(const TPixelBuffer& o) const
    {
        if (FWidth != o.FWidth || FHeight != o.FHeight || FFormat != o.FFormat) return false;
        const size_t row = size_t(FWidth) * size_t(BytesPerPixel());
        for (int y = 0; y < FHeight; ++y)
            if (std::memcmp(Row(y), o.Row(y), row) != 0) return false;
        return true;
    }

private:
    int FWidth = 0, FHeight = 0, FStride = 0;
    TBufferFormat FFormat = TBufferFormat::BGR24;
    std::vector<uint8_t> FBytes;
};
