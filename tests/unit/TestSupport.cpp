/*
 * Backs the unit tests by painting controls and forms into 24-bit bitmaps, feeding mouse input
 * straight into a control's routing, and swapping process-wide state for the length of a test. The
 * fake screen, the error recorder and the file size limit set such state while they live and put
 * it back in their destructors, so a test holds them as local objects. Posted input runs only once
 * the platform's loop is processed, while sent input has been handled when the call returns.
 */
#include "TestSupport.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QWidget>

#include "Display.h"
#include "qt/QtInternal.h"
#include "qt/QtWindow.h"

using namespace vcl;

void RenderControl(TControl* c, TBitmap* target, TColor background)
{
    // PixelAt steps three bytes per pixel, so the format is fixed here whatever the caller's
    // bitmap had before.
    target->SetPixelFormat(pf24bit);
    target->SetSize(c->Width(), c->Height());
    target->Canvas()->Brush()->SetColor(background);
    target->Canvas()->FillRect({0, 0, c->Width(), c->Height()});
    if (auto* g = dynamic_cast<TGraphicControl*>(c)) {
        // As the control's window paints it: a fresh device context, the whole control.
        const std::unique_ptr<TPaintDevice> device = OpenPictureDevice(BitmapPixelsForWrite(*target));
        g->PaintOn(*device, c->ClientRect());
        return;
    }
    // The image is a view of the bitmap's own pixels, so nothing is copied back. Empty render
    // flags leave out the window background and the children, which lets the fill above show
    // through.
    QImage img = WritableImageView(BitmapPixelsForWrite(*target));
    WidgetOf(c)->render(&img, QPoint(), QRegion(), QWidget::RenderFlags());
}

void RenderForm(TForm* f, TBitmap* target)
{
    target->SetPixelFormat(pf24bit);
    target->SetSize(f->ClientWidth(), f->ClientHeight());
    QImage img = WritableImageView(BitmapPixelsForWrite(*target));
    WidgetOf(f)->render(&img, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
}

TColor PixelAt(const TBitmap& b, int x, int y)
{
    // Bytes lie as blue, green, red: for x = 2 they are row[6], row[7] and row[8]. The bitmap must
    // be pf24bit and x within its width.
    const uint8_t* row = b.ScanLine(y);
    return RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
}

FileSizeLimit::FileSizeLimit(unsigned long bytes)
{
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    FOldCur = limit.rlim_cur;
    // The default action of SIGXFSZ ends the process; ignored, it lets the write fail with an
    // error instead. Only the soft limit is lowered, so the destructor may raise it again without
    // privileges.
    FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = bytes;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) ADD_FAILURE() << "the file size limit cannot be set";
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = FOldCur;
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, FOldHandler);
}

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

// Pixel (300, 520) gives red 44, green 8 and blue 1 + 16 * 2 = 33. Colours are unique up to 4096 x
// 4096, where blue reaches 255.
TColor FakeScreen::CoordinateColor(int x, int y) { return RGB(x % 256, y % 256, x / 256 + 16 * (y / 256)); }

ErrorRecorder::ErrorRecorder()
{
    // The handler captures this, so the destructor must clear it. Recorders do not nest: a second
    // one replaces the first's handler.
    Application->OnException = [this](TObject*, const std::exception& e) { Messages.push_back(e.what()); };
}

ErrorRecorder::~ErrorRecorder() { Application->OnException = nullptr; }

void SendMouse(TControl* c, MouseAction a, Qt::MouseButton b, int x, int y)
{
    const TMouseButton button = b == Qt::RightButton ? mbRight : b == Qt::MiddleButton ? mbMiddle : mbLeft;
    const TShiftState held = ShiftFromQt(Qt::NoModifier, b);
    switch (a) {
    case MouseAction::Press: c->RouteMouseDown(button, {x, y}, held, false); break;
    case MouseAction::DoubleClick: c->RouteMouseDown(button, {x, y}, held, true); break;
    case MouseAction::Release: c->RouteMouseUp(button, {x, y}, {}, false); break;
    case MouseAction::Move: c->RouteMouseMove({x, y}, {}); break;
    }
}

void PostMouse(TControl* c, MouseAction a, Qt::MouseButton b, int x, int y)
{
    // The control may be destroyed before the loop gets here, so the input is dropped unless the
    // alive token still holds.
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

TempDir::TempDir()
{
    char pattern[] = "/tmp/quendrix-test-XXXXXX";
    const char* p = mkdtemp(pattern);
    FPath = p ? p : "/tmp";
}

TempDir::~TempDir()
{
    // A server's socket in the folder may go away by itself meanwhile.
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
}

void TempDir::Write(const std::string& name, const std::string& bytes) const
{
    std::ofstream(File(name), std::ios::binary) << bytes;
}

std::string TempDir::Read(const std::string& name) const
{
    std::ifstream in(File(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
