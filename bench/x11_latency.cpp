// How long a view on an X server takes to show a change, seen from a second X client that
// polls one pixel of the view (GetImage of the root) until it shows what it must. Three
// kinds of change, one per run:
//   xtest   the pointer moves as a real device moves it (XTEST), between A and B
//   warp    the pointer is warped (WarpPointer, as another program may do), between A and B
//   warp-window  the same over a window of this tool's own that takes the pointer's
//           motion (an input-only window: the screen shows through it), as over most
//           windows: no motion of it reaches the root
//   change  the pointer stands at A, and a window of this tool's own under it is filled
//           with one colour and then another
// The screen shows the coordinate picture of the tests, and the view the 34 x 34 square
// around the pointer stretched to 128 x 128 (zoom 4).
//
// Usage: quendrix_x11_latency xtest|warp|warp-window|change VIEW_X VIEW_Y AX AY BX BY ROUNDS
//   VIEW_X VIEW_Y  the screen position of the view's top-left pixel
// Prints one line: the median, p10, p90 and the largest latency in microseconds.
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "XPixel.h"

namespace {

constexpr int kHalf = 17, kProbe = 10;  // zoom 4; a view pixel off the cross-hair

uint32_t CoordinateColour(int x, int y)
{
    return uint32_t(x % 256) << 16 | uint32_t(y % 256) << 8 | uint32_t((x / 256 + 16 * (y / 256)) % 256);
}

// The screen pixel that view pixel kProbe shows with the pointer at p.
int Source(int p) { return p - kHalf + (2 * kProbe + 1) * (2 * kHalf) / 256; }

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 9) {
        std::fprintf(stderr, "usage: %s xtest|warp|warp-window|change VIEW_X VIEW_Y AX AY BX BY ROUNDS\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    const int vx = std::atoi(argv[2]) + kProbe, vy = std::atoi(argv[3]) + kProbe;
    const int pts[2][2] = {{std::atoi(argv[4]), std::atoi(argv[5])}, {std::atoi(argv[6]), std::atoi(argv[7])}};
    const int rounds = std::atoi(argv[8]);
    if (mode != "xtest" && mode != "warp" && mode != "warp-window" && mode != "change") return 2;

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t root = screen->root;
    auto sync = [&] { free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); };

    // The window that the change rounds repaint: wider than the square, so that the whole
    // square shows it.
    const uint32_t colours[2] = {0x2060A0, 0xC08020};
    xcb_window_t window = 0;
    xcb_gcontext_t gc = 0;
    if (mode == "change") {
        window = xcb_generate_id(c);
        const uint32_t values[] = {colours[1], 1};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root, int16_t(pts[0][0] - 30), int16_t(pts[0][1] - 30), 60,
                          60, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c, window);
        gc = xcb_generate_id(c);
        xcb_create_gc(c, gc, window, 0, nullptr);
        xcb_warp_pointer(c, XCB_NONE, root, 0, 0, 0, 0, int16_t(pts[0][0]), int16_t(pts[0][1]));
        sync();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }

    if (mode == "warp-window") {
        const int left = std::min(pts[0][0], pts[1][0]) - 50, top = std::min(pts[0][1], pts[1][1]) - 50;
        const int right = std::max(pts[0][0], pts[1][0]) + 50, bottom = std::max(pts[0][1], pts[1][1]) + 50;
        const xcb_window_t input = xcb_generate_id(c);
        const uint32_t values[] = {1, XCB_EVENT_MASK_POINTER_MOTION};
        xcb_create_window(c, 0, input, root, int16_t(left), int16_t(top), uint16_t(right - left),
                          uint16_t(bottom - top), 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                          XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_map_window(c, input);
        sync();
    }

    std::vector<double> us;
    int timeouts = 0;
    for (int i = 0; i < rounds + 5; ++i) {
        uint32_t want;
        const auto t0 = std::chrono::steady_clock::now();
        if (mode == "change") {
            want = colours[i % 2];
            xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &want);
            const xcb_rectangle_t all{0, 0, 60, 60};
            xcb_poly_fill_rectangle(c, window, gc, 1, &all);
        } else {
            const int* p = pts[i % 2];
            want = CoordinateColour(Source(p[0]), Source(p[1]));
            while (xcb_generic_event_t* e = xcb_poll_for_event(c)) free(e);  // the input window's
            if (mode == "xtest")
                xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, int16_t(p[0]), int16_t(p[1]), 0);
            else
                xcb_warp_pointer(c, XCB_NONE, root, 0, 0, 0, 0, int16_t(p[0]), int16_t(p[1]));
        }
        xcb_flush(c);
        bool seen = false;
        std::chrono::steady_clock::time_point t1;
        while (std::chrono::steady_clock::now() - t0 < std::chrono::seconds(1)) {
            if (ReadPixel(c, root, vx, vy) == want) {
                t1 = std::chrono::steady_clock::now();
                seen = true;
                break;
            }
        }
        if (i >= 5) {  // the first rounds warm up
            if (seen)
                us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
            else
                ++timeouts;
        }
        // A pause between rounds, so that every round starts from a still screen, as a
        // user's moves and a screen's changes come; over the window its length varies,
        // so that the warps do not keep step with a check on a timer.
        std::this_thread::sleep_for(std::chrono::milliseconds(mode == "warp-window" ? 10 + (i * 7) % 17 : 10));
    }
    xcb_disconnect(c);
    if (us.empty()) {
        std::printf("%s: no change seen in %d rounds\n", mode.c_str(), rounds);
        return 1;
    }
    std::sort(us.begin(), us.end());
    auto at = [&](double q) { return us[std::min(us.size() - 1, size_t(q * double(us.size())))]; };
    std::printf("%s: rounds %zu, timeouts %d: median %.0f us, p10 %.0f us, p90 %.0f us, max %.0f us\n", mode.c_str(),
                us.size(), timeouts, at(0.5), at(0.1), at(0.9), us.back());
    return timeouts ? 1 : 0;
}
