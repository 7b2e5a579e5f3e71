#include "x11/XcbScreen.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// One connection to the X server for the whole process, opened on first use.
struct XConnection {
    xcb_connection_t* conn = nullptr;
    xcb_window_t root = 0;
    TRect rootRect;
    bool pixelsFit = false;  // 32 bits per pixel, depth 24, host byte order
    bool shm = false;

    static XConnection* Get()
    {
        static XConnection* instance = [] {
            auto* x = new XConnection;
            if (!x->Open()) {
                delete x;
                return static_cast<XConnection*>(nullptr);
            }
            return x;
        }();
        return instance;
    }

    bool Open()
    {
        int screenNum = 0;
        conn = xcb_connect(nullptr, &screenNum);
        if (!conn || xcb_connection_has_error(conn)) return false;
        const xcb_setup_t* setup = xcb_get_setup(conn);
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
        for (int i = 0; i < screenNum && it.rem; ++i) xcb_screen_next(&it);
        if (!it.rem) return false;
        xcb_screen_t* screen = it.data;
        root = screen->root;
        rootRect = {0, 0, screen->width_in_pixels, screen->height_in_pixels};

        const bool hostLittle = [] {
            uint16_t v = 1;
            return *reinterpret_cast<uint8_t*>(&v) == 1;
        }();
        const bool orderFits = (setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) == hostLittle;
        xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup);
        for (; f.rem; xcb_format_next(&f))
            if (f.data->depth == screen->root_depth && f.data->bits_per_pixel == 32) pixelsFit = orderFits;
        if (screen->root_depth != 24 && screen->root_depth != 32) pixelsFit = false;

        // A request of an extension the server lacks would shut the connection down:
        // ask whether it is there first.
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn, &xcb_shm_id);
        if (ext && ext->present) {
            xcb_shm_query_version_reply_t* v = xcb_shm_query_version_reply(conn, xcb_shm_query_version(conn), nullptr);
            shm = v != nullptr;
            free(v);
        }
        return pixelsFit && !xcb_connection_has_error(conn);
    }
};


struct XcbBackend : TDisplayDevice::Backend {
    XConnection* x;
    xcb_shm_seg_t seg = 0;
    uint8_t* shmAddr = nullptr;
    size_t shmSize = 0;
    bool shmBroken = false;

    explicit XcbBackend(XConnection* c) : x(c) { shmBroken = !x->shm; }
    ~XcbBackend() override { DropSegment(); }

    void DropSegment()
    {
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
        const size_t bytes = size_t(r.Width()) * size_t(r.Height()) * 4;
        if (EnsureSegment(bytes)) {
            auto cookie = xcb_shm_get_image(x->conn, x->root, int16_t(r.Left), int16_t(r.Top), uint16_t(r.Width()),
                                            uint16_t(r.Height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, seg, 0);
            xcb_generic_error_t* err = nullptr;
            xcb_shm_get_image_reply_t* reply = xcb_shm_get_image_reply(x->conn, cookie, &err);
            if (reply) {
                free(reply);
                for (int y = 0; y < r.Height(); ++y)
                    std::memcpy(out.Row(y), shmAddr + size_t(y) * size_t(r.Width()) * 4, size_t(r.Width()) * 4);
                return true;
            }
            free(err);
            shmBroken = true;  // the plain request takes over from now on
            DropSegment();
        }
        auto cookie = xcb_get_image(x->conn, XCB_IMAGE_FORMAT_Z_PIXMAP, x->root, int16_t(r.Left), int16_t(r.Top),
                                    uint16_t(r.Width()), uint16_t(r.Height()), ~0u);
        xcb_get_image_reply_t* reply = xcb_get_image_reply(x->conn, cookie, nullptr);
        if (!reply) return false;
        const uint8_t* data = xcb_get_image_data(reply);
        if (size_t(xcb_get_image_data_length(reply)) >= bytes)
            for (int y = 0; y < r.Height(); ++y)
                std::memcpy(out.Row(y), data + size_t(y) * size_t(r.Width()) * 4, size_t(r.Width()) * 4);
        free(reply);
        return true;
    }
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

bool XcbPointer(TPoint& p)
{
    XConnection* x = XConnection::Get();
    if (!x) return false;
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(x->conn, xcb_query_pointer(x->conn, x->root), nullptr);
    if (!reply) return false;
    p = {reply->root_x, reply->root_y};
    free(reply);
    return true;
}
