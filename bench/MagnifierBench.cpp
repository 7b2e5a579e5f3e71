// One live frame of the magnifier next to the bare work it cannot avoid: the pointer
// query and the read of the same square of the screen. Run on an X server (Xvfb).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QWidget>

#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>

#include "Display.h"
#include "LiveForm.h"
#include "OSServices.h"

namespace {

int HalfWidth(int zoom) { return int(std::trunc(64.0 / zoom)) + 1; }

void BM_BarePointerAndRead(benchmark::State& state)
{
    LiveForm();
    TDisplayDevice display;
    const int h = HalfWidth(int(state.range(0)));
    for (auto _ : state) {
        TPoint p;
        QueryPointerPosition(p);
        const TPixelBuffer& img = display.Read({p.X - h, p.Y - h, p.X + h, p.Y + h});
        benchmark::DoNotOptimize(img.Bits());
    }
    state.SetLabel(display.Path());
}
BENCHMARK(BM_BarePointerAndRead)->Arg(4)->Arg(1)->Arg(10);

// Moves the X pointer to a new place and waits until the server has done it: the user's
// part of a frame, kept out of the measured time.
class PointerMover {
public:
    PointerMover() : FConn(xcb_connect(nullptr, nullptr))
    {
        FRoot = xcb_setup_roots_iterator(xcb_get_setup(FConn)).data->root;
    }
    ~PointerMover() { xcb_disconnect(FConn); }
    void Step()
    {
        ++FStep;
        xcb_warp_pointer(FConn, XCB_NONE, FRoot, 0, 0, 0, 0, int16_t(600 + FStep % 97), int16_t(500 + FStep % 89));
        free(xcb_get_input_focus_reply(FConn, xcb_get_input_focus(FConn), nullptr));
    }

private:
    xcb_connection_t* FConn;
    xcb_window_t FRoot;
    int FStep = 0;
};

// One live frame as the running program makes it while the pointer moves: one pass of
// the message loop, with the pointer at a new place each time, so that the readouts
// change. The pass paints the view (pointer, read, stretch, cross-hair), the captions
// that changed, and hands the window's new pixels to the X server.
void BM_LiveFrame(benchmark::State& state)
{
    TForm1* f = LiveForm();
    f->TrackBar1->SetPosition(int(state.range(0)));
    PointerMover mover;
    // Where the X server reports changes, a pass ends waiting for the next one: each pass
    // follows a move.
    for (int i = 0; i < 10; ++i) {
        mover.Step();
        Application->HandleMessage();
    }
    for (auto _ : state) {
        state.PauseTiming();
        mover.Step();
        state.ResumeTiming();
        Application->HandleMessage();
    }
}
BENCHMARK(BM_LiveFrame)->Arg(4)->Arg(1)->Arg(10);

// The idle handler's pass as the loop runs it, without the wait for the next change that
// follows it where the X server reports changes: the view repainted and handed to the
// server. Standing still, nothing would wake the loop for another.
void IdlePass()
{
    bool done = true;
    Application->OnIdle(Application, done);
}

// The same pass with the pointer standing still: the readouts keep their captions.
void BM_LiveFramePointerStill(benchmark::State& state)
{
    TForm1* f = LiveForm();
    f->TrackBar1->SetPosition(4);
    for (int i = 0; i < 10; ++i) IdlePass();
    for (auto _ : state) IdlePass();
}
BENCHMARK(BM_LiveFramePointerStill);

// The paint handler's work for one live picture alone, drawn into a bitmap: what the
// view costs apart from the window and the X server.
void BM_LiveFramePaint(benchmark::State& state)
{
    TForm1* f = LiveForm();
    f->TrackBar1->SetPosition(int(state.range(0)));
    TBitmap target;
    target.SetPixelFormat(pf32bit);  // the format of the window's back buffer
    target.SetSize(129, 129);
    for (auto _ : state) f->PaintBox1->PaintTo(target.Canvas());
}
BENCHMARK(BM_LiveFramePaint)->Arg(4);

// The live frame on a screen scaled by a whole factor N next to the same frame at 1x,
// both painted through the toolkit into an image of N device pixels per design pixel:
// the view reads a square N times as wide and stretches it onto N x N times the pixels.
void BM_LiveFrameScaled(benchmark::State& state)
{
    TForm1* f = LiveForm();
    f->TrackBar1->SetPosition(int(state.range(0)));
    const int n = int(state.range(1));
    QImage target(129 * n, 129 * n, QImage::Format_RGB32);
    target.setDevicePixelRatio(n);
    const TRect view = f->PaintBox1->BoundsRect();
    const QRegion area(view.Left, view.Top, view.Width(), view.Height());
    // The view's paint alone: the window's face under it is the window's work, which the
    // frames in a window above count.
    WidgetOf(f)->setAutoFillBackground(false);
    for (auto _ : state) WidgetOf(f)->render(&target, QPoint(), area, QWidget::RenderFlags());
    WidgetOf(f)->setAutoFillBackground(true);
}
BENCHMARK(BM_LiveFrameScaled)->ArgNames({"zoom", "N"})->Args({4, 1})->Args({4, 2})->Args({1, 1})->Args({1, 2})->Args({10, 1})->Args({10, 2});

// The same frame painted on the window itself and sent to the X server.
void BM_LiveFrameOnScreen(benchmark::State& state)
{
    TForm1* f = LiveForm();
    f->TrackBar1->SetPosition(4);
    for (auto _ : state) f->PaintBox1->Repaint();
}
BENCHMARK(BM_LiveFrameOnScreen);

// One pass of the idle handler with the magnifier on: it invalidates the view, the paint
// reaches the window and the window reaches the X server. Iterations per second are the
// most frames a second the program makes where the screen changes all the time.
void BM_IdleLoopFrame(benchmark::State& state)
{
    TForm1* f = LiveForm();
    f->TrackBar1->SetPosition(4);
    for (auto _ : state) IdlePass();
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IdleLoopFrame)->MinTime(2.0);

// What two caption changes cost when the pointer has moved: the assignments and the
// repaint they ask for, processed and handed to the X server.
void BM_CoordinateCaptions(benchmark::State& state)
{
    TForm1* f = LiveForm();
    Application->OnIdle = nullptr;
    Application->ProcessMessages();
    int i = 0;
    for (auto _ : state) {
        ++i;
        f->LabelX->SetCaption(IntToStr(1000 + (i & 1)));
        f->LabelY->SetCaption(IntToStr(700 + (i & 1)));
        Application->ProcessMessages();
    }
    f->ApplicationActivate(Application);
}
BENCHMARK(BM_CoordinateCaptions);

}  // namespace
