// Another X client for the tests and the figures: a window of its own that it repaints on
// command, a grab of the pointer, and pointer moves as a real device makes them (XTEST).
// Commands come one a line on standard input; each is done by the X server before this
// tool answers "ok" on standard output.
//
// Usage: quendrix_paint_window X Y WIDTH HEIGHT
//   X Y WIDTH HEIGHT  the window's place and size (override-redirect: no window manager
//                     moves or decorates it)
// Commands:
//   fill RRGGBB       fills the window with one colour
//   video FPS SECONDS shows a moving picture that changes every pixel of the window, FPS
//                     pictures a second, as a video player would
//   grab | ungrab     grabs the pointer on the root (another client's grab: pointer events
//                     go to this tool alone), and lets it go again
//   move X Y          moves the pointer there through XTEST, as a real pointer device does
//   quit
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s X Y WIDTH HEIGHT\n", argv[0]);
        return 2;
    }
    const int w = std::atoi(argv[3]), h = std::atoi(argv[4]);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    auto sync = [&] { free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); };

    const xcb_window_t window = xcb_generate_id(c);
    // It takes the pointer's motion, as most windows do: none of it goes on to the root.
    const uint32_t values[] = {screen->white_pixel, 1, XCB_EVENT_MASK_POINTER_MOTION};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, int16_t(std::atoi(argv[1])),
                      int16_t(std::atoi(argv[2])), uint16_t(w), uint16_t(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(c, window);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, window, 0, nullptr);
    sync();
    std::printf("window %u\n", window);
    std::fflush(stdout);

    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
        // The motion it takes is of no use to it.
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) free(e);
        char word[32] = {};
        std::sscanf(line, "%31s", word);
        const std::string command = word;
        std::string answer = "ok";
        if (command == "fill") {
            uint32_t colour = uint32_t(std::strtoul(line + 5, nullptr, 16));
            xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &colour);
            const xcb_rectangle_t all{0, 0, uint16_t(w), uint16_t(h)};
            xcb_poly_fill_rectangle(c, window, gc, 1, &all);
        } else if (command == "video") {
            double fps = 30, seconds = 1;
            std::sscanf(line + 6, "%lf %lf", &fps, &seconds);
            // Strips of rows, so that no request comes near the server's largest.
            const int strip = std::max(1, 65536 / std::max(1, w));
            std::vector<uint32_t> rows(size_t(w) * size_t(strip));
            const auto start = std::chrono::steady_clock::now();
            for (long frame = 0;; ++frame) {
                const auto due = start + std::chrono::duration<double>(double(frame) / fps);
                if (due - start > std::chrono::duration<double>(seconds)) break;
                std::this_thread::sleep_until(due);
                for (int top = 0; top < h; top += strip) {
                    const int n = std::min(strip, h - top);
                    for (int y = 0; y < n; ++y)
                        for (int x = 0; x < w; ++x)
                            rows[size_t(y * w + x)] = uint32_t((x + frame * 3) & 255) << 16 |
                                                      uint32_t((top + y + frame * 5) & 255) << 8 |
                                                      uint32_t((x + top + y + frame * 7) & 255);
                    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, uint16_t(w), uint16_t(n), 0, int16_t(top),
                                  0, screen->root_depth, uint32_t(size_t(w) * size_t(n) * 4),
                                  reinterpret_cast<const uint8_t*>(rows.data()));
                }
                sync();
            }
        } else if (command == "grab") {
            xcb_grab_pointer_reply_t* r = xcb_grab_pointer_reply(
                c,
                xcb_grab_pointer(c, 0, screen->root, XCB_EVENT_MASK_POINTER_MOTION, XCB_GRAB_MODE_ASYNC,
                                 XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                nullptr);
            if (!r || r->status != XCB_GRAB_STATUS_SUCCESS) answer = "refused";
            free(r);
        } else if (command == "ungrab") {
            xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
        } else if (command == "move") {
            int x = 0, y = 0;
            std::sscanf(line + 5, "%d %d", &x, &y);
            xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, screen->root, int16_t(x), int16_t(y), 0);
        } else if (command == "quit") {
            break;
        } else {
            answer = "unknown";
        }
        sync();
        std::printf("%s\n", answer.c_str());
        std::fflush(stdout);
    }
    xcb_disconnect(c);
    return 0;
}
