/*
 * Makes a trial connection to the X server and closes it at once, then sets the toolkit's platform
 * to xcb.
 */
#include "x11/Probe.h"

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

void EnsureX11DisplayOrExit()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // Another platform chosen in the environment needs no X server, so it is left as it is.
    if (platform && *platform && std::strncmp(platform, "xcb", 3) != 0) return;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::fprintf(stderr,
                     "quendrix: Keine grafische Anzeige gefunden (DISPLAY ist nicht gesetzt).\n"
                     "Quendrix braucht einen X-Server, zum Beispiel die Desktop-Sitzung oder Xvfb.\n");
        std::exit(1);
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const bool ok = c && !xcb_connection_has_error(c);
    // On failure xcb_connect returns an object in an error state, which has to be released too.
    if (c) xcb_disconnect(c);
    if (!ok) {
        std::fprintf(stderr, "quendrix: Die Anzeige \"%s\" ist nicht erreichbar.\n", display);
        std::exit(1);
    }
    // Screen reading needs X11; on a Wayland desktop Quendrix runs through XWayland.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
}
