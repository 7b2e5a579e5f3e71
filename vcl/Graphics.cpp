#include "Graphics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Display.h"
#include "Internal.h"
#include "PaintDevice.h"
#include "SysUtils.h"

using namespace vcl;

// ---------------------------------------------------------------- colours

TColor ColorToRGB(TColor c)
{
    if (c < 0) return PlatformSystemColor(int(uint32_t(c) & 0xFF));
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

// The platform's font for a description, made once: a canvas starts every paint with a
// fresh font of its own, and making the platform's font again for each paint would
// cost a font lookup (under some platforms a round trip) every frame. The program uses
// a handful of descriptions.
std::shared_ptr<const TFontFace> SharedFontFace(const std::string& name, int height, unsigned styles)
{
    struct Made {
        std::string name;
        int height;
        unsigned styles;
        std::shared_ptr<const TFontFace> face;
    };
    static std::vector<Made> made;
    for (const Made& m : made)
        if (m.height == height && m.styles == styles && m.name == name) return m.face;
    std::shared_ptr<const TFontFace> face = ResolveFontFace(name, height, styles);
    if (made.size() >= 64) made.erase(made.begin());
    made.push_back({name, height, styles, face});
    return face;
}

}  // namespace

const TFontFace& TFont::Resolved() const
{
    if (!FResolved) {
        unsigned styles = 0;
        for (TFontStyle f : {fsBold, fsItalic, fsUnderline, fsStrikeOut})
            if (FStyle.Contains(f)) styles |= unsigned(f);
        FResolved = SharedFontFace(FName, FHeight, styles);
    }
    return *FResolved;
}

// ---------------------------------------------------------------- device context

TDeviceContext::~TDeviceContext() { Release(); }

TPaintDevice* TDeviceContext::Device()
{
    if (device) return device;
    if (kind == Bitmap && bitmap && !bitmap->Empty()) {
        bitmap->Data().Touched();
        ownDevice = OpenPictureDevice(bitmap->Data().Pixels);
        device = ownDevice.get();
        return device;
    }
    return nullptr;
}

void TDeviceContext::Release()
{
    if (!ownDevice) return;
    if (device == ownDevice.get()) device = nullptr;
    ownDevice.reset();
}

void BeginDevicePaint(TCanvas& canvas, TPaintDevice& device, const TRect& clip)
{
    HDC dc = canvas.Handle();
    dc->device = &device;
    dc->clip = clip;
    // Every paint starts on a fresh device context, as BeginPaint gives one.
    dc->textAlign = TA_LEFT | TA_TOP;
    dc->penPos = {};
}

void EndDevicePaint(TCanvas& canvas)
{
    HDC dc = canvas.Handle();
    dc->device = nullptr;
    dc->clip = {};
}

const TPixelBuffer& BitmapPixels(const TBitmap& b)
{
    TBitmap& m = const_cast<TBitmap&>(b);
    m.Canvas()->Handle()->Release();
    return b.Data().Pixels;
}

TPixelBuffer& BitmapPixelsForWrite(TBitmap& b)
{
    b.Canvas()->Handle()->Release();
    b.Data().Touched();
    return b.Data().Pixels;
}

// ---------------------------------------------------------------- canvas

