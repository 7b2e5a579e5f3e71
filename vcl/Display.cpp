/*
 * Serves rectangles of screen pixels, along with pointer position and repaint pacing, from either
 * the platform or an in-memory picture. The choice is made anew on most calls by testing
 * gFakeScreen, so a picture set or removed later also affects devices that already exist. A read
 * is clipped to the bounds, fetched from the chosen backend, padded with black and finally masked
 * where no monitor lies. The fake's state is global to the file and shared by every device.
 */
#include "Display.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "DisplayBackend.h"
#include "Internal.h"

namespace {

TPixelBuffer gFakeImage;
const TPixelBuffer* gFakeScreen = nullptr;
TPoint gFakePointer;
std::string gFakeStatusLine;
bool gFakePointerKnown = true;
bool gFakeReportsChanges = false;
bool gFakeFollowed = false;

struct FakeBackend : TDisplayDevice::Backend {
    bool Read(const TRect& r, TPixelBuffer& out) override
    {
        if (!gFakeScreen) return false;
        // The fake screen's origin is 0, 0, so screen coordinates index its rows directly, at four
        // bytes per pixel.
        for (int y = 0; y < r.Height(); ++y)
            std::memcpy(out.Row(y), gFakeScreen->Row(r.Top + y) + size_t(r.Left) * 4, size_t(r.Width()) * 4);
        return true;
    }
    TRect Bounds() override { return gFakeScreen ? TRect{0, 0, gFakeScreen->Width(), gFakeScreen->Height()} : TRect{}; }
    const char* Path() const override { return "fake"; }
};

FakeBackend& Fake()
{
    static FakeBackend fake;
    return fake;
}

// Screen rectangles inside the device's bounds that no monitor shows, as spans per row
// would cost time on every read; the common cases are one monitor or monitors that tile
// the bounds, where nothing needs masking.
void MaskOutsideMonitors(const TRect& r, TPixelBuffer& img)
{
    if (gFakeScreen) return;
    const std::vector<TRect> monitors = PlatformMonitors();
    if (monitors.size() <= 1) return;
    int64_t covered = 0;
    for (const TRect& m : monitors) {
        const TRect part = IntersectRect(m, r);
        covered += int64_t(part.Width()) * part.Height();
    }
    // For example, monitors of 1920x1080 and 1280x1024 side by side cover 3384320 of the 3456000
    // pixels in their 3200x1080 bounds, so a read of the whole goes on to the per-pixel pass,
    // which blackens the remaining 1280x56 strip.
    if (covered >= int64_t(r.Width()) * r.Height()) return;
    for (int y = 0; y < r.Height(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(img.Row(y));
        for (int x = 0; x < r.Width(); ++x) {
            const TPoint p{r.Left + x, r.Top + y};
            bool inside = false;
            for (const TRect& m : monitors) inside = inside || m.Contains(p);
            if (!inside) row[x] = 0xFF000000u;
        }
    }
}

}  // namespace

TDisplayDevice::TDisplayDevice() : FBackend(MakeScreenBackend()) {}

TDisplayDevice::~TDisplayDevice() = default;

std::string TDisplayDevice::StatusLine() const { return gFakeScreen ? gFakeStatusLine : FBackend->StatusLine(); }

bool TDisplayDevice::PicksItself() const { return !gFakeScreen && FBackend->PicksItself(); }

bool TDisplayDevice::PickColor(TColor& color) { return !gFakeScreen && FBackend->PickColor(color); }

TRect TDisplayDevice::Bounds() { return gFakeScreen ? Fake().Bounds() : FBackend->Bounds(); }

const char* TDisplayDevice::Path() const { return gFakeScreen ? "fake" : FBackend->Path(); }

const TPixelBuffer& TDisplayDevice::Read(const TRect& r)
{
    Backend& b = gFakeScreen ? static_cast<Backend&>(Fake()) : *FBackend;
    const int w = std::max(0, r.Width()), h = std::max(0, r.Height());
    // The buffer is reallocated only when size or format changes; otherwise the next read
    // overwrites the picture the caller still refers to.
    if (FImage.Width() != w || FImage.Height() != h || FImage.Format() != TBufferFormat::BGRX32)
        FImage.Reset(w, h, TBufferFormat::BGRX32);
    if (w == 0 || h == 0) return FImage;

    const TRect inside = IntersectRect(r, Bounds());
    if (inside == r) {
        // A failed read gives black instead of leaving the previous picture in the reused buffer.
        if (!b.Read(r, FImage)) FImage.Fill(0);
    } else {
        FImage.Fill(0);
        if (!inside.IsEmpty()) {
            if (FCompose.Width() != inside.Width() || FCompose.Height() != inside.Height() ||
                FCompose.Format() != TBufferFormat::BGRX32)
                FCompose.Reset(inside.Width(), inside.Height(), TBufferFormat::BGRX32);
            // The backend takes only rectangles inside the bounds and fills a buffer of exactly
            // that size, so the visible part goes through FCompose. With bounds starting at 0, 0
            // and r from -10 to 30 across, 30 pixels per row land 40 bytes into the row, after ten
            // black ones.
            if (b.Read(inside, FCompose))
                for (int y = 0; y < inside.Height(); ++y)
                    std::memcpy(FImage.Row(inside.Top - r.Top + y) + (inside.Left - r.Left) * 4, FCompose.Row(y),
                                size_t(inside.Width()) * 4);
        }
    }
    MaskOutsideMonitors(r, FImage);
    return FImage;
}

bool DisplayPacesRepaints() { return gFakeScreen ? gFakeReportsChanges : PlatformPacesRepaints(); }

void DisplayFollowChanges(bool live)
{
    gFakeFollowed = gFakeScreen && gFakeReportsChanges && live;
    // While a fake screen is set, the platform is told to stop following even if live is true.
    PlatformFollowChanges(live && !gFakeScreen);
}

int64_t DisplayLastArrival() { return PlatformLastArrival(); }

bool QueryPointerPosition(TPoint& p)
{
    if (gFakeScreen) {
        // The position is handed over even when the result is false, as a best guess.
        p = gFakePointer;
        return gFakePointerKnown;
    }
    return PlatformPointer(p);
}

void SetFakeScreen(const TPixelBuffer* screen)
{
    if (screen) {
        gFakeImage = *screen;
        // Reads copy raw four-byte pixels, so a picture in another format is converted once here.
        if (gFakeImage.Format() != TBufferFormat::BGRX32) {
            TPixelBuffer converted(screen->Width(), screen->Height(), TBufferFormat::BGRX32);
            for (int y = 0; y < screen->Height(); ++y)
                for (int x = 0; x < screen->Width(); ++x) converted.SetRgb(x, y, screen->Rgb(x, y));
            gFakeImage = std::move(converted);
        }
        gFakeScreen = &gFakeImage;
    } else {
        // Only the picture is dropped; pointer, status line and report flag stay set for the next
        // fake screen.
        gFakeImage = TPixelBuffer();
        gFakeScreen = nullptr;
    }
}

void SetFakePointer(TPoint p) { gFakePointer = p; }

void SetFakeScreenState(const std::string& statusLine, bool pointerKnown)
{
    gFakeStatusLine = statusLine;
    gFakePointerKnown = pointerKnown;
}

void SetFakeScreenReportsChanges(bool reports)
{
    gFakeReportsChanges = reports;
    // Clearing this makes FakeScreenFollowed reflect only later calls of DisplayFollowChanges.
    gFakeFollowed = false;
}

bool FakeScreenFollowed() { return gFakeFollowed; }
