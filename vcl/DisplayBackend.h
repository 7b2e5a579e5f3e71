// The backends of the display device, one file each: the X server (Display.cpp), the
// screen-cast portal of a Wayland session (DisplayPortal.cpp), Qt's screen grab, and the
// image that plays the screen in tests. Only files of vcl/ include this.
#pragma once

#include <QImage>

#include <memory>
#include <string>
#include <vector>

#include "Display.h"

struct TDisplayDevice::Backend {
    virtual ~Backend() = default;
    // Fills `out` (Format_RGB32, the rectangle's size) with the pixels of r, which
    // lies wholly inside Bounds().
    virtual bool Read(const TRect& r, QImage& out) = 0;
    virtual TRect Bounds() = 0;
    virtual const char* Path() const = 0;
    // See TDisplayDevice.
    virtual std::string StatusLine() const { return {}; }
    virtual bool PicksItself() const { return false; }
    virtual bool PickColor(QRgb&) { return false; }
};

// A Wayland session: WAYLAND_DISPLAY is set, or XDG_SESSION_TYPE says so.
bool IsWaylandSession();

// The portal backend of a Wayland session. The session with the desktop's portal is
// made once per process, when the first device needs it, and lives until the end.
std::unique_ptr<TDisplayDevice::Backend> MakePortalBackend();
// Whether a portal backend is in use.
bool PortalInUse();
// The portal's pointer, while it is known: reported by the streams and on a monitor
// that they show.
bool PortalPointer(TPoint& p);
// Where the window system saw the pointer, over one of the program's own windows, in
// screen pixels: the one place where it is known without the portal.
void PortalNoteWindowPointer(TPoint observed);
int64_t PortalLastArrival();
// Every line the portal backend may show in the view, for the test that they fit it.
std::vector<std::string> PortalStatusLines();
