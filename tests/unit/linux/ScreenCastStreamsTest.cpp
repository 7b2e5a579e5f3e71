// What the producers of a Wayland desktop's screen-cast streams send, read as the frame
// store needs it: a frame wholly inside the mapped bytes of its buffer, and the pointer
// from the cursor metadata.
#include <gtest/gtest.h>

#include <spa/buffer/buffer.h>
#include <spa/buffer/meta.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "FrameStore.h"
#include "Graphics.h"
#include "Internal.h"
#include "FrameBytes.h"
#include "TestSupport.h"
#include "wayland/ScreenCastStreams.h"

using namespace vcl;

namespace {


TEST(FrameInBuffer, OnlyAFrameWhollyInsideTheMappedBytesFits)
{
    // A 10 x 4 frame: rows of 40 bytes.
    const struct {
        const char* name;
        uint64_t capacity;
        uint32_t offset, size;
        int32_t stride;
        bool fits;
        size_t start;
        int step;
    } cases[] = {
        {"packed rows", 160, 0, 160, 40, true, 0, 40},
        {"stride 0 means packed", 160, 0, 160, 0, true, 0, 40},
        {"padded rows; the last needs only its pixels", 200, 0, 190, 50, true, 0, 50},
        {"after a header", 200, 40, 160, 40, true, 40, 40},
        {"offset at the end of the data", 160, 160, 160, 40, false, 0, 0},
        {"offset past the end", 160, 200, 10, 40, false, 0, 0},
        {"size larger than what is mapped", 160, 0, 320, 40, false, 0, 0},
        {"size fits, offset pushes it out", 160, 1, 160, 40, false, 0, 0},
        {"stride twice the row, size to match, buffer too short", 160, 0, 320, 80, false, 0, 0},
        {"stride twice the row, all of it mapped", 320, 0, 320, 80, true, 0, 80},
        {"stride shorter than a row", 160, 0, 160, 20, false, 0, 0},
        {"negative stride", 160, 0, 160, -40, false, 0, 0},
        {"no size", 160, 0, 0, 40, false, 0, 0},
        {"size short of the last row", 160, 0, 159, 40, false, 0, 0},
        {"huge stride: no overflow", UINT64_MAX, 0, UINT32_MAX, INT32_MAX, false, 0, 0},
        {"huge offset and size: no overflow", 1000, UINT32_MAX, UINT32_MAX, 40, false, 0, 0},
    };
    for (const auto& c : cases) {
        TFrameSpan span;
        EXPECT_EQ(FrameInBuffer(c.capacity, c.offset, c.size, c.stride, 10, 4, span), c.fits) << c.name;
        if (c.fits) {
            EXPECT_EQ(span.start, c.start) << c.name;
            EXPECT_EQ(span.stride, c.step) << c.name;
        }
    }
    TFrameSpan span;
    for (const auto& [w, h] : {std::pair{0, 4}, {10, 0}, {-1, 4}, {kMaxFrameSide + 1, 1}})
        EXPECT_FALSE(FrameInBuffer(UINT64_MAX, 0, UINT32_MAX, 0, w, h, span)) << w << "x" << h;
}

// A buffer as PipeWire hands one to a stream: one data plane of exactly `maxsize` bytes
// (on the heap, so that a read past it is caught by the address sanitizer), its chunk,
// and optional cursor metadata.
struct FakeBuffer {
    std::unique_ptr<uint8_t[]> bytes;
    spa_chunk chunk{};
    spa_data data{};
    spa_meta_cursor cursor{};
    spa_meta meta{};
    spa_buffer buffer{};
    FakeBuffer(uint32_t maxsize, uint32_t offset, uint32_t size, int32_t stride, bool withCursor = false)
        : bytes(new uint8_t[maxsize ? maxsize : 1])
    {
        for (uint32_t i = 0; i < maxsize; ++i) bytes[i] = uint8_t(i * 7);
        chunk.offset = offset;
        chunk.size = size;
        chunk.stride = stride;
        data.type = SPA_DATA_MemFd;
        data.maxsize = maxsize;
        data.data = bytes.get();
        data.chunk = &chunk;
        buffer.n_datas = 1;
        buffer.datas = &data;
        if (withCursor) {
            meta.type = SPA_META_Cursor;
            meta.size = sizeof cursor;
            meta.data = &cursor;
            buffer.n_metas = 1;
            buffer.metas = &meta;
        }
    }
};

TEST(StreamBuffer, HostileChunksGiveNoPictureAndNothingIsReadOutsideTheBuffer)
{
    const int w = 16, h = 8, row = w * 4;
    const uint32_t full = uint32_t(row * h);
    const struct {
        const char* name;
        uint32_t maxsize, offset, size;
        int32_t stride;
        bool picture;
    } cases[] = {
        {"a good frame", full, 0, full, row, true},
        {"the frame starts at the end of the buffer", full, full, full, row, false},
        {"a stride of two rows with a size to match", full, 0, full * 2, row * 2, false},
        {"offset past the end", full, full + 64, 64, row, false},
        {"size beyond the mapping", full, 0, full + 1, row, false},
        {"a zero stride reads packed rows", full, 0, full, 0, true},
        {"a negative stride", full, 0, full, -row, false},
        {"zero size", full, 0, 0, row, false},
        {"an empty mapping", 0, 0, full, row, false},
    };
    for (const auto& c : cases) {
        FakeBuffer b(c.maxsize, c.offset, c.size, c.stride);
        const TBufferContents got = ReadStreamBuffer(&b.buffer, w, h);
        EXPECT_EQ(got.picture != nullptr, c.picture) << c.name;
        EXPECT_EQ(got.pointer, TBufferContents::TPointer::None) << c.name;
        if (!got.picture) continue;
        // What the store copies from it stays inside the buffer (the sanitizer watches).
        TFrameStore store;
        EXPECT_TRUE(store.PutFrame(0, got.picture, w, h, got.stride, TPixelLayout::BGRx)) << c.name;
    }
    FakeBuffer corrupted(full, 0, full, row);
    corrupted.chunk.flags = SPA_CHUNK_FLAG_CORRUPTED;
    EXPECT_EQ(ReadStreamBuffer(&corrupted.buffer, w, h).picture, nullptr);
    FakeBuffer gpu(full, 0, full, row);
    gpu.data.type = SPA_DATA_DmaBuf;  // not mapped for us to read
    EXPECT_EQ(ReadStreamBuffer(&gpu.buffer, w, h).picture, nullptr);
    // A buffer of the right shape for a frame of another size than the one agreed.
    FakeBuffer small(full, 0, full, row);
    EXPECT_EQ(ReadStreamBuffer(&small.buffer, w * 2, h).picture, nullptr);
}

TEST(StreamBuffer, CursorMetadataGivesThePositionOrSaysThePointerIsElsewhere)
{
    FakeBuffer b(0, 0, 0, 0, true);
    b.cursor.id = 7;
    b.cursor.position = {INT_MIN, INT_MAX};
    TBufferContents got = ReadStreamBuffer(&b.buffer, 16, 8);
    EXPECT_EQ(got.pointer, TBufferContents::TPointer::At);
    EXPECT_EQ(got.x, INT_MIN);
    EXPECT_EQ(got.y, INT_MAX);
    EXPECT_EQ(got.picture, nullptr);  // a pointer-only buffer
    b.cursor.id = 0;  // the producer's word for "not on this monitor"
    EXPECT_EQ(ReadStreamBuffer(&b.buffer, 16, 8).pointer, TBufferContents::TPointer::Away);
}

TEST(FrameStore, PositionsAtTheEndsOfTheIntegerRangeAreClampedToTheDesktop)
{
    TFrameStore store;
    store.PlaceMonitor(0, {kDesktopExtent - 10, INT_MIN / 2, INT_MAX, INT_MIN / 2 + 100});
    store.PlaceMonitor(1, {0, 0, 100, 100});
    const TRect b = store.Bounds();
    EXPECT_GE(b.Left, -kDesktopExtent);
    EXPECT_LE(b.Right, kDesktopExtent);
    for (const auto& [x, y] : {std::pair{INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}}) {
        for (int monitor : {0, 1}) {
            store.PutPointer(monitor, x, y);
            const TPoint p = store.Pointer();
            EXPECT_LE(std::abs(p.X), kDesktopExtent);
            EXPECT_LE(std::abs(p.Y), kDesktopExtent);
            // A square of the widest zoom around it can be formed without overflow.
            EXPECT_LT(int64_t(p.X) + 65 * 8, int64_t(INT_MAX));
        }
    }
    // A scaled stream maps a huge position without overflowing either.
    Put(store, 1, {0, 0, 50, 50});
    store.PutPointer(1, INT_MAX, INT_MIN);
    EXPECT_LE(std::abs(store.Pointer().X), kDesktopExtent);
}

TEST(FrameStore, ThePointerIsAwayOnlyWhenEveryStreamSaysItIsNotOnItsMonitor)
{
    TFrameStore store;
    store.PlaceMonitor(0, {0, 0, 100, 100});
    store.PlaceMonitor(1, {100, 0, 200, 100});
    EXPECT_FALSE(store.PointerAway());
    EXPECT_TRUE(store.PutPointer(0, 50, 50));
    EXPECT_FALSE(store.PutPointerAway(0));  // monitor 1 has not spoken: not away yet
    EXPECT_FALSE(store.PointerAway());
    EXPECT_TRUE(store.PutPointerAway(1));   // now no stream shows it
    EXPECT_TRUE(store.PointerAway());
    EXPECT_FALSE(store.PutPointerAway(1));  // no news
    EXPECT_TRUE(store.PutPointer(1, 50, 50)) << "back on a monitor, even at the old place";
    EXPECT_FALSE(store.PointerAway());
    EXPECT_EQ(store.Pointer(), (TPoint{150, 50}));
    store.Clear();
    EXPECT_FALSE(store.HasPointer());
    EXPECT_FALSE(store.PointerAway());
    EXPECT_FALSE(store.HasFrames());
}

}  // namespace
