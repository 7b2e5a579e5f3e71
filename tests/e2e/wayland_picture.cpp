// Shows the coordinate picture of the end-to-end tests full screen on the primary monitor
// of a Wayland session, as a native Wayland client: every pixel's colour encodes its own
// desktop coordinates (red x % 256, green y % 256, blue x / 256 + 16 * (y / 256)), so any
// pixel read back from the screen cast says where it came from. Xwayland never sees it, so
// only the compositor's screen cast can. The pointer over it has no image, so a stream with
// the pointer drawn in still shows the pure picture.
//
// Prints "shown" once it has painted the picture; the compositor may still be busy bringing
// the window onto the screen. Every line on its standard input makes it paint everything
// again: mutter's screen cast can miss the last frames of a change, and only a new change
// brings the screen into the streams again.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QSocketNotifier>

#include <unistd.h>

#include <cstdio>

namespace {

QImage coordinatePicture(const QRect& area)
{
    QImage image(area.size(), QImage::Format_RGB32);
    for (int y = 0; y < area.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < area.width(); ++x) {
            const int gx = area.x() + x, gy = area.y() + y;
            row[x] = qRgb(gx % 256, gy % 256, (gx / 256 + 16 * (gy / 256)) % 256);
        }
    }
    return image;
}

class Picture : public QRasterWindow
{
public:
    explicit Picture(QScreen* screen) : FPicture(coordinatePicture(screen->geometry()))
    {
        setCursor(Qt::BlankCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).drawImage(0, 0, FPicture);
        if (!FShown && size() == FPicture.size()) {
            FShown = true;
            std::puts("shown");
            std::fflush(stdout);
        }
    }

private:
    QImage FPicture;
    bool FShown = false;
};

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "wayland");  // never Xwayland, where the program's own reading would see it
    QGuiApplication app(argc, argv);
    Picture picture(QGuiApplication::primaryScreen());
    picture.showFullScreen();
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            input.setEnabled(false);
        picture.update();
    });
    return app.exec();
}
