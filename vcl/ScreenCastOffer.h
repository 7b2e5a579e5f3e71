// The monitors of a screen cast as the desktop's portal offers them in its answer to
// Start, and where they stand on the desktop. The portal's word on positions and sizes is
// outside input: it is clamped to the desktop's extent, and a position may be missing
// altogether (the portal's interface makes it optional, and KDE's leaves it out).
#pragma once

#include <QVariant>

#include <cstdint>
#include <vector>

#include "Classes.h"

struct TStreamOffer {
    uint32_t node = 0;
    bool hasPosition = false, hasSize = false;
    int x = 0, y = 0, width = 0, height = 0;
};

// The streams of a Start answer's "streams" entry, a(ua{sv}); empty where it is none.
std::vector<TStreamOffer> ReadStreamOffers(const QVariant& streams);

// Where each offered stream stands on the desktop, in the offers' order; an empty
// rectangle where a stream says nothing of its size (it takes the size of its frames at
// the origin). Streams without a position are placed as the desktop lays its monitors
// out: a single one at the origin; several on the X server's monitors of the same size
// (under Xwayland they are the desktop's), each used once, in order; the rest side by
// side, right of everything placed so far.
std::vector<TRect> PlaceStreams(const std::vector<TStreamOffer>& offers, const std::vector<TRect>& serverMonitors);

// Where streams were placed by guessing (no positions), two monitors of one size can end
// up in each other's places. The window system knows the pointer's true place while it
// is over the program's own window: `observed` there, while stream `index` put the
// pointer at `onMonitor` on its monitor. Returns the stream whose place the report fits
// exactly while the current one does not (the two should trade places), or -1.
int MisplacedStream(const std::vector<TRect>& places, int index, TPoint onMonitor, TPoint observed);
