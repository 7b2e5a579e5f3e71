// How long views on a Wayland session take to follow the pointer, seen from outside: the
// test session's portal moves the desktop's pointer, and a second X11 client polls one
// pixel of each view (XGetImage through Xwayland) until it shows the square around the new
// position. Several views are measured on the same moves, side by side: the program's and
// the bare reader's see the same compositor at the same moment.
//
// Usage: quendrix_portal_latency AX AY BX BY ROUNDS WINDOW:VIEW_X:VIEW_Y...
//   AX AY BX BY   the two pointer positions the rounds alternate between
//   WINDOW        an X11 window that holds a view (decimal or 0x hex), VIEW_X VIEW_Y the
//                 view's top-left corner in it
// Each view shows the 34 x 34 square around the pointer stretched to 128 x 128 (zoom 4),
// and the screen shows the coordinate picture of the tests. Prints one line per view.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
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
    if (argc < 7) {
        std::fprintf(stderr, "usage: %s AX AY BX BY ROUNDS WINDOW:VIEW_X:VIEW_Y...\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    const int pos[2][2] = {{std::atoi(argv[1]), std::atoi(argv[2])}, {std::atoi(argv[3]), std::atoi(argv[4])}};
    const int rounds = std::atoi(argv[5]);
    struct View {
        std::string name;
        xcb_window_t window;
        int x, y;
        std::vector<double> ms;
        int timeouts = 0;
    };
    std::vector<View> views;
    for (int i = 6; i < argc; ++i) {
        char* rest = nullptr;
        const unsigned long w = std::strtoul(argv[i], &rest, 0);  // decimal, or hex behind 0x
        int x = 0, y = 0;
        if (!rest || std::sscanf(rest, ":%d:%d", &x, &y) != 2) return 2;
        views.push_back({argv[i], xcb_window_t(w), x + kProbe, y + kProbe, {}, 0});
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 1;

    for (int i = 0; i < rounds; ++i) {
        const int* p = pos[i % 2];
        const uint32_t want = CoordinateColour(Source(p[0]), Source(p[1]));
        QDBusMessage m = QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop", "/org/quendrix/TestPortal",
                                                        "org.quendrix.TestPortal", "MovePointer");
        m << double(p[0]) << double(p[1]);
        const auto start = std::chrono::steady_clock::now();
        QDBusConnection::sessionBus().asyncCall(m);
        std::vector<bool> seen(views.size(), false);
        size_t left = views.size();
        while (left > 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(3)) {
            for (size_t v = 0; v < views.size(); ++v) {
                if (seen[v] || Pixel(c, views[v].window, views[v].x, views[v].y) != want) continue;
                seen[v] = true;
                --left;
                views[v].ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            }
        }
        for (size_t v = 0; v < views.size(); ++v) views[v].timeouts += seen[v] ? 0 : 1;
        // Let the compositor settle, so that every round starts from a still screen.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        QCoreApplication::processEvents();
    }
    for (View& v : views) {
        std::sort(v.ms.begin(), v.ms.end());
        const auto at = [&](double q) { return v.ms.empty() ? 0.0 : v.ms[std::min(v.ms.size() - 1, size_t(q * double(v.ms.size())))]; };
        std::printf("%s: rounds %d, timeouts %d: median %.1f ms, p10 %.1f ms, p90 %.1f ms\n", v.name.c_str(), rounds,
                    v.timeouts, at(0.5), at(0.1), at(0.9));
    }
    xcb_disconnect(c);
    return 0;
}
