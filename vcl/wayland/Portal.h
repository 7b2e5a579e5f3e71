// The screen and the pointer on a Wayland desktop, through its screen-cast portal: what
// the Linux backend asks of it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DisplayBackend.h"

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
// The pointer has left that window: the window system no longer knows where it is.
void PortalNoteWindowPointerLeft();
int64_t PortalLastArrival();
// Every line the portal backend may show in the view, for the test that they fit it.
std::vector<std::string> PortalStatusLines();
