// Colours, fonts, pens, brushes, the canvas with the classic GDI drawing rules, and the
// 24-bit bitmap with direct row access.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Classes.h"
#include "SysUtils.h"

#include "ClassicNamesBegin.h"

class EInvalidGraphic : public Exception {
    using Exception::Exception;
};

// 0x00BBGGRR; system colours are 0x80000000 + the system colour index.
using TColor = int32_t;

constexpr TColor SystemColor(int index) { return TColor(0x80000000u + uint32_t(index)); }

constexpr TColor clScrollBar = SystemColor(0);
constexpr TColor clBackground = SystemColor(1);
constexpr TColor clActiveCaption = SystemColor(2);
constexpr TColor clInactiveCaption = SystemColor(3);
constexpr TColor clMenu = SystemColor(4);
constexpr TColor clWindow = SystemColor(5);
constexpr TColor clWindowFrame = SystemColor(6);
constexpr TColor clMenuText = SystemColor(7);
constexpr TColor clWindowText = SystemColor(8);
constexpr TColor clCaptionText = SystemColor(9);
constexpr TColor clActiveBorder = SystemColor(10);
constexpr TColor clInactiveBorder = SystemColor(11);
constexpr TColor clAppWorkSpace = SystemColor(12);
constexpr TColor clHighlight = SystemColor(13);
constexpr TColor clHighlightText = SystemColor(14);
constexpr TColor clBtnFace = SystemColor(15);
constexpr TColor clBtnShadow = SystemColor(16);
constexpr TColor clGrayText = SystemColor(17);
constexpr TColor clBtnText = SystemColor(18);
constexpr TColor clInactiveCaptionText = SystemColor(19);
constexpr TColor clBtnHighlight = SystemColor(20);
constexpr TColor cl3DDkShadow = SystemColor(21);
constexpr TColor cl3DLight = SystemColor(22);
constexpr TColor clInfoText = SystemColor(23);
constexpr TColor clInfoBk = SystemColor(24);

constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clNavy = 0x800000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clWhite = 0xFFFFFF;

// A system colour becomes the RGB value of the desktop's current palette; every other
// value is returned unchanged.
TColor ColorToRGB(TColor c);

// The device a canvas draws on; opaque outside the layer.
struct TDeviceContext;

namespace vcl {
constexpr int GetRValue(TColor c) { return int(uint32_t(c) & 0xFF); }
constexpr int GetGValue(TColor c) { return int((uint32_t(c) >> 8) & 0xFF); }
constexpr int GetBValue(TColor c) { return int((uint32_t(c) >> 16) & 0xFF); }
constexpr TColor RGB(int r, int g, int b) { return TColor((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16)); }
using HDC = ::TDeviceContext*;
constexpr int DEFAULT_CHARSET = 1;

// Text alignment of a device context (SetTextAlign).
constexpr unsigned TA_LEFT = 0;
constexpr unsigned TA_RIGHT = 2;
constexpr unsigned TA_CENTER = 6;
constexpr unsigned TA_TOP = 0;
constexpr unsigned TA_BOTTOM = 8;
constexpr unsigned TA_BASELINE = 24;
}  // namespace vcl

enum class TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
constexpr TFontStyle fsBold = TFontStyle::fsBold;
constexpr TFontStyle fsItalic = TFontStyle::fsItalic;
constexpr TFontStyle fsUnderline = TFontStyle::fsUnderline;
constexpr TFontStyle fsStrikeOut = TFontStyle::fsStrikeOut;

using TFontStyles = TSet<TFontStyle>;

class TFontFace;

// A font description. Any change of an attribute fires OnChange once.
class TFont : public TObject {
public:
    TFont();
    ~TFont() override;
    TFont(const TFont&) = delete;
    TFont& operator=(const TFont&) = delete;

    const std::string& Name() const { return FName; }
    void SetName(const std::string& v);
    // Negative: the character height in pixels; positive: the cell height.
    int Height() const { return FHeight; }
    void SetHeight(int v);
    // Points at 96 pixels per inch.
    int Size() const;
    void SetSize(int points);
    TFontStyles Style() const { return FStyle; }
    void SetStyle(TFontStyles v);
    TColor Color() const { return FColor; }
    void SetColor(TColor v);
    int Charset() const { return FCharset; }
    void SetCharset(int v);
    // Copies every attribute and fires OnChange once if anything differs.
    void Assign(const TFont* src);

    TNotifyEvent OnChange;

    // The platform font and its metrics, built on first use after a change.
    const TFontFace& Resolved() const;

private:
    void Changed();

    std::string FName = "MS Sans Serif";
    int FHeight = -11;
    TFontStyles FStyle;
    TColor FColor = clWindowText;
    int FCharset = vcl::DEFAULT_CHARSET;
    mutable std::shared_ptr<const TFontFace> FResolved;
};

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear };
enum TPenMode { pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot,
                pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor };
enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };

