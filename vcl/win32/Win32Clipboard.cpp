// The clipboard on Win32. Text goes as CF_UNICODETEXT (the system makes CF_TEXT and
// CF_OEMTEXT of it for programs that ask for those); a picture goes as CF_DIB, which
// every Windows program can paste (the system makes CF_BITMAP and CF_DIBV5 of it), and
// as the registered format "PNG", which image editors prefer. Everything is rendered at
// once, so the clipboard keeps it after the program has ended.
#include <windows.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "Clipbrd.h"
#include "Internal.h"
#include "win32/PngWriter.h"
#include "win32/Win32Internal.h"

// The system's number of its bitmap-handle format, before the name goes: in this file,
// CF_TEXT and CF_BITMAP are the layer's formats.
static constexpr UINT kSystemBitmapFormat = CF_BITMAP;
#undef CF_TEXT
#undef CF_BITMAP

namespace {

UINT PngFormat()
{
    static const UINT format = RegisterClipboardFormatW(L"PNG");
    return format;
}

// Memory for the clipboard, moveable as SetClipboardData wants it; freed here unless the
// clipboard has taken it.
class TClipboardMemory {
public:
    TClipboardMemory(UINT format, const void* data, size_t size) : FFormat(format)
    {
        FMemory = GlobalAlloc(GMEM_MOVEABLE, size > 0 ? size : 1);
        void* p = FMemory ? GlobalLock(FMemory) : nullptr;
        if (!p) return;
        if (size > 0) std::memcpy(p, data, size);
        GlobalUnlock(FMemory);
        FFilled = true;
    }
    ~TClipboardMemory()
    {
        if (FMemory) GlobalFree(FMemory);
    }
    TClipboardMemory(const TClipboardMemory&) = delete;
    TClipboardMemory& operator=(const TClipboardMemory&) = delete;
    bool Ready() const { return FFilled; }
    // Hands the memory to the open clipboard, which owns it from then on.
    void Put()
    {
        if (SetClipboardData(FFormat, FMemory)) FMemory = nullptr;
    }

private:
    UINT FFormat;
    HGLOBAL FMemory = nullptr;
    bool FFilled = false;
};

// Replaces everything the clipboard held with these formats. Every one of them is made
// before anything changes, so that a write that cannot be made leaves the clipboard as
// it was.
void PutOnClipboard(std::initializer_list<TClipboardMemory*> formats)
{
    for (const TClipboardMemory* m : formats)
        if (!m->Ready()) return;
    EmptyClipboard();
    for (TClipboardMemory* m : formats) m->Put();
}

// A bottom-up DIB of 24 bits per pixel with a BITMAPINFOHEADER, rows padded to four
// bytes: the form of CF_DIB that every program reads.
std::vector<uint8_t> DibOf(const TPixelBuffer& picture)
{
    const int width = picture.Width(), height = picture.Height();
    const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(header);
    header.biWidth = width;
    header.biHeight = height;  // positive: the last row first
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    header.biSizeImage = DWORD(stride * size_t(height));
    std::vector<uint8_t> dib(sizeof(header) + stride * size_t(height), 0);
    std::memcpy(dib.data(), &header, sizeof(header));
    const size_t bytesPerPixel = size_t(picture.BytesPerPixel());
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = picture.Row(y);
        uint8_t* dst = dib.data() + sizeof(header) + size_t(height - 1 - y) * stride;
        for (int x = 0; x < width; ++x, src += bytesPerPixel, dst += 3) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
        }
    }
    return dib;
}

class TWin32ClipboardBackend : public TClipboardBackend {
public:
    // Another program may hold the clipboard for a moment (a clipboard manager or a
    // remote desktop reading what was just copied): as clipboard users on Windows do,
    // the open is tried again for about 100 ms before it counts as failed. The owner
    // is the application's hidden window, which lives as long as the program.
    bool Open() override
    {
        for (int attempt = 0;; ++attempt) {
            if (OpenClipboard(MessageWindow())) return true;
            if (attempt == 10) return false;
            Sleep(10);
        }
    }
    void Close() override { CloseClipboard(); }
    bool HasFormat(TClipboardFormat format) override
    {
        switch (format) {
        case vcl::CF_TEXT:
            return IsClipboardFormatAvailable(CF_UNICODETEXT);
        case vcl::CF_BITMAP:
            return IsClipboardFormatAvailable(CF_DIB) || IsClipboardFormatAvailable(CF_DIBV5) ||
                   IsClipboardFormatAvailable(kSystemBitmapFormat) || IsClipboardFormatAvailable(PngFormat());
        default:
            return false;
        }
    }
    std::string Text() override
    {
        const HANDLE data = GetClipboardData(CF_UNICODETEXT);
        const auto* text = data ? static_cast<const wchar_t*>(GlobalLock(data)) : nullptr;
        if (!text) return {};
        // Up to the terminating NUL, and never beyond the memory, whatever another
        // program put there. The text is the clipboard's as it stands: its line ends
        // are its own (CR LF from most Windows programs), as the classic clipboard
        // hands them over.
        const std::string out = Narrow(text, wcsnlen(text, GlobalSize(data) / sizeof(wchar_t)));
        GlobalUnlock(data);
        return out;
    }
    void SetText(const std::string& text) override
    {
        // Exactly the text: a copy and a paste give back what was copied.
        const std::wstring w = Wide(text);
        TClipboardMemory unicode(CF_UNICODETEXT, w.c_str(), (w.size() + 1) * sizeof(wchar_t));
        PutOnClipboard({&unicode});
    }
    void SetBitmap(const TBitmap& bitmap) override
    {
        const TPixelBuffer& picture = BitmapPixels(bitmap);
        if (picture.Empty()) {
            // No picture: the clipboard holds nothing, as after any write it holds only
            // what was written.
            EmptyClipboard();
            return;
        }
        const std::vector<uint8_t> dib = DibOf(picture), png = EncodePng(picture);
        TClipboardMemory dibMemory(CF_DIB, dib.data(), dib.size());
        TClipboardMemory pngMemory(PngFormat(), png.data(), png.size());
        PutOnClipboard({&dibMemory, &pngMemory});
    }
};

}  // namespace

TClipboardBackend& PlatformClipboard()
{
    static TWin32ClipboardBackend clipboard;
    return clipboard;
}
