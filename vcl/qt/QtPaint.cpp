// The canvas's device on Qt: a QPainter on a widget while it paints, or on a picture's own
// memory; Qt's fonts, the desktop's palette, and pictures read by Qt's image readers.
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPaintEngine>
#include <QPalette>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "QtInternal.h"

using namespace vcl;

// ---------------------------------------------------------------- colours

namespace {

// The classic scheme, used only when no application (and so no palette) exists.
constexpr uint32_t kClassic[31] = {
    0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
    0x000000, 0x000000, 0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xD77800, 0xFFFFFF, 0xF0F0F0,
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
    0xE1FFFF, 0x000000, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xFF9933, 0xF0F0F0};

TRgb FromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

}  // namespace

TRgb PlatformSystemColor(int index)
{
    if (!qGuiApp || index < 0 || index > 30) return TRgb(kClassic[std::clamp(index, 0, 30)]);
    const QPalette pal = QGuiApplication::palette();
    auto role = [&](QPalette::ColorRole r) { return FromQColor(pal.color(QPalette::Active, r)); };
    switch (index) {
    case 5: return role(QPalette::Base);                     // clWindow
    case 4: case 15: case 30: case 0: return role(QPalette::Button);  // menu, button face
    case 7: case 8: case 9: case 19: return role(QPalette::WindowText);
    case 13: case 29: return role(QPalette::Highlight);
    case 14: return role(QPalette::HighlightedText);
    case 16: return role(QPalette::Dark);                    // clBtnShadow
    case 17: return FromQColor(pal.color(QPalette::Disabled, QPalette::WindowText));
    case 18: return role(QPalette::ButtonText);
    case 20: return role(QPalette::Light);                   // clBtnHighlight
    case 21: return role(QPalette::Shadow);                  // cl3DDkShadow
    case 22: return role(QPalette::Midlight);
    case 23: return FromQColor(pal.color(QPalette::Active, QPalette::ToolTipText));
    case 24: return FromQColor(pal.color(QPalette::Active, QPalette::ToolTipBase));
    case 26: return role(QPalette::Link);
    default: return TRgb(kClassic[index]);
    }
}

// ---------------------------------------------------------------- fonts

namespace {

bool FaceHasBold(const QString& family)
{
    if (!qGuiApp) return true;
    const QStringList styles = QFontDatabase::styles(family);
    for (const QString& s : styles)
        if (QFontDatabase::weight(family, s) >= QFont::DemiBold) return true;
    // A scalable face can be emboldened by the platform; a bitmap face cannot.
    return QFontDatabase::isSmoothlyScalable(family);
}

class TQtFontFace : public TFontFace {
public:
    TQtFontFace(const QFont& f, bool overstrike) : Font(f), Metrics(f) { Overstrike = overstrike; }
    int Height() const override { return Metrics.height(); }
    int Ascent() const override { return Metrics.ascent(); }
    int Advance(const std::string& text) const override { return Metrics.horizontalAdvance(QStr(text)); }
    QFont Font;
    QFontMetrics Metrics;
};

}  // namespace

std::shared_ptr<const TFontFace> ResolveFontFace(const std::string& name, int height, unsigned styles)
{
    QFont f(QStr(name));
    const int px = height < 0 ? -height : std::max(1, height * 11 / 13);
    f.setPixelSize(std::max(1, px));
    f.setItalic(styles & unsigned(fsItalic));
    f.setUnderline(styles & unsigned(fsUnderline));
    f.setStrikeOut(styles & unsigned(fsStrikeOut));
    // The classic faces are drawn crisp: no antialiasing, whole pixels. Text is laid
    // out glyph by glyph, as GDI does, without the ligatures of the converted faces
    // ("TM" would become one trademark glyph).
    f.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoSubpixelAntialias | QFont::PreferNoShaping));
    f.setHintingPreference(QFont::PreferFullHinting);
    bool overstrike = false;
    if (styles & unsigned(fsBold)) {
        if (FaceHasBold(f.family())) {
            f.setBold(true);
        } else {
            overstrike = true;
            f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
        }
    }
    return std::make_shared<const TQtFontFace>(f, overstrike);
}

// ---------------------------------------------------------------- pictures

namespace {

QImage::Format QtFormat(TBufferFormat f) { return f == TBufferFormat::BGRX32 ? QImage::Format_RGB32 : QImage::Format_BGR888; }

}  // namespace

