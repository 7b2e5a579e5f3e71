// Counts the frames of a running program from outside, through the X server's RECORD
// extension: every live frame of the magnifier reads the screen square once, as one
// MIT-SHM GetImage request (or one core GetImage where the server has no shared memory),
// so the number of those requests from the program's X clients is its number of frames.
// The program has two connections (the toolkit's and the display device's own); the
// X-Resource extension tells which clients belong to its process.
//
// Usage: quendrix_frame_count PID FRAMES TIMEOUT_SECONDS
//   PID      the program's process
//   FRAMES   stop once this many frames have been seen
// Prints "FRAMES SECONDS" (frames seen, seconds from the first to the last of them) and
// exits with 0 when FRAMES were reached, with 1 when the time ran out first.
#include <xcb/record.h>
#include <xcb/res.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint8_t kCoreGetImage = 73;
constexpr uint8_t kShmGetImage = 4;
// Categories of the data RECORD delivers.
constexpr uint8_t kFromClient = 1;
constexpr uint8_t kEndOfData = 5;

std::atomic<long> g_frames{0};
// Nanoseconds on the steady clock; 0 until the first frame.
std::atomic<long long> g_first{0}, g_last{0};

long long now_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void report_and_exit(int code)
{
    const double seconds = double(g_last.load() - g_first.load()) / 1e9;
    std::printf("%ld %.3f\n", g_frames.load(), seconds);
    std::fflush(stdout);
    _exit(code);
}

// The recorded data is the program's requests one after another, each with its length
// in four-byte units at bytes 2..3 (0 there means a BIG-REQUESTS length follows).
long count_requests(const uint8_t* data, size_t size)
{
    long n = 0;
    size_t at = 0;
    while (at + 4 <= size) {
        uint32_t units = uint32_t(data[at + 2]) | uint32_t(data[at + 3]) << 8;
        if (units == 0) {
            if (at + 8 > size) break;
            std::memcpy(&units, data + at + 4, 4);
        }
        if (units == 0) break;
        at += size_t(units) * 4;
        ++n;
    }
    return n;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s WINDOW FRAMES TIMEOUT_SECONDS\n", argv[0]);
        return 2;
    }
    const auto pid = uint32_t(std::strtoul(argv[1], nullptr, 10));
    const long want = std::atol(argv[2]);
    const double timeout = std::atof(argv[3]);

    // RECORD delivers its data on a connection of its own; the context is made on another.
    xcb_connection_t* control = xcb_connect(nullptr, nullptr);
    xcb_connection_t* data = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(control) || xcb_connection_has_error(data)) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    const char shm[] = "MIT-SHM";
    xcb_query_extension_reply_t* ext =
        xcb_query_extension_reply(control, xcb_query_extension(control, sizeof shm - 1, shm), nullptr);
    const uint8_t shm_major = ext && ext->present ? ext->major_opcode : 0;
    free(ext);

    xcb_record_range_t ranges[2] = {};
    ranges[0].core_requests = {kCoreGetImage, kCoreGetImage};
    int nranges = 1;
    if (shm_major) {
        ranges[1].ext_requests.major = {shm_major, shm_major};
        ranges[1].ext_requests.minor = {kShmGetImage, kShmGetImage};
        nranges = 2;
    }
    // Every client of the process, by the base of its resource identifiers.
    std::vector<xcb_record_client_spec_t> clients;
    const xcb_res_client_id_spec_t all{0, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    if (xcb_res_query_client_ids_reply_t* ids =
            xcb_res_query_client_ids_reply(control, xcb_res_query_client_ids(control, 1, &all), nullptr)) {
        for (auto it = xcb_res_query_client_ids_ids_iterator(ids); it.rem; xcb_res_client_id_value_next(&it)) {
            const auto& [id, length] = *it.data;
            if (length == 4 && *xcb_res_client_id_value_value(it.data) == pid) clients.push_back(id.client);
        }
        free(ids);
    }
    if (clients.empty()) {
        std::fprintf(stderr, "process %u has no X connection\n", pid);
        return 2;
    }
    const xcb_record_context_t context = xcb_generate_id(control);
    xcb_generic_error_t* error = xcb_request_check(
        control, xcb_record_create_context_checked(control, context, 0, uint32_t(clients.size()), uint32_t(nranges),
                                                   clients.data(), ranges));
    if (error) {
        std::fprintf(stderr, "cannot record process %u (X error %d)\n", pid, error->error_code);
        free(error);
        return 2;
    }

    std::thread([timeout] {
        std::this_thread::sleep_for(std::chrono::duration<double>(timeout));
        report_and_exit(1);
    }).detach();

    const xcb_record_enable_context_cookie_t cookie = xcb_record_enable_context(data, context);
    while (xcb_record_enable_context_reply_t* reply = xcb_record_enable_context_reply(data, cookie, nullptr)) {
        if (reply->category == kFromClient) {
            const long n = count_requests(xcb_record_enable_context_data(reply),
                                          size_t(xcb_record_enable_context_data_length(reply)));
            if (n > 0) {
                g_last = now_ns();
                if (g_first == 0) g_first = g_last.load();
                g_frames += n;
            }
        }
        const bool ended = reply->category == kEndOfData;
        free(reply);
        if (g_frames >= want) report_and_exit(0);
        if (ended) break;
    }
    report_and_exit(1);
}
