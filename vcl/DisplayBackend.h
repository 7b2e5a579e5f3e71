// What a platform gives the display device: a backend that reads the screen, and the
// screen's pointer and monitors. Only files of vcl/ include this.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Display.h"

struct TDisplayDevice::Backend {
    virtual ~Backend() = default;
    // Fills `out` (BGRX32, the rectangle's size) with the pixels of r, which lies wholly
    // inside Bounds().
    virtual bool Read(const TRect& r, TPixelBuffer& out) = 0;
    virtual TRect Bounds() = 0;
    virtual const char* Path() const = 0;
    // See TDisplayDevice.
    virtual std::string StatusLine() const { return {}; }
    virtual bool PicksItself() const { return false; }
    virtual bool PickColor(TColor&) { return false; }
};

// The platform's screen reader for a new display device.
std::unique_ptr<TDisplayDevice::Backend> MakeScreenBackend();
// The pointer, in the screen's pixels; false where the desktop does not tell where it is
// now (p then holds the best guess).
bool PlatformPointer(TPoint& p);
// The monitors, in the screen's pixels, the primary one first.
std::vector<TRect> PlatformMonitors();
// See DisplayPacesRepaints, DisplayFollowChanges and DisplayLastArrival.
bool PlatformPacesRepaints();
void PlatformFollowChanges(bool live);
int64_t PlatformLastArrival();
