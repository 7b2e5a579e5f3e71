#include "posix/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

// The signals that end a session: a logout or a service manager (SIGTERM), a closed
// terminal (SIGHUP), Ctrl+C (SIGINT). The handler only writes the signal's number into
// a pipe; the message loop reads it and closes the main window the normal way.
constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};
int gEndSignalPipe[2] = {-1, -1};
// Counted atomically: the toolkit's threads take signals too, so two of them can arrive
// at the same moment in two threads.
std::atomic<int> gEndSignalsSeen{0};
static_assert(std::atomic<int>::is_always_lock_free, "used in a signal handler");

extern "C" void OnEndSignal(int sig)
{
    // A second signal means the first one's close is taking too long, or hangs: the
    // process ends at once, as without a handler.
    if (gEndSignalsSeen.fetch_add(1) > 0) {
        ::signal(sig, SIG_DFL);
        ::raise(sig);
        return;
    }
    const int savedErrno = errno;
    const unsigned char b = static_cast<unsigned char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(gEndSignalPipe[1], &b, 1);
    errno = savedErrno;
}

}  // namespace

int InstallEndSignals()
{
    if (::pipe2(gEndSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
    struct sigaction sa {};
    sa.sa_handler = OnEndSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : kEndSignals) sigaddset(&sa.sa_mask, sig);
    sa.sa_flags = SA_RESTART;
    for (int sig : kEndSignals) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        ::sigaction(sig, &sa, nullptr);
    }
    return gEndSignalPipe[0];
}

void DrainEndSignals(int fd)
{
    unsigned char b[16];
    while (::read(fd, b, sizeof b) > 0) {
    }
}

std::string ExecutablePath()
{
    // The path exactly as the system has it: a folder whose name is not UTF-8 (an old
    // archive unpacked in Latin-1, say) must still lead back to that folder.
    std::string path(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0) return {};
        if (size_t(n) < path.size()) {
            path.resize(size_t(n));
            return path;
        }
        path.resize(path.size() * 2);
    }
}
