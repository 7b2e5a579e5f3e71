// Keeps the pointer moving over one X connection, for soak runs and frame-rate
// measurements: every INTERVAL_US microseconds it warps the pointer to the next point of
// a circle around (CX, CY), until SECONDS have passed. Each move is done by the server
// before the next one is sent. Prints how many moves it made.
//
// Usage: quendrix_pointer_dance CX CY RADIUS SECONDS [INTERVAL_US]
#include <xcb/xcb.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s CX CY RADIUS SECONDS [INTERVAL_US]\n", argv[0]);
        return 2;
    }
    const int cx = std::atoi(argv[1]), cy = std::atoi(argv[2]), r = std::atoi(argv[3]);
    const double seconds = std::atof(argv[4]);
    const int interval = argc > 5 ? std::atoi(argv[5]) : 2000;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 1;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long moves = 0;
    while (std::chrono::steady_clock::now() < end) {
        const double a = double(moves % 360) * 3.14159265358979 / 180.0;
        xcb_warp_pointer(c, XCB_NONE, root, 0, 0, 0, 0, int16_t(cx + r * std::cos(a)), int16_t(cy + r * std::sin(a)));
        // Wait until the server has done it: a busy server must not fall behind and go
        // on moving the pointer after the dance has ended.
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        ++moves;
        std::this_thread::sleep_for(std::chrono::microseconds(interval));
    }
    xcb_disconnect(c);
    std::printf("%ld\n", moves);
    return 0;
}