class TPen : public TObject {
public:
    TColor Color() const { return FColor; }
    void SetColor(TColor v) { FColor = v; }
    int Width() const { return FWidth; }
    void SetWidth(int v) { FWidth = v < 1 ? 1 : v; }
    TPenStyle Style() const { return FStyle; }
    void SetStyle(TPenStyle v) { FStyle = v; }
    TPenMode Mode() const { return FMode; }
    void SetMode(TPenMode v) { FMode = v; }

private:
    TColor FColor = clBlack;
    int FWidth = 1;
    TPenStyle FStyle = psSolid;
    TPenMode FMode = pmCopy;
};

class TBrush : public TObject {
public:
    TColor Color() const { return FColor; }
    // As with the classic brush, choosing a colour makes a clear brush solid.
    void SetColor(TColor v) {
        FColor = v;
        if (FStyle == bsClear) FStyle = bsSolid;
    }
    TBrushStyle Style() const { return FStyle; }
    void SetStyle(TBrushStyle v) { FStyle = v; }

private:
    TColor FColor = clWhite;
    TBrushStyle FStyle = bsSolid;
};

class TBitmap;

// Draws with the GDI rules: fills exclude the right and bottom edge, lines never set
// their end point, text is placed by the device context's text alignment.
class TCanvas : public TObject {
public:
    TCanvas();
    ~TCanvas() override;
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TPen* Pen() { return &FPen; }
    TBrush* Brush() { return &FBrush; }
    TFont* Font() { return &FFont; }

    // The device context drawn on. Assigning one (for instance a display device
    // context) makes the canvas draw on and read from that device; the canvas does not
    // own an assigned handle.
    vcl::HDC Handle() const { return FDC; }
    void SetHandle(vcl::HDC dc);

    TRect ClipRect() const;
    TPoint PenPos() const;

    void FillRect(const TRect& r);
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void Polyline(std::initializer_list<TPoint> points);
    void Rectangle(int l, int t, int r, int b);
    void Ellipse(int l, int t, int r, int b);
    void TextOut(int x, int y, const std::string& text);
    int TextWidth(const std::string& text);
    int TextHeight(const std::string& text);
    TSize TextExtent(const std::string& text);
    void Draw(int x, int y, TBitmap* bitmap);
    void StretchDraw(const TRect& dest, TBitmap* bitmap);
    // Nearest-neighbour stretching copy from another canvas, no smoothing; parts of the
    // source outside its device read as black.
    void CopyRect(const TRect& dest, TCanvas* source, const TRect& sourceRect);

    TColor Pixels(int x, int y);
    void SetPixels(int x, int y, TColor c);

private:
    friend struct TDeviceContext;
    friend class TBitmap;
    void LinePixels(TPoint a, TPoint b);

    TPen FPen;
    TBrush FBrush;
    TFont FFont;
    std::unique_ptr<TDeviceContext> FOwnDC;
    vcl::HDC FDC = nullptr;
};

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
enum TTransparentMode { tmAuto, tmFixed };

// A bitmap of 24 bits per pixel (blue, green, red per pixel), or with pf32bit of 32
// bits in the screen's format (blue, green, red, unused).
class TBitmap : public TObject {
public:
    TBitmap();
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    int Width() const;
    int Height() const;
    void SetWidth(int w);
    void SetHeight(int h);
    void SetSize(int w, int h);
    bool Empty() const { return Width() == 0 || Height() == 0; }
    TPixelFormat PixelFormat() const;
    void SetPixelFormat(TPixelFormat pf);

    TCanvas* Canvas();
    // The first byte of row y. Writing through it is allowed until the next drawing.
    uint8_t* ScanLine(int y);
    const uint8_t* ScanLine(int y) const;

    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool v);
    TTransparentMode TransparentMode() const { return FTransparentMode; }
    void SetTransparentMode(TTransparentMode v);
    // Automatic: the colour of the bottom-left pixel. Setting it makes it fixed.
    TColor TransparentColor() const;
    void SetTransparentColor(TColor c);

    void Assign(const TBitmap* src);
    // Gives up the cached drawing resources; only the pixels are kept.
    void Dormant();
    // Reads a BMP or PNG image; raises EInvalidGraphic on anything else.
    void LoadFromMemory(const void* data, size_t size);

    struct Impl;
    Impl& Data() const { return *d; }

private:
    std::unique_ptr<Impl> d;
    TCanvas FCanvas;
    bool FTransparent = false;
    TTransparentMode FTransparentMode = tmAuto;
    TColor FTransparentColor = clNone;
};

// An icon picture for a window.
class TIcon : public TObject {
public:
    TIcon();
    ~TIcon() override;
    // Reads a PNG, BMP or ICO picture; raises EInvalidGraphic on anything else.
    void LoadFromMemory(const void* data, size_t size);
    bool Empty() const;
    TNotifyEvent OnChange;

    struct Impl;
    Impl& Data() const { return *d; }

private:
    std::unique_ptr<Impl> d;
};

#include "ClassicNamesEnd.h"
