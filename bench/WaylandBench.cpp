// The program's own share of a frame on a Wayland session: from the arrival of a PipeWire
// buffer that changes the picture (the stream's process callback) to the view painted with
// it and handed to the X server. Runs in the headless Wayland session of the tests
// (scripts/bench.sh starts one), whose portal moves the pointer on request; elsewhere it
// says so and skips.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>

#include <chrono>
#include <string>

#include "Display.h"
#include "LiveForm.h"
#include "OSServices.h"

using namespace vcl;

namespace {

int64_t Now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The test session's portal moves the desktop's pointer.
void MovePointer(int x, int y)
{
    QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                                    QStringLiteral("/org/quendrix/TestPortal"),
                                                    QStringLiteral("org.quendrix.TestPortal"), QStringLiteral("MovePointer"));
    m << double(x) << double(y);
    QDBusConnection::sessionBus().asyncCall(m);
}

// Handles events until an arrival newer than `after` has come; false after 5 s.
bool WaitForArrival(int64_t after)
{
    QElapsedTimer t;
    t.start();
    while (DisplayLastArrival() <= after) {
        if (t.elapsed() > 5000) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

void BM_ArrivalToViewOnScreen(benchmark::State& state)
{
    TForm1* f = LiveForm();
    if (std::string(DisplayPath(f->ScreenCanvas()->Handle())) != "portal") {
        state.SkipWithError("needs the headless Wayland session of the tests");
        return;
    }
    // The first frames, once the portal has granted the screen.
    MovePointer(600, 500);
    if (!WaitForArrival(0)) {
        state.SkipWithError("no frames from the portal");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        const int64_t before = DisplayLastArrival();
        ++i;
        MovePointer(600 + (i % 2) * 37, 500 + (i % 3) * 11);
        if (!WaitForArrival(before)) {
            state.SkipWithError("the pointer's move did not arrive");
            return;
        }
        const int64_t arrival = DisplayLastArrival();
        // One pass of the running program's idle handler: the view is invalidated and
        // painted, and the window's picture goes to the X server.
        bool done = false;
        f->ApplicationIdle(Application, done);
        state.SetIterationTime(double(Now() - arrival) / 1e9);
    }
}
BENCHMARK(BM_ArrivalToViewOnScreen)->UseManualTime()->Iterations(40)->Unit(benchmark::kMicrosecond);

}  // namespace
