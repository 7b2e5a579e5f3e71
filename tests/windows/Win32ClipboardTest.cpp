// The clipboard on Win32, as other Windows programs find it: text as CF_UNICODETEXT (the
// system making CF_TEXT of it), a picture as a 24-bit bottom-up CF_DIB and as the
// registered format "PNG", and nothing else left over from what it held before.
#include <gtest/gtest.h>

#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "Clipbrd.h"
#include "Graphics.h"
#include "PaintDevice.h"
#include "TestSupport.h"
#include "win32/Win32Internal.h"

namespace {

// Opens the clipboard for a look, and closes it again.
class Look {
public:
    // Only one window can have the clipboard open at a time, so another program may hold it
    // briefly; up to 100 tries, 10 ms apart, wait about a second. A constructor cannot use the
    // ASSERT macros, hence EXPECT.
    Look()
    {
        for (int i = 0; i < 100 && !FOpen; ++i) {
            FOpen = OpenClipboard(nullptr) != FALSE;
            if (!FOpen) Sleep(10);
        }
        EXPECT_TRUE(FOpen) << "the clipboard cannot be opened";
    }
    ~Look()
    {
        if (FOpen) CloseClipboard();
    }
    // Each format found is the key to the next, and 0 ends the list. Formats the system can
    // convert to are listed too.
    std::set<UINT> Formats() const
    {
        std::set<UINT> formats;
        for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) formats.insert(f);
        return formats;
    }
    // Copies the data, because the handle stays the clipboard's and must not be freed here or used
    // after closing. GlobalSize may exceed the size asked for at allocation, so callers test for a
    // least size. An absent format gives an empty vector.
    std::vector<uint8_t> Bytes(UINT format) const
    {
        std::vector<uint8_t> bytes;
        HANDLE h = GetClipboardData(format);
        if (!h) return bytes;
        const auto* p = static_cast<const uint8_t*>(GlobalLock(h));
        if (p) bytes.assign(p, p + GlobalSize(h));
        GlobalUnlock(h);
        return bytes;
    }

private:
    bool FOpen = false;
};

// Registering a name again returns the same number, in every program of the session.
UINT Png() { return RegisterClipboardFormatW(L"PNG"); }

// Each channel follows its own formula, so swapped channels, rows or columns show up: (1, 2) gives
// red 48, green 113, blue 42.
TColor PatternAt(int x, int y) { return RGB((x * 37 + 11) & 0xFF, (y * 53 + 7) & 0xFF, (x * 5 + y * 17 + 3) & 0xFF); }

TEST(Win32Clipboard, TextIsUnicodeTextAndTheSystemOffersItAsAnsiToo)
{
    Clipboard()->SetAsText("Grün $00FF00");
    Look look;
    const std::set<UINT> formats = look.Formats();
    EXPECT_TRUE(formats.count(CF_UNICODETEXT));
    EXPECT_FALSE(formats.count(CF_DIB));
    EXPECT_FALSE(formats.count(Png()));
    const std::vector<uint8_t> unicode = look.Bytes(CF_UNICODETEXT);
    const std::wstring want = L"Grün $00FF00";
    // 12 characters and the terminator make 26 bytes; the string built below stops at that
    // terminator and ignores what follows it.
    ASSERT_GE(unicode.size(), (want.size() + 1) * 2);
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(unicode.data())), want);
    // The ANSI form the system makes of it, for programs of the classic kind.
    const std::vector<uint8_t> ansi = look.Bytes(CF_TEXT);
    ASSERT_FALSE(ansi.empty());
    // 0xFC is "ü" in Windows-1252, so this expects an ANSI code page that has it there.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ansi.data())), "Gr\xFCn $00FF00");
}

TEST(Win32Clipboard, APictureIsABottomUpDibOf24BitsAndAPngOfTheSamePixels)
{
    for (TPixelFormat format : {pf24bit, pf32bit}) {
        SCOPED_TRACE(format);
        TBitmap b;
        b.SetPixelFormat(format);
        // Seven pixels of three bytes make 21, no multiple of four, so the row padding is tested
        // too.
        b.SetSize(7, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 7; ++x) b.Canvas()->SetPixels(x, y, PatternAt(x, y));
        Clipboard()->Assign(&b);

        Look look;
        const std::set<UINT> formats = look.Formats();
        EXPECT_TRUE(formats.count(CF_DIB));
        EXPECT_TRUE(formats.count(Png()));
        EXPECT_FALSE(formats.count(CF_UNICODETEXT)) << "the text went";

        const std::vector<uint8_t> dib = look.Bytes(CF_DIB);
        ASSERT_GE(dib.size(), sizeof(BITMAPINFOHEADER));
        const auto& h = *reinterpret_cast<const BITMAPINFOHEADER*>(dib.data());
        EXPECT_EQ(h.biSize, sizeof(BITMAPINFOHEADER));
        EXPECT_EQ(h.biWidth, 7);
        EXPECT_EQ(h.biHeight, 3) << "bottom-up, as every program reads it";
        EXPECT_EQ(h.biBitCount, 24);
        EXPECT_EQ(h.biCompression, DWORD(BI_RGB));
        // DIB rows are padded to four bytes: (21 + 3) & ~3 = 24.
        const size_t stride = (7 * 3 + 3) & ~size_t(3);
        ASSERT_GE(dib.size(), sizeof(BITMAPINFOHEADER) + stride * 3);
        int wrong = 0;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 7; ++x) {
                // The last picture row is stored first, so y = 0 begins at 40 + 24 * 2 = 88. The
                // bytes of a pixel run blue, green, red.
                const uint8_t* p = dib.data() + sizeof(BITMAPINFOHEADER) + stride * size_t(2 - y) + size_t(x) * 3;
                wrong += RGB(p[2], p[1], p[0]) != PatternAt(x, y);
            }
        EXPECT_EQ(wrong, 0);

        const std::vector<uint8_t> png = look.Bytes(Png());
        ASSERT_GT(png.size(), 8u);
        // A PNG signature is eight bytes long, with these letters after its first byte.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(png.data()) + 1, 3), "PNG");
        TPixelBuffer decoded;
        ASSERT_TRUE(DecodePicture(png.data(), png.size(), decoded, true));
        ASSERT_EQ(decoded.Width(), 7);
        ASSERT_EQ(decoded.Height(), 3);
        wrong = 0;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 7; ++x) {
                wrong += PixelAt(decoded, x, y) != PatternAt(x, y);
                // The fourth byte of a decoded pixel is its alpha, which must be full for the
                // 32-bit source as well.
                wrong += decoded.Row(y)[x * 4 + 3] != 0xFF;  // opaque
            }
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
