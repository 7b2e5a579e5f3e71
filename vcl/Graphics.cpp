#include "Graphics.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Display.h"
#include "Internal.h"
#include "SysUtils.h"

// ---------------------------------------------------------------- colours

namespace {

// The classic scheme, used only when no application (and so no palette) exists.
constexpr uint32_t kClassic[31] = {
    0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
    0x000000, 0x000000, 0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xD77800, 0xFFFFFF, 0xF0F0F0,
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
    0xE1FFFF, 0x000000, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xFF9933, 0xF0F0F0};

TColor FromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

TColor PaletteColor(int index)
{
    if (!qGuiApp || index < 0 || index > 30) return TColor(kClassic[std::clamp(index, 0, 30)]);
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
    default: return TColor(kClassic[index]);
    }
}

}  // namespace

TColor ColorToRGB(TColor c)
{
    if (c < 0) return PaletteColor(int(uint32_t(c) & 0xFF));
    return c;
}

// ---------------------------------------------------------------- font

TFont::TFont() = default;
TFont::~TFont() = default;

void TFont::Changed()
{
    FResolved.reset();
    if (OnChange) OnChange(this);
}

void TFont::SetName(const std::string& v)
{
    if (v == FName) return;
    FName = v;
    Changed();
}

void TFont::SetHeight(int v)
{
    if (v == FHeight) return;
    FHeight = v;
    Changed();
}

int TFont::Size() const { return int(std::lround(-FHeight * 72.0 / 96.0)); }

void TFont::SetSize(int points) { SetHeight(-int(std::lround(points * 96.0 / 72.0))); }

void TFont::SetStyle(TFontStyles v)
{
    if (v == FStyle) return;
    FStyle = v;
    Changed();
}

void TFont::SetColor(TColor v)
{
    if (v == FColor) return;
    FColor = v;
    // The colour is not part of the platform font: keep what is resolved.
    if (OnChange) OnChange(this);
}

void TFont::SetCharset(int v)
{
    if (v == FCharset) return;
    FCharset = v;
    Changed();
}

void TFont::Assign(const TFont* src)
{
    if (!src || src == this) return;
    bool same = FName == src->FName && FHeight == src->FHeight && FStyle == src->FStyle &&
                FColor == src->FColor && FCharset == src->FCharset;
    if (same) return;
    FName = src->FName;
    FHeight = src->FHeight;
    FStyle = src->FStyle;
    FColor = src->FColor;
    FCharset = src->FCharset;
    FResolved = src->FResolved;  // same attributes, same platform font
    if (OnChange) OnChange(this);
}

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

}  // namespace

const TResolvedFont& TFont::Resolved() const
{
    if (FResolved) return *FResolved;
    QFont f(QStr(FName));
    int px = FHeight < 0 ? -FHeight : std::max(1, FHeight * 11 / 13);
    f.setPixelSize(std::max(1, px));
    f.setItalic(FStyle.Contains(fsItalic));
    f.setUnderline(FStyle.Contains(fsUnderline));
    f.setStrikeOut(FStyle.Contains(fsStrikeOut));
    // The classic faces are drawn crisp: no antialiasing, whole pixels. Text is laid
    // out glyph by glyph, as GDI does, without the ligatures of the converted faces
    // ("TM" would become one trademark glyph).
    f.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoSubpixelAntialias | QFont::PreferNoShaping));
    f.setHintingPreference(QFont::PreferFullHinting);
    bool overstrike = false;
    if (FStyle.Contains(fsBold)) {
        if (FaceHasBold(f.family())) {
            f.setBold(true);
        } else {
            overstrike = true;
            f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
        }
    }
    FResolved = std::make_shared<const TResolvedFont>(f, overstrike);
    return *FResolved;
}

// ---------------------------------------------------------------- device context

TDeviceContext::~TDeviceContext() { Release(); }

QPainter* TDeviceContext::Painter()
{
    if (painter) return painter;
    if (kind == Bitmap && bitmap && !bitmap->Empty()) {
        QImage& img = bitmap->Data().Image;
        bitmap->Data().Touched();
        painter = new QPainter(&img);
        ownsPainter = true;
        return painter;
    }
    return nullptr;
}

