// The platform's part of TestSupport.h on Linux: a window's picture through Qt's own
// rendering, the desktop's palette, a temporary folder, and a full disk played by the
// file-size limit of the process.
#include "TestSupport.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QEvent>
#include <QImage>
#include <QPaintEvent>
#include <QPointer>
#include <QPalette>
#include <QRegion>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>

#include "qt/QtInternal.h"
#include "qt/QtWindow.h"

namespace {

// Paints a widget (the part `region` of it, or all) into a picture of n device pixels a
// design pixel, as a window on a screen scaled by n is painted.
TPixelBuffer RenderScaled(QWidget* w, QSize size, int n, const QRegion& region, QWidget::RenderFlags flags)
{
    QImage img(size * n, QImage::Format_RGB32);
    img.setDevicePixelRatio(n);
    img.fill(Qt::magenta);
    w->render(&img, QPoint(), region, flags);
    img.setDevicePixelRatio(1);
    TPixelBuffer out;
    FromImage(img, out, TBufferFormat::BGRX32);
    return out;
}

}  // namespace

void RenderForm(TForm* f, TBitmap* target)
{
    target->SetPixelFormat(pf24bit);
    target->SetSize(f->ClientWidth(), f->ClientHeight());
    QImage img = WritableImageView(BitmapPixelsForWrite(*target));
    WidgetOf(f)->render(&img, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
}

TPixelBuffer RenderFormScaled(TForm* f, int n)
{
    QWidget* w = WidgetOf(f);
    return RenderScaled(w, w->size(), n, QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
}

TPixelBuffer RenderControlScaled(TControl* c, int n)
{
    const TRect r = c->BoundsInWindow();
    return RenderScaled(WidgetOf(c), QSize(r.Width(), r.Height()), n, QRegion(r.Left, r.Top, r.Width(), r.Height()),
                        QWidget::RenderFlags());
}

TColor DesktopPaletteColor(TColor systemColor)
{
    QPalette::ColorRole role = QPalette::Window;
    switch (systemColor) {
    case clBtnFace: role = QPalette::Button; break;
    case clHighlight: role = QPalette::Highlight; break;
    case clHighlightText: role = QPalette::HighlightedText; break;
    default: ADD_FAILURE() << "no palette role for system colour " << std::hex << systemColor; break;
    }
    const QColor c = QGuiApplication::palette().color(QPalette::Active, role);
    return vcl::RGB(c.red(), c.green(), c.blue());
}

struct FileSizeLimit::State {
    rlim_t OldCur = 0;
    void (*OldHandler)(int) = nullptr;
};

FileSizeLimit::FileSizeLimit(unsigned long bytes) : FState(std::make_unique<State>())
{
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    FState->OldCur = limit.rlim_cur;
    FState->OldHandler = std::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = bytes;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) ADD_FAILURE() << "the file size limit cannot be set";
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = FState->OldCur;
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, FState->OldHandler);
}

std::string TempDir::MakeFolder()
{
    char pattern[] = "/tmp/quendrix-test-XXXXXX";
    const char* p = mkdtemp(pattern);
    return p ? p : "/tmp";
}

// A widget with a slot that takes a URL serves as the handler of a scheme.
struct OpenRecorder::State : QTextBrowser {
    std::vector<std::string> Opened;

protected:
    void doSetSource(const QUrl& url, QTextDocument::ResourceType) override { Opened.push_back(url.toString().toStdString()); }
};

OpenRecorder::OpenRecorder() : FState(std::make_unique<State>())
{
    QDesktopServices::setUrlHandler("quendrix-test", FState.get(), "setSource");
}

OpenRecorder::~OpenRecorder() { QDesktopServices::unsetUrlHandler("quendrix-test"); }

std::vector<std::string> OpenRecorder::Opened() const { return FState->Opened; }

// The window's repaints are its update requests; the paints of a part of it are paint
// events whose region meets the part.
struct PaintCounter::State : QObject {
    QPointer<QWidget> Window;
    QRect Area;
    std::function<void()> OnAreaPaint;
    int WindowPaints = 0;
    int AreaPaints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::UpdateRequest) ++WindowPaints;
        if (e->type() == QEvent::Paint && static_cast<QPaintEvent*>(e)->region().intersects(Area)) {
            ++AreaPaints;
            if (OnAreaPaint) OnAreaPaint();
        }
        return false;
    }
};

PaintCounter::PaintCounter(TForm* f, const TRect& area, std::function<void()> onAreaPaint) : FState(std::make_unique<State>())
{
    FState->Window = WidgetOf(f);
    FState->Area = QRect(area.Left, area.Top, area.Width(), area.Height());
    FState->OnAreaPaint = std::move(onAreaPaint);
    FState->Window->installEventFilter(FState.get());
}

PaintCounter::~PaintCounter()
{
    if (FState->Window) FState->Window->removeEventFilter(FState.get());
}

int PaintCounter::WindowPaints() const { return FState->WindowPaints; }
int PaintCounter::AreaPaints() const { return FState->AreaPaints; }

namespace DesktopClipboard {

std::string Text() { return StdStr(QGuiApplication::clipboard()->text()); }

void SetText(const std::string& text) { QGuiApplication::clipboard()->setText(QStr(text)); }

bool Picture(TPixelBuffer& picture, bool& hasAlpha)
{
    const QImage img = QGuiApplication::clipboard()->image();
    hasAlpha = img.hasAlphaChannel();
    if (img.isNull()) return false;
    FromImage(img, picture, TBufferFormat::BGRX32);
    return true;
}

}  // namespace DesktopClipboard
