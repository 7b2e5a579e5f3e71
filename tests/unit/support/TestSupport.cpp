// The helpers of TestSupport.h that are the same on every platform.
#include "TestSupport.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "Display.h"
#include "Internal.h"
#include "Platform.h"

using namespace vcl;

namespace {

// Test paths are UTF-8, as the layer's are; the standard library would take a plain
// string in the system's code page on Windows.
std::filesystem::path PathOf(const std::string& utf8) { return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())); }

}  // namespace

void RenderControl(TControl* c, TBitmap* target, TColor background)
{
    target->SetPixelFormat(pf24bit);
    target->SetSize(c->Width(), c->Height());
    target->Canvas()->Brush()->SetColor(background);
    target->Canvas()->FillRect({0, 0, c->Width(), c->Height()});
    auto* g = dynamic_cast<TGraphicControl*>(c);
    ASSERT_NE(g, nullptr) << "only a graphic control paints itself into a bitmap";
    // As the control's window paints it: a fresh device context, the whole control.
    const std::unique_ptr<TPaintDevice> device = OpenPictureDevice(BitmapPixelsForWrite(*target));
    g->PaintOn(*device, c->ClientRect());
}

TColor PixelAt(const TBitmap& b, int x, int y)
{
    const uint8_t* row = b.ScanLine(y);
    return RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
}

TColor PixelAt(const TPixelBuffer& p, int x, int y) { return FromRgb32(p.Rgb(x, y)); }

FakeScreen::FakeScreen(const TPixelBuffer& image) { SetFakeScreen(&image); }

FakeScreen::~FakeScreen()
{
    SetFakeScreen(nullptr);
    SetFakeScreenState({}, true);
    SetFakeScreenReportsChanges(false);
}

void FakeScreen::SetState(const std::string& statusLine, bool pointerKnown) { SetFakeScreenState(statusLine, pointerKnown); }

void FakeScreen::SetReportsChanges(bool reports) { SetFakeScreenReportsChanges(reports); }

void FakeScreen::MovePointer(int x, int y) { SetFakePointer({x, y}); }

TPixelBuffer FakeScreen::Coordinates(int width, int height)
{
    TPixelBuffer img(width, height, TBufferFormat::BGRX32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) img.SetRgb(x, y, ToRgb32(CoordinateColor(x, y)));
    return img;
}

TColor FakeScreen::CoordinateColor(int x, int y) { return RGB(x % 256, y % 256, x / 256 + 16 * (y / 256)); }

ErrorRecorder::ErrorRecorder()
{
    Application->OnException = [this](TObject*, const std::exception& e) { Messages.push_back(e.what()); };
}

ErrorRecorder::~ErrorRecorder() { Application->OnException = nullptr; }

void SendMouse(TControl* c, MouseAction a, TMouseButton b, int x, int y)
{
    // The button that is held while it is pressed, as the window reports it.
    const TShiftState held = b == mbRight ? TShiftState{ssRight} : b == mbMiddle ? TShiftState{ssMiddle} : TShiftState{ssLeft};
    switch (a) {
    case MouseAction::Press: c->RouteMouseDown(b, {x, y}, held, false); break;
    case MouseAction::DoubleClick: c->RouteMouseDown(b, {x, y}, held, true); break;
    case MouseAction::Release: c->RouteMouseUp(b, {x, y}, {}, false); break;
    case MouseAction::Move: c->RouteMouseMove({x, y}, {}); break;
    }
}

void PostMouse(TControl* c, MouseAction a, TMouseButton b, int x, int y)
{
    Platform().Loop().Post([=, alive = c->Alive()] {
        if (alive.Holds()) SendMouse(c, a, b, x, y);
    });
}

void Click(TControl* c)
{
    SendMouse(c, MouseAction::Press);
    SendMouse(c, MouseAction::Release);
}

void SendEnter(TControl* c) { c->RoutePointerCrossed(true); }

void SendLeave(TControl* c) { c->RoutePointerCrossed(false); }

void PostToLoop(std::function<void()> f) { Platform().Loop().Post(std::move(f)); }

struct LoopTimer::State {
    bool Alive = true;
};

LoopTimer::LoopTimer(int milliseconds, std::function<void()> f, bool repeat) : FState(std::make_shared<State>())
{
    // The loop's timer holds only a weak reference: once the test's timer has gone, a
    // firing that was already due does nothing.
    struct Tick {
        static void Schedule(std::weak_ptr<State> state, int ms, std::shared_ptr<std::function<void()>> f, bool repeat)
        {
            Platform().Loop().After(ms, [state, ms, f, repeat] {
                const std::shared_ptr<State> s = state.lock();
                if (!s || !s->Alive) return;
                if (repeat) Schedule(state, ms, f, repeat);
                (*f)();
            });
        }
    };
    Tick::Schedule(FState, milliseconds, std::make_shared<std::function<void()>>(std::move(f)), repeat);
}

LoopTimer::~LoopTimer() { FState->Alive = false; }

std::string TempDir::File(const std::string& name) const
{
    std::string inside = name;
    for (char& ch : inside)
        if (ch == '/') ch = char(std::filesystem::path::preferred_separator);
    return FPath + char(std::filesystem::path::preferred_separator) + inside;
}

TempDir::~TempDir()
{
    // A server's socket in the folder may go away by itself meanwhile.
    std::error_code ignored;
    std::filesystem::remove_all(PathOf(FPath), ignored);
}

void TempDir::Write(const std::string& name, const std::string& bytes) const
{
    std::ofstream(PathOf(File(name)), std::ios::binary) << bytes;
}

std::string TempDir::Read(const std::string& name) const
{
    std::ifstream in(PathOf(File(name)), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
