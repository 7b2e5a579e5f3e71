#include "x11/XcbChanges.h"

#include <xcb/damage.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "x11/XcbConnection.h"

namespace {

// A square that a picture on the screen was read from, and what the read found.
struct TRead {
    TRect Rect;
    TPixelBuffer Pixels;
    bool Damaged = false;  // damage met it since
    TPoint At;             // the pointer then
};

struct TChanges {
    XConnection* X = nullptr;
    std::function<bool(const TRect&, TPixelBuffer&)> Reader;
    TXcbReadAhead Ahead;
    const void* ReaderOwner = nullptr;
    std::function<uint64_t()> EventCount;
    bool Running = false;
    xcb_damage_damage_t Damage = 0;

    // What the pictures on the screen were made of: the reads since the loop last went to
    // sleep (a pick after the view's own read must not take the view's square out of the
    // watch), and the pointer as the last query found it.
    std::vector<TRead> Reads;
    bool Slept = false;
    TPoint Pointer;
    bool PointerKnown = false;
    unsigned int PointerSequence = 0;
    // Over the bare root every change of the pointer reaches the root as an event (motion
    // there, or the pointer leaving it for a window): while it is there, the events say
    // where it is, and no query is needed.
    bool Tracked = false;

    bool PointerMoved = false;
    bool FirstPass = false;  // the pictures before the start were read unwatched
    bool DamageToSubtract = false;
    TRead Fresh;             // a fresh read that found its square changed
    bool FreshValid = false;

