// The Qt backend's own helpers: text and colours between the layer and Qt, pictures as
// QImage views, screen coordinates, and the paint device on a QPainter. Only files of
// vcl/qt/ and the Linux backends and tests include this.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

#include "Graphics.h"
#include "Internal.h"
#include "PaintDevice.h"

class QDialog;
class QObject;
class QMessageBox;
class QScreen;
class QWidget;

inline QString QStr(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
inline std::string StdStr(const QString& s) { return s.toUtf8().toStdString(); }

inline QColor ToQColor(TColor c)
{
    const TColor rgb = ColorToRGB(c);
    return QColor(vcl::GetRValue(rgb), vcl::GetGValue(rgb), vcl::GetBValue(rgb));
}
inline TColor FromQRgb(QRgb c) { return vcl::RGB(qRed(c), qGreen(c), qBlue(c)); }

// A QImage over a picture's own memory, without a copy: for reading, or for drawing
// into it while nothing else holds the view.
QImage ImageView(const TPixelBuffer& picture);
QImage WritableImageView(TPixelBuffer& picture);
// A copy of a QImage as a picture of the given format.
void FromImage(const QImage& image, TPixelBuffer& picture, TBufferFormat format);

// The whole number of device pixels per design pixel that a painter draws with: 1 on a
// bitmap, N on a window of a screen scaled by N.
int DesignScale(const QPainter* p);

// A paint device on a painter: a widget's while it paints, or a picture's.
std::unique_ptr<TPaintDevice> PainterDevice(QPainter& painter);

// Binds a canvas to a painter for one paint of a widget.
void BeginWidgetPaint(TCanvas& canvas, QPainter& painter, const TRect& clip);
void EndWidgetPaint(TCanvas& canvas);

// Screen coordinates of the classic interfaces (the pointer, window places, popup menus,
// monitors) are the screen's own pixels. The toolkit counts in pixels of its own, which
// keep each monitor's origin and divide the distance from it by the monitor's scale.
QPoint ToPhysical(const QPoint& toolkit);
QPoint FromPhysical(const QPoint& physical);
QRect PhysicalGeometry(const QScreen* s);
QRect PhysicalRect(const QScreen* s, const QRect& toolkit);

// Shows a dialog modally and returns its result. The application's own loop runs
// meanwhile, idle processing included, as under the classic desktop's modal forms.
int ExecModal(QDialog& dialog);
// A message box as the classic desktop shows it: plain text and plain buttons.
void MakeClassicMessageBox(QMessageBox& box);

// The X server's change notices of the screen, while they run: the loop sleeps on through
// their own wakes (the objects whose events are their bookkeeping) until a change waits
// for the view.
bool ScreenWatchRunning();
bool ScreenChangePending();
bool IsScreenWatchObject(const QObject* o);
// How many events have reached the program's objects (the watch's and the painting's
// left out).
uint64_t LoopEventsDelivered();
