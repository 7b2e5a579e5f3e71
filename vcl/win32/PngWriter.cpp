// PNG files without compression, for the clipboard (PngWriter.h).
#include "win32/PngWriter.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<uint32_t, 256> MakeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

void PutBigEndian(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

// Length, type, data and the CRC of type and data.
void PutChunk(std::vector<uint8_t>& png, const char (&type)[5], const uint8_t* data, size_t size)
{
    PutBigEndian(png, uint32_t(size));
    const size_t typeAt = png.size();
    png.insert(png.end(), type, type + 4);
    if (size > 0) png.insert(png.end(), data, data + size);
    PutBigEndian(png, Crc32(png.data() + typeAt, 4 + size));
}

// The largest stored deflate block.
constexpr size_t kStoredBlock = 65535;
// IDAT chunks of a modest size, as encoders write them; a chunk may hold up to 2^31 - 1
// bytes, but readers that buffer a chunk whole need not meet a huge one.
constexpr size_t kIdatChunk = size_t(1) << 20;

}  // namespace

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc)
{
    uint32_t c = ~crc;
    for (size_t i = 0; i < size; ++i) c = kCrcTable[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return ~c;
}

uint32_t Adler32(const uint8_t* data, size_t size, uint32_t adler)
{
    constexpr uint32_t kBase = 65521;
    // The largest run whose sums cannot overflow 32 bits before they are reduced.
    constexpr size_t kRun = 5552;
    uint32_t a = adler & 0xFFFF, b = adler >> 16;
    while (size > 0) {
        const size_t n = std::min(size, kRun);
        for (size_t i = 0; i < n; ++i) {
            a += data[i];
            b += a;
        }
        a %= kBase;
        b %= kBase;
        data += n;
        size -= n;
    }
    return b << 16 | a;
}

std::vector<uint8_t> EncodePng(const TPixelBuffer& picture)
{
    if (picture.Empty()) return {};
    const size_t width = size_t(picture.Width()), height = size_t(picture.Height());
    const size_t bytesPerPixel = size_t(picture.BytesPerPixel());

    // The image data: each row a filter byte (0, none) and its pixels as red, green, blue.
    const size_t rowSize = 1 + 3 * width;
    std::vector<uint8_t> rows(rowSize * height);
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* src = picture.Row(int(y));
        uint8_t* dst = rows.data() + y * rowSize;
        *dst++ = 0;
        for (size_t x = 0; x < width; ++x, src += bytesPerPixel, dst += 3) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
        }
    }

    // The zlib stream: its header (deflate with a 32 KB window, no preset dictionary; the
    // check bits make 0x7801 a multiple of 31), stored blocks, the Adler-32 of the data.
    std::vector<uint8_t> zlib;
    zlib.reserve(2 + rows.size() + (rows.size() / kStoredBlock + 1) * 5 + 4);
    zlib.push_back(0x78);
    zlib.push_back(0x01);
    for (size_t at = 0; at < rows.size();) {
        const size_t n = std::min(rows.size() - at, kStoredBlock);
        // BFINAL on the last block, BTYPE 00 (stored); the rest of the byte is padding,
        // since a stored block starts on a byte boundary.
        zlib.push_back(at + n == rows.size() ? 1 : 0);
        zlib.push_back(uint8_t(n));
        zlib.push_back(uint8_t(n >> 8));
        zlib.push_back(uint8_t(~n));
        zlib.push_back(uint8_t(~n >> 8));
        zlib.insert(zlib.end(), rows.begin() + std::ptrdiff_t(at), rows.begin() + std::ptrdiff_t(at + n));
        at += n;
    }
    PutBigEndian(zlib, Adler32(rows.data(), rows.size()));

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBigEndian(header, uint32_t(width));
    PutBigEndian(header, uint32_t(height));
    // 8 bits per sample, colour type 2 (RGB), compression 0, filter method 0, no interlace.
    header.insert(header.end(), {8, 2, 0, 0, 0});
    PutChunk(png, "IHDR", header.data(), header.size());
    for (size_t at = 0; at < zlib.size(); at += kIdatChunk)
        PutChunk(png, "IDAT", zlib.data() + at, std::min(kIdatChunk, zlib.size() - at));
    PutChunk(png, "IEND", nullptr, 0);
    return png;
}
