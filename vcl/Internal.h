// The layer's own view of its objects on Qt. Only files of vcl/ and tests include this.
#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <string>
#include <QString>

#include <memory>

#include "Graphics.h"

class QDialog;
class QScreen;
class QMessageBox;
class TDisplayDevice;

inline QString QStr(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
inline std::string StdStr(const QString& s) { return s.toUtf8().toStdString(); }

inline QColor ToQColor(TColor c)
{
    TColor rgb = ColorToRGB(c);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}
inline TColor FromQRgb(QRgb c) { return RGB(qRed(c), qGreen(c), qBlue(c)); }

// A font as the platform draws it. The bitmap face "MS Sans Serif" has no bold
// strike, so bold is simulated as GDI does for raster faces: every glyph is struck
// twice, one pixel apart, and each advance grows by one pixel.
struct TResolvedFont {
    QFont Font;
    QFontMetrics Metrics;
    bool Overstrike = false;
    explicit TResolvedFont(const QFont& f, bool overstrike) : Font(f), Metrics(f), Overstrike(overstrike) {}
};

struct TBitmap::Impl {
    QImage Image;  // Format_BGR888, or Format_RGB32 for pf32bit; null while a side is 0
    // The size as set: a bitmap given its width first and its height later must keep
    // the width meanwhile, while the image of a zero height is empty.
    int Width = 0;
    int Height = 0;
    void SetImage(const QImage& img)
    {
        Image = img;
        Width = img.width();
        Height = img.height();
    }
    TPixelFormat Format = pfDevice;
    // Premultiplied copy with the transparent colour cleared, built on the first
    // transparent draw after a change and kept until the next change or Dormant.
    QImage Masked;
    TColor MaskedKey = clNone;
    bool MaskedValid = false;
    void Touched() { MaskedValid = false; }
};

struct TIcon::Impl {
    QImage Image;
};

// A device context: where a canvas draws and what it reads.
struct TDeviceContext {
    enum Kind { None, Widget, Bitmap, Display };
    Kind kind = None;
    QPainter* painter = nullptr;       // while a widget paints, or while a bitmap is drawn on
    bool ownsPainter = false;          // bitmap painters are begun lazily and ended on access
    TBitmap* bitmap = nullptr;
    TDisplayDevice* display = nullptr;
    unsigned textAlign = TA_LEFT | TA_TOP;
    TPoint penPos;
    TRect clip;
    QImage scratch;                    // reused target of stretching copies

    ~TDeviceContext();
    // The painter to draw with, or nullptr where this device cannot be drawn on.
    QPainter* Painter();
    // Ends a lazily begun painter so that the pixels can be read or replaced.
    void Release();
};

// A scale factor, or a list of them ("2;1", "HDMI-1=1.5;DP-1=1"), with every factor
// rounded to a whole number, half up, and at least 1. Text that is no number stays.
std::string RoundedScreenFactors(const std::string& list);

// Screen coordinates of the classic interfaces (the pointer, window places, popup menus,
// monitors) are the screen's own pixels. The toolkit counts in pixels of its own, which
// keep each monitor's origin and divide the distance from it by the monitor's scale.
QPoint ToPhysical(const QPoint& toolkit);
QPoint FromPhysical(const QPoint& physical);
QRect PhysicalGeometry(const QScreen* s);
QRect PhysicalRect(const QScreen* s, const QRect& toolkit);

// The whole number of device pixels per design pixel that a painter draws with: 1 on a
// bitmap, N on a window of a screen scaled by N.
int DesignScale(const QPainter* p);

// Binds a canvas to a painter for one paint of a widget.
void BeginWidgetPaint(TCanvas& canvas, QPainter& painter, const TRect& clip);
void EndWidgetPaint(TCanvas& canvas);

// The pixels of a bitmap, with any pending drawing finished.
const QImage& BitmapImage(const TBitmap& b);
QImage& BitmapImageForWrite(TBitmap& b);

// Reports the exception that is being handled through the application's error report.
// Every handler call from the platform goes through Guarded, so that no exception
// ever reaches Qt.
void ReportCurrentException();
template <class F>
void Guarded(F&& f)
{
    try {
        f();
    } catch (...) {
        ReportCurrentException();
    }
}

// Shows a dialog modally and returns its result. The application's own loop runs
// meanwhile, idle processing included, as under the classic desktop's modal forms.
int ExecModal(QDialog& dialog);
// A message box as the classic desktop shows it: plain text and plain buttons.
void MakeClassicMessageBox(QMessageBox& box);