    // Once the loop knows that a frame is due, the requests of the frame go out at once,
    // and their replies come while the toolkit gets the paint going: the square read
    // ahead where the pointer now is, and the pointer, where only a query can tell.
    unsigned int AheadRead = 0;  // the read's request, 0: none
    TRect AheadRect;
    xcb_query_pointer_cookie_t AheadQuery{0};
    bool PointerAhead = false;   // the pointer of a query asked ahead
    TPoint PointerAheadAt;
    bool PointerAheadOverRoot = false;
    unsigned int PointerAheadSequence = 0;
    uint64_t PointerAheadEvents = 0;  // the program's events then: it serves while no other came
};

TChanges& Changes()
{
    static TChanges c;
    return c;
}

// Whether an event came after the request with that sequence number was handled: its
// sequence number is that of the last request the server had handled then.
bool After(uint32_t eventSequence, unsigned int request) { return int32_t(eventSequence - uint32_t(request)) >= 0; }

void SelectPointerEvents(uint32_t mask)
{
    TChanges& c = Changes();
    struct {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } select{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, mask};
    xcb_input_xi_select_events(c.X->conn, c.X->root, 1, &select.head);
}

void DropAheadRead()
{
    TChanges& c = Changes();
    if (c.AheadRead && c.Ahead.Drop) c.Ahead.Drop(c.AheadRead);
    c.AheadRead = 0;
}

void AskPointerAhead()
{
    TChanges& c = Changes();
    if (c.Tracked || c.AheadQuery.sequence) return;
    c.AheadQuery = xcb_query_pointer(c.X->conn, c.X->root);
    xcb_flush(c.X->conn);
}

void TakePointerAhead()
{
    TChanges& c = Changes();
    if (!c.AheadQuery.sequence) return;
    const unsigned int sequence = c.AheadQuery.sequence;
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(c.X->conn, c.AheadQuery, nullptr);
    c.AheadQuery = {0};
    if (!reply) return;
    c.PointerAhead = true;
    c.PointerAheadAt = {reply->root_x, reply->root_y};
    c.PointerAheadOverRoot = reply->child == XCB_NONE;
    c.PointerAheadSequence = sequence;
    c.PointerAheadEvents = c.EventCount ? c.EventCount() : 0;
    free(reply);
}

// A frame is due: its pointer and its square's read go out now. The square is the last
// one read, moved with the pointer (the zoom stays as it was; where it does not, the
// frame reads for itself).
void FrameAhead()
{
    TChanges& c = Changes();
    if (c.Reads.empty() || !c.Ahead.Start || !c.EventCount) return;
    TPoint p = c.Pointer;
    if (!c.Tracked) {
        AskPointerAhead();
        TakePointerAhead();
        if (!c.PointerAhead) return;
        p = c.PointerAheadAt;
    }
    const TRead& last = c.Reads.back();
    TRect next = last.Rect;
    next.Left += p.X - last.At.X;
    next.Right += p.X - last.At.X;
    next.Top += p.Y - last.At.Y;
    next.Bottom += p.Y - last.At.Y;
    if ((c.FreshValid && c.Fresh.Rect == next) || IntersectRect(next, c.X->rootRect) != next) return;
    DropAheadRead();
    c.AheadRead = c.Ahead.Start(next);
    c.AheadRect = next;
}

void Note(const xcb_generic_event_t* e)
{
    TChanges& c = Changes();
    const uint8_t type = e->response_type & 0x7F;
    if (c.X->damage && type == c.X->damageEvent + XCB_DAMAGE_NOTIFY) {
        const auto* d = reinterpret_cast<const xcb_damage_notify_event_t*>(e);
        if (d->damage != c.Damage) return;  // a report of one destroyed since
        c.DamageToSubtract = true;
        const TRect area{d->geometry.x + d->area.x, d->geometry.y + d->area.y,
                         d->geometry.x + d->area.x + d->area.width, d->geometry.y + d->area.y + d->area.height};
        for (TRead& r : c.Reads)
            if (!IntersectRect(r.Rect, area).IsEmpty()) r.Damaged = true;
        if (c.FreshValid && !IntersectRect(c.Fresh.Rect, area).IsEmpty()) c.FreshValid = false;
        if (c.AheadRead && !IntersectRect(c.AheadRect, area).IsEmpty()) DropAheadRead();
    } else if (type == XCB_GE_GENERIC) {
        const auto* g = reinterpret_cast<const xcb_ge_generic_event_t*>(e);
        if (g->extension != c.X->inputOpcode) return;
        // What came before the last query is in the position it found.
        if (c.PointerKnown && !After(g->full_sequence, c.PointerSequence)) return;
        if (c.PointerAhead && After(g->full_sequence, c.PointerAheadSequence)) c.PointerAhead = false;
        switch (g->event_type) {
        case XCB_INPUT_RAW_MOTION:
            // The plain motion of the same move follows, where it reaches the root.
            c.Tracked = false;
            c.PointerMoved = true;
            break;
        case XCB_INPUT_MOTION:
        case XCB_INPUT_ENTER: {
            // The same fields in both; the leave event has them too, but its position
            // is the last one over the root.
            const auto* m = reinterpret_cast<const xcb_input_motion_event_t*>(e);
            c.Tracked = m->event == c.X->root && m->child == XCB_NONE;
            if (c.Tracked) c.Pointer = {int(m->root_x >> 16), int(m->root_y >> 16)};
            c.PointerMoved = true;
            break;
        }
        case XCB_INPUT_LEAVE:
            c.Tracked = false;
            c.PointerMoved = true;
            break;
        default: break;
        }
    }
}

void TakeEvents(bool socket)
{
    TChanges& c = Changes();
    if (!c.X) return;
    while (xcb_generic_event_t* e = socket ? xcb_poll_for_event(c.X->conn) : xcb_poll_for_queued_event(c.X->conn)) {
        if (c.Running) Note(e);
        free(e);
    }
    // Damage at the bounding-box level is reported once until it is subtracted: subtract
    // it all at once, before the next read, so that whatever is drawn after that read is
    // reported again. Subtracting only a part would make the server report the rest
    // again and again.
    if (c.DamageToSubtract && c.Running) {
        xcb_damage_subtract(c.X->conn, c.Damage, XCB_NONE, XCB_NONE);
        xcb_flush(c.X->conn);
    }
    c.DamageToSubtract = false;
}

}  // namespace

