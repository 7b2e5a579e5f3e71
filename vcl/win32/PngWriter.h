// PNG files as the clipboard hands pictures to image editors: 8 bits per channel, red,
// green and blue, no interlacing. The image data goes into the zlib stream in stored
// deflate blocks: the pictures the program copies are small (the snapshot is 32 x 32
// pixels, 3 KB), the clipboard holds the same picture uncompressed as a DIB beside it
// anyway, and an encoder without compression is short enough to be plainly correct.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "PixelBuffer.h"

// The checksums of the format: CRC-32 of the chunks (ISO 3309, as zlib's crc32) and
// Adler-32 of the zlib stream. Each continues from the value of the bytes before (the
// default: no bytes before).
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0);
uint32_t Adler32(const uint8_t* data, size_t size, uint32_t adler = 1);

// The whole PNG file of a picture (BGR24 or BGRX32, whose unused byte is not alpha);
// empty for an empty picture, which PNG cannot describe.
std::vector<uint8_t> EncodePng(const TPixelBuffer& picture);
