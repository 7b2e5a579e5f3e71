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

void RenderControl(TControl* c, TBitmap* target, TColor background)
{
    target->SetPixelFormat(pf24bit);
    target->SetSize(c->Width(), c->Height());
    target->Canvas()->Brush()->SetColor(background);
    target->Canvas()->FillRect({0, 0, c->Width(), c->Height()});
    QImage img = WritableImageView(BitmapPixelsForWrite(*target));
    c->Widget()->render(&img, QPoint(), QRegion(), QWidget::RenderFlags());
}

void RenderForm(TForm* f, TBitmap* target)
{
    target->SetPixelFormat(pf24bit);
    target->SetSize(f->ClientWidth(), f->ClientHeight());
    QImage img = WritableImageView(BitmapPixelsForWrite(*target));
    f->Widget()->render(&img, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
}

TColor PixelAt(const TBitmap& b, int x, int y)
{
    const uint8_t* row = b.ScanLine(y);
    return RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
}

FileSizeLimit::FileSizeLimit(unsigned long bytes)
{
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    FOldCur = limit.rlim_cur;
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
}

void FakeScreen::SetState(const std::string& statusLine, bool pointerKnown) { SetFakeScreenState(statusLine, pointerKnown); }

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

namespace {

QMouseEvent* MakeMouse(TControl* c, MouseAction a, Qt::MouseButton b, int x, int y)
{
    QEvent::Type t = QEvent::MouseButtonPress;
    Qt::MouseButtons held = b;
    switch (a) {
    case MouseAction::Press: t = QEvent::MouseButtonPress; break;
    case MouseAction::Release:
        t = QEvent::MouseButtonRelease;
        held = Qt::NoButton;
        break;
    case MouseAction::DoubleClick: t = QEvent::MouseButtonDblClick; break;
    case MouseAction::Move:
        t = QEvent::MouseMove;
        held = Qt::NoButton;
        b = Qt::NoButton;
        break;
    }
    const QPointF local(x, y);
    return new QMouseEvent(t, local, c->Widget()->mapToGlobal(local), b, held, Qt::NoModifier);
}

}  // namespace

void SendMouse(TControl* c, MouseAction a, Qt::MouseButton b, int x, int y)
{
    QMouseEvent* e = MakeMouse(c, a, b, x, y);
    QCoreApplication::sendEvent(c->Widget(), e);
    delete e;
}

void PostMouse(TControl* c, MouseAction a, Qt::MouseButton b, int x, int y)
{
    QCoreApplication::postEvent(c->Widget(), MakeMouse(c, a, b, x, y));
}

void Click(TControl* c)
{
    SendMouse(c, MouseAction::Press);
    SendMouse(c, MouseAction::Release);
}

void SendEnter(TControl* c)
{
    QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(c->Widget(), &e);
}

void SendLeave(TControl* c)
{
    QEvent e(QEvent::Leave);
    QCoreApplication::sendEvent(c->Widget(), &e);
}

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
