#include "TestSupport.h"

#include <QWidget>

#include "Display.h"
#include "Internal.h"

void RenderControl(TControl* c, TBitmap* target, TColor background)
{
    target->SetPixelFormat(pf24bit);
    target->SetSize(c->Width(), c->Height());
    target->Canvas()->Brush()->SetColor(background);
    target->Canvas()->FillRect({0, 0, c->Width(), c->Height()});
    QImage& img = BitmapImageForWrite(*target);
    c->Widget()->render(&img, QPoint(), QRegion(), QWidget::RenderFlags());
}

void RenderForm(TForm* f, TBitmap* target)
{
    target->SetPixelFormat(pf24bit);
    target->SetSize(f->ClientWidth(), f->ClientHeight());
    QImage& img = BitmapImageForWrite(*target);
    f->Widget()->render(&img, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
}

TColor PixelAt(const TBitmap& b, int x, int y)
{
    const uint8_t* row = b.ScanLine(y);
    return RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
}

FakeScreen::FakeScreen(const QImage& image) { SetFakeScreen(&image); }

FakeScreen::~FakeScreen() { SetFakeScreen(nullptr); }

void FakeScreen::MovePointer(int x, int y) { SetFakePointer({x, y}); }

QImage FakeScreen::Coordinates(int width, int height)
{
    QImage img(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const TColor c = CoordinateColor(x, y);
            img.setPixel(x, y, qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
        }
    return img;
}

TColor FakeScreen::CoordinateColor(int x, int y) { return RGB(x % 256, y % 256, x / 256 + 16 * (y / 256)); }

ErrorRecorder::ErrorRecorder()
{
    Application->OnException = [this](TObject*, const std::exception& e) { Messages.push_back(e.what()); };
}

ErrorRecorder::~ErrorRecorder() { Application->OnException = nullptr; }