void TDeviceContext::Release()
{
    if (ownsPainter && painter) {
        painter->end();
        delete painter;
        painter = nullptr;
        ownsPainter = false;
    }
}

int DesignScale(const QPainter* p)
{
    if (!p) return 1;
    const QTransform t = p->deviceTransform();
    if (t.type() > QTransform::TxScale) return 1;
    return std::max(1, int(std::lround(t.m11())));
}

void BeginWidgetPaint(TCanvas& canvas, QPainter& painter, const TRect& clip)
{
    HDC dc = canvas.Handle();
    dc->painter = &painter;
    dc->ownsPainter = false;
    dc->clip = clip;
    // Every paint starts on a fresh device context, as BeginPaint gives one.
    dc->textAlign = TA_LEFT | TA_TOP;
    dc->penPos = {};
}

void EndWidgetPaint(TCanvas& canvas)
{
    HDC dc = canvas.Handle();
    dc->painter = nullptr;
    dc->clip = {};
}

const QImage& BitmapImage(const TBitmap& b)
{
    TBitmap& m = const_cast<TBitmap&>(b);
    m.Canvas()->Handle()->Release();
    return b.Data().Image;
}

QImage& BitmapImageForWrite(TBitmap& b)
{
    b.Canvas()->Handle()->Release();
    b.Data().Touched();
    return b.Data().Image;
}

// ---------------------------------------------------------------- canvas

