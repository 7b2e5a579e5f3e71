// The canvas's device on Win32: GDI on a device-independent bitmap (a window's back
// buffer, or a picture's pixels copied in and out), GDI's fonts, the desktop's system
// colours, and pictures read by the Windows Imaging Component.
#include <windows.h>
#include <wincodec.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "win32/Win32Internal.h"


// ---------------------------------------------------------------- text and scale

std::wstring Wide(const std::string& utf8)
{
    // An empty string is answered here because MultiByteToWideChar treats a length of 0 as an
    // error.
    if (utf8.empty()) return {};
    // The first call has no buffer and only counts the UTF-16 units, the second fills them in. The
    // length is passed explicitly, so no terminator is counted and a zero character inside the
    // text survives.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring out(size_t(std::max(n, 0)), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
}

// `length` counts UTF-16 units, not bytes, and the text need not end in a zero. A null pointer
// gives an empty string whatever the length.
std::string Narrow(const wchar_t* utf16, size_t length)
{
    if (!utf16 || length == 0) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, utf16, int(length), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(std::max(n, 0)), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, utf16, int(length), out.data(), n, nullptr, nullptr);
    return out;
}

// Brings each kind of line end to CR LF: "a\nb", "a\rb" and "a\r\nb" all become "a\r\nb".
std::wstring WideWithCrLf(const std::string& utf8)
{
    const std::wstring w = Wide(utf8);
    std::wstring out;
    out.reserve(w.size());
    for (size_t i = 0; i < w.size(); ++i) {
        if (w[i] == L'\r') {
            out += L"\r\n";
            // The LF of an existing pair is skipped, or the pair would come out as two line ends.
            if (i + 1 < w.size() && w[i + 1] == L'\n') ++i;
        } else if (w[i] == L'\n') {
            out += L"\r\n";
        } else {
            out += w[i];
        }
    }
    return out;
}

// Rounds to the nearest whole factor and never below 1: 120 dpi gives 168 / 96 = 1, 144 gives 192
// / 96 = 2, 240 gives 288 / 96 = 3.
int WholeScale(int dpi) { return std::max(1, (dpi + 48) / 96); }

