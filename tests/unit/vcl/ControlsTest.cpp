// The layer turns the platform's mouse input into the classic sequence of events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Controls.h"
#include "Forms.h"
#include "TestSupport.h"

namespace {

// A graphic control that writes down every event the layer gives it.
class Recorder : public TGraphicControl {
public:
    // SetBounds can call WMSize, and in this constructor body that already reaches the override
    // below. Clearing the log afterwards lets every test start with an empty one.
    explicit Recorder(TComponent* owner) : TGraphicControl(owner)
    {
        SetBounds(0, 0, 40, 20);
        Log.clear();
    }
    std::vector<std::string> Log;

protected:
    // None of the overrides calls its base version, so the log shows just the calls the layer
    // makes, in their order.
    void Click() override { Log.push_back("Click"); }
    void DblClick() override { Log.push_back("DblClick"); }
    void MouseDown(TMouseButton b, TShiftState s, int, int) override
    {
        // Gives "DownL", "DownR" or "DownM", and "DownL2" when the shift state marks the second
        // press of a double click. Any button other than left or right is logged as M.
        Log.push_back(std::string("Down") + (b == mbLeft ? "L" : b == mbRight ? "R" : "M") +
                      (s.Contains(ssDouble) ? "2" : ""));
    }
    void MouseUp(TMouseButton b, TShiftState, int, int) override
    {
        Log.push_back(std::string("Up") + (b == mbLeft ? "L" : b == mbRight ? "R" : "M"));
    }
    void CMMouseEnter() override { Log.push_back("Enter"); }
    void CMMouseLeave() override { Log.push_back("Leave"); }
    void WMSize() override { Log.push_back("Size"); }
};

using Log = std::vector<std::string>;

TEST(Controls, PressAndReleaseInsideMakeAClickBeforeMouseUp)
{
    TForm form(nullptr);
    // Declared after the form, so it is destroyed first, while its owner still exists.
    Recorder r(&form);
    Click(&r);
    EXPECT_EQ(r.Log, (Log{"DownL", "Click", "UpL"}));
}

TEST(Controls, ReleaseOutsideMakesNoClick)
{
    TForm form(nullptr);
    Recorder r(&form);
    SendMouse(&r, MouseAction::Press);
    // The control is 40 wide, so x = 100 lies outside it. The release still reaches the control
    // that took the press, but makes no Click.
    SendMouse(&r, MouseAction::Release, mbLeft, 100, 5);
    EXPECT_EQ(r.Log, (Log{"DownL", "UpL"}));
}

TEST(Controls, SecondPressOfADoubleClickIsDblClickThenMouseDownAndItsReleaseNoClick)
{
    TForm form(nullptr);
    Recorder r(&form);
    Click(&r);
    // Stands in for the second press; no separate Press is sent. The release after it adds only
    // "UpL", so the whole double click makes one Click and one DblClick.
    SendMouse(&r, MouseAction::DoubleClick);
    SendMouse(&r, MouseAction::Release);
    EXPECT_EQ(r.Log, (Log{"DownL", "Click", "UpL", "DblClick", "DownL2", "UpL"}));
}

TEST(Controls, RightAndMiddleButtonsMakeNoClick)
{
    TForm form(nullptr);
    Recorder r(&form);
    SendMouse(&r, MouseAction::Press, mbRight);
    SendMouse(&r, MouseAction::Release, mbRight);
    SendMouse(&r, MouseAction::Press, mbMiddle);
    SendMouse(&r, MouseAction::Release, mbMiddle);
    EXPECT_EQ(r.Log, (Log{"DownR", "UpR", "DownM", "UpM"}));
}

TEST(Controls, DisabledControlGetsNoMouseButtonsButStillEnterAndLeave)
{
    TForm form(nullptr);
    Recorder r(&form);
    r.SetEnabled(false);
    SendEnter(&r);
    // Adds nothing to the log: the press, the click and the release are all withheld.
    Click(&r);
    SendLeave(&r);
    EXPECT_EQ(r.Log, (Log{"Enter", "Leave"}));
}

TEST(Controls, SizeChangeIsNotifiedOnlyWhenTheSizeChanges)
{
    TForm form(nullptr);
    Recorder r(&form);
    // The constructor set 40 by 20, so this call only moves the control and logs nothing. The next
    // one widens it to 41 and gives the single "Size".
    r.SetBounds(5, 5, 40, 20);
    r.SetBounds(5, 5, 41, 20);
    EXPECT_EQ(r.Log, (Log{"Size"}));
}

TEST(Controls, ChildrenFollowTheParentFontUntilTheirOwnIsSet)
{
    TForm form(nullptr);
    Recorder a(&form), b(&form);
    a.SetParent(&form);
    b.SetParent(&form);
    // Changing only the height is enough to detach the whole font: b keeps its old name when the
    // form's font changes next. This has to come before that change, or b would take over the new
    // name first.
    b.Font()->SetHeight(-16);
    form.Font()->SetName("Marlett");
    EXPECT_EQ(a.Font()->Name(), "Marlett");
    EXPECT_TRUE(a.ParentFont());
    EXPECT_EQ(b.Font()->Name(), "MS Sans Serif");
    EXPECT_FALSE(b.ParentFont());
}

TEST(Controls, HintShowsWhereTheControlOrItsParentSaysSo)
{
    TForm form(nullptr);
    Recorder r(&form);
    r.SetParent(&form);
    EXPECT_FALSE(r.ShowHint());
    form.SetShowHint(true);
    EXPECT_TRUE(r.ShowHint());
    // A value set on the control itself wins over the form's, which is still true here.
    r.SetShowHint(false);
    EXPECT_FALSE(r.ShowHint());
}

TEST(Controls, AnErrorInAHandlerIsReportedAndProcessingGoesOn)
{
    // Has to exist before the click, so that the error raised in the handler ends up in its
    // Messages.
    ErrorRecorder errors;
    TForm form(nullptr);
    class Thrower : public TGraphicControl {
    public:
        explicit Thrower(TComponent* o) : TGraphicControl(o) {}

    protected:
        // Leaves the press by an exception. The press must count all the same, or the release
        // would find nothing to complete and clicks would stay 0.
        void MouseDown(TMouseButton, TShiftState, int, int) override { throw Exception("Fehler im Handler"); }
        void Click() override { ++clicks; }

    public:
        int clicks = 0;
    } t(&form);
    t.SetBounds(0, 0, 10, 10);
    Click(&t);
    ASSERT_EQ(errors.Messages, (std::vector<std::string>{"Fehler im Handler"}));
    EXPECT_EQ(t.clicks, 1);  // the release still makes its click
}

TEST(Application, ErrorTextGetsAFullStopWhenItsLastCharacterSortsAfterOne)
{
    // The cases agree with the character codes: '.' is 46, so a text ending in '7' (55), '?' (63)
    // or a letter gets a full stop, while '!' (33), ')' (41) and '.' itself do not. An empty text
    // has no last character and stays empty.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"'Blau' ist kein gültiger Integerwert", "'Blau' ist kein gültiger Integerwert."},
        {"Fertig.", "Fertig."},
        {"Warum?", "Warum?."},  // '?' sorts after '.'
        {"Achtung!", "Achtung!"},
        {"Liste (3)", "Liste (3)"},
        {"Wert 7", "Wert 7."},
        {"Größe", "Größe."},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ExceptionText(c.in), c.out) << c.in;
}

}  // namespace
