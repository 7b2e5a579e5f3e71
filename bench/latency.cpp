// Measures, from a second X client, how long after a pointer move the magnifier view of
// the running program shows the new square: warp the pointer, then poll one pixel of
// the view until it changes.
//
// Usage: quendrix_latency VIEW_X VIEW_Y AX AY BX BY [ROUNDS]
// VIEW_X, VIEW_Y: the screen position of a view pixel; the pointer alternates between
// A and B, whose squares must look different at that pixel.
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "XPixel.h"

int main(int argc, char** argv)
{
    if (argc < 7) {
        std::fprintf(stderr, "usage: %s VIEW_X VIEW_Y AX AY BX BY [ROUNDS]\n", argv[0]);
        return 2;
    }
    const int vx = std::atoi(argv[1]), vy = std::atoi(argv[2]);
    const int pts[2][2] = {{std::atoi(argv[3]), std::atoi(argv[4])}, {std::atoi(argv[5]), std::atoi(argv[6])}};
    const int rounds = argc > 7 ? std::atoi(argv[7]) : 200;

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;

    std::vector<double> us;
    int timeouts = 0;
    for (int i = 0; i < rounds + 5; ++i) {
        const int* p = pts[i % 2];
        const uint32_t before = ReadPixel(c, root, vx, vy);
        const auto t0 = std::chrono::steady_clock::now();
        xcb_warp_pointer(c, XCB_NONE, root, 0, 0, 0, 0, int16_t(p[0]), int16_t(p[1]));
        xcb_flush(c);
        bool changed = false;
        std::chrono::steady_clock::time_point t1;
        while (std::chrono::steady_clock::now() - t0 < std::chrono::seconds(1)) {
            if (ReadPixel(c, root, vx, vy) != before) {
                t1 = std::chrono::steady_clock::now();
                changed = true;
                break;
            }
        }
        if (i >= 5) {  // the first rounds warm up
            if (changed)
                us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
            else
                ++timeouts;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    xcb_disconnect(c);
    if (us.empty()) {
        std::printf("no change seen in %d rounds\n", rounds);
        return 1;
    }
    std::sort(us.begin(), us.end());
    auto at = [&](double q) { return us[std::min(us.size() - 1, size_t(q * double(us.size())))]; };
    std::printf("rounds %zu, timeouts %d: median %.0f us, p10 %.0f us, p90 %.0f us, max %.0f us\n", us.size(), timeouts,
                at(0.5), at(0.1), at(0.9), us.back());
    return timeouts ? 1 : 0;
}
