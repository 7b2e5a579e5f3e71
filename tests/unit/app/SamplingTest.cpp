// The sampling keys against a screen of known pixels: Space picks the colour under the
// pointer, Ctrl+Space first puts the 32 x 32 square around it on the clipboard; both
// only while the magnifier switch is down, and neither consumes the key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Doubles.h"
#include "Main.h"
#include "MainWindowTest.h"
#include "TestSupport.h"
#include "WindowInput.h"

using namespace vcl;

namespace {

constexpr int kScreenW = 1280, kScreenH = 1024;
constexpr TColor kBefore = 0x123456;  // the current colour before each key

class SamplingTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        screen.MovePointer(500, 400);
        OpenWindow();
        Form1->ShowColor(kBefore);
    }
    static TColor Current() { return Form1->QORShape1->BrushFarbe(); }

    FakeScreen screen{FakeScreen::Coordinates(kScreenW, kScreenH)};
    FakeClipboard clipboard;
};

// The screen as the display delivers it: black outside.
TColor ScreenPixel(int x, int y)
{
    if (x < 0 || y < 0 || x >= kScreenW || y >= kScreenH) return clBlack;
    return FakeScreen::CoordinateColor(x, y);
}

std::string Html(TColor c)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
    return buf;
}

struct KeyCase {
    const char* Name;
    bool SwitchDown;
    WORD Key;
    TShiftState Shift;
    bool Picks;
    bool Snapshots;
};

const KeyCase kKeyCases[] = {
    {"Space", true, VK_SPACE, {}, true, false},
    {"Shift+Space acts as Space", true, VK_SPACE, {ssShift}, true, false},
    {"Alt+Space acts as Space", true, VK_SPACE, {ssAlt}, true, false},
    {"Ctrl+Space", true, VK_SPACE, {ssCtrl}, true, true},
    {"Ctrl+Shift+Space acts as Ctrl+Space", true, VK_SPACE, {ssCtrl, ssShift}, true, true},
    {"Return", true, VK_RETURN, {}, false, false},
    {"A", true, 'A', {}, false, false},
    {"Ctrl+A", true, 'A', {ssCtrl}, false, false},
    {"Space with the switch up", false, VK_SPACE, {}, false, false},
    {"Ctrl+Space with the switch up", false, VK_SPACE, {ssCtrl}, false, false},
};

TEST_F(SamplingTest, OnlySpaceWithTheSwitchDownPicksAndOnlyWithCtrlItCopiesTheSquare)
{
    const TColor under = FakeScreen::CoordinateColor(500, 400);
    for (const KeyCase& c : kKeyCases) {
        SCOPED_TRACE(c.Name);
        Form1->ShowColor(kBefore);
        Form1->QORButton3->SetDown(c.SwitchDown);
        clipboard.Writes = 0;
        clipboard.HoldsBitmap = false;
        WORD key = c.Key;
        Form1->FormKeyDown(Form1, key, c.Shift);
        EXPECT_EQ(key, c.Key);  // never consumed
        EXPECT_EQ(Current(), c.Picks ? under : kBefore);
        EXPECT_EQ(Form1->QORLabel8->Caption(), Html(c.Picks ? under : kBefore));
        EXPECT_EQ(clipboard.Writes, c.Snapshots ? 1 : 0);
        EXPECT_EQ(clipboard.HoldsBitmap, c.Snapshots);
    }
}

TEST_F(SamplingTest, WithoutTheScreenOrThePointerNeitherKeyChangesAnything)
{
    // The desktop has ended the screen cast (or not begun it, or the pointer is where
    // no stream shows it): the last picture is not the screen, so nothing is picked or
    // copied; the view says why.
    const struct {
        const char* line;
        bool pointer;
    } states[] = {{"Bildfreigabe beendet", false}, {"Warte auf Freigabe ...", true}, {"Monitor nicht freigegeben", false},
                  {"", false}};
    for (const auto& st : states) {
        SCOPED_TRACE(st.line);
        screen.SetState(st.line, st.pointer);
        for (TShiftState shift : {TShiftState{}, TShiftState{ssCtrl}}) {
            clipboard.Writes = 0;
            WORD key = VK_SPACE;
            Form1->FormKeyDown(Form1, key, shift);
            EXPECT_EQ(key, VK_SPACE);
            EXPECT_EQ(Current(), kBefore);
            EXPECT_EQ(Form1->QORLabel8->Caption(), Html(kBefore));
            EXPECT_EQ(clipboard.Writes, 0);
        }
    }
    screen.SetState("", true);
    WORD key = VK_SPACE;
    Form1->FormKeyDown(Form1, key, {ssCtrl});
    EXPECT_EQ(Current(), FakeScreen::CoordinateColor(500, 400));
    EXPECT_EQ(clipboard.Writes, 1);
}

