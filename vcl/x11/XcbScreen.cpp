#include "x11/XcbScreen.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "x11/XcbChanges.h"
#include "x11/XcbConnection.h"

namespace {

struct XcbBackend : TDisplayDevice::Backend {
    XConnection* x;
    xcb_shm_seg_t seg = 0;
    uint8_t* shmAddr = nullptr;
    size_t shmSize = 0;
    bool shmBroken = false;
    // A read sent ahead of the frame that will want it, into the segment's second half.
    unsigned int aheadSequence = 0;
    size_t aheadOffset = 0;

    explicit XcbBackend(XConnection* c) : x(c)
    {
        shmBroken = !x->shm;
        XcbChangesSetReader(this, [this](const TRect& r, TPixelBuffer& out) { return ReadScreen(r, out); });
        XcbChangesSetReadAhead(this, {[this](const TRect& r) { return StartRead(r); },
                                      [this](unsigned int s, const TRect& r, TPixelBuffer& out) {
                                          return FinishRead(s, r, out);
                                      },
                                      [this](unsigned int s) { DropRead(s); }});
    }
    ~XcbBackend() override
    {
        XcbChangesDropReader(this);
        DropSegment();
    }

    unsigned int StartRead(const TRect& r)
    {
        DropRead(aheadSequence);
        const size_t bytes = x->ImageBytes(r.Width(), r.Height());
        const size_t offset = (bytes + 63) & ~size_t(63);
        if (!EnsureSegment(offset + bytes)) return 0;
        auto cookie = xcb_shm_get_image(x->conn, x->root, int16_t(r.Left), int16_t(r.Top), uint16_t(r.Width()),
                                        uint16_t(r.Height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, seg, uint32_t(offset));
        xcb_flush(x->conn);
        aheadSequence = cookie.sequence;
        aheadOffset = offset;
        return aheadSequence;
    }

    bool FinishRead(unsigned int sequence, const TRect& r, TPixelBuffer& out)
    {
        if (!sequence || sequence != aheadSequence) return false;
        aheadSequence = 0;
        xcb_generic_error_t* err = nullptr;
        xcb_shm_get_image_reply_t* reply = xcb_shm_get_image_reply(x->conn, {sequence}, &err);
        free(err);
        if (!reply) return false;
        free(reply);
        x->ToBgrx(shmAddr + aheadOffset, r.Width(), r.Height(), out);
        return true;
    }

    void DropRead(unsigned int sequence)
    {
        if (!sequence || sequence != aheadSequence) return;
        aheadSequence = 0;
        // The server may still write into the segment: wait until it is done.
        xcb_generic_error_t* err = nullptr;
        free(xcb_shm_get_image_reply(x->conn, {sequence}, &err));
        free(err);
    }

    void DropSegment()
    {
        DropRead(aheadSequence);
        if (shmAddr) {
            xcb_shm_detach(x->conn, seg);
            xcb_flush(x->conn);
            shmdt(shmAddr);
            shmAddr = nullptr;
            shmSize = 0;
        }
    }

    // A segment large enough for `bytes`, made once and grown only when a larger read
    // comes; false when the server refuses shared memory.
    bool EnsureSegment(size_t bytes)
    {
        if (shmBroken) return false;
        if (shmAddr && shmSize >= bytes) return true;
        DropSegment();
        size_t size = std::max<size_t>(bytes, 256 * 256 * 4);
        int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        if (id < 0) {
            shmBroken = true;
            return false;
        }
        void* addr = shmat(id, nullptr, 0);
        if (addr == reinterpret_cast<void*>(-1)) {
            shmctl(id, IPC_RMID, nullptr);
            shmBroken = true;
            return false;
        }
        seg = xcb_generate_id(x->conn);
        xcb_generic_error_t* err = xcb_request_check(x->conn, xcb_shm_attach_checked(x->conn, seg, uint32_t(id), 0));
        // Marked for removal at once: it goes away with the last detach, even on a crash.
        shmctl(id, IPC_RMID, nullptr);
        if (err) {
            free(err);
            shmdt(addr);
            shmBroken = true;
            return false;
        }
        shmAddr = static_cast<uint8_t*>(addr);
        shmSize = size;
        return true;
    }

    bool Read(const TRect& r, TPixelBuffer& out) override
    {
        if (XcbChangesTakeFreshRead(r, out)) {
            XcbChangesNoteRead(r, out);
            return true;
        }
        const bool read = ReadScreen(r, out);
        if (read) XcbChangesNoteRead(r, out);
        XcbChangesTakeQueued();
        return read;
    }

    bool ReadScreen(const TRect& r, TPixelBuffer& out)
    {
        DropRead(aheadSequence);  // its part of the segment is not to be written twice
        const size_t bytes = x->ImageBytes(r.Width(), r.Height());
        if (EnsureSegment(bytes)) {
            auto cookie = xcb_shm_get_image(x->conn, x->root, int16_t(r.Left), int16_t(r.Top), uint16_t(r.Width()),
                                            uint16_t(r.Height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, seg, 0);
            xcb_generic_error_t* err = nullptr;
            xcb_shm_get_image_reply_t* reply = xcb_shm_get_image_reply(x->conn, cookie, &err);
            if (reply) {
                free(reply);
                x->ToBgrx(shmAddr, r.Width(), r.Height(), out);
                return true;
            }
            // The root refuses a rectangle that it no longer holds as a mismatch (it
            // shrank: a monitor went, another resolution): the next read keeps within its
            // new size. Any other refusal means that shared memory does not work here.
            const bool outside = RootShrank(err);
            free(err);
            if (outside) return false;
            shmBroken = true;  // the plain request takes over from now on
            DropSegment();
        }
        XcbChangesStop();  // they run only where the screen is read through shared memory
        auto cookie = xcb_get_image(x->conn, XCB_IMAGE_FORMAT_Z_PIXMAP, x->root, int16_t(r.Left), int16_t(r.Top),
                                    uint16_t(r.Width()), uint16_t(r.Height()), ~0u);
        xcb_generic_error_t* err = nullptr;
        xcb_get_image_reply_t* reply = xcb_get_image_reply(x->conn, cookie, &err);
        if (!reply) {
            RootShrank(err);
            free(err);
            return false;
        }
        const uint8_t* data = xcb_get_image_data(reply);
        if (size_t(xcb_get_image_data_length(reply)) >= bytes) x->ToBgrx(data, r.Width(), r.Height(), out);
        free(reply);
        return true;
    }
    bool RootShrank(const xcb_generic_error_t* err) { return err && err->error_code == XCB_MATCH && x->RefreshRoot(); }

    TRect Bounds() override { return x->rootRect; }
    const char* Path() const override { return shmBroken ? "xcb" : "xcb-shm"; }
};

}  // namespace

std::unique_ptr<TDisplayDevice::Backend> MakeXcbBackend()
{
    XConnection* x = XConnection::Get();
    if (!x) return nullptr;
    return std::make_unique<XcbBackend>(x);
}

void XcbRootChanged()
{
    if (XConnection* x = XConnection::Get()) x->RefreshRoot();
}

bool XcbPointer(TPoint& p)
{
    XConnection* x = XConnection::Get();
    if (!x) return false;
    if (XcbChangesKnownPointer(p)) {
        // The pointer is always on the root: where it is beyond it, the root has grown.
        if (!x->rootRect.Contains(p)) x->RefreshRoot();
        return true;
    }
    const xcb_query_pointer_cookie_t cookie = xcb_query_pointer(x->conn, x->root);
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(x->conn, cookie, nullptr);
    if (!reply) return false;
    p = {reply->root_x, reply->root_y};
    const bool overRoot = reply->child == XCB_NONE;
    free(reply);
    if (!x->rootRect.Contains(p)) x->RefreshRoot();
    XcbChangesNotePointer(p, cookie.sequence, overRoot);
    XcbChangesTakeQueued();
    return true;
}
