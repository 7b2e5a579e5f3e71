// The screen on Win32: reads of the virtual screen through the screen's DC, black
// outside every monitor; the pointer and the monitors in physical pixels (the program
// is per-monitor DPI aware, so the system hands out no scaled coordinates).
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "DisplayBackend.h"
#include "win32/Win32Internal.h"

namespace {

BOOL CALLBACK CollectMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data)
{
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoW(monitor, &info)) return TRUE;
    auto* out = reinterpret_cast<std::vector<std::pair<TRect, bool>>*>(data);
    const RECT& r = info.rcMonitor;
    out->push_back({{r.left, r.top, r.right, r.bottom}, (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
    return TRUE;
}

struct Win32Backend : TDisplayDevice::Backend {
    ~Win32Backend() override
    {
        if (FScreen) ReleaseDC(nullptr, FScreen);
    }
    bool Read(const TRect& r, TPixelBuffer& out) override
    {
        if (out.Width() != r.Width() || out.Height() != r.Height() || out.Format() != TBufferFormat::BGRX32)
            out.Reset(r.Width(), r.Height(), TBufferFormat::BGRX32);
        if (out.Empty()) return true;
        if (!FScreen) FScreen = GetDC(nullptr);
        if (!FScreen || !FSurface.Ensure(r.Width(), r.Height(), 32)) return false;
        // Only what lies on a monitor is the screen's; the rest of the virtual screen's
        // rectangle stays black.
        const std::vector<TRect> monitors = PlatformMonitors();
        PatBlt(FSurface.Dc(), 0, 0, r.Width(), r.Height(), BLACKNESS);
        bool ok = true;
        for (const TRect& m : monitors) {
            const TRect part{std::max(m.Left, r.Left), std::max(m.Top, r.Top), std::min(m.Right, r.Right),
                             std::min(m.Bottom, r.Bottom)};
            if (part.Width() <= 0 || part.Height() <= 0) continue;
            ok = BitBlt(FSurface.Dc(), part.Left - r.Left, part.Top - r.Top, part.Width(), part.Height(), FScreen, part.Left,
                        part.Top, SRCCOPY | CAPTUREBLT) &&
                 ok;
        }
        GdiFlush();
        for (int y = 0; y < r.Height(); ++y) {
            const auto* src = reinterpret_cast<const uint32_t*>(FSurface.Bits() + size_t(y) * size_t(FSurface.Stride()));
            auto* dst = reinterpret_cast<uint32_t*>(out.Row(y));
            // The unused byte comes as GDI likes it; the layer's pixels carry 0xFF there.
            for (int x = 0; x < r.Width(); ++x) dst[x] = src[x] | 0xFF000000u;
        }
        return ok;
    }
    // The virtual screen: the box around every monitor.
    TRect Bounds() override
    {
        const std::vector<TRect> monitors = PlatformMonitors();
        if (monitors.empty()) return {};
        TRect box = monitors.front();
        for (const TRect& m : monitors)
            box = {std::min(box.Left, m.Left), std::min(box.Top, m.Top), std::max(box.Right, m.Right),
                   std::max(box.Bottom, m.Bottom)};
        return box;
    }
    const char* Path() const override { return "gdi"; }

private:
    HDC FScreen = nullptr;
    TDibSurface FSurface;
};

}  // namespace

std::unique_ptr<TDisplayDevice::Backend> MakeScreenBackend() { return std::make_unique<Win32Backend>(); }

bool PlatformPointer(TPoint& p)
{
    POINT pt{};
    if (!GetCursorPos(&pt)) {
        // The desktop of a locked workstation or a secure desktop: the pointer is not ours
        // to see. The last position stays the best guess.
        return false;
    }
    p = {pt.x, pt.y};
    return true;
}

namespace {

// The monitors are asked for on every read of the screen, and asking the system costs a
// round trip to its window server each time (under Wine, several): the layout is kept
// until the system says that it changed, or for two seconds at most.
std::vector<TRect> gMonitors;
ULONGLONG gMonitorsAt = 0;
bool gMonitorsKnown = false;

}  // namespace

void ForgetMonitors() { gMonitorsKnown = false; }

std::vector<TRect> PlatformMonitors()
{
    const ULONGLONG now = GetTickCount64();
    if (gMonitorsKnown && now - gMonitorsAt < 2000) return gMonitors;
    std::vector<std::pair<TRect, bool>> found;
    EnumDisplayMonitors(nullptr, nullptr, CollectMonitor, reinterpret_cast<LPARAM>(&found));
    std::stable_partition(found.begin(), found.end(), [](const auto& m) { return m.second; });
    gMonitors.clear();
    for (const auto& m : found) gMonitors.push_back(m.first);
    gMonitorsAt = now;
    gMonitorsKnown = true;
    return gMonitors;
}

// The screen is read when the program asks for it, as on X11 without the damage
// extension: nothing arrives by itself.
bool PlatformPacesRepaints() { return false; }
void PlatformFollowChanges(bool) {}
int64_t PlatformLastArrival() { return 0; }