QImage ImageView(const TPixelBuffer& picture)
{
    if (picture.Empty()) return {};
    // Only drawn from, never into; a read-only image would be copied whole as soon as its
    // pixel ratio is set.
    return QImage(const_cast<uchar*>(picture.Bits()), picture.Width(), picture.Height(), picture.Stride(),
                  QtFormat(picture.Format()));
}

QImage WritableImageView(TPixelBuffer& picture)
{
    if (picture.Empty()) return {};
    return QImage(picture.Bits(), picture.Width(), picture.Height(), picture.Stride(), QtFormat(picture.Format()));
}

void FromImage(const QImage& image, TPixelBuffer& picture, TBufferFormat format)
{
    const QImage converted = image.convertToFormat(QtFormat(format));
    picture.Reset(converted.width(), converted.height(), format);
    const size_t row = size_t(converted.width()) * size_t(picture.BytesPerPixel());
    for (int y = 0; y < converted.height(); ++y) std::memcpy(picture.Row(y), converted.constScanLine(y), row);
}

bool DecodePicture(const void* data, size_t size, TPixelBuffer& picture, bool withAlpha)
{
    QImage img;
    if (!img.loadFromData(static_cast<const uchar*>(data), int(size))) return false;
    if (!withAlpha) {
        FromImage(img, picture, TBufferFormat::BGR24);
        return true;
    }
    const QImage argb = img.convertToFormat(QImage::Format_ARGB32);
    picture.Reset(argb.width(), argb.height(), TBufferFormat::BGRX32);
    for (int y = 0; y < argb.height(); ++y) std::memcpy(picture.Row(y), argb.constScanLine(y), size_t(argb.width()) * 4);
    return true;
}

// ---------------------------------------------------------------- the device

int DesignScale(const QPainter* p)
{
    if (!p) return 1;
    const QTransform t = p->deviceTransform();
    if (t.type() > QTransform::TxScale) return 1;
    return std::max(1, int(std::lround(t.m11())));
}

