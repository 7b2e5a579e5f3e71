// The kit button's states and events: what a click, a double click, a hold and the
// pointer do to Down, the pressed and hover flags and the events.
#include <gtest/gtest.h>

#include "Forms.h"
#include "Menus.h"
#include "Internal.h"
#include "kit/QORButton.h"
#include "TestSupport.h"
#include "WindowInput.h"

namespace {

// Counts the paints that reach the button and passes each one on to the base class, so a test sees
// how often it painted without changing what it painted.
class CountingButton : public TQORButton {
public:
    explicit CountingButton(TComponent* o) : TQORButton(o) {}
    int Paints = 0;

protected:
    void Paint() override
    {
        ++Paints;
        TQORButton::Paint();
    }
};

class QORButtonTest : public ::testing::Test {
protected:
    // The form is the button's owner as well as its parent, so no test deletes the button. The
    // form must be visible, because the tests count real paints, and the messages are handled here
    // so that the first paint is over before a test starts.
    void SetUp() override
    {
        form.SetBounds(0, 0, 200, 100);
        button = new CountingButton(&form);
        button->SetParent(&form);
        button->SetBounds(10, 10, 24, 24);
        // Records Down during the event rather than after the click, so a test can tell whether
        // the state changed before or after the handler ran.
        button->OnClick = [this](TObject*) { clicks.push_back(button->Down()); };
        form.Show();
        Application->ProcessMessages();
    }
    // Handles what is pending and says how many paints that took.
    int PaintsAfter(const std::function<void()>& f)
    {
        // Paints that were already due must run before the count is read, or they would be charged
        // to f.
        Application->ProcessMessages();
        const int before = button->Paints;
        f();
        // A repaint that f only asked for arrives as a message, so it has to be handled before the
        // second reading.
        Application->ProcessMessages();
        return button->Paints - before;
    }

