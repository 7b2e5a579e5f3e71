// One pixel of the screen as an X client sees it, for the measuring tools.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>

// The pixel at (x, y) of the root window as 0xRRGGBB; 0 when the server does not answer.
inline uint32_t ReadPixel(xcb_connection_t* c, xcb_window_t root, int x, int y)
{
    auto cookie = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(x), int16_t(y), 1, 1, ~0u);
    xcb_get_image_reply_t* r = xcb_get_image_reply(c, cookie, nullptr);
    if (!r) return 0;
    uint32_t v = 0;
    if (xcb_get_image_data_length(r) >= 4) v = *reinterpret_cast<const uint32_t*>(xcb_get_image_data(r)) & 0xFFFFFF;
    free(r);
    return v;
}
