/*
 * Opens one X connection, works out whether the root's pixels come in a layout that can be
 * converted, and turns raw image bytes into 32-bit pixels. Open fills in the pixel layout and the
 * extension flags once; ImageBytes and ToBgrx then rely on that layout, so they are meaningful
 * only on an object that Get returned. After that only RefreshRoot changes the state, and only the
 * root's rectangle.
 */
#include "x11/XcbConnection.h"

#include <xcb/damage.h>
#include <xcb/shm.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <cstring>

XConnection* XConnection::Get()
{
    // The initializer runs once, so a failed open is remembered as well: later calls return
    // nullptr without trying the server again.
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

// Waits for a round trip to the server. False means either the same size or no reply, and in both
// cases rootRect stays as it was.
bool XConnection::RefreshRoot()
{
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(conn, xcb_get_geometry(conn, root), nullptr);
    if (!g) return false;
    const TRect now{0, 0, g->width, g->height};
    free(g);
    if (now == rootRect) return false;
    rootRect = now;
    return true;
}

bool XConnection::Open()
{
    int screenNum = 0;
    conn = xcb_connect(nullptr, &screenNum);
    if (!conn || xcb_connection_has_error(conn)) return false;
    const xcb_setup_t* setup = xcb_get_setup(conn);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    // Screens can only be reached by stepping through the list; if it ends before the wanted
    // number, the open fails.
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
        if (f.data->depth == screen->root_depth) {
            bitsPerPixel = f.data->bits_per_pixel;
            scanlinePad = f.data->scanline_pad;
        }
    // Zero marks a layout that is refused, and the last line of Open turns it into failure. The
    // pad check also keeps ImageBytes from dividing by zero.
    if (!orderFits || (scanlinePad != 8 && scanlinePad != 16 && scanlinePad != 32)) bitsPerPixel = 0;
    if (bitsPerPixel == 32 && screen->root_depth != 24 && screen->root_depth != 32) bitsPerPixel = 0;
    if (bitsPerPixel == 16) {
        // Five, six and five bits of TrueColor, as a depth-16 server gives them.
        bitsPerPixel = 0;
        // The colour masks belong to the visual, and the screen gives only its id, so every
        // depth's list is searched. Without a match on both id and masks the layout stays refused.
        for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d))
            for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                if (v.data->visual_id == screen->root_visual && v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR &&
                    v.data->red_mask == 0xF800 && v.data->green_mask == 0x07E0 && v.data->blue_mask == 0x001F)
                    bitsPerPixel = 16;
    }
    if (bitsPerPixel != 32 && bitsPerPixel != 16) bitsPerPixel = 0;

    // A request of an extension the server lacks would shut the connection down: ask
    // whether it is there first.
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn, &xcb_shm_id);
    if (ext && ext->present) {
        xcb_shm_query_version_reply_t* v = xcb_shm_query_version_reply(conn, xcb_shm_query_version(conn), nullptr);
        shm = v != nullptr;
        free(v);
    }
    ext = xcb_get_extension_data(conn, &xcb_damage_id);
    if (ext && ext->present) {
        // A client must say which version it speaks before its first request.
        xcb_damage_query_version_reply_t* v =
            xcb_damage_query_version_reply(conn, xcb_damage_query_version(conn, 1, 1), nullptr);
        damage = v && (v->major_version > 1 || (v->major_version == 1 && v->minor_version >= 1));
        damageEvent = ext->first_event;
        free(v);
    }
    ext = xcb_get_extension_data(conn, &xcb_input_id);
    if (ext && ext->present) {
        xcb_input_xi_query_version_reply_t* v =
            xcb_input_xi_query_version_reply(conn, xcb_input_xi_query_version(conn, 2, 2), nullptr);
        input22 = v && (v->major_version > 2 || (v->major_version == 2 && v->minor_version >= 2));
        inputOpcode = ext->major_opcode;
        free(v);
    }
    // A missing extension only leaves its flag false and does not fail the open. The connection is
    // checked again because it may have broken during the queries above.
    return bitsPerPixel != 0 && !xcb_connection_has_error(conn);
}

size_t XConnection::ImageBytes(int width, int height) const
{
    const size_t padBytes = size_t(scanlinePad) / 8;
    // Rounds the row up to whole pad units: 5 pixels of 16 bits are 10 bytes, which a 32-bit pad
    // makes 12.
    const size_t row = (size_t(width) * size_t(bitsPerPixel) / 8 + padBytes - 1) / padBytes * padBytes;
    return row * size_t(height);
}

// `data` must hold ImageBytes(width, height) bytes, and `out` must already have room for that
// size, as nothing here resizes it.
void XConnection::ToBgrx(const uint8_t* data, int width, int height, TPixelBuffer& out) const
{
    const size_t row = height > 0 ? ImageBytes(width, height) / size_t(height) : 0;
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = data + size_t(y) * row;
        if (bitsPerPixel == 32) {
            // The fourth byte stays as the server sent it, while the 16-bit path below sets it to
            // 0xFF.
            std::memcpy(out.Row(y), in, size_t(width) * 4);
            continue;
        }
        // Each channel widened to eight bits by repeating its top bits, so that its
        // largest value is 255.
        auto* o = reinterpret_cast<uint32_t*>(out.Row(y));
        for (int x = 0; x < width; ++x) {
            uint16_t p;
            std::memcpy(&p, in + size_t(x) * 2, 2);
            const uint32_t r = (p >> 11) & 0x1F, g = (p >> 5) & 0x3F, b = p & 0x1F;
            // For example 0x8410 splits into 16, 32 and 16, which widen to 132, 130 and 132,
            // giving 0xFF848284.
            o[x] = 0xFF000000u | ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
        }
    }
}
