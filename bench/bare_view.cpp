// The floor of the X11 latency figures: a bare, busy XCB magnifier loop with nothing of
// the program's layer, toolkit or painting. Every pass queries the pointer, reads the
// 34 x 34 square around it through one shared-memory image, stretches it to 128 x 128
// (nearest neighbour, as the view samples) and puts it into a window of its own; then the
// next pass begins at once. No program that reads the screen of an X server can show the
// pointer's surroundings much sooner than this loop.
//
// Usage: quendrix_bare_view X Y
//   X Y  where the 128 x 128 window stands (override-redirect: no window manager moves it)
// Prints "window ID" once the window is mapped, and runs until it is ended.
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s X Y\n", argv[0]);
        return 2;
    }
    constexpr int kView = 128, kHalf = 17, kSquare = 2 * kHalf;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;

    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t values[] = {screen->black_pixel, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, int16_t(std::atoi(argv[1])),
                      int16_t(std::atoi(argv[2])), kView, kView, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, window);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, window, 0, nullptr);

    const int id = shmget(IPC_PRIVATE, kSquare * kSquare * 4, IPC_CREAT | 0600);
    auto* square = static_cast<uint32_t*>(shmat(id, nullptr, 0));
    const xcb_shm_seg_t seg = xcb_generate_id(c);
    xcb_shm_attach(c, seg, uint32_t(id), 0);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    shmctl(id, IPC_RMID, nullptr);
    std::printf("window %u\n", window);
    std::fflush(stdout);

    std::vector<uint32_t> view(kView * kView);
    for (;;) {
        xcb_query_pointer_reply_t* p = xcb_query_pointer_reply(c, xcb_query_pointer(c, screen->root), nullptr);
        if (!p) return 1;
        const int left = p->root_x - kHalf, top = p->root_y - kHalf;
        free(p);
        if (left < 0 || top < 0 || left + kSquare > screen->width_in_pixels || top + kSquare > screen->height_in_pixels)
            continue;
        free(xcb_shm_get_image_reply(c,
                                     xcb_shm_get_image(c, screen->root, int16_t(left), int16_t(top), kSquare, kSquare,
                                                       ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, seg, 0),
                                     nullptr));
        for (int y = 0; y < kView; ++y) {
            const uint32_t* row = square + ((2 * y + 1) * kSquare / (2 * kView)) * kSquare;
            for (int x = 0; x < kView; ++x) view[size_t(y * kView + x)] = row[(2 * x + 1) * kSquare / (2 * kView)];
        }
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, kView, kView, 0, 0, 0, screen->root_depth,
                      uint32_t(view.size() * 4), reinterpret_cast<const uint8_t*>(view.data()));
        xcb_flush(c);
    }
}