bool XcbChangesPossible()
{
    TChanges& c = Changes();
    XConnection* x = XConnection::Get();
    // Only with shared memory: on Xvfb without it, plain image requests of the root find
    // no reply once a damage object watches the root.
    return x && x->damage && x->input22 && x->shm && c.Reader;
}

int XcbChangesStart()
{
    TChanges& c = Changes();
    if (c.Running) return xcb_get_file_descriptor(c.X->conn);
    if (!XcbChangesPossible()) return -1;
    c.X = XConnection::Get();
    if (xcb_connection_has_error(c.X->conn)) return -1;
    c.Damage = xcb_generate_id(c.X->conn);
    xcb_damage_create(c.X->conn, c.Damage, c.X->root, XCB_DAMAGE_REPORT_LEVEL_BOUNDING_BOX);
    SelectPointerEvents(XCB_INPUT_XI_EVENT_MASK_RAW_MOTION | XCB_INPUT_XI_EVENT_MASK_MOTION |
                        XCB_INPUT_XI_EVENT_MASK_ENTER | XCB_INPUT_XI_EVENT_MASK_LEAVE);
    xcb_flush(c.X->conn);
    c.Running = true;
    c.FirstPass = true;
    c.PointerMoved = false;
    c.FreshValid = false;
    c.DamageToSubtract = false;
    return xcb_get_file_descriptor(c.X->conn);
}

void XcbChangesStop()
{
    TChanges& c = Changes();
    if (!c.Running) return;
    c.Running = false;
    if (!xcb_connection_has_error(c.X->conn)) {
        xcb_damage_destroy(c.X->conn, c.Damage);
        SelectPointerEvents(0);
        xcb_flush(c.X->conn);
    }
    DropAheadRead();
    if (c.AheadQuery.sequence) xcb_discard_reply(c.X->conn, c.AheadQuery.sequence);
    c.AheadQuery = {0};
    c.PointerAhead = false;
    TakeEvents(false);
    c.Reads.clear();
    c.FreshValid = false;
    c.Tracked = false;
}

bool XcbChangesRunning() { return Changes().Running; }

void XcbChangesTake()
{
    TChanges& c = Changes();
    TakeEvents(true);
    // A broken connection stays readable: the loop would wake for it again and again.
    if (c.Running && xcb_connection_has_error(c.X->conn)) c.Running = false;
}

void XcbChangesTakeQueued()
{
    if (Changes().Running) TakeEvents(false);
}

void XcbChangesCheckPointer()
{
    TChanges& c = Changes();
    if (!c.Running || c.PointerMoved || c.Tracked) return;
    xcb_query_pointer_reply_t* reply =
        xcb_query_pointer_reply(c.X->conn, xcb_query_pointer(c.X->conn, c.X->root), nullptr);
    if (reply) {
        if (!c.PointerKnown || TPoint{reply->root_x, reply->root_y} != c.Pointer) c.PointerMoved = true;
        free(reply);
    }
    TakeEvents(false);
}

bool XcbChangesPending()
{
    TChanges& c = Changes();
    if (!c.Running) return false;
    XcbChangesTake();
    if (!c.Running) return true;
    if (c.FirstPass || c.PointerMoved) {
        c.FirstPass = c.PointerMoved = false;
        FrameAhead();
        return true;
    }
    // Where damage met a square, read it again (after the subtraction, so that nothing
    // drawn after this read goes unreported) and compare: a repaint from the same pixels
    // with the same pointer and zoom would paint the picture already on the screen.
    bool checked = false;
    for (TRead& r : c.Reads) {
        if (!r.Damaged) continue;
        r.Damaged = false;
        checked = true;
        // The pointer's query goes out with the read: a frame would need it.
        AskPointerAhead();
        if (c.Fresh.Pixels.Width() != r.Rect.Width() || c.Fresh.Pixels.Height() != r.Rect.Height())
            c.Fresh.Pixels.Reset(r.Rect.Width(), r.Rect.Height(), TBufferFormat::BGRX32);
        const bool read = c.Reader(r.Rect, c.Fresh.Pixels);
        TakePointerAhead();
        if (!read || !(c.Fresh.Pixels == r.Pixels)) {
            c.Fresh.Rect = r.Rect;
            c.FreshValid = true;
            TakeEvents(false);
            FrameAhead();
            return true;
        }
    }
    c.PointerAhead = false;
    if (checked) {
        // Damage that came with the fresh reads may have been drawn after them.
        TakeEvents(false);
        for (const TRead& r : c.Reads)
            if (r.Damaged || c.PointerMoved) return true;
    }
    c.Slept = true;
    return false;
}