int WindowDpi(HWND window)
{
    if (window)
        if (const UINT dpi = GetDpiForWindow(window)) return int(dpi);
    // Reached without a window, or when GetDpiForWindow answers 0 as it does for an invalid
    // handle. The screen's own value stands in, and 96 if even that cannot be had.
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

// ---------------------------------------------------------------- colours

TRgb PlatformSystemColor(int index)
{
    // GetSysColor's COLORREF is 0x00BBGGRR, as the layer's colours are.
    return TRgb(GetSysColor(std::clamp(index, 0, 30)) & 0xFFFFFF);
}

// ---------------------------------------------------------------- surfaces

TDibSurface::~TDibSurface()
{
    if (FDc) {
        // A bitmap cannot be deleted while it is selected into a DC, so the DC gets its first
        // bitmap back before both go.
        SelectObject(FDc, FOld);
        DeleteDC(FDc);
    }
    if (FBitmap) DeleteObject(FBitmap);
}

// Only grows while the depth stays the same: a 100 x 20 surface asked for 50 x 40 becomes 100 x
// 40. The surface may therefore be larger than asked for, and callers must keep to their own width
// and height and step rows by Stride(). At another depth the old size is not carried over.
bool TDibSurface::EnsureRoom(int width, int height, int bitsPerPixel)
{
    if (FBitmap && width <= FWidth && height <= FHeight && bitsPerPixel == FBpp) return true;
    return Ensure(std::max(width, FBpp == bitsPerPixel ? FWidth : 0), std::max(height, FBpp == bitsPerPixel ? FHeight : 0),
                  bitsPerPixel);
}

// Gives the surface exactly this size. A matching surface keeps its pixels. Otherwise a new bitmap
// replaces the old one, whose pixels are not carried over and whose Bits() pointer is no longer
// valid, while the DC stays the same.
bool TDibSurface::Ensure(int width, int height, int bitsPerPixel)
{
    width = std::max(width, 1), height = std::max(height, 1);
    if (FBitmap && width == FWidth && height == FHeight && bitsPerPixel == FBpp) return true;
    if (!FDc) {
        FDc = CreateCompatibleDC(nullptr);
        if (!FDc) return false;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down, as TPixelBuffer
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = WORD(bitsPerPixel);
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    // The new bitmap is made before the old one is given up, so a failure leaves the surface as it
    // was.
    HBITMAP bitmap = CreateDIBSection(FDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap) return false;
    if (FBitmap) {
        // Putting the DC's first bitmap back frees the old one for deletion, and lets the
        // SelectObject below hand that first bitmap to FOld again instead of a deleted handle.
        SelectObject(FDc, FOld);
        DeleteObject(FBitmap);
    }
    FBitmap = bitmap;
    FOld = SelectObject(FDc, FBitmap);
    FBits = static_cast<uint8_t*>(bits);
    FWidth = width, FHeight = height, FBpp = bitsPerPixel;
    return true;
}

// Describes the picture's memory to GDI. The negative height says that the first row is the top
// one, and the depth follows from the pixel size: 3 bytes give 24 bits, 4 give 32.
TPictureInfo::TPictureInfo(const TPixelBuffer& picture)
{
    Header.biSize = sizeof(BITMAPINFOHEADER);
    Header.biWidth = picture.Width();
    Header.biHeight = -picture.Height();
    Header.biPlanes = 1;
    Header.biBitCount = WORD(picture.BytesPerPixel() * 8);
    Header.biCompression = BI_RGB;
}

// ---------------------------------------------------------------- fonts

namespace {

// One memory DC to measure text on.
HDC MeasureDc()
{
    // Made on first use and kept for the life of the process. Whoever selects a font into it must
    // put the old one back, because a font still selected here could not be deleted by its face.
    static HDC dc = CreateCompatibleDC(nullptr);
    return dc;
}

// Owns its GDI font and deletes it at the end. Height and ascent are read once in the constructor,
// while Advance measures the text anew on each call.
class TGdiFontFace : public TFontFace {
public:
    explicit TGdiFontFace(HFONT font) : Font(font)
    {
        HDC dc = MeasureDc();
        HGDIOBJ old = SelectObject(dc, Font);
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        SelectObject(dc, old);
        FHeight = tm.tmHeight;
        FAscent = tm.tmAscent;
    }
    // This may be the stock font ResolveFontFace falls back on; DeleteObject does no harm to a
    // stock object.
    ~TGdiFontFace() override { DeleteObject(Font); }
    int Height() const override { return FHeight; }
    int Ascent() const override { return FAscent; }
    // The advance leaves out what an italic or emboldened glyph paints beyond it; Text adds room
    // for that itself.
    int Advance(const std::string& text) const override
    {
        if (text.empty()) return 0;
        const std::wstring w = Wide(text);
        HDC dc = MeasureDc();
        HGDIOBJ old = SelectObject(dc, Font);
        SIZE size{};
        GetTextExtentPoint32W(dc, w.data(), int(w.size()), &size);
        SelectObject(dc, old);
        return size.cx;
    }
    HFONT Font;

private:
    int FHeight = 0, FAscent = 0;
};

}  // namespace

// The height goes to GDI unchanged, where a negative value is the character height and a positive
// one the cell height, which includes the internal leading. `styles` is a bit mask of the font
// styles.
std::shared_ptr<const TFontFace> ResolveFontFace(const std::string& name, int height, unsigned styles)
{
    // The classic faces are drawn crisp, without antialiasing. A raster face without a
    // bold of its own is emboldened by GDI itself, which is the rule the layer follows
    // on other platforms: no overstrike of ours here.
    std::wstring face = Wide(name);
    // GDI's face name holds LF_FACESIZE units including the terminator, so a longer name is cut to
    // one unit less.
    if (face.size() >= LF_FACESIZE) face.resize(LF_FACESIZE - 1);
    HFONT font = CreateFontW(height, 0, 0, 0, (styles & unsigned(fsBold)) ? FW_BOLD : FW_NORMAL,
                             (styles & unsigned(fsItalic)) != 0, (styles & unsigned(fsUnderline)) != 0,
                             (styles & unsigned(fsStrikeOut)) != 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face.c_str());
    if (!font) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    return std::make_shared<const TGdiFontFace>(font);
}

// The cast is unchecked, so the face has to be one made by ResolveFontFace above. The handle still
// belongs to the face: callers must not delete it, nor use it after the face has gone.
HFONT FaceFont(const TFontFace& face) { return static_cast<const TGdiFontFace&>(face).Font; }

// ---------------------------------------------------------------- pictures

namespace {

// Releases its one reference at the end of the scope. operator& hands out the bare address for an
// out parameter without releasing what is held, so each pointer is to be filled once.
template <class T>
struct TComPtr {
    T* P = nullptr;
    ~TComPtr()
    {
        if (P) P->Release();
    }
    T** operator&() { return &P; }
    T* operator->() const { return P; }
};

// Created on the first call and never released. A failure is remembered too: the null stays, and
// DecodePicture then returns false for each picture.
IWICImagingFactory* ImagingFactory()
{
    static IWICImagingFactory* factory = [] {
        // The thread may not have COM yet (a picture read before the platform starts).
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        IWICImagingFactory* f = nullptr;
        if (FAILED(CoCreateInstance(CLSID_WICImagingFactory1, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                    reinterpret_cast<void**>(&f))))
            f = nullptr;
        return f;
    }();
    return factory;
}

}  // namespace

// Decodes the first frame only, so an animated picture gives its opening image. `picture` is
// assigned as the last step, and on failure keeps what it held.
bool DecodePicture(const void* data, size_t size, TPixelBuffer& picture, bool withAlpha)
{
    IWICImagingFactory* factory = ImagingFactory();
    // The upper bound keeps the size within the DWORD that the stream takes below.
    if (!factory || !data || size == 0 || size > 0x7FFFFFFF) return false;
    // The stream reads the caller's memory in place instead of copying it. The pointers are
    // released in reverse order of declaration, so the stream goes last, and all are gone before
    // the caller gets its data back.
    TComPtr<IWICStream> stream;
    TComPtr<IWICBitmapDecoder> decoder;
    TComPtr<IWICBitmapFrameDecode> frame;
    TComPtr<IWICBitmapSource> converted;
    if (FAILED(factory->CreateStream(&stream)) ||
        FAILED(stream->InitializeFromMemory(static_cast<BYTE*>(const_cast<void*>(data)), DWORD(size))) ||
        FAILED(factory->CreateDecoderFromStream(stream.P, nullptr, WICDecodeMetadataCacheOnDemand, &decoder)) ||
        FAILED(decoder->GetFrame(0, &frame)))
        return false;
    // Both formats store blue first, as the buffer formats below do. The one with alpha is the
    // straight kind, its colours not multiplied by the alpha.
    const WICPixelFormatGUID& want = withAlpha ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat24bppBGR;
    if (FAILED(WICConvertBitmapSource(want, frame.P, &converted))) return false;
    UINT w = 0, h = 0;
    if (FAILED(converted->GetSize(&w, &h)) || w == 0 || h == 0 || w > 32768 || h > 32768) return false;
    TPixelBuffer out(int(w), int(h), withAlpha ? TBufferFormat::BGRX32 : TBufferFormat::BGR24);
    // The null rectangle means the whole picture. Passing the buffer's own stride makes the
    // decoder write rows at the buffer's spacing.
    if (FAILED(converted->CopyPixels(nullptr, UINT(out.Stride()), UINT(out.ByteCount()), out.Bits()))) return false;
    picture = std::move(out);
    return true;
}

// ---------------------------------------------------------------- the device

namespace {

// The operation for PatBlt with a solid brush as the pattern. With NotXor a white brush leaves the
// destination alone and a black one inverts it; Xor is the other way round. Not ignores the brush.
// PenRop must agree case by case, since InDesignPixels uses one or the other depending on the
// scale.
DWORD PatternRop(TRasterOp op)
{
    switch (op) {
    case TRasterOp::NotXor: return 0x00A50065;  // PDxn: not (pattern xor destination)
    case TRasterOp::Xor: return PATINVERT;
    case TRasterOp::Not: return DSTINVERT;
    case TRasterOp::NotCopy: return 0x000F0001;  // Pn: the pattern inverted
    default: return PATCOPY;
    }
}

int PenRop(TRasterOp op)
{
    switch (op) {
    case TRasterOp::NotXor: return R2_NOTXORPEN;
    case TRasterOp::Xor: return R2_XORPEN;
    case TRasterOp::Not: return R2_NOT;
    case TRasterOp::NotCopy: return R2_NOTCOPYPEN;
    default: return R2_COPYPEN;
    }
}

// Solid brushes by colour, for the short life of one paint.
class TBrushes {
public:
    ~TBrushes()
    {
        for (auto& [c, b] : FBrushes) DeleteObject(b);
    }
    // The brush stays the cache's: callers select it and put the old one back, but never delete
    // it. The colour passes straight through, as both sides use 0x00BBGGRR.
    HBRUSH Of(TRgb color)
    {
        auto it = FBrushes.find(color);
        if (it != FBrushes.end()) return it->second;
        HBRUSH b = CreateSolidBrush(COLORREF(color));
        FBrushes.emplace(color, b);
        return b;
    }

private:
    std::map<TRgb, HBRUSH> FBrushes;
};

// What a device made of a picture for drawing it: the pixels in a DIB of their own.
struct TCachedPicture {
    TDibSurface Surface;
};

// Copies `part` to the surface's top-left corner without clipping, so it has to lie inside the
// picture. A scratch surface may stay larger than the part; a cached one gets its exact size.
void CopyInto(TDibSurface& s, const TPixelBuffer& picture, const TRect& part, bool scratch)
{
    const int bpp = picture.BytesPerPixel();
    if (scratch)
        s.EnsureRoom(part.Width(), part.Height(), bpp * 8);
    else
        s.Ensure(part.Width(), part.Height(), bpp * 8);
    // GDI queues its calls, so drawing still pending on this bitmap must be finished before the
    // pixels are written directly.
    GdiFlush();
    const size_t row = size_t(part.Width()) * size_t(bpp);
    // Rows go one at a time because the strides differ: 10 pixels of 3 bytes are 30 bytes, while a
    // DIB pads its rows to 4 bytes, giving 32, and a scratch surface may be wider still.
    for (int y = 0; y < part.Height(); ++y)
        std::memcpy(s.Bits() + size_t(y) * size_t(s.Stride()), picture.Row(part.Top + y) + size_t(part.Left) * size_t(bpp), row);
}

// A DC that holds the picture: the cached copy where the picture's owner keeps one
// (origin: the picture's), else a scratch copy of just the part (origin: the part's).
HDC PictureDc(const TPixelBuffer& picture, const TRect& part, TPictureCache* cache, TPoint& origin)
{
    if (cache) {
        // The copy is made again only when there is none yet or the cache's Version has moved on
        // since. It takes the whole picture, not just `part`, so that later draws of other parts
        // can use it.
        if (!cache->Data || cache->DataVersion != cache->Version) {
            auto c = std::make_shared<TCachedPicture>();
            CopyInto(c->Surface, picture, {0, 0, picture.Width(), picture.Height()}, false);
            cache->Data = c;
            cache->DataVersion = cache->Version;
            cache->DataKey = -1;
        }
        origin = {0, 0};
        return std::static_pointer_cast<TCachedPicture>(cache->Data)->Surface.Dc();
    }
    // Shared by all uncached draws on this thread: the DC returned holds this picture only until
    // the next such call.
    thread_local TDibSurface scratch;
    CopyInto(scratch, picture, part, true);
    origin = {part.Left, part.Top};
    return scratch.Dc();
}

// Draws on a surface it does not own, which must outlive it and keep its size, since the first
// clip is taken from that size. Callers speak in design pixels; FOrigin and FClip are in device
// pixels.
class TGdiPaintDevice : public TPaintDevice {
public:
    TGdiPaintDevice(TDibSurface& surface, int scale) : S(surface), N(std::max(1, scale))
    {
        // Fonts, modes and the clip changed during the paint are all undone by the RestoreDC in
        // the destructor, so the surface's DC can serve the next device.
        FSaved = SaveDC(S.Dc());
        SetBkMode(S.Dc(), TRANSPARENT);
        // This mode repeats or drops whole pixels instead of blending them, so an enlarged picture
        // keeps its hard edges and exact colours.
        SetStretchBltMode(S.Dc(), COLORONCOLOR);
        SetTextAlign(S.Dc(), TA_LEFT | TA_TOP | TA_NOUPDATECP);
        FClip = {0, 0, S.Width(), S.Height()};
    }
    ~TGdiPaintDevice() override { RestoreDC(S.Dc(), FSaved); }

    int Scale() const override { return N; }

    void Enter(TPoint origin, const TRect& clip) override
    {
        FStack.push_back({FOrigin, FClip});
        // The origin moves first, so `clip` is read relative to the new one. With N = 2 and
        // FOrigin at (10, 10), entering at (5, 0) gives (20, 10), and a clip of {0, 0, 30, 10}
        // becomes {20, 10, 80, 30}.
        FOrigin = {FOrigin.X + origin.X * N, FOrigin.Y + origin.Y * N};
        const TRect c = Device(clip);
        // The clip can only shrink on the way in. When the two areas do not meet, the result has
        // its right left of its left or its bottom above its top, which ApplyClip turns into an
        // empty region.
        FClip = {std::max(FClip.Left, c.Left), std::max(FClip.Top, c.Top), std::min(FClip.Right, c.Right),
                 std::min(FClip.Bottom, c.Bottom)};
        ApplyClip();
    }
    void Leave() override
    {
        // A Leave without its Enter is ignored.
        if (FStack.empty()) return;
        FOrigin = FStack.back().first;
        FClip = FStack.back().second;
        FStack.pop_back();
        ApplyClip();
    }

    void Fill(const TRect& r, TRgb color, TRasterOp op) override
    {
        const TRect d = Device(r);
        if (d.Width() <= 0 || d.Height() <= 0) return;
        HGDIOBJ old = SelectObject(S.Dc(), FBrushes.Of(color));
        PatBlt(S.Dc(), d.Left, d.Top, d.Width(), d.Height(), PatternRop(op));
        SelectObject(S.Dc(), old);
    }

    void Points(const TPoint* points, size_t count, TRgb color, TRasterOp op) override
    {
        HGDIOBJ old = SelectObject(S.Dc(), FBrushes.Of(color));
        const DWORD rop = PatternRop(op);
        // Each design pixel becomes an N x N block. A point listed twice is drawn twice, which
        // under the Xor, NotXor and Not operations undoes it.
        for (size_t i = 0; i < count; ++i)
            PatBlt(S.Dc(), FOrigin.X + points[i].X * N, FOrigin.Y + points[i].Y * N, N, N, rop);
        SelectObject(S.Dc(), old);
    }

    void WideLine(TPoint a, TPoint b, int width, TRgb color, TRasterOp op) override
    {
        // Bounds what the pen can touch, since on a scaled window anything outside is cut off. A
        // full pen width on each side covers half the pen and its round ends: width 4 from (10,
        // 10) to (20, 10) gives {6, 6, 25, 15}.
        const TRect area{std::min(a.X, b.X) - width, std::min(a.Y, b.Y) - width, std::max(a.X, b.X) + width + 1,
                         std::max(a.Y, b.Y) + width + 1};
        InDesignPixels(area, op, [&](HDC dc, TPoint o) {
            LOGBRUSH lb{BS_SOLID, COLORREF(color), 0};
            HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND, DWORD(std::max(1, width)),
                                    &lb, 0, nullptr);
            HGDIOBJ old = SelectObject(dc, pen);
            MoveToEx(dc, o.X + a.X, o.Y + a.Y, nullptr);
            LineTo(dc, o.X + b.X, o.Y + b.Y);
            SelectObject(dc, old);
            DeleteObject(pen);
        });
    }

    void Ellipse(const TRect& box, int penWidth, TRgb penColor, TRgb brushColor, TRasterOp op) override
    {
        const int w = std::max(1, penWidth);
        // The pen straddles the outline, so the area reaches beyond the box by the pen's width.
        const TRect area{box.Left - w, box.Top - w, box.Right + w, box.Bottom + w};
        InDesignPixels(area, op, [&](HDC dc, TPoint o) {
            // The layer draws ellipses of a thin pen itself; this is a wide pen's.
            HPEN pen = CreatePen(PS_SOLID, std::max(1, penWidth), COLORREF(penColor));
            HBRUSH brush = brushColor == clNone ? nullptr : CreateSolidBrush(COLORREF(brushColor));
            HGDIOBJ oldPen = SelectObject(dc, pen);
            // Without a brush colour the inside is left unpainted. The null brush is needed
            // because the DC would otherwise fill with whichever brush it holds.
            HGDIOBJ oldBrush = SelectObject(dc, brush ? HGDIOBJ(brush) : GetStockObject(NULL_BRUSH));
            // GDI's ellipse leaves out the box's right and bottom edge, as the classic
            // one does.
            ::Ellipse(dc, o.X + box.Left, o.Y + box.Top, o.X + box.Right, o.Y + box.Bottom);
            SelectObject(dc, oldPen);
            SelectObject(dc, oldBrush);
            DeleteObject(pen);
            if (brush) DeleteObject(brush);
        });
    }

    void Text(int left, int top, const std::string& text, const TFontFace& face, TRgb color) override
    {
        if (text.empty()) return;
        const std::wstring w = Wide(text);
        // Measured on the DC for measuring, because the area has to be known before InDesignPixels
        // picks the DC to draw on.
        HDC measure = MeasureDc();
        HGDIOBJ oldMeasure = SelectObject(measure, FaceFont(face));
        SIZE size{};
        GetTextExtentPoint32W(measure, w.data(), int(w.size()), &size);
        TEXTMETRICW tm{};
        GetTextMetricsW(measure, &tm);
        SelectObject(measure, oldMeasure);
        // Italic glyphs and a synthesized bold reach past the advance.
        const int extra = tm.tmOverhang + tm.tmMaxCharWidth / 2 + 1;
        const TRect area{left - 1, top, left + size.cx + extra, top + std::max<int>(tm.tmHeight, face.Height())};
        InDesignPixels(area, TRasterOp::Copy, [&](HDC dc, TPoint o) {
            HGDIOBJ old = SelectObject(dc, FaceFont(face));
            // On a scaled window `dc` is a layer without the constructor's settings. An opaque
            // background would come out the same on both layers and so be taken for part of the
            // text.
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, COLORREF(color));
            SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
            ExtTextOutW(dc, o.X + left, o.Y + top, 0, nullptr, w.data(), UINT(w.size()), nullptr);
            SelectObject(dc, old);
        });
    }

    void Picture(TPoint at, const TPixelBuffer& picture, const TRect& source, int ratio, TRgb key,
                 TPictureCache* cache) override
    {
        if (picture.Empty() || source.Width() <= 0 || source.Height() <= 0) return;
        ratio = std::max(1, ratio);
        // `ratio` is the number of picture pixels to one design pixel: 64 pixels at ratio 2 with N
        // = 3 cover 64 * 3 / 2 = 96 device pixels. The division rounds down, and a size of 0 draws
        // nothing.
        const int w = source.Width() * N / ratio, h = source.Height() * N / ratio;
        if (w <= 0 || h <= 0) return;
        TPoint origin;
        HDC src = PictureDc(picture, source, cache, origin);
        // The DC may hold only the part asked for, so the source is taken relative to what lies at
        // its corner: for a scratch copy this gives (0, 0).
        const int sx = source.Left - origin.X, sy = source.Top - origin.Y;
        const int dx = FOrigin.X + at.X * N, dy = FOrigin.Y + at.Y * N;
        // A negative key means no transparent colour. Otherwise source pixels of exactly that
        // colour are left out.
        if (key < 0)
            StretchBlt(S.Dc(), dx, dy, w, h, src, sx, sy, source.Width(), source.Height(), SRCCOPY);
        else
            TransparentBlt(S.Dc(), dx, dy, w, h, src, sx, sy, source.Width(), source.Height(), UINT(key));
    }

private:
    TRect Device(const TRect& r) const
    {
        return {FOrigin.X + r.Left * N, FOrigin.Y + r.Top * N, FOrigin.X + r.Right * N, FOrigin.Y + r.Bottom * N};
    }
    void ApplyClip()
    {
        // An inverted clip is collapsed to zero size here, and an empty region lets nothing
        // through. SelectClipRgn works on a copy, so the region can be deleted at once.
        HRGN rgn = CreateRectRgn(FClip.Left, FClip.Top, std::max(FClip.Left, FClip.Right), std::max(FClip.Top, FClip.Bottom));
        SelectClipRgn(S.Dc(), rgn);
        DeleteObject(rgn);
    }

    // Draws what `draw` paints in design pixels (it gets a DC and the offset to add to
    // design coordinates). On a window of scale 1 that is the device itself, with the
    // operation as GDI's pen mode. On a scaled window GDI would draw text, curves and
    // wide pens at the finer resolution, which is not the design's picture enlarged: the
    // drawing goes onto a layer of design pixels twice, once on black and once on white,
    // and every pixel that came out the same on both is one the drawing set; each of
    // those becomes an N x N block, with the operation.
    template <class Draw>
    void InDesignPixels(const TRect& area, TRasterOp op, Draw&& draw)
    {
        // Here `area` plays no part, and the pen mode goes back to plain copying for whatever
        // draws next.
        if (N == 1) {
            SetROP2(S.Dc(), PenRop(op));
            draw(S.Dc(), FOrigin);
            SetROP2(S.Dc(), R2_COPYPEN);
            return;
        }
        const int w = area.Width(), h = area.Height();
        if (w <= 0 || h <= 0) return;
        // Kept per thread and reused, so `draw` must not call InDesignPixels itself. The layers
        // may be larger than w x h; only that corner is cleared and read.
        thread_local TDibSurface layers[2];
        for (int i = 0; i < 2; ++i) {
            if (!layers[i].EnsureRoom(w, h, 32)) return;
            PatBlt(layers[i].Dc(), 0, 0, w, h, i == 0 ? BLACKNESS : WHITENESS);
            SetROP2(layers[i].Dc(), R2_COPYPEN);
            // The offset puts the area's top-left corner at the layer's (0, 0). The layers are
            // always drawn with plain copying; `op` is applied once, when the blocks are filled.
            draw(layers[i].Dc(), TPoint{-area.Left, -area.Top});
        }
        GdiFlush();
        const DWORD rop = PatternRop(op);
        for (int y = 0; y < h; ++y) {
            const auto* a = reinterpret_cast<const uint32_t*>(layers[0].Bits() + size_t(y) * size_t(layers[0].Stride()));
            const auto* b = reinterpret_cast<const uint32_t*>(layers[1].Bits() + size_t(y) * size_t(layers[1].Stride()));
            for (int x = 0; x < w;) {
                // An untouched pixel is black on one layer and white on the other. The top byte is
                // masked because GDI does not maintain it. A blended pixel would differ too and be
                // lost, so this relies on fonts without antialiasing.
                if ((a[x] & 0xFFFFFF) != (b[x] & 0xFFFFFF)) {
                    ++x;
                    continue;
                }
                // A run of drawn pixels of one colour is one block fill.
                const uint32_t c = a[x] & 0xFFFFFF;
                int end = x + 1;
                while (end < w && (a[end] & 0xFFFFFF) == (b[end] & 0xFFFFFF) && (a[end] & 0xFFFFFF) == c) ++end;
                // A DIB pixel reads as 0x00RRGGBB and a TRgb is 0x00BBGGRR, so red and blue change
                // places: 0x112233 becomes 0x332211.
                const TRgb rgb = TRgb(((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF));
                HGDIOBJ old = SelectObject(S.Dc(), FBrushes.Of(rgb));
                // With N = 2, FOrigin.X = 0 and area.Left = 10, a run from x = 3 to end = 7 starts
                // at device pixel 26 and is 8 wide and 2 high.
                PatBlt(S.Dc(), FOrigin.X + (area.Left + x) * N, FOrigin.Y + (area.Top + y) * N, (end - x) * N, N, rop);
                SelectObject(S.Dc(), old);
                x = end;
            }
        }
    }

    TDibSurface& S;
    int N;
    int FSaved = 0;
    TPoint FOrigin{0, 0};
    TRect FClip;
    // The origin and clip in force before each Enter, in device pixels, for Leave to bring back.
    std::vector<std::pair<TPoint, TRect>> FStack;
    TBrushes FBrushes;
};

// A paint device on a picture's own pixels: they are copied into a DIB, drawn there with
// GDI, and copied back when the device goes (the layer closes the device before anyone
// reads the picture).
class TPictureDevice : public TPaintDevice {
public:
    explicit TPictureDevice(TPixelBuffer& picture) : P(picture)
    {
        S.Ensure(P.Width(), P.Height(), P.BytesPerPixel() * 8);
        GdiFlush();
        // Copied as one block, which counts on both sides spacing their rows alike; the smaller of
        // the two sizes bounds the copy.
        if (S.Bits() && !P.Empty()) std::memcpy(S.Bits(), P.Bits(), std::min(P.ByteCount(), size_t(S.Stride()) * size_t(S.Height())));
        D = SurfaceDevice(S, 1);
    }
    ~TPictureDevice() override
    {
        // The inner device goes first, as it still refers to S and restores its DC. The flush then
        // completes the queued drawing before the pixels are read back.
        D.reset();
        GdiFlush();
        if (S.Bits() && !P.Empty()) {
            std::memcpy(P.Bits(), S.Bits(), std::min(P.ByteCount(), size_t(S.Stride()) * size_t(S.Height())));
            // GDI leaves the unused byte of a 32-bit pixel as it likes; the layer's
            // pictures keep it at 0xFF, as the screen delivers it.
            if (P.Format() == TBufferFormat::BGRX32)
                for (int y = 0; y < P.Height(); ++y) {
                    uint8_t* row = P.Row(y);
                    // This covers the whole picture, so alpha that DecodePicture put in a BGRX32
                    // buffer does not survive painting on it.
                    for (int x = 0; x < P.Width(); ++x) row[size_t(x) * 4 + 3] = 0xFF;
                }
        }
    }
    int Scale() const override { return 1; }
    void Enter(TPoint origin, const TRect& clip) override { D->Enter(origin, clip); }
    void Leave() override { D->Leave(); }
    void Fill(const TRect& r, TRgb color, TRasterOp op) override { D->Fill(r, color, op); }
    void Points(const TPoint* points, size_t count, TRgb color, TRasterOp op) override { D->Points(points, count, color, op); }
    void WideLine(TPoint a, TPoint b, int width, TRgb color, TRasterOp op) override { D->WideLine(a, b, width, color, op); }
    void Ellipse(const TRect& box, int penWidth, TRgb penColor, TRgb brushColor, TRasterOp op) override
    {
        D->Ellipse(box, penWidth, penColor, brushColor, op);
    }
    void Text(int left, int top, const std::string& text, const TFontFace& face, TRgb color) override
    {
        D->Text(left, top, text, face, color);
    }
    void Picture(TPoint at, const TPixelBuffer& picture, const TRect& source, int ratio, TRgb key,
                 TPictureCache* cache) override
    {
        D->Picture(at, picture, source, ratio, key, cache);
    }
private:
    // Not owned: the picture must outlive the device, whose destructor writes to it. Until then it
    // holds its old pixels.
    TPixelBuffer& P;
    TDibSurface S;
    std::unique_ptr<TPaintDevice> D;
};

}  // namespace

std::unique_ptr<TPaintDevice> SurfaceDevice(TDibSurface& surface, int scale)
{
    return std::make_unique<TGdiPaintDevice>(surface, scale);
}

std::unique_ptr<TPaintDevice> OpenPictureDevice(TPixelBuffer& picture) { return std::make_unique<TPictureDevice>(picture); }