    TForm form{nullptr};
    CountingButton* button = nullptr;
    std::vector<bool> clicks;  // Down as each OnClick saw it
};

TEST_F(QORButtonTest, StartsWithTheDesignedDefaults)
{
    TQORButton b(nullptr);
    EXPECT_EQ(b.Width(), 64);
    EXPECT_EQ(b.Height(), 24);
    EXPECT_EQ(b.CaptionPosition(), tp_top);
    EXPECT_EQ(b.Edgestyle(), bs_rectangle);
    EXPECT_EQ(b.ColorHighlight(), clInfoBk);
    EXPECT_EQ(b.ColorEdgeLight(), clWhite);
    EXPECT_EQ(b.ColorEdgeShadow(), cl3DDkShadow);
    EXPECT_EQ(b.ColorHighlightText(), clWindowText);
    EXPECT_EQ(b.ColorSpezialFrame(), clWhite);
    EXPECT_TRUE(b.SpezialFrame());
    EXPECT_EQ(b.Margin(), 4);
    EXPECT_EQ(b.Glyph()->Width(), 1);
    EXPECT_TRUE(b.Glyph()->Transparent());
    EXPECT_FALSE(b.Down());
    EXPECT_TRUE(b.NormalFlat());
    EXPECT_TRUE(b.SimpleAnimation());
    EXPECT_FALSE(b.ShowAllwaysColor());
    EXPECT_EQ(b.Buttontyp(), typ_normal);
    EXPECT_EQ(b.Button_Execute(), "");
    EXPECT_EQ(b.Font()->Color(), clBlue);
    EXPECT_FALSE(b.GlyphsPrepared());
    // A system colour has the top bit set and the index of the Windows colour in its low byte. The
    // cast compares all 32 bits as unsigned.
    EXPECT_TRUE(uint32_t(clInfoBk) == 0x80000018u && uint32_t(cl3DDkShadow) == 0x80000015u);
}

TEST_F(QORButtonTest, PushButtonIsUpAfterEveryClick)
{
    button->SetNormalFlat(true);
    // Starts from the down state, so the first click has to clear it. A button that merely left
    // Down alone would fail here.
    button->SetDown(true);
    Click(button);
    EXPECT_FALSE(button->Down());
    Click(button);
    EXPECT_EQ(clicks, (std::vector<bool>{false, false}));
}

TEST_F(QORButtonTest, SwitchFlipsOnEveryClickAndTheHandlerSeesTheNewState)
{
    // Without NormalFlat the button is a switch. Down goes false, true, false, true over the three
    // clicks, and the recorded values show that it flips before OnClick runs.
    button->SetNormalFlat(false);
    Click(button);
    Click(button);
    Click(button);
    EXPECT_EQ(clicks, (std::vector<bool>{true, false, true}));
}

TEST_F(QORButtonTest, DoubleClickOnASwitchFlipsTwiceAndFiresTwice)
{
    button->SetNormalFlat(false);
    Click(button);
    // Windows reports the second press of a double click as a message of its own, not as a press.
    // Down goes true with the first click and false again with this pair.
    SendMouse(button, MouseAction::DoubleClick);
    SendMouse(button, MouseAction::Release);
    EXPECT_FALSE(button->Down());
    EXPECT_EQ(clicks, (std::vector<bool>{true, false}));
}

TEST_F(QORButtonTest, ReleaseOutsideMakesNoClickAndNoRepaint)
{
    SendMouse(button, MouseAction::Press);
    EXPECT_TRUE(button->MousePressed());
    // The point (50, 50) lies outside the 24 by 24 button. PaintsAfter first handles what the
    // press left pending, so the 0 speaks for the release alone.
    const int paints = PaintsAfter([&] { SendMouse(button, MouseAction::Release, mbLeft, 50, 50); });
    EXPECT_EQ(paints, 0);
    EXPECT_FALSE(button->MousePressed());
    EXPECT_TRUE(clicks.empty());
}

TEST_F(QORButtonTest, PopupMenuOpensOnAClickAndOnClickNeverFires)
{
    TPopupMenu menu(&form);
    auto* item = new TMenuItem(&form);
    item->SetCaption("Eintrag");
    menu.Items()->Add(item);
    int popups = 0;
    menu.OnPopup = [&](TObject*) {
        ++popups;
        // Close the menu as soon as it runs, so that the test goes on.
        WindowInput::WhenOpened([] { WindowInput::CloseMenu(); });
    };
    button->SetPopupMenu(&menu);
    button->SetNormalFlat(false);
    // Popup menu, switch and execute type are combined on purpose: the menu opens once and Down
    // still flips, while OnClick stays silent.
    button->SetButtontyp(typ_execute);
    Click(button);
    EXPECT_EQ(popups, 1);
    EXPECT_TRUE(button->Down());  // still flipped
    EXPECT_TRUE(clicks.empty());
}

TEST_F(QORButtonTest, ExecuteButtonNeverFiresOnClick)
{
    button->SetButtontyp(typ_execute);
    button->SetButton_Execute("");
    // The same click on a typ_normal button adds an entry to clicks, so the empty vector shows the
    // effect of the type.
    Click(button);
    EXPECT_TRUE(clicks.empty());
}

TEST_F(QORButtonTest, HoldLoopFiresWhileAButtonIsHeld)
{
    struct Case {
        const char* what;
        int releaseAfter;  // -1: the release is already waiting when the press arrives
        int firings;
    };
    const Case cases[] = {
        {"release handled before the loop", -1, 0},
        {"release handled in the first pass", 0, 1},
        {"release after three firings", 3, 4},
    };
    for (const Case& c : cases) {
        int firings = 0;
        button->OnMouseHold = [&](TObject*) {
            // The counter is raised before the comparison, so it starts at 1 and the values -1 and
            // 0 never post from here. With 3, the third firing posts the release, the next pass
            // handles it and still fires once more, which makes 4.
            if (++firings == c.releaseAfter) PostMouse(button, MouseAction::Release);
        };
        if (c.releaseAfter == -1) {
            PostMouse(button, MouseAction::Release);
        } else if (c.releaseAfter == 0) {
            // Posted from the first message pass, so it arrives in the loop's first pass.
            PostToLoop([this] { PostMouse(button, MouseAction::Release); });
        }
        // The press runs the hold loop inside this call. The release must therefore be posted
        // beforehand or from the handler, since a line after this one would not be reached while
        // the loop waits for it.
        SendMouse(button, MouseAction::Press);
        EXPECT_EQ(firings, c.firings) << c.what;
        EXPECT_FALSE(button->MousePressed()) << c.what;
    }
    // The fixture's button serves all three cases, so the clicks add up.
    EXPECT_EQ(clicks.size(), 3u);  // each release came inside the button
}

TEST_F(QORButtonTest, RightPressAlsoRunsTheHoldLoop)
{
    int firings = 0;
    button->OnMouseHold = [&](TObject*) {
        // Posted in the second firing and handled in the next pass, which still fires: 3 in all.
        // The release has to name the right button, the one that is held.
        if (++firings == 2) PostMouse(button, MouseAction::Release, mbRight);
    };
    SendMouse(button, MouseAction::Press, mbRight);
    EXPECT_EQ(firings, 3);
    EXPECT_TRUE(clicks.empty());
}

TEST_F(QORButtonTest, EnterAndLeaveTrackThePointerAndRepaintOnlyWhileEnabled)
{
    std::vector<std::string> events;
    // The text holds the flag as the handler sees it, which shows that MouseInside changes before
    // the event fires.
    button->OnMouseIn = [&](TObject*) { events.push_back(button->MouseInside() ? "in:inside" : "in:outside"); };
    button->OnMouseOut = [&](TObject*) { events.push_back(button->MouseInside() ? "out:inside" : "out:outside"); };
    EXPECT_EQ(PaintsAfter([&] { SendEnter(button); }), 1);
    EXPECT_EQ(PaintsAfter([&] { SendLeave(button); }), 1);
    button->SetEnabled(false);
    Application->ProcessMessages();
    // Disabled, the button still keeps its flag and fires both events, as the four entries below
    // show. Only the repaint is dropped.
    EXPECT_EQ(PaintsAfter([&] { SendEnter(button); }), 0);
    EXPECT_TRUE(button->MouseInside());
    EXPECT_EQ(PaintsAfter([&] { SendLeave(button); }), 0);
    EXPECT_EQ(events, (std::vector<std::string>{"in:inside", "out:outside", "in:inside", "out:outside"}));
}

// Through the window, as a user does it: the toolkit holds back enter and leave while
// a button is pressed, and the button must notice the pointer all the same.
TEST_F(QORButtonTest, APressedButtonNoticesThePointerLeavingAndComingBack)
{
    std::vector<std::string> events;
    button->OnMouseIn = [&](TObject*) { events.push_back("in"); };
    button->OnMouseOut = [&](TObject*) { events.push_back("out"); };
    // Handles pending messages first, so the picture shows the current state, and returns the
    // pixels so that whole looks can be compared.
    auto look = [&] {
        Application->ProcessMessages();
        TBitmap b;
        RenderControl(button, &b);
        return BitmapPixels(b);
    };
    const TPixelBuffer idle = look();
    const TPoint farAway{500, 400};  // outside the window

    WindowInput::MoveTo(button, 5, 5);
    WindowInput::Press(button, 5, 5);
    const TPixelBuffer pressed = look();
    EXPECT_TRUE(button->MouseInside() && button->MousePressed());
    EXPECT_FALSE(pressed == idle);

    // The mouse button stays down here. MousePressed remains true while MouseInside turns false,
    // and the pressed look needs both.
    WindowInput::MoveInWindow(button, farAway);
    EXPECT_EQ(events, (std::vector<std::string>{"in", "out"}));
    EXPECT_FALSE(button->MouseInside());
    EXPECT_TRUE(button->MousePressed());
    EXPECT_TRUE(look() == idle) << "still painted pressed after the pointer left";

    // Comes back at another point than the one pressed, so the equal picture also shows that the
    // look does not depend on where the pointer is.
    WindowInput::MoveTo(button, 20, 20);
    EXPECT_EQ(events, (std::vector<std::string>{"in", "out", "in"}));
    EXPECT_TRUE(look() == pressed);

    WindowInput::MoveInWindow(button, farAway);
    WindowInput::ReleaseInWindow(button, farAway);
    // One more real move after the release gives a leave that was held back the chance to arrive,
    // which would then appear as a fifth event.
    WindowInput::MoveInWindow(button, TPoint{farAway.X + 5, farAway.Y + 5});
    EXPECT_EQ(events, (std::vector<std::string>{"in", "out", "in", "out"}));  // no second leave at the release
    EXPECT_FALSE(button->MousePressed());
    EXPECT_TRUE(clicks.empty());
    EXPECT_TRUE(look() == idle);
}

TEST_F(QORButtonTest, AssigningDownRepaintsWithoutFiringOnClick)
{
    EXPECT_EQ(PaintsAfter([&] { button->SetDown(true); }), 1);
    EXPECT_TRUE(clicks.empty());
}

TEST_F(QORButtonTest, SizeChangeRebuildsThePatternAtTheNewSize)
{
    button->SetBounds(10, 10, 30, 20);
    // The pattern is two pixels smaller than the button each way: 30 by 20 gives 28 by 18.
    EXPECT_EQ(button->DownPattern()->Width(), 28);
    EXPECT_EQ(button->DownPattern()->Height(), 18);
}

}  // namespace