void XcbChangesSetReader(const void* owner, std::function<bool(const TRect&, TPixelBuffer&)> reader)
{
    Changes().ReaderOwner = owner;
    Changes().Reader = std::move(reader);
}

void XcbChangesSetReadAhead(const void* owner, TXcbReadAhead ahead)
{
    if (Changes().ReaderOwner == owner) Changes().Ahead = std::move(ahead);
}

void XcbChangesSetEventCount(std::function<uint64_t()> count) { Changes().EventCount = std::move(count); }

void XcbChangesDropReader(const void* owner)
{
    TChanges& c = Changes();
    if (c.ReaderOwner != owner) return;
    XcbChangesStop();
    c.Reader = nullptr;
    c.Ahead = {};
    c.ReaderOwner = nullptr;
}

void XcbChangesNoteRead(const TRect& r, const TPixelBuffer& pixels)
{
    TChanges& c = Changes();
    if (!c.Running) return;
    if (c.Slept) {
        c.Reads.clear();
        c.Slept = false;
    }
    for (TRead& read : c.Reads)
        if (read.Rect == r) {
            read.Pixels = pixels;
            read.Damaged = false;
            read.At = c.Pointer;
            return;
        }
    c.Reads.push_back({r, pixels, false, c.Pointer});
}

bool XcbChangesKnownPointer(TPoint& p)
{
    TChanges& c = Changes();
    if (!c.Running) return false;
    // What the server said before handling the caller's input is in the socket by now.
    TakeEvents(true);
    if (c.Tracked) {
        p = c.Pointer;
        return true;
    }
    // The pointer asked ahead, while the program has handled nothing since: a key's pick
    // must see where the pointer is when the key came.
    const bool ahead = c.PointerAhead && c.EventCount && c.EventCount() == c.PointerAheadEvents;
    c.PointerAhead = false;
    if (!ahead) return false;
    p = c.PointerAheadAt;
    XcbChangesNotePointer(p, c.PointerAheadSequence, c.PointerAheadOverRoot);
    return true;
}

void XcbChangesNotePointer(TPoint p, unsigned int sequence, bool overRoot)
{
    TChanges& c = Changes();
    c.Pointer = p;
    c.PointerKnown = true;
    c.PointerSequence = sequence;
    c.Tracked = c.Running && overRoot;
}

bool XcbChangesTakeFreshRead(const TRect& r, TPixelBuffer& out)
{
    TChanges& c = Changes();
    if (!c.Running) return false;
    // Damage that came since may say the square changed after the read.
    TakeEvents(false);
    if (c.AheadRead) {
        const unsigned int ahead = c.AheadRead;
        c.AheadRead = 0;
        if (c.AheadRect == r) {
            c.FreshValid = false;
            return c.Ahead.Finish(ahead, r, out);
        }
        c.Ahead.Drop(ahead);
    }
    if (!c.FreshValid || c.Fresh.Rect != r) return false;
    c.FreshValid = false;
    for (int y = 0; y < r.Height(); ++y)
        std::memcpy(out.Row(y), c.Fresh.Pixels.Row(y), size_t(r.Width()) * 4);
    return true;
}