TEST_F(SamplingTest, TheSnapshotIsTheSquareAroundThePointerOneToOne)
{
    // Inside the screen, at its corners and beyond its edges: the square is never
    // clipped, and what lies outside the screen comes back black.
    const TPoint points[] = {{500, 400}, {16, 16}, {0, 0}, {kScreenW - 1, kScreenH - 1}, {5, 1020}};
    for (const TPoint p : points) {
        SCOPED_TRACE(std::to_string(p.X) + "," + std::to_string(p.Y));
        screen.MovePointer(p.X, p.Y);
        WORD key = VK_SPACE;
        Form1->FormKeyDown(Form1, key, {ssCtrl});
        const TBitmap& shot = clipboard.HeldBitmap;
        ASSERT_EQ(shot.Width(), 32);
        ASSERT_EQ(shot.Height(), 32);
        EXPECT_EQ(shot.PixelFormat(), pf24bit);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) ASSERT_EQ(PixelAt(shot, x, y), ScreenPixel(p.X - 16 + x, p.Y - 16 + y)) << x << "," << y;
        // The pointer's pixel lies at (16, 16), and it is the colour picked.
        EXPECT_EQ(PixelAt(shot, 16, 16), FakeScreen::CoordinateColor(p.X, p.Y));
        EXPECT_EQ(Current(), FakeScreen::CoordinateColor(p.X, p.Y));
    }
}

TEST_F(SamplingTest, ThePickReadsTheScreenWhateverTheZoom)
{
    for (int zoom : {1, 10}) {
        Form1->TrackBar1->SetPosition(zoom);
        screen.MovePointer(300 + zoom, 700);
        WORD key = VK_SPACE;
        Form1->FormKeyDown(Form1, key, {ssCtrl});
        EXPECT_EQ(Current(), FakeScreen::CoordinateColor(300 + zoom, 700)) << zoom;
        EXPECT_EQ(PixelAt(clipboard.HeldBitmap, 0, 0), FakeScreen::CoordinateColor(300 + zoom - 16, 700 - 16)) << zoom;
    }
}

TEST_F(SamplingTest, ASnapshotThatCannotReachTheClipboardIsReportedAndPicksNothing)
{
    clipboard.CanOpen = false;
    ErrorRecorder errors;
    WindowInput::PressKey(Form1, VK_SPACE, {ssCtrl});
    EXPECT_EQ(errors.Messages, std::vector<std::string>{"Zwischenablage kann nicht geöffnet werden"});
    EXPECT_EQ(Current(), kBefore);
    EXPECT_EQ(Form1->QORLabel8->Caption(), Html(kBefore));
    EXPECT_EQ(clipboard.Writes, 0);
}

TEST_F(SamplingTest, KeysReachTheWindowFirstAndThenGoOnToTheControl)
{
    // The key is sent to a control of the window, as when it has the focus: the key
    // preview picks, and the control still receives the key. Held down, every repeat
    // picks again.
    // A control that handles every key press it gets plays the one with the focus.
    WindowInput::KeyTaker taker(Form1->TrackBar1);
    const struct {
        int X;
        bool Repeat;
        TShiftState Shift;
    } presses[] = {{200, false, {}}, {201, true, {}}, {202, true, {}}, {203, false, {ssCtrl}}};
    int sent = 0;
    for (const auto& p : presses) {
        screen.MovePointer(p.X, 100);
        WindowInput::PressKey(Form1->TrackBar1, VK_SPACE, p.Shift, p.Repeat);
        ++sent;
        EXPECT_EQ(Current(), FakeScreen::CoordinateColor(p.X, 100)) << p.X;
        EXPECT_EQ(taker.Presses(), sent);
    }
    EXPECT_EQ(clipboard.Writes, 1);  // only the Ctrl press copied the square
    EXPECT_EQ(PixelAt(clipboard.HeldBitmap, 16, 16), FakeScreen::CoordinateColor(203, 100));
}

}  // namespace
