// Measures the start-up time of the program as the user sees it: from exec to the first
// live frame of the magnifier on the screen. It starts the program, polls one pixel of
// the view through the X server until it shows the expected colour, reads the program's
// resident memory a second later, ends it and does it again.
//
// Usage: quendrix_startup EXE VIEW_X VIEW_Y RRGGBB [RUNS]
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "XPixel.h"

namespace {


long ResidentKiB(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s EXE VIEW_X VIEW_Y RRGGBB [RUNS]\n", argv[0]);
        return 2;
    }
    const char* exe = argv[1];
    const int x = std::atoi(argv[2]), y = std::atoi(argv[3]);
    const uint32_t want = uint32_t(std::strtoul(argv[4], nullptr, 16));
    const int runs = argc > 5 ? std::atoi(argv[5]) : 10;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 1;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;

    std::vector<double> ms;
    std::vector<long> rss;
    for (int i = 0; i < runs; ++i) {
        while (ReadPixel(c, root, x, y) == want) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto t0 = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            execl(exe, exe, static_cast<char*>(nullptr));
            _exit(127);
        }
        bool seen = false;
        while (std::chrono::steady_clock::now() - t0 < std::chrono::seconds(10)) {
            if (ReadPixel(c, root, x, y) == want) {
                seen = true;
                break;
            }
        }
        const auto t1 = std::chrono::steady_clock::now();
        if (seen) ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if (seen) rss.push_back(ResidentKiB(pid));
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    xcb_disconnect(c);
    if (ms.empty()) {
        std::printf("the view never showed the expected colour\n");
        return 1;
    }
    std::sort(ms.begin(), ms.end());
    std::sort(rss.begin(), rss.end());
    std::printf("start-up to the first live frame: median %.0f ms, min %.0f ms, max %.0f ms (%zu runs); "
                "resident memory a second later: median %ld KiB\n",
                ms[ms.size() / 2], ms.front(), ms.back(), ms.size(), rss[rss.size() / 2]);
    return 0;
}
