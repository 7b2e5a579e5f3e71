// What the X server tells of the changes that the live view shows, so that the view waits
// for a change instead of repainting an unchanged screen: one DAMAGE object on the root
// (every client's drawing, window moves, changes of the root itself) and the pointer's
// raw and plain motion on the root (XInput 2.2: raw events come for every move of a real
// pointer, over any window and during another client's grab). A pointer that another
// program warps raises no raw event, and its plain motion reaches the root only over the
// root itself: a cheap pointer-only query on a timer covers it.
//
// The view is to be repainted when the pointer moved, or when damage meets a square that
// the last pictures were read from and a fresh read of it differs from what they showed:
// a repaint that would paint exactly the picture on the screen is left out. The program's
// own repaints are not filtered out, so that a view that shows itself runs on as long as
// its picture changes.
#pragma once

#include <cstdint>
#include <functional>

#include "Classes.h"
#include "PixelBuffer.h"

// Whether the notices can run: the screen is read through this connection's shared
// memory, and its X server has DAMAGE 1.1 and XInput 2.2.
bool XcbChangesPossible();
// Starts the notices; returns the connection's file descriptor, which a loop watches for
// reading (then XcbChangesTake), or -1 where they cannot run.
int XcbChangesStart();
// Destroys the damage object and deselects the pointer's events: nothing wakes the
// program any more.
void XcbChangesStop();
bool XcbChangesRunning();
// Takes what has come, from the socket too, without waiting.
void XcbChangesTake();
// The pointer-only query for a pointer that another program warped.
void XcbChangesCheckPointer();
// Before the loop sleeps: whether the view is to be repainted. Takes what has come first,
// and reads again where damage met a square read before.
bool XcbChangesPending();

// For the screen backend: the function that reads a rectangle of the root (for the fresh
// reads; the newest backend's), and the notes of what it read and where the pointer was.
// When the reader's backend goes, the notices stop.
void XcbChangesSetReader(const void* owner, std::function<bool(const TRect&, TPixelBuffer&)> reader);
void XcbChangesDropReader(const void* owner);
// The backend's reads ahead: Start sends the read of a rectangle and gives its request's
// sequence number (0: none), Finish waits for it and fills `out`, Drop forgets it.
struct TXcbReadAhead {
    std::function<unsigned int(const TRect&)> Start;
    std::function<bool(unsigned int, const TRect&, TPixelBuffer&)> Finish;
    std::function<void(unsigned int)> Drop;
};
void XcbChangesSetReadAhead(const void* owner, TXcbReadAhead ahead);
// How many events the program has handled, for a pointer asked ahead: it serves only
// while no event came since.
void XcbChangesSetEventCount(std::function<uint64_t()> count);
// The pixels of r, as a read found them.
void XcbChangesNoteRead(const TRect& r, const TPixelBuffer& pixels);
// Where the pointer is, while it stands over the bare root, where every change of it
// comes as an event; false where only a query can tell.
bool XcbChangesKnownPointer(TPoint& p);
// The pointer as the query with the given sequence number found it (overRoot: over the
// bare root): motion that the server reported before it handled the query is in it.
void XcbChangesNotePointer(TPoint p, unsigned int sequence, bool overRoot);
// After a reply: what came with it waits in xcb's queue, where a wait on the socket does
// not see it.
void XcbChangesTakeQueued();
// A read made ahead serves the view's next read of the same square (the fresh read that
// found it changed, or the one sent once a frame was due): true when `out` holds r's
// pixels from it.
bool XcbChangesTakeFreshRead(const TRect& r, TPixelBuffer& out);
