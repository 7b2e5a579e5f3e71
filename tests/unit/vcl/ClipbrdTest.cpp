// The clipboard: exact text, pixel-exact pictures, each write replacing the last, and
// a clipboard that cannot be opened.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

#include <functional>
#include <string>

#include "Clipbrd.h"
#include "Doubles.h"
#include "Graphics.h"
#include "qt/QtInternal.h"

using namespace vcl;

namespace {

// A clipboard that lives in the test and can refuse to open.

class ClipboardTest : public ::testing::Test {
protected:
    void TearDown() override { SetClipboardBackend(nullptr); }
};

QClipboard* Desktop() { return QGuiApplication::clipboard(); }

// Every pixel different from its neighbours, so that a shifted or mirrored copy fails.
QRgb PatternAt(int x, int y) { return qRgb((x * 37 + 11) & 0xFF, (y * 53 + 7) & 0xFF, (x * 5 + y * 17 + 3) & 0xFF); }

void FillPattern(TBitmap& b)
{
    const int bytesPerPixel = b.PixelFormat() == pf32bit ? 4 : 3;
    for (int y = 0; y < b.Height(); ++y) {
        uint8_t* row = b.ScanLine(y);
        for (int x = 0; x < b.Width(); ++x) {
            const QRgb c = PatternAt(x, y);
            uint8_t* px = row + x * bytesPerPixel;
            px[0] = uint8_t(qBlue(c));
            px[1] = uint8_t(qGreen(c));
            px[2] = uint8_t(qRed(c));
            if (bytesPerPixel == 4) px[3] = 0;  // the unused byte must not turn into transparency
        }
    }
}

TEST_F(ClipboardTest, TextGoesOnTheClipboardExactlyAndComesBack)
{
    for (const std::string text : {"#FF0000", "$00FFFFFF", "16777215", "", "Grün, Größe: 5 €", "zwei\r\nZeilen"}) {
        Clipboard()->SetAsText(text);
        EXPECT_EQ(Desktop()->text(), QStr(text)) << text;  // what other programs are handed
        EXPECT_EQ(Clipboard()->AsText(), text);
        EXPECT_TRUE(Clipboard()->HasFormat(CF_TEXT)) << text;
        EXPECT_FALSE(Clipboard()->HasFormat(CF_BITMAP)) << text;
    }
    Clipboard()->SetAsText("#FF0000");
    EXPECT_EQ(Desktop()->text().size(), 7);
}

TEST_F(ClipboardTest, BitmapArrivesPixelExact)
{
    struct Case {
        int width, height;
        TPixelFormat format;
    };
    for (const Case& cs : {Case{32, 32, pf24bit}, Case{1, 1, pf24bit}, Case{7, 3, pf24bit}, Case{5, 4, pf32bit}}) {
        TBitmap b;
        b.SetPixelFormat(cs.format);
        b.SetSize(cs.width, cs.height);
        FillPattern(b);
        uint8_t* firstRow = b.ScanLine(0);
        Clipboard()->Assign(&b);
        // A later write through a row pointer must not reach what is already on the
        // clipboard.
        firstRow[0] ^= 0xFF;

        const QImage got = Desktop()->image();
        ASSERT_EQ(got.size(), QSize(cs.width, cs.height)) << cs.width << "x" << cs.height;
        EXPECT_FALSE(got.hasAlphaChannel());
        int wrong = 0;
        for (int y = 0; y < cs.height; ++y)
            for (int x = 0; x < cs.width; ++x) wrong += got.pixel(x, y) != (PatternAt(x, y) | 0xFF000000u);
        EXPECT_EQ(wrong, 0) << cs.width << "x" << cs.height << " format " << cs.format;
        EXPECT_TRUE(Clipboard()->HasFormat(CF_BITMAP));
    }
}

TEST_F(ClipboardTest, EachWriteReplacesEverythingTheClipboardHeld)
{
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(2, 2);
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
        EXPECT_EQ(Desktop()->image().isNull(), !cs.bitmap) << cs.name;
        EXPECT_EQ(Clipboard()->AsText(), cs.text ? "#FF0000" : "") << cs.name;
    }
}

TEST_F(ClipboardTest, AClipboardThatCannotBeOpenedRaisesAndKeepsItsContents)
{
    Desktop()->setText(QStringLiteral("unberührt"));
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
            ADD_FAILURE() << name << " did not raise";
        } catch (const EClipboardException& e) {
            EXPECT_STREQ(e.what(), "Zwischenablage kann nicht geöffnet werden") << name;
        }
        EXPECT_EQ(fake.Writes, 0) << name;
        EXPECT_EQ(fake.HeldText, "vorher") << name;
        EXPECT_EQ(fake.Closes, 0) << name;
    }
    EXPECT_EQ(Desktop()->text(), QStringLiteral("unberührt"));

    // The failures left nothing half open: once the clipboard is free, one write opens
    // and closes it once.
    fake.CanOpen = true;
    Clipboard()->SetAsText("#FF0000");
    EXPECT_EQ(fake.HeldText, "#FF0000");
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
    Clipboard()->SetAsText("a");
    Clipboard()->SetAsText("b");
    EXPECT_EQ(fake.Opens, 1);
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
    Desktop()->setText(QStringLiteral("Desktop"));
    FakeClipboard fake;
    SetClipboardBackend(&fake);
    Clipboard()->SetAsText("#00FF00");
    EXPECT_EQ(fake.HeldText, "#00FF00");
    EXPECT_EQ(Desktop()->text(), QStringLiteral("Desktop"));
    EXPECT_EQ(Clipboard()->AsText(), "#00FF00");

    SetClipboardBackend(nullptr);
    EXPECT_EQ(Clipboard()->AsText(), "Desktop");
    Clipboard()->SetAsText("#0000FF");
    EXPECT_EQ(Desktop()->text(), QStringLiteral("#0000FF"));
    EXPECT_EQ(fake.HeldText, "#00FF00");
}

TEST_F(ClipboardTest, AssigningNoBitmapRaises)
{
    EXPECT_THROW(Clipboard()->Assign(nullptr), EClipboardException);
}

}  // namespace
