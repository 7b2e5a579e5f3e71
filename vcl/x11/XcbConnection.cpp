#include "x11/XcbConnection.h"

#include <xcb/damage.h>
#include <xcb/shm.h>
#include <xcb/xinput.h>

#include <cstdlib>

XConnection* XConnection::Get()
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
    return pixelsFit && !xcb_connection_has_error(conn);
}
