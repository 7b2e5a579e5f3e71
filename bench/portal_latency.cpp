// How long a view on a Wayland session takes to follow the pointer, seen from outside:
// the test session's portal moves the desktop's pointer, and a second X11 client polls
// one pixel of the view (XGetImage through Xwayland) until it shows the square around
// the new position. Measures the program and the bare reader alike.
//
// Usage: quendrix_portal_latency WINDOW VIEW_X VIEW_Y AX AY BX BY ROUNDS
//   WINDOW        the X11 window that holds the view (decimal or 0x hex)
//   VIEW_X VIEW_Y the view's top-left corner in the window
//   AX AY BX BY   the two pointer positions the rounds alternate between
// The view shows the 34 x 34 square around the pointer stretched to 128 x 128 (zoom 4),
// and the screen shows the coordinate picture of the tests.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

constexpr int kHalf = 17, kProbe = 10;  // zoom 4; a view pixel off the cross-hair

uint32_t CoordinateColour(int x, int y) { return uint32_t(x % 256) << 16 | uint32_t(y % 256) << 8 | uint32_t((x / 256 + 16 * (y / 256)) % 256); }

// The screen pixel that view pixel kProbe shows with the pointer at p.
int Source(int p) { return p - kHalf + (2 * kProbe + 1) * (2 * kHalf) / 256; }

uint32_t Pixel(xcb_connection_t* c, xcb_window_t w, int x, int y)
{
    xcb_get_image_reply_t* r =
        xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, int16_t(x), int16_t(y), 1, 1, ~0u), nullptr);
    if (!r) return 0xFFFFFFFFu;
    uint32_t v = 0;
    if (xcb_get_image_data_length(r) >= 4) v = *reinterpret_cast<const uint32_t*>(xcb_get_image_data(r)) & 0xFFFFFF;
    free(r);
    return v;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 9) {
        std::fprintf(stderr, "usage: %s WINDOW VIEW_X VIEW_Y AX AY BX BY ROUNDS\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    const xcb_window_t window = xcb_window_t(std::strtoul(argv[1], nullptr, 0));
    const int vx = std::atoi(argv[2]) + kProbe, vy = std::atoi(argv[3]) + kProbe;
    const int pos[2][2] = {{std::atoi(argv[4]), std::atoi(argv[5])}, {std::atoi(argv[6]), std::atoi(argv[7])}};
    const int rounds = std::atoi(argv[8]);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 1;

    std::vector<double> ms;
    int timeouts = 0;
    for (int i = 0; i < rounds; ++i) {
        const int* p = pos[i % 2];
        const uint32_t want = CoordinateColour(Source(p[0]), Source(p[1]));
        QDBusMessage m = QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop", "/org/quendrix/TestPortal",
                                                        "org.quendrix.TestPortal", "MovePointer");
        m << double(p[0]) << double(p[1]);
        const auto start = std::chrono::steady_clock::now();
        QDBusConnection::sessionBus().asyncCall(m);
        bool seen = false;
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(3)) {
            if (Pixel(c, window, vx, vy) == want) {
                seen = true;
                break;
            }
        }
        const double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (seen)
            ms.push_back(elapsed);
        else
            ++timeouts;
        // Let the compositor settle, so that every round starts from a still screen.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        QCoreApplication::processEvents();
    }
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, size_t(q * double(ms.size())))]; };
    std::printf("rounds %d, timeouts %d: median %.1f ms, p10 %.1f ms, p90 %.1f ms\n", rounds, timeouts, at(0.5), at(0.1),
                at(0.9));
    xcb_disconnect(c);
    return timeouts == rounds ? 1 : 0;
}