namespace {

TRasterOp OpOf(TPenMode mode)
{
    switch (mode) {
    case pmNotXor: return TRasterOp::NotXor;
    case pmXor: return TRasterOp::Xor;
    case pmNot: return TRasterOp::Not;
    case pmNotCopy: return TRasterOp::NotCopy;
    default: return TRasterOp::Copy;
    }
}

TRgb Plain(TColor c) { return ColorToRGB(c) & 0xFFFFFF; }

// The pixels of a line from a to b, a included, b left out (Bresenham).
void AppendLine(std::vector<TPoint>& out, TPoint a, TPoint b)
{
    int dx = std::abs(b.X - a.X), dy = -std::abs(b.Y - a.Y);
    int sx = a.X < b.X ? 1 : -1, sy = a.Y < b.Y ? 1 : -1;
    int err = dx + dy;
    int x = a.X, y = a.Y;
    while (!(x == b.X && y == b.Y)) {
        out.push_back({x, y});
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

// The outline of the ellipse that fits the pixels [x0, x1] x [y0, y1] of a bounding box,
// as the classic rasteriser lays it: a midpoint walk outward from the widest rows, one
// quadrant mirrored into the four, so that the figure is the same from left and right
// and from top and bottom and touches every side of the box. Each row's pixels come
// sorted and once each (a pen that inverts must touch every pixel once).
void EllipseOutline(int x0, int y0, int x1, int y1, std::vector<std::vector<int>>& rows)
{
    const int top = y0, left = x0, right = x1, bottom = y1;
    rows.assign(size_t(bottom - top + 1), {});
    const auto plot = [&](int x, int y) {
        if (x >= left && x <= right && y >= top && y <= bottom) rows[size_t(y - top)].push_back(x);
    };
    const int64_t a = x1 - x0, b = y1 - y0, oddB = b & 1;
    int64_t dx = 4 * (1 - a) * b * b;     // the error's step across
    int64_t dy = 4 * (oddB + 1) * a * a;  // and down
    int64_t err = dx + dy + oddB * a * a;
    const int64_t stepX = 8 * b * b, stepY = 8 * a * a;
    int ya = y0 + int((b + 1) / 2), yb = ya - int(oddB);  // the middle row or rows
    int xa = x0, xb = x1;
    while (xa <= xb) {
        plot(xb, ya), plot(xa, ya), plot(xa, yb), plot(xb, yb);
        const int64_t e2 = 2 * err;
        if (e2 <= dy) {
            ++ya, --yb;
            err += dy += stepY;
        }
        if (e2 >= dx || 2 * err > dy) {
            ++xa, --xb;
            err += dx += stepX;
        }
    }
    // A narrow ellipse ends before its tips: they go on straight to the box's edges.
    while (ya - yb <= b) {
        plot(xa - 1, ya), plot(xb + 1, ya++);
        plot(xa - 1, yb), plot(xb + 1, yb--);
    }
    for (std::vector<int>& row : rows) {
        std::sort(row.begin(), row.end());
        row.erase(std::unique(row.begin(), row.end()), row.end());
    }
}

}  // namespace

void StretchNearest(const TPixelBuffer& src, const TRect& s, TPixelBuffer& dst)
{
    // When enlarging, a source pixel fills a run of destination pixels and a source row
    // fills several destination rows: each run is filled at once and each repeated row
    // is copied whole.
    const int dw = dst.Width(), dh = dst.Height();
    thread_local std::vector<int> xs;
    xs.resize(size_t(dw));
    for (int x = 0; x < dw; ++x) xs[size_t(x)] = s.Left + int((int64_t(2 * x + 1) * s.Width()) / (2 * int64_t(dw)));
    int previousRow = -1;
    for (int y = 0; y < dh; ++y) {
        const int sy = s.Top + int((int64_t(2 * y + 1) * s.Height()) / (2 * int64_t(dh)));
        auto* out = reinterpret_cast<uint32_t*>(dst.Row(y));
        if (sy == previousRow) {
            std::memcpy(out, dst.Row(y - 1), size_t(dw) * 4);
            continue;
        }
        previousRow = sy;
        if (src.Format() != TBufferFormat::BGRX32) {
            // A bitmap's three bytes a pixel.
            const uint8_t* in = src.Row(sy);
            for (int x = 0; x < dw; ++x) {
                const uint8_t* p = in + size_t(xs[size_t(x)]) * 3;
                out[x] = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            }
            continue;
        }
        const auto* in = reinterpret_cast<const uint32_t*>(src.Row(sy));
        if (s.Width() >= dw) {
            // Reducing (zoom 1): no runs to fill, one source pixel for each.
            for (int x = 0; x < dw; ++x) out[x] = in[xs[size_t(x)]] | 0xFF000000u;
            continue;
        }
        for (int x = 0; x < dw;) {
            const int sx = xs[size_t(x)];
            const uint32_t v = in[sx] | 0xFF000000u;
            do {
                out[x++] = v;
            } while (x < dw && xs[size_t(x)] == sx);
        }
    }
}

namespace {

// Stretches the part `source` of a picture onto `dest` of the device. The layer samples,
// as it does for the screen's copies, so that every platform shows the same source
// pixel in each destination pixel: the one under the pixel's centre.
void StretchOnto(TPaintDevice& d, TPixelBuffer& scratch, const TRect& dest, const TPixelBuffer& img, const TRect& source,
                 TRgb key)
{
    if (scratch.Width() != dest.Width() || scratch.Height() != dest.Height() || scratch.Format() != TBufferFormat::BGRX32)
        scratch.Reset(dest.Width(), dest.Height(), TBufferFormat::BGRX32);
    StretchNearest(img, source, scratch);
    d.Picture({dest.Left, dest.Top}, scratch, {0, 0, scratch.Width(), scratch.Height()}, 1, key, nullptr);
}

}  // namespace

TCanvas::TCanvas() : FOwnDC(std::make_unique<TDeviceContext>()), FDC(FOwnDC.get()) {}

TCanvas::~TCanvas() = default;

void TCanvas::SetHandle(HDC dc) { FDC = dc ? dc : FOwnDC.get(); }


TRect TCanvas::ClipRect() const
{
    switch (FDC->kind) {
    case TDeviceContext::Bitmap: return FDC->bitmap ? TRect{0, 0, FDC->bitmap->Width(), FDC->bitmap->Height()} : TRect{};
    case TDeviceContext::Window: return FDC->clip;
    case TDeviceContext::Display: return FDC->display ? FDC->display->Bounds() : TRect{};
    default: return {};
    }
}

TPoint TCanvas::PenPos() const { return FDC->penPos; }

void TCanvas::FillRect(const TRect& r)
{
    if (FBrush.Style() == bsClear || r.IsEmpty()) return;
    if (TPaintDevice* d = FDC->Device()) d->Fill(r, Plain(FBrush.Color()), TRasterOp::Copy);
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
    TPaintDevice* d = FDC->Device();
    if (!d) return;
    const TRgb color = Plain(FPen.Color());
    const TRasterOp op = OpOf(FPen.Mode());
    if (FPen.Width() <= 1 && (a.X == b.X || a.Y == b.Y)) {
        // A straight run is one rectangle: the end point is left out by the
        // rectangle's extent.
        TRect run;
        if (a.Y == b.Y)
            run = a.X < b.X ? TRect{a.X, a.Y, b.X, a.Y + 1} : TRect{b.X + 1, a.Y, a.X + 1, a.Y + 1};
        else
            run = a.Y < b.Y ? TRect{a.X, a.Y, a.X + 1, b.Y} : TRect{a.X, b.Y + 1, a.X + 1, a.Y + 1};
        if (!run.IsEmpty()) d->Fill(run, color, op);
    } else if (FPen.Width() <= 1) {
        thread_local std::vector<TPoint> pts;
        pts.clear();
        AppendLine(pts, a, b);
        if (!pts.empty()) d->Points(pts.data(), pts.size(), color, op);
    } else {
        d->WideLine(a, b, FPen.Width(), color, op);
    }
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
    TPaintDevice* d = FDC->Device();
    if (!d || r - l < 1 || b - t < 1) return;
    const TRgb pen = FPen.Style() == psClear ? clNone : Plain(FPen.Color());
    const TRgb brush = FBrush.Style() == bsClear ? clNone : Plain(FBrush.Color());
    const TRasterOp op = OpOf(FPen.Mode());
    if (FPen.Width() > 1 && pen != clNone) {
        d->Ellipse({l, t, r, b}, FPen.Width(), pen, brush, op);
        return;
    }
    // The pixels are the layer's, so that every platform draws the same figure: the
    // outline with the pen, the rows between it with the brush, each pixel once. Without
    // a pen the brush fills the same figure, outline and all, as a rectangle's fill
    // covers its box with or without a pen.
    thread_local std::vector<std::vector<int>> rows;
    thread_local std::vector<TPoint> outline;
    EllipseOutline(l, t, r - 1, b - 1, rows);
    outline.clear();
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::vector<int>& row = rows[i];
        if (row.empty()) continue;
        const int y = t + int(i);
        if (pen == clNone) {
            if (brush != clNone) d->Fill({row.front(), y, row.back() + 1, y + 1}, brush, op);
            continue;
        }
        for (int x : row) outline.push_back({x, y});
        // Inside: from the end of the outline's run at the left to the start of its run
        // at the right.
        size_t leftEnd = 0, rightStart = row.size() - 1;
        while (leftEnd + 1 < row.size() && row[leftEnd + 1] == row[leftEnd] + 1) ++leftEnd;
        while (rightStart > leftEnd && row[rightStart - 1] == row[rightStart] - 1) --rightStart;
        if (brush != clNone && rightStart > leftEnd && row[rightStart] - row[leftEnd] > 1)
            d->Fill({row[leftEnd] + 1, y, row[rightStart], y + 1}, brush, op);
    }
    if (!outline.empty()) d->Points(outline.data(), outline.size(), pen, op);
}

int TCanvas::TextWidth(const std::string& text) { return TextExtent(text).cx; }

int TCanvas::TextHeight(const std::string& text) { return TextExtent(text).cy; }

TSize TCanvas::TextExtent(const std::string& text)
{
    const TFontFace& f = FFont.Resolved();
    return {f.Advance(text), f.Height()};
}

void TCanvas::TextOut(int x, int y, const std::string& text)
{
    TPaintDevice* d = FDC->Device();
    const TFontFace& f = FFont.Resolved();
    const int w = f.Advance(text);
    const int h = f.Height();
    FDC->penPos = {x + w, y};
    if (!d) return;

    int left = x;
    switch (FDC->textAlign & TA_CENTER) {
    case TA_CENTER: left = x - w / 2; break;
    case TA_RIGHT: left = x - w; break;
    default: break;
    }
    int top = y;
    if ((FDC->textAlign & TA_BASELINE) == TA_BASELINE)
        top = y - f.Ascent();
    else if (FDC->textAlign & TA_BOTTOM)
        top = y - h;

    if (FBrush.Style() != bsClear) d->Fill({left, top, left + w, top + h}, Plain(FBrush.Color()), TRasterOp::Copy);
    d->Text(left, top, text, f, Plain(FFont.Color()));
}

void TCanvas::Draw(int x, int y, TBitmap* bitmap)
{
    if (!bitmap || bitmap->Empty()) return;
    StretchDraw({x, y, x + bitmap->Width(), y + bitmap->Height()}, bitmap);
}

void TCanvas::StretchDraw(const TRect& dest, TBitmap* bitmap)
{
    if (!bitmap || bitmap->Empty() || dest.IsEmpty()) return;
    TPaintDevice* d = FDC->Device();
    if (!d) return;
    const TPixelBuffer& img = BitmapPixels(*bitmap);
    const TRgb key = bitmap->Transparent() ? Plain(bitmap->TransparentColor()) : -1;
    const TRect whole{0, 0, img.Width(), img.Height()};
    TPictureCache* cache = &bitmap->Data().Cache;
    if (dest.Width() == img.Width() && dest.Height() == img.Height())
        d->Picture({dest.Left, dest.Top}, img, whole, 1, key, cache);
    else
        StretchOnto(*d, FDC->scratch, dest, img, whole, key);
}

void TCanvas::CopyRect(const TRect& dest, TCanvas* source, const TRect& sourceRect)
{
    if (!source || dest.IsEmpty() || sourceRect.IsEmpty()) return;
    HDC sdc = source->Handle();
    const bool oneToOne = dest.Width() == sourceRect.Width() && dest.Height() == sourceRect.Height();

    if (sdc->kind == TDeviceContext::Bitmap && sdc->bitmap) {
        if (sdc->bitmap == FDC->bitmap) FDC->Release();
        const TPixelBuffer& img = BitmapPixels(*sdc->bitmap);
        TPaintDevice* d = FDC->Device();
        if (!d) return;
        if (oneToOne) {
            // Only what the bitmap holds is copied; the rest of the destination stays.
            const TRect s = IntersectRect(sourceRect, {0, 0, img.Width(), img.Height()});
            if (!s.IsEmpty())
                d->Picture({dest.Left + s.Left - sourceRect.Left, dest.Top + s.Top - sourceRect.Top}, img, s, 1, -1, nullptr);
        } else {
            // Only what the bitmap holds is copied, onto the part of the destination it
            // stretches to.
            const TRect s = IntersectRect(sourceRect, {0, 0, img.Width(), img.Height()});
            if (s.IsEmpty()) return;
            const auto along = [](int v, int from, int length, int to, int toLength) {
                return to + int(int64_t(v - from) * toLength / length);
            };
            const TRect part{along(s.Left, sourceRect.Left, sourceRect.Width(), dest.Left, dest.Width()),
                             along(s.Top, sourceRect.Top, sourceRect.Height(), dest.Top, dest.Height()),
                             along(s.Right, sourceRect.Left, sourceRect.Width(), dest.Left, dest.Width()),
                             along(s.Bottom, sourceRect.Top, sourceRect.Height(), dest.Top, dest.Height())};
            if (!part.IsEmpty()) StretchOnto(*d, FDC->scratch, part, img, s, -1);
        }
        return;
    }
    if (sdc->kind != TDeviceContext::Display || !sdc->display) return;

    TPaintDevice* d = FDC->Device();
    if (!d) return;
    // The screen: one read of exactly the source rectangle (black outside every
    // screen), stretched with nearest-neighbour sampling into a buffer that is reused
    // from frame to frame. On a scaled window the screen's pixels are stretched onto the
    // device's pixels, not onto design pixels: the destination shows N times the detail.
    const TPixelBuffer& src = sdc->display->Read(sourceRect);
    const int n = d->Scale();
    if (oneToOne && n == 1) {
        d->Picture({dest.Left, dest.Top}, src, {0, 0, src.Width(), src.Height()}, 1, -1, nullptr);
        return;
    }
    TPixelBuffer& scratch = FDC->scratch;
    if (scratch.Width() != dest.Width() * n || scratch.Height() != dest.Height() * n || scratch.Format() != TBufferFormat::BGRX32)
        scratch.Reset(dest.Width() * n, dest.Height() * n, TBufferFormat::BGRX32);
    StretchNearest(src, {0, 0, src.Width(), src.Height()}, scratch);
    d->Picture({dest.Left, dest.Top}, scratch, {0, 0, scratch.Width(), scratch.Height()}, n, -1, nullptr);
}

TColor TCanvas::Pixels(int x, int y)
{
    switch (FDC->kind) {
    case TDeviceContext::Bitmap: {
        if (!FDC->bitmap) return clNone;
        const TPixelBuffer& img = BitmapPixels(*FDC->bitmap);
        if (!img.Contains(x, y)) return clNone;
        return FromRgb32(img.Rgb(x, y));
    }
    case TDeviceContext::Display: {
        if (!FDC->display) return clNone;
        if (!FDC->display->PicksItself()) return FromRgb32(FDC->display->Read({x, y, x + 1, y + 1}).Rgb(0, 0));
        // The desktop does not say where the pointer is, so its own picker asks the user
        // to point at the pixel. Cancelled, nothing is picked, and nothing is said.
        TColor picked = 0;
        if (!FDC->display->PickColor(picked)) Abort();
        return picked;
    }
    default: return clNone;
    }
}

void TCanvas::SetPixels(int x, int y, TColor c)
{
    if (FDC->kind == TDeviceContext::Bitmap && FDC->bitmap) {
        TPixelBuffer& img = BitmapPixelsForWrite(*FDC->bitmap);
        if (img.Contains(x, y)) img.SetRgb(x, y, ToRgb32(c));
        return;
    }
    if (TPaintDevice* d = FDC->Device()) d->Fill({x, y, x + 1, y + 1}, Plain(c), TRasterOp::Copy);
}

// ---------------------------------------------------------------- bitmap

namespace {

// 24 bits: blue, green, red per pixel. 32 bits: the screen's own format, so that
// copies between the screen, bitmaps and windows convert nothing.
TBufferFormat FormatFor(TPixelFormat pf) { return pf == pf32bit ? TBufferFormat::BGRX32 : TBufferFormat::BGR24; }

// The part of `from` that fits into `to`, pixel for pixel, converting the format.
void CopyPixels(const TPixelBuffer& from, TPixelBuffer& to)
{
    const int w = std::min(from.Width(), to.Width()), h = std::min(from.Height(), to.Height());
    if (from.Format() == to.Format()) {
        for (int y = 0; y < h; ++y) std::memcpy(to.Row(y), from.Row(y), size_t(w) * size_t(from.BytesPerPixel()));
        return;
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) to.SetRgb(x, y, from.Rgb(x, y));
}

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
    TPixelBuffer next(w, h, FormatFor(d->Format));
    if (!next.Empty()) {
        // Classic bitmaps start white; what fits of the old picture stays.
        std::memset(next.Bits(), 0xFF, next.ByteCount());
        CopyPixels(d->Pixels, next);
    }
    d->Pixels = std::move(next);
    d->Touched();
}

TPixelFormat TBitmap::PixelFormat() const { return d->Format; }

void TBitmap::SetPixelFormat(TPixelFormat pf)
{
    if (pf == d->Format) return;
    FCanvas.Handle()->Release();
    d->Format = pf;
    if (!d->Pixels.Empty() && d->Pixels.Format() != FormatFor(pf)) {
        TPixelBuffer next(d->Pixels.Width(), d->Pixels.Height(), FormatFor(pf));
        CopyPixels(d->Pixels, next);
        d->Pixels = std::move(next);
    }
    d->Touched();
}

TCanvas* TBitmap::Canvas() { return &FCanvas; }

uint8_t* TBitmap::ScanLine(int y)
{
    TPixelBuffer& img = BitmapPixelsForWrite(*this);
    if (y < 0 || y >= img.Height()) throw EInvalidGraphic("Bereichsüberschreitung bei Zeilenindex");
    return img.Row(y);
}

const uint8_t* TBitmap::ScanLine(int y) const
{
    const TPixelBuffer& img = BitmapPixels(*this);
    if (y < 0 || y >= img.Height()) throw EInvalidGraphic("Bereichsüberschreitung bei Zeilenindex");
    return img.Row(y);
}

void TBitmap::SetTransparent(bool v) { FTransparent = v; }

void TBitmap::SetTransparentMode(TTransparentMode v) { FTransparentMode = v; }

TColor TBitmap::TransparentColor() const
{
    if (FTransparentMode == tmFixed && FTransparentColor != clNone) return FTransparentColor;
    if (Empty()) return clNone;
    const TPixelBuffer& img = BitmapPixels(*this);
    return FromRgb32(img.Rgb(0, img.Height() - 1));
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
    d->Pixels = BitmapPixels(*src);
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
    d->Cache.Data.reset();
    d->Cache.DataVersion = ~uint64_t(0);
}

void TBitmap::LoadFromMemory(const void* data, size_t size)
{
    TPixelBuffer img;
    if (!DecodePicture(data, size, img, false)) throw EInvalidGraphic("Ungültiges Bildformat");
    FCanvas.Handle()->Release();
    d->Format = pf24bit;
    d->Width = img.Width();
    d->Height = img.Height();
    d->Pixels = std::move(img);
    d->Touched();
}

// ---------------------------------------------------------------- icon

TIcon::TIcon() : d(std::make_unique<Impl>()) {}
TIcon::~TIcon() = default;

void TIcon::LoadFromMemory(const void* data, size_t size)
{
    TPixelBuffer img;
    if (!DecodePicture(data, size, img, true)) throw EInvalidGraphic("Ungültiges Bildformat");
    const auto* bytes = static_cast<const uint8_t*>(data);
    d->Bytes.assign(bytes, bytes + size);
    if (OnChange) OnChange(this);
}

bool TIcon::Empty() const { return d->Bytes.empty(); }