namespace {

QColor Color(TRgb c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

QPainter::CompositionMode ModeOf(TRasterOp op)
{
    switch (op) {
    case TRasterOp::NotXor: return QPainter::RasterOp_NotSourceXorDestination;
    case TRasterOp::Xor: return QPainter::RasterOp_SourceXorDestination;
    case TRasterOp::Not: return QPainter::RasterOp_NotDestination;
    case TRasterOp::NotCopy: return QPainter::RasterOp_NotSource;
    default: return QPainter::CompositionMode_SourceOver;
    }
}

// Qt's raster engine hands any fill or blend of 96 rows or more to its thread pool and
// waits for it; for the small pictures of this program the hand-over costs far more
// than the work (a 128-row line took ten times as long as two 64-row halves). So tall
// operations go in bands of at most 64 device rows.
constexpr int kBand = 64;

void FillBanded(QPainter* p, const QRect& r, const QColor& c)
{
    const int band = std::max(1, kBand / DesignScale(p));
    for (int y = r.top(); y <= r.bottom(); y += band) p->fillRect(QRect(r.left(), y, r.width(), std::min(band, r.bottom() + 1 - y)), c);
}

// Draws the source rectangle of img with its top-left corner at `at`, one image pixel to
// one design pixel, or to one device pixel for an image that carries the painter's
// scale as its own pixel ratio.
void DrawBanded(QPainter* p, const QPoint& at, const QImage& img, const QRect& source)
{
    const int ratio = std::max(1, int(std::lround(img.devicePixelRatio())));
    const int band = std::max(ratio, kBand * ratio / DesignScale(p) / ratio * ratio);
    for (int y = source.top(); y <= source.bottom(); y += band) {
        const QRect rows(source.left(), y, source.width(), std::min(band, source.bottom() + 1 - y));
        p->drawImage(at + QPoint(0, (y - source.top()) / ratio), img, rows);
    }
}

// Draws what `draw` paints in design pixels. On a scaled window it paints into a layer of
// design pixels first, which is then enlarged without smoothing: the toolkit would draw
// text, curves and wide pens at the finer resolution, which is not the design's picture
// enlarged. Only the copy mode is kept on this way; the inverting modes are drawn by
// fills, which scale exactly.
//
// viaLayer: through the layer at scale 1 too.
template <class Draw>
void InDesignPixels(QPainter* p, const QRect& area, Draw&& draw, bool viaLayer = false)
{
    if (DesignScale(p) == 1 && !viaLayer) {
        draw(*p);
        return;
    }
    if (area.isEmpty()) return;
    thread_local QImage layer;
    if (layer.width() < area.width() || layer.height() < area.height())
        layer = QImage(std::max(layer.width(), area.width()), std::max(layer.height(), area.height()), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter lp(&layer);
        lp.setCompositionMode(QPainter::CompositionMode_Source);
        lp.fillRect(QRect(QPoint(), area.size()), Qt::transparent);
        lp.setCompositionMode(QPainter::CompositionMode_SourceOver);
        lp.translate(-area.topLeft());
        draw(lp);
    }
    const QPainter::CompositionMode mode = p->compositionMode();
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    p->setRenderHint(QPainter::SmoothPixmapTransform, false);
    DrawBanded(p, area.topLeft(), layer, QRect(QPoint(), area.size()));
    p->setCompositionMode(mode);
}

QRect QtRect(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }

// A picture with the pixels of the key colour left out, premultiplied for drawing over
// what is there; kept in the picture's cache until the picture or the key changes.
const QImage& Masked(const TPixelBuffer& picture, TRgb key, TPictureCache* cache, QImage& local)
{
    if (cache && cache->Data && cache->DataVersion == cache->Version && cache->DataKey == key)
        return *std::static_pointer_cast<QImage>(cache->Data);
    QImage masked = ImageView(picture).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRgb keyRgb = qRgb(GetRValue(key), GetGValue(key), GetBValue(key)) & 0xFFFFFF;
    for (int y = 0; y < masked.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(masked.scanLine(y));
        for (int x = 0; x < masked.width(); ++x)
            if ((row[x] & 0xFFFFFF) == keyRgb) row[x] = 0;
    }
    if (!cache) {
        local = masked;
        return local;
    }
    cache->Data = std::make_shared<QImage>(std::move(masked));
    cache->DataVersion = cache->Version;
    cache->DataKey = key;
    return *std::static_pointer_cast<QImage>(cache->Data);
}

class TQtPaintDevice : public TPaintDevice {
public:
    explicit TQtPaintDevice(QPainter& p) : P(&p) {}
    // A device on a picture: the painter is its own.
    explicit TQtPaintDevice(TPixelBuffer& picture) : Image(WritableImageView(picture)), Own(&Image), P(&*Own) {}

    int Scale() const override { return DesignScale(P); }

    void Enter(TPoint origin, const TRect& clip) override
    {
        P->save();
        P->translate(origin.X, origin.Y);
        P->setClipRect(QtRect(clip), Qt::IntersectClip);
    }
    void Leave() override { P->restore(); }

    void Fill(const TRect& r, TRgb color, TRasterOp op) override
    {
        P->setCompositionMode(op == TRasterOp::Copy ? QPainter::CompositionMode_Source : ModeOf(op));
        FillBanded(P, QtRect(r), Color(color));
        P->setCompositionMode(QPainter::CompositionMode_SourceOver);
    }

    void Points(const TPoint* points, size_t count, TRgb color, TRasterOp op) override
    {
        P->setRenderHint(QPainter::Antialiasing, false);
        P->setCompositionMode(ModeOf(op));
        const QColor c = Color(color);
        if (DesignScale(P) == 1) {
            thread_local std::vector<QPoint> pts;
            pts.resize(count);
            for (size_t i = 0; i < count; ++i) pts[i] = QPoint(points[i].X, points[i].Y);
            P->setPen(QPen(c, 0));
            P->drawPoints(pts.data(), int(count));
        } else {
            // A one-pixel pen draws one device pixel; the design's pixel is a block.
            for (size_t i = 0; i < count; ++i) P->fillRect(QRect(points[i].X, points[i].Y, 1, 1), c);
        }
        P->setCompositionMode(QPainter::CompositionMode_SourceOver);
    }

    void WideLine(TPoint a, TPoint b, int width, TRgb color, TRasterOp op) override
    {
        P->setRenderHint(QPainter::Antialiasing, false);
        // The pen's mode holds where the line is drawn straight onto the device.
        P->setCompositionMode(ModeOf(op));
        const QRect area = QRect(QPoint(std::min(a.X, b.X), std::min(a.Y, b.Y)), QPoint(std::max(a.X, b.X), std::max(a.Y, b.Y)))
                               .adjusted(-width, -width, width, width);
        const QColor c = Color(color);
        InDesignPixels(P, area, [&](QPainter& lp) {
            lp.setRenderHint(QPainter::Antialiasing, false);
            lp.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            lp.drawLine(QPoint(a.X, a.Y), QPoint(b.X, b.Y));
        });
        P->setCompositionMode(QPainter::CompositionMode_SourceOver);
    }

    void Ellipse(const TRect& box, int penWidth, TRgb penColor, TRgb brushColor, TRasterOp op) override
    {
        P->setCompositionMode(ModeOf(op));
        const int w = std::max(1, penWidth);
        InDesignPixels(P, QtRect(box).adjusted(-w, -w, w, w), [&](QPainter& ep) {
            ep.setRenderHint(QPainter::Antialiasing, false);
            if (penColor == clNone)
                ep.setPen(Qt::NoPen);
            else
                ep.setPen(QPen(Color(penColor), penWidth <= 1 ? 0 : penWidth));
            if (brushColor == clNone)
                ep.setBrush(Qt::NoBrush);
            else
                ep.setBrush(Color(brushColor));
            ep.drawEllipse(QRect(box.Left, box.Top, box.Width() - 1, box.Height() - 1));
            ep.setBrush(Qt::NoBrush);
        });
        P->setCompositionMode(QPainter::CompositionMode_SourceOver);
    }

    void Text(int left, int top, const std::string& text, const TFontFace& face, TRgb color) override
    {
        // Text as the classic faces draw it: crisp, with the overstrike of a face that
        // has no bold of its own.
        const auto& f = static_cast<const TQtFontFace&>(face);
        const QString s = QStr(text);
        const int w = f.Metrics.horizontalAdvance(s) + (f.Overstrike ? 1 : 0);
        P->setCompositionMode(QPainter::CompositionMode_SourceOver);
        // On a device of fewer than 24 bits a pixel (an X server at depth 16, as VNC
        // servers often run) the toolkit's glyphs come out garbled, shifted and doubled:
        // the text is drawn on a 32-bit layer then, and the layer onto the device.
        // The engine's device is the one painted on, also where a widget's painting
        // goes into its window's back buffer.
        const QPaintDevice* target = P->paintEngine() ? P->paintEngine()->paintDevice() : P->device();
        const bool shallow = target && target->depth() < 24;
        InDesignPixels(
            P, QRect(left, top, w, f.Metrics.height()),
            [&](QPainter& tp) {
                tp.setFont(f.Font);
                tp.setPen(Color(color));
                const int baseline = top + f.Metrics.ascent();
                tp.drawText(QPoint(left, baseline), s);
                if (f.Overstrike) tp.drawText(QPoint(left + 1, baseline), s);
            },
            shallow);
    }

    void Picture(TPoint at, const TPixelBuffer& picture, const TRect& source, int ratio, TRgb key,
                 TPictureCache* cache) override
    {
        QImage local;
        QImage img = key < 0 ? ImageView(picture) : Masked(picture, key, cache, local);
        if (ratio > 1) img.setDevicePixelRatio(ratio);
        P->setRenderHint(QPainter::SmoothPixmapTransform, false);
        P->setCompositionMode(key < 0 ? QPainter::CompositionMode_Source : QPainter::CompositionMode_SourceOver);
        DrawBanded(P, QPoint(at.X, at.Y), img, QtRect(source));
        P->setCompositionMode(QPainter::CompositionMode_SourceOver);
    }

private:
    QImage Image;
    std::optional<QPainter> Own;
    QPainter* P;
};

}  // namespace

std::unique_ptr<TPaintDevice> OpenPictureDevice(TPixelBuffer& picture)
{
    return std::make_unique<TQtPaintDevice>(picture);
}

std::unique_ptr<TPaintDevice> PainterDevice(QPainter& painter) { return std::make_unique<TQtPaintDevice>(painter); }

void BeginWidgetPaint(TCanvas& canvas, QPainter& painter, const TRect& clip)
{
    HDC dc = canvas.Handle();
    dc->Release();
    dc->ownDevice = PainterDevice(painter);
    BeginDevicePaint(canvas, *dc->ownDevice, clip);
}

void EndWidgetPaint(TCanvas& canvas)
{
    HDC dc = canvas.Handle();
    EndDevicePaint(canvas);
    dc->ownDevice.reset();
}
