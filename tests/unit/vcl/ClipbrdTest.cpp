// The clipboard: exact text, pixel-exact pictures, each write replacing the last, and
// a clipboard that cannot be opened.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Clipbrd.h"
#include "Doubles.h"
#include "Graphics.h"
#include "TestSupport.h"

using namespace vcl;

namespace {

// A clipboard that lives in the test and can refuse to open.

class ClipboardTest : public ::testing::Test {
protected:
    // Some tests install a FakeClipboard that is a local of the test body and is gone by the time
    // this runs. Passing nullptr drops that dangling pointer before the next test uses the
    // clipboard.
    void TearDown() override { SetClipboardBackend(nullptr); }
};

// Every pixel different from its neighbours, so that a shifted or mirrored copy fails.
TColor PatternAt(int x, int y) { return RGB((x * 37 + 11) & 0xFF, (y * 53 + 7) & 0xFF, (x * 5 + y * 17 + 3) & 0xFF); }

// Writes PatternAt straight into the bitmap's rows, so the pixel format and the size must be set
// before the call.
void FillPattern(TBitmap& b)
{
    // Only pf32bit is told apart; every other format is written as three bytes per pixel.
    const int bytesPerPixel = b.PixelFormat() == pf32bit ? 4 : 3;
    for (int y = 0; y < b.Height(); ++y) {
        uint8_t* row = b.ScanLine(y);
        for (int x = 0; x < b.Width(); ++x) {
            const TColor c = PatternAt(x, y);
            // Pixel x = 2 starts at byte 6 with three bytes per pixel and at byte 8 with four.
            uint8_t* px = row + x * bytesPerPixel;
            // Bytes in a row run blue, green, red. PatternAt(1, 0) is red 48, green 7, blue 8 and
            // is stored as 8, 7, 48.
            px[0] = uint8_t(GetBValue(c));
            px[1] = uint8_t(GetGValue(c));
            px[2] = uint8_t(GetRValue(c));
            if (bytesPerPixel == 4) px[3] = 0;  // the unused byte must not turn into transparency
        }
    }
}

TEST_F(ClipboardTest, TextGoesOnTheClipboardExactlyAndComesBack)
{
    // The clipboard is not emptied between the texts, so each pass also replaces the one before.
    // The list covers an empty text, characters outside ASCII and a line break that must stay CR
    // LF.
    for (const std::string text : {"#FF0000", "$00FFFFFF", "16777215", "", "Grün, Größe: 5 €", "zwei\r\nZeilen"}) {
        Clipboard()->SetAsText(text);
        EXPECT_EQ(DesktopClipboard::Text(), text) << text;  // what other programs are handed
        EXPECT_EQ(Clipboard()->AsText(), text);
        // Holds for the empty text too: having no characters is not the same as having no text on
        // the clipboard.
        EXPECT_TRUE(Clipboard()->HasFormat(CF_TEXT)) << text;
        EXPECT_FALSE(Clipboard()->HasFormat(CF_BITMAP)) << text;
    }
    Clipboard()->SetAsText("#FF0000");
    // "#FF0000" has 7 characters; a terminating zero counted as part of the text would make it 8.
    EXPECT_EQ(DesktopClipboard::Text().size(), 7u);
}

TEST_F(ClipboardTest, BitmapArrivesPixelExact)
{
    struct Case {
        int width, height;
        TPixelFormat format;
    };
    // In 24 bits a row of 7 pixels takes 21 bytes and a row of 1 pixel takes 3, neither a multiple
    // of four, so mistakes with row padding show up here; 32 pixels take 96 bytes and need no
    // padding. The 32-bit case brings in the fourth byte.
    for (const Case& cs : {Case{32, 32, pf24bit}, Case{1, 1, pf24bit}, Case{7, 3, pf24bit}, Case{5, 4, pf32bit}}) {
        TBitmap b;
        b.SetPixelFormat(cs.format);
        b.SetSize(cs.width, cs.height);
        FillPattern(b);
        // Fetched before Assign, so that the write below goes through an old pointer, with no new
        // ScanLine call in between that could give the bitmap pixels of its own.
        uint8_t* firstRow = b.ScanLine(0);
        Clipboard()->Assign(&b);
        // A later write through a row pointer must not reach what is already on the
        // clipboard.
        firstRow[0] ^= 0xFF;

        TPixelBuffer got;
        // Starts as true, so the check for false passes only if Picture really sets it.
        bool alpha = true;
        ASSERT_TRUE(DesktopClipboard::Picture(got, alpha)) << cs.width << "x" << cs.height;
        // The size checks are assertions because the loops below read got at every position of the
        // case's size.
        ASSERT_EQ(got.Width(), cs.width) << cs.width << "x" << cs.height;
        ASSERT_EQ(got.Height(), cs.height) << cs.width << "x" << cs.height;
        EXPECT_FALSE(alpha);
        // Mismatches are counted, so a bad copy gives one failure with a total instead of up to
        // 1024 for the 32x32 case.
        int wrong = 0;
        for (int y = 0; y < cs.height; ++y)
            for (int x = 0; x < cs.width; ++x) wrong += PixelAt(got, x, y) != PatternAt(x, y);
        EXPECT_EQ(wrong, 0) << cs.width << "x" << cs.height << " format " << cs.format;
        EXPECT_TRUE(Clipboard()->HasFormat(CF_BITMAP));
    }
}

TEST_F(ClipboardTest, EachWriteReplacesEverythingTheClipboardHeld)
{
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(2, 2);
    // Both actions go through the public clipboard calls; the bitmap's pixels are never filled,
    // since only the presence of a format matters here.
    const std::function<void()> putText = [] { Clipboard()->SetAsText("#FF0000"); };
    const std::function<void()> putBitmap = [&] { Clipboard()->Assign(&b); };
    struct Case {
        const char* name;
        std::function<void()> first, second;
        bool text, bitmap;
    };
    const Case cases[] = {
        {"text over bitmap", putBitmap, putText, true, false},
        {"bitmap over text", putText, putBitmap, false, true},
    };
    for (const Case& cs : cases) {
        cs.first();
        cs.second();
        EXPECT_EQ(Clipboard()->HasFormat(CF_TEXT), cs.text) << cs.name;
        EXPECT_EQ(Clipboard()->HasFormat(CF_BITMAP), cs.bitmap) << cs.name;
        TPixelBuffer picture;
        bool alpha = false;
        EXPECT_EQ(DesktopClipboard::Picture(picture, alpha), cs.bitmap) << cs.name;
        // With only a bitmap held, AsText gives an empty text; it neither raises nor returns the
        // text from before.
        EXPECT_EQ(Clipboard()->AsText(), cs.text ? "#FF0000" : "") << cs.name;
    }
}

TEST_F(ClipboardTest, AClipboardThatCannotBeOpenedRaisesAndKeepsItsContents)
{
    // A mark on the desktop's clipboard, checked at the end: a refused call must not fall back to
    // the real one while the fake is installed.
    DesktopClipboard::SetText("unberührt");
    FakeClipboard fake;
    fake.CanOpen = false;
    SetClipboardBackend(&fake);
    TBitmap b;
    b.SetSize(32, 32);
    const std::pair<const char*, std::function<void()>> actions[] = {
        {"SetAsText", [] { Clipboard()->SetAsText("#FF0000"); }},
        {"Assign", [&] { Clipboard()->Assign(&b); }},
        {"AsText", [] { (void)Clipboard()->AsText(); }},
        {"Open", [] { Clipboard()->Open(); }},
    };
    for (const auto& [name, action] : actions) {
        try {
            action();
            // Reached only if the action returned normally. An exception of another type is not
            // caught here and fails the test as well.
            ADD_FAILURE() << name << " did not raise";
        } catch (const EClipboardException& e) {
            EXPECT_STREQ(e.what(), "Zwischenablage kann nicht geöffnet werden") << name;
        }
        EXPECT_EQ(fake.Writes, 0) << name;
        EXPECT_EQ(fake.HeldText, "vorher") << name;
        // An open that failed must not be followed by a close.
        EXPECT_EQ(fake.Closes, 0) << name;
    }
    EXPECT_EQ(DesktopClipboard::Text(), "unberührt");

    // The failures left nothing half open: once the clipboard is free, one write opens
    // and closes it once.
    fake.CanOpen = true;
    Clipboard()->SetAsText("#FF0000");
    EXPECT_EQ(fake.HeldText, "#FF0000");
    // Four refused attempts came before, so Opens counts successful opens only. Had a failure left
    // the clipboard marked as open, this write would not have asked the backend and the count
    // would be 0.
    EXPECT_EQ(fake.Opens, 1);
    EXPECT_EQ(fake.Closes, 1);
}

TEST_F(ClipboardTest, NestedOpensReachTheBackendOnlyAtTheOutermostPair)
{
    FakeClipboard fake;
    SetClipboardBackend(&fake);
    Clipboard()->Open();
    Clipboard()->Open();
    fake.CanOpen = false;  // already open: the writes below must not ask again
    // SetAsText opens and closes by itself, but inside the outer pair neither step may reach the
    // backend.
    Clipboard()->SetAsText("a");
    Clipboard()->SetAsText("b");
    EXPECT_EQ(fake.Opens, 1);
    // Undoes only the inner Open; the backend is closed by the next call, which matches the first
    // Open.
    Clipboard()->Close();
    EXPECT_EQ(fake.Closes, 0);
    Clipboard()->Close();
    EXPECT_EQ(fake.Closes, 1);
    Clipboard()->Close();  // one close too many is harmless
    EXPECT_EQ(fake.Closes, 1);
    EXPECT_EQ(fake.HeldText, "b");
}

TEST_F(ClipboardTest, TheBackendCanBeReplacedAndRestored)
{
    DesktopClipboard::SetText("Desktop");
    FakeClipboard fake;
    SetClipboardBackend(&fake);
    Clipboard()->SetAsText("#00FF00");
    EXPECT_EQ(fake.HeldText, "#00FF00");
    // While the fake is installed, writes go to it alone and the desktop keeps its text.
    EXPECT_EQ(DesktopClipboard::Text(), "Desktop");
    EXPECT_EQ(Clipboard()->AsText(), "#00FF00");

    // Switching back carries nothing over: the desktop's own text is read again, and the fake
    // keeps what it last held.
    SetClipboardBackend(nullptr);
    EXPECT_EQ(Clipboard()->AsText(), "Desktop");
    Clipboard()->SetAsText("#0000FF");
    EXPECT_EQ(DesktopClipboard::Text(), "#0000FF");
    EXPECT_EQ(fake.HeldText, "#00FF00");
}

TEST_F(ClipboardTest, AssigningNoBitmapRaises)
{
    // Raises the same exception type as a clipboard that cannot be opened, though here nothing
    // refuses to open.
    EXPECT_THROW(Clipboard()->Assign(nullptr), EClipboardException);
}

}  // namespace