namespace {

void ApplyPenMode(QPainter* p, TPenMode mode)
{
    switch (mode) {
    case pmNotXor: p->setCompositionMode(QPainter::RasterOp_NotSourceXorDestination); break;
    case pmXor: p->setCompositionMode(QPainter::RasterOp_SourceXorDestination); break;
    case pmNot: p->setCompositionMode(QPainter::RasterOp_NotDestination); break;
    case pmNotCopy: p->setCompositionMode(QPainter::RasterOp_NotSource); break;
    default: p->setCompositionMode(QPainter::CompositionMode_SourceOver); break;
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
template <class Draw>
void InDesignPixels(QPainter* p, const QRect& area, Draw&& draw)
{
    if (DesignScale(p) == 1) {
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

// Text as the classic faces draw it: crisp, with the overstrike of a face that has no
// bold of its own.
void DrawTextRun(QPainter* p, const TResolvedFont& rf, const QColor& color, int left, int top, const QString& s)
{
    const int w = rf.Metrics.horizontalAdvance(s) + (rf.Overstrike ? 1 : 0);
    InDesignPixels(p, QRect(left, top, w, rf.Metrics.height()), [&](QPainter& tp) {
        tp.setFont(rf.Font);
        tp.setPen(color);
        const int baseline = top + rf.Metrics.ascent();
        tp.drawText(QPoint(left, baseline), s);
        if (rf.Overstrike) tp.drawText(QPoint(left + 1, baseline), s);
    });
}

// The pixels of a line from a to b, a included, b left out (Bresenham).
void AppendLine(std::vector<QPoint>& out, TPoint a, TPoint b)
{
    int dx = std::abs(b.X - a.X), dy = -std::abs(b.Y - a.Y);
    int sx = a.X < b.X ? 1 : -1, sy = a.Y < b.Y ? 1 : -1;
    int err = dx + dy;
    int x = a.X, y = a.Y;
    while (!(x == b.X && y == b.Y)) {
        out.emplace_back(x, y);
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

// Nearest-neighbour copy of the rectangle s of src onto all of dst, sampling at the
// centre of each destination pixel. When enlarging, a source pixel fills a run of
// destination pixels and a source row fills several destination rows: each run is
// filled at once and each repeated row is copied whole.
void StretchNearest(const QImage& src, const QRect& s, QImage& dst)
{
    const int dw = dst.width(), dh = dst.height();
    thread_local std::vector<int> xs;
    xs.resize(size_t(dw));
    for (int x = 0; x < dw; ++x) xs[size_t(x)] = s.left() + int((int64_t(2 * x + 1) * s.width()) / (2 * int64_t(dw)));
    int previousRow = -1;
    for (int y = 0; y < dh; ++y) {
        const int sy = s.top() + int((int64_t(2 * y + 1) * s.height()) / (2 * int64_t(dh)));
        QRgb* out = reinterpret_cast<QRgb*>(dst.scanLine(y));
        if (sy == previousRow) {
            std::memcpy(out, dst.constScanLine(y - 1), size_t(dw) * sizeof(QRgb));
            continue;
        }
        previousRow = sy;
        const QRgb* in = reinterpret_cast<const QRgb*>(src.constScanLine(sy));
        if (s.width() >= dw) {
            // Reducing (zoom 1): no runs to fill, one source pixel for each.
            for (int x = 0; x < dw; ++x) out[x] = in[xs[size_t(x)]] | 0xFF000000u;
            continue;
        }
        for (int x = 0; x < dw;) {
            const int sx = xs[size_t(x)];
            const QRgb v = in[sx] | 0xFF000000u;
            do {
                out[x++] = v;
            } while (x < dw && xs[size_t(x)] == sx);
        }
    }
}

}  // namespace

TCanvas::TCanvas() : FOwnDC(std::make_unique<TDeviceContext>()), FDC(FOwnDC.get()) {}

TCanvas::~TCanvas() = default;

void TCanvas::SetHandle(HDC dc) { FDC = dc ? dc : FOwnDC.get(); }

bool TCanvas::HandleAllocated() const { return FDC->kind != TDeviceContext::None; }

TRect TCanvas::ClipRect() const
{
    switch (FDC->kind) {
    case TDeviceContext::Bitmap: return FDC->bitmap ? TRect{0, 0, FDC->bitmap->Width(), FDC->bitmap->Height()} : TRect{};
    case TDeviceContext::Widget: return FDC->clip;
    case TDeviceContext::Display: return FDC->display ? FDC->display->Bounds() : TRect{};
    default: return {};
    }
}

TPoint TCanvas::PenPos() const { return FDC->penPos; }
void TCanvas::SetPenPos(TPoint p) { FDC->penPos = p; }

void TCanvas::FillRect(const TRect& r)
{
    if (FBrush.Style() == bsClear || r.IsEmpty()) return;
    QPainter* p = FDC->Painter();
    if (!p) return;
    p->setCompositionMode(QPainter::CompositionMode_Source);
    FillBanded(p, QRect(r.Left, r.Top, r.Width(), r.Height()), ToQColor(FBrush.Color()));
}

void TCanvas::MoveTo(int x, int y) { FDC->penPos = {x, y}; }

void TCanvas::LineTo(int x, int y)
{
    TPoint from = FDC->penPos;
    FDC->penPos = {x, y};
    LinePixels(from, {x, y});
}

void TCanvas::Polyline(std::initializer_list<TPoint> points)
{
    // A polyline leaves out only its very last point, and never touches a pixel twice
    // at a corner (which matters for inverting pens).
    if (points.size() < 2) return;
    TPoint saved = FDC->penPos;
    auto it = points.begin();
    FDC->penPos = *it;
    for (++it; it != points.end(); ++it) LineTo(it->X, it->Y);
    FDC->penPos = saved;
}

void TCanvas::LinePixels(TPoint a, TPoint b)
{
    if (FPen.Style() == psClear) return;
    QPainter* p = FDC->Painter();
    if (!p) return;
    p->setRenderHint(QPainter::Antialiasing, false);
    ApplyPenMode(p, FPen.Mode());
    if (FPen.Width() <= 1 && (a.X == b.X || a.Y == b.Y)) {
        // A straight run is one rectangle: the end point is left out by the
        // rectangle's extent.
        QRect run;
        if (a.Y == b.Y)
            run = a.X < b.X ? QRect(a.X, a.Y, b.X - a.X, 1) : QRect(b.X + 1, a.Y, a.X - b.X, 1);
        else
            run = a.Y < b.Y ? QRect(a.X, a.Y, 1, b.Y - a.Y) : QRect(a.X, b.Y + 1, 1, a.Y - b.Y);
        if (!run.isEmpty()) FillBanded(p, run, ToQColor(FPen.Color()));
    } else if (FPen.Width() <= 1) {
        thread_local std::vector<QPoint> pts;
        pts.clear();
        AppendLine(pts, a, b);
        if (pts.empty()) return;
        if (DesignScale(p) == 1) {
            p->setPen(QPen(ToQColor(FPen.Color()), 0));
            p->drawPoints(pts.data(), int(pts.size()));
        } else {
            // A one-pixel pen draws one device pixel; the design's pixel is a block.
            const QColor c = ToQColor(FPen.Color());
            for (const QPoint& pt : pts) p->fillRect(QRect(pt, QSize(1, 1)), c);
        }
    } else {
        const int w = FPen.Width();
        const QRect area = QRect(QPoint(std::min(a.X, b.X), std::min(a.Y, b.Y)), QPoint(std::max(a.X, b.X), std::max(a.Y, b.Y)))
                               .adjusted(-w, -w, w, w);
        const QColor c = ToQColor(FPen.Color());
        InDesignPixels(p, area, [&](QPainter& lp) {
            lp.setRenderHint(QPainter::Antialiasing, false);
            lp.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            lp.drawLine(QPoint(a.X, a.Y), QPoint(b.X, b.Y));
        });
    }
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void TCanvas::Rectangle(int l, int t, int r, int b)
{
    if (r < l) std::swap(l, r);
    if (b < t) std::swap(t, b);
    if (r - l < 1 || b - t < 1) return;
    FillRect({l, t, r, b});
    if (FPen.Style() == psClear) return;
    TPoint saved = FDC->penPos;
    FDC->penPos = {l, t};
    LineTo(r - 1, t);
    LineTo(r - 1, b - 1);
    LineTo(l, b - 1);
    LineTo(l, t);
    FDC->penPos = saved;
}

void TCanvas::Ellipse(int l, int t, int r, int b)
{
    if (r < l) std::swap(l, r);
    if (b < t) std::swap(t, b);
    QPainter* p = FDC->Painter();
    if (!p || r - l < 1 || b - t < 1) return;
    ApplyPenMode(p, FPen.Mode());
    const int w = std::max(1, FPen.Width());
    InDesignPixels(p, QRect(l, t, r - l, b - t).adjusted(-w, -w, w, w), [&](QPainter& ep) {
        ep.setRenderHint(QPainter::Antialiasing, false);
        if (FPen.Style() == psClear)
            ep.setPen(Qt::NoPen);
        else
            ep.setPen(QPen(ToQColor(FPen.Color()), FPen.Width() <= 1 ? 0 : FPen.Width()));
        if (FBrush.Style() == bsClear)
            ep.setBrush(Qt::NoBrush);
        else
            ep.setBrush(ToQColor(FBrush.Color()));
        ep.drawEllipse(QRect(l, t, r - l - 1, b - t - 1));
        ep.setBrush(Qt::NoBrush);
    });
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

int TCanvas::TextWidth(const std::string& text) { return TextExtent(text).cx; }

int TCanvas::TextHeight(const std::string& text) { return TextExtent(text).cy; }

TSize TCanvas::TextExtent(const std::string& text)
{
    const TResolvedFont& rf = FFont.Resolved();
    return {rf.Metrics.horizontalAdvance(QStr(text)), rf.Metrics.height()};
}

void TCanvas::TextOut(int x, int y, const std::string& text)
{
    QPainter* p = FDC->Painter();
    const TResolvedFont& rf = FFont.Resolved();
    const QString s = QStr(text);
    const int w = rf.Metrics.horizontalAdvance(s);
    const int h = rf.Metrics.height();
    FDC->penPos = {x + w, y};
    if (!p) return;

    int left = x;
    switch (FDC->textAlign & TA_CENTER) {
    case TA_CENTER: left = x - w / 2; break;
    case TA_RIGHT: left = x - w; break;
    default: break;
    }
    int top = y;
    if ((FDC->textAlign & TA_BASELINE) == TA_BASELINE)
        top = y - rf.Metrics.ascent();
    else if (FDC->textAlign & TA_BOTTOM)
        top = y - h;

    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (FBrush.Style() != bsClear) FillBanded(p, QRect(left, top, w, h), ToQColor(FBrush.Color()));
    DrawTextRun(p, rf, ToQColor(FFont.Color()), left, top, s);
}

namespace {

const QImage& MaskedImage(TBitmap& b)
{
    TBitmap::Impl& d = b.Data();
    TColor key = ColorToRGB(b.TransparentColor()) & 0xFFFFFF;
    if (d.MaskedValid && d.MaskedKey == key) return d.Masked;
    const QImage& src = BitmapImage(b);
    d.Masked = src.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRgb keyRgb = qRgb(GetRValue(key), GetGValue(key), GetBValue(key)) & 0xFFFFFF;
    for (int y = 0; y < d.Masked.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(d.Masked.scanLine(y));
        for (int x = 0; x < d.Masked.width(); ++x)
            if ((row[x] & 0xFFFFFF) == keyRgb) row[x] = 0;
    }
    d.MaskedKey = key;
    d.MaskedValid = true;
    return d.Masked;
}

}  // namespace

void TCanvas::Draw(int x, int y, TBitmap* bitmap)
{
    if (!bitmap || bitmap->Empty()) return;
    StretchDraw({x, y, x + bitmap->Width(), y + bitmap->Height()}, bitmap);
}

void TCanvas::StretchDraw(const TRect& dest, TBitmap* bitmap)
{
    if (!bitmap || bitmap->Empty() || dest.IsEmpty()) return;
    QPainter* p = FDC->Painter();
    if (!p) return;
    const QRect target(dest.Left, dest.Top, dest.Width(), dest.Height());
    p->setRenderHint(QPainter::SmoothPixmapTransform, false);
    const bool oneToOne = target.size() == QSize(bitmap->Width(), bitmap->Height());
    const QImage& img = bitmap->Transparent() ? MaskedImage(*bitmap) : BitmapImage(*bitmap);
    p->setCompositionMode(bitmap->Transparent() ? QPainter::CompositionMode_SourceOver : QPainter::CompositionMode_Source);
    if (oneToOne)
        DrawBanded(p, target.topLeft(), img, img.rect());
    else
        InDesignPixels(p, target, [&](QPainter& sp) {
            sp.setRenderHint(QPainter::SmoothPixmapTransform, false);
            sp.setCompositionMode(p->compositionMode());
            sp.drawImage(target, img);
        });
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void TCanvas::CopyRect(const TRect& dest, TCanvas* source, const TRect& sourceRect)
{
    if (!source || dest.IsEmpty() || sourceRect.IsEmpty()) return;
    HDC sdc = source->Handle();
    const bool oneToOne = dest.Width() == sourceRect.Width() && dest.Height() == sourceRect.Height();

    if (sdc->kind == TDeviceContext::Bitmap && sdc->bitmap) {
        if (sdc->bitmap == FDC->bitmap) FDC->Release();
        const QImage& img = BitmapImage(*sdc->bitmap);
        QPainter* p = FDC->Painter();
        if (!p) return;
        p->setCompositionMode(QPainter::CompositionMode_Source);
        p->setRenderHint(QPainter::SmoothPixmapTransform, false);
        if (oneToOne) {
            // Only what the bitmap holds is copied; the rest of the destination stays.
            const QRect s = QRect(sourceRect.Left, sourceRect.Top, sourceRect.Width(), sourceRect.Height()).intersected(img.rect());
            if (!s.isEmpty())
                DrawBanded(p, QPoint(dest.Left + s.left() - sourceRect.Left, dest.Top + s.top() - sourceRect.Top), img, s);
        } else {
            const QRect target(dest.Left, dest.Top, dest.Width(), dest.Height());
            InDesignPixels(p, target, [&](QPainter& sp) {
                sp.setCompositionMode(QPainter::CompositionMode_Source);
                sp.setRenderHint(QPainter::SmoothPixmapTransform, false);
                sp.drawImage(target, img, QRect(sourceRect.Left, sourceRect.Top, sourceRect.Width(), sourceRect.Height()));
            });
        }
        p->setCompositionMode(QPainter::CompositionMode_SourceOver);
        return;
    }
    if (sdc->kind != TDeviceContext::Display || !sdc->display) return;

    QPainter* p = FDC->Painter();
    if (!p) return;
    // The screen: one read of exactly the source rectangle (black outside every
    // screen), stretched with nearest-neighbour sampling into a buffer that is reused
    // from frame to frame. On a scaled window the screen's pixels are stretched onto the
    // device's pixels, not onto design pixels: the destination shows N times the detail.
    const QImage& src = sdc->display->Read(sourceRect);
    const int n = DesignScale(p);
    p->setCompositionMode(QPainter::CompositionMode_Source);
    if (oneToOne && n == 1) {
        DrawBanded(p, QPoint(dest.Left, dest.Top), src, src.rect());
    } else {
        QImage& scratch = FDC->scratch;
        if (scratch.width() != dest.Width() * n || scratch.height() != dest.Height() * n) {
            scratch = QImage(dest.Width() * n, dest.Height() * n, QImage::Format_RGB32);
            scratch.setDevicePixelRatio(n);
        }
        StretchNearest(src, src.rect(), scratch);
        DrawBanded(p, QPoint(dest.Left, dest.Top), scratch, scratch.rect());
    }
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

TColor TCanvas::Pixels(int x, int y)
{
    switch (FDC->kind) {
    case TDeviceContext::Bitmap: {
        if (!FDC->bitmap) return clNone;
        const QImage& img = BitmapImage(*FDC->bitmap);
        if (!img.valid(x, y)) return clNone;
        return FromQRgb(img.pixel(x, y));
    }
    case TDeviceContext::Display: {
        if (!FDC->display) return clNone;
        if (!FDC->display->PicksItself()) return FromQRgb(FDC->display->Read({x, y, x + 1, y + 1}).pixel(0, 0));
        // The desktop does not say where the pointer is, so its own picker asks the user
        // to point at the pixel. Cancelled, nothing is picked, and nothing is said.
        QRgb picked = 0;
        if (!FDC->display->PickColor(picked)) Abort();
        return FromQRgb(picked);
    }
    default: return clNone;
    }
}

void TCanvas::SetPixels(int x, int y, TColor c)
{
    if (FDC->kind == TDeviceContext::Bitmap && FDC->bitmap) {
        QImage& img = BitmapImageForWrite(*FDC->bitmap);
        if (img.valid(x, y)) img.setPixel(x, y, ToQColor(c).rgb());
        return;
    }
    QPainter* p = FDC->Painter();
    if (!p) return;
    p->setCompositionMode(QPainter::CompositionMode_Source);
    p->fillRect(QRect(x, y, 1, 1), ToQColor(c));
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// ---------------------------------------------------------------- bitmap

namespace {
// 24 bits: blue, green, red per pixel. 32 bits: the screen's own format, so that
// copies between the screen, bitmaps and windows convert nothing.
QImage::Format FormatFor(TPixelFormat pf) { return pf == pf32bit ? QImage::Format_RGB32 : QImage::Format_BGR888; }
}  // namespace

TBitmap::TBitmap() : d(std::make_unique<Impl>())
{
    HDC dc = FCanvas.Handle();
    dc->kind = TDeviceContext::Bitmap;
    dc->bitmap = this;
}

TBitmap::~TBitmap() { FCanvas.Handle()->Release(); }

int TBitmap::Width() const { return d->Width; }
int TBitmap::Height() const { return d->Height; }
void TBitmap::SetWidth(int w) { SetSize(w, Height()); }
void TBitmap::SetHeight(int h) { SetSize(Width(), h); }

void TBitmap::SetSize(int w, int h)
{
    w = std::max(0, w);
    h = std::max(0, h);
    if (w == d->Width && h == d->Height) return;
    FCanvas.Handle()->Release();
    d->Width = w;
    d->Height = h;
    QImage next = w > 0 && h > 0 ? QImage(w, h, FormatFor(d->Format)) : QImage();
    if (!next.isNull()) {
        // Classic bitmaps start white; what fits of the old picture stays.
        next.fill(Qt::white);
        if (!d->Image.isNull()) {
            QPainter p(&next);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(0, 0, d->Image);
        }
    }
    d->Image = next;
    d->Touched();
}

TPixelFormat TBitmap::PixelFormat() const { return d->Format; }

void TBitmap::SetPixelFormat(TPixelFormat pf)
{
    if (pf == d->Format) return;
    FCanvas.Handle()->Release();
    d->Format = pf;
    if (!d->Image.isNull() && d->Image.format() != FormatFor(pf)) d->Image = d->Image.convertToFormat(FormatFor(pf));
    d->Touched();
}

TCanvas* TBitmap::Canvas() { return &FCanvas; }

uint8_t* TBitmap::ScanLine(int y)
{
    QImage& img = BitmapImageForWrite(*this);
    if (y < 0 || y >= img.height()) throw EInvalidGraphic("Bereichsüberschreitung bei Zeilenindex");
    return img.scanLine(y);
}

const uint8_t* TBitmap::ScanLine(int y) const
{
    const QImage& img = BitmapImage(*this);
    if (y < 0 || y >= img.height()) throw EInvalidGraphic("Bereichsüberschreitung bei Zeilenindex");
    return img.constScanLine(y);
}

void TBitmap::SetTransparent(bool v) { FTransparent = v; }

void TBitmap::SetTransparentMode(TTransparentMode v) { FTransparentMode = v; }

TColor TBitmap::TransparentColor() const
{
    if (FTransparentMode == tmFixed && FTransparentColor != clNone) return FTransparentColor;
    if (Empty()) return clNone;
    const QImage& img = BitmapImage(*this);
    return FromQRgb(img.pixel(0, img.height() - 1));
}

void TBitmap::SetTransparentColor(TColor c)
{
    FTransparentColor = c;
    FTransparentMode = c == clNone ? tmAuto : tmFixed;
}

void TBitmap::Assign(const TBitmap* src)
{
    if (!src || src == this) return;
    FCanvas.Handle()->Release();
    d->Image = BitmapImage(*src).copy();
    d->Width = src->d->Width;
    d->Height = src->d->Height;
    d->Format = src->d->Format;
    d->Touched();
    FTransparent = src->FTransparent;
    FTransparentMode = src->FTransparentMode;
    FTransparentColor = src->FTransparentColor;
}

void TBitmap::Dormant()
{
    FCanvas.Handle()->Release();
    d->Masked = QImage();
    d->MaskedValid = false;
}

void TBitmap::LoadFromMemory(const void* data, size_t size)
{
    QImage img;
    if (!img.loadFromData(static_cast<const uchar*>(data), int(size)))
        throw EInvalidGraphic("Ungültiges Bildformat");
    FCanvas.Handle()->Release();
    d->Format = pf24bit;
    d->SetImage(img.convertToFormat(FormatFor(d->Format)));
    d->Touched();
}

void TBitmap::LoadFromFile(const std::string& path)
{
    QImage img;
    if (!img.load(QStr(path))) throw EInvalidGraphic(Format("Ungültiges Bildformat: %s", {path}));
    FCanvas.Handle()->Release();
    d->Format = pf24bit;
    d->SetImage(img.convertToFormat(FormatFor(d->Format)));
    d->Touched();
}

void TBitmap::SaveToFile(const std::string& path) const
{
    if (!BitmapImage(*this).save(QStr(path))) throw EInvalidGraphic(Format("nach %s kann nicht geschrieben werden", {path}));
}

// ---------------------------------------------------------------- icon

TIcon::TIcon() : d(std::make_unique<Impl>()) {}
TIcon::~TIcon() = default;

void TIcon::LoadFromMemory(const void* data, size_t size)
{
    QImage img;
    if (!img.loadFromData(static_cast<const uchar*>(data), int(size))) throw EInvalidGraphic("Ungültiges Bildformat");
    d->Image = img;
    if (OnChange) OnChange(this);
}

bool TIcon::Empty() const { return d->Image.isNull(); }
