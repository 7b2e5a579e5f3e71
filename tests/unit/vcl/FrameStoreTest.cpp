// The screen of a Wayland session as its screen-cast streams deliver it: frames of
// several monitors placed on the desktop, the pointer from the streams' metadata, and
// what counts as news for the next repaint. Frames are made from the coordinate picture,
// so every pixel read back says where on the desktop it came from.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "FrameStore.h"
#include "Graphics.h"
#include "Internal.h"
#include "FrameBytes.h"
#include "TestSupport.h"

using namespace vcl;

namespace {

TColor At(const TPixelBuffer& img, int x, int y) { return FromRgb32(img.Rgb(x, y)); }

// The colour the desktop shows at (x, y): the coordinate picture on a monitor, black off it.
TColor Expected(const std::vector<TRect>& monitors, int x, int y)
{
    for (const TRect& m : monitors)
        if (m.Contains({x, y})) return FakeScreen::CoordinateColor(x, y);
    return clBlack;
}

TEST(FrameStore, MonitorsStandWhereTheyArePlacedAndTheRestIsBlack)
{
    // Two monitors side by side and a third below the second, with a gap at its left.
    const std::vector<TRect> monitors = {{0, 0, 300, 200}, {300, 0, 640, 240}, {400, 240, 600, 400}};
    TFrameStore store;
    for (int i = 0; i < 3; ++i) {
        store.PlaceMonitor(i, monitors[size_t(i)]);
        Put(store, i, monitors[size_t(i)]);
    }
    EXPECT_EQ(store.Bounds(), (TRect{0, 0, 640, 400}));
    const TRect reads[] = {{280, 190, 420, 260}, {-10, -10, 20, 20}, {630, 390, 660, 410}, {0, 0, 640, 400}};
    for (const TRect& r : reads) {
        TPixelBuffer out(r.Width(), r.Height(), TBufferFormat::BGRX32);
        store.Read(r, out);
        int wrong = 0;
        for (int y = 0; y < r.Height(); ++y)
            for (int x = 0; x < r.Width(); ++x) wrong += At(out, x, y) != Expected(monitors, r.Left + x, r.Top + y);
        EXPECT_EQ(wrong, 0) << r.Left << "," << r.Top;
    }
}

TEST(FrameStore, EveryPixelLayoutAndAPaddedStrideReadTheSame)
{
    const TRect place{0, 0, 37, 5};
    for (TPixelLayout layout : {TPixelLayout::BGRx, TPixelLayout::RGBx, TPixelLayout::xRGB, TPixelLayout::xBGR}) {
        for (int extra : {0, 12}) {
            TFrameStore store;
            Put(store, 0, place, layout, extra);
            TPixelBuffer out(place.Width(), place.Height(), TBufferFormat::BGRX32);
            store.Read(place, out);
            int wrong = 0;
            for (int y = 0; y < place.Height(); ++y)
                for (int x = 0; x < place.Width(); ++x) wrong += At(out, x, y) != FakeScreen::CoordinateColor(x, y);
            EXPECT_EQ(wrong, 0) << int(layout) << " stride +" << extra;
        }
    }
}

TEST(FrameStore, ThePointerIsPlacedWithItsMonitorAndKeptUntilTheNextUpdate)
{
    TFrameStore store;
    store.PlaceMonitor(0, {0, 0, 1280, 1024});
    store.PlaceMonitor(1, {1280, 0, 2560, 1024});
    EXPECT_FALSE(store.HasPointer());  // none before the first move
    EXPECT_FALSE(store.PutPointer(7, 5, 5));  // a stream that was never announced
    EXPECT_FALSE(store.HasPointer());

    EXPECT_TRUE(store.PutPointer(1, 0, 0));  // the first pixel of the right monitor
    EXPECT_EQ(store.Pointer(), (TPoint{1280, 0}));
    EXPECT_TRUE(store.PutPointer(0, 1279, 1023));  // the last pixel of the left one
    EXPECT_EQ(store.Pointer(), (TPoint{1279, 1023}));
    EXPECT_FALSE(store.PutPointer(0, 1279, 1023));  // standing still is no move

    // Frames without a pointer update leave the pointer where it was.
    Put(store, 0, {0, 0, 1280, 1024});
    EXPECT_TRUE(store.HasPointer());
    EXPECT_EQ(store.Pointer(), (TPoint{1279, 1023}));
}

TEST(FrameStore, AScaledStreamIsSampledAndItsPointerMappedOntoItsPlace)
{
    // A monitor that takes 100 x 50 pixels of the desktop streams 200 x 100.
    TFrameStore store;
    store.PlaceMonitor(0, {100, 0, 200, 50});
    std::vector<uint8_t> bytes(200 * 100 * 4);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            uint8_t* p = &bytes[size_t(y * 200 + x) * 4];
            p[0] = uint8_t(y), p[1] = uint8_t(x), p[2] = 0, p[3] = 0;  // green = frame x, blue = frame y
        }
    store.PutFrame(0, bytes.data(), 200, 100, 800, TPixelLayout::BGRx);
    TPixelBuffer out(2, 2, TBufferFormat::BGRX32);
    store.Read({150, 20, 152, 22}, out);
    EXPECT_EQ(At(out, 0, 0), RGB(0, 100, 40));
    EXPECT_EQ(At(out, 1, 1), RGB(0, 102, 42));
    store.PutPointer(0, 120, 60);
    EXPECT_EQ(store.Pointer(), (TPoint{160, 30}));
}

TEST(FrameStore, OnlyAChangeOfWhatTheViewReadIsNews)
{
    const TRect screen{0, 0, 200, 100};
    TFrameStore store;
    std::vector<uint8_t> bytes = Frame(screen, TPixelLayout::BGRx);
    const auto put = [&] { return store.PutFrame(0, bytes.data(), 200, 100, 800, TPixelLayout::BGRx); };
    EXPECT_TRUE(put());  // the first frame

    TPixelBuffer view(34, 34, TBufferFormat::BGRX32), pixel(1, 1, TBufferFormat::BGRX32);
    store.Read({10, 10, 44, 44}, view);
    EXPECT_FALSE(put()) << "the same picture again (the compositor answering our own repaint)";

    bytes[size_t(80 * 800 + 150 * 4)] ^= 0xFF;  // a pixel far from the view changes
    store.Read({10, 10, 44, 44}, view);
    EXPECT_FALSE(put());

    bytes[size_t(20 * 800 + 20 * 4)] ^= 0xFF;  // one inside it
    store.Read({10, 10, 44, 44}, view);
    EXPECT_TRUE(put());

    // The reads of one repaint count together: the view and a pick beside it.
    store.Read({10, 10, 44, 44}, view);
    store.Read({100, 60, 101, 61}, pixel);
    bytes[size_t(60 * 800 + 100 * 4 + 1)] ^= 0xFF;
    EXPECT_TRUE(put());
}

}  // namespace
