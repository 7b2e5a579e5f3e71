// Colour editing: the three hex channel editors and the colour dialog, opened from its
// button or from the swatch, with the prompt, the message and the dialog answered by
// a recording double.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Doubles.h"
#include "Main.h"
#include "MainWindowTest.h"
#include "TestSupport.h"

using namespace vcl;

namespace {

const std::string kWrong = "ShowMessage Falsche Werte!\r\nErlaubt: 0...9, A...F (hexadezimal)";
constexpr TColor kStart = 0x563412;  // red 18, green 52, blue 86

// Also notes whether the colour-dialog button showed pressed while the dialog was open.
class Dialogs : public RecordingDialogs {
public:
    // Empty until a dialog opens, so "no dialog" can be told apart from "button was up".
    std::optional<bool> ButtonDownWhileOpen;
    bool ExecuteColorDialog(TColorDialog& dialog) override
    {
        // Read before the base class answers, because the button is released again by the time the
        // click returns.
        ButtonDownWhileOpen = Form1->QORButton1->Down();
        return RecordingDialogs::ExecuteColorDialog(dialog);
    }
};

class EditingTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        OpenWindow();
        Form1->ShowColor(kStart);
    }
    // The swatch's colour stands for the current colour throughout these tests.
    static TColor Current() { return Form1->QORShape1->BrushFarbe(); }
    static std::vector<std::string> Captions()
    {
        std::vector<std::string> out;
        // Three decimal readouts, three hex ones, then the four that show the whole colour. The
        // order matters only in that lists taken before and after an action can be compared as a
        // whole.
        for (TQORLabel* l : {Form1->QORLabel11, Form1->QORLabel14, Form1->QORLabel17, Form1->QORLabel15,
                             Form1->QORLabel12, Form1->QORLabel16, Form1->QORLabel3, Form1->QORLabel4,
                             Form1->QORLabel6, Form1->QORLabel8})
            out.push_back(l->Caption());
        return out;
    }

    // Members are built before SetUp runs, so the screen and the dialogs are already replaced when
    // the window opens.
    FakeScreen screen{FakeScreen::Coordinates(640, 480)};
    Dialogs dialogs;
};

struct Editor {
    const char* Title;
    // A pointer to member, because the table exists before any form does; it is applied to the
    // current Form1 when a test clicks the readout.
    TQORLabel* TForm1::*Readout;
    int Shift;  // where the edited channel sits in the colour value
};

const Editor kEditors[] = {
    {"HEX-Wert für Rot", &TForm1::QORLabel15, 0},
    {"HEX-Wert für Grün", &TForm1::QORLabel12, 8},
    {"HEX-Wert für Blau", &TForm1::QORLabel16, 16},
};

// Clears the channel and puts the new value in. For 0x563412 with shift 8 and value 255, the mask
// leaves 0x560012 and the result is 0x56FF12. The value must lie in 0 to 255, or it would spill
// into the next channel.
TColor WithChannel(TColor c, int shift, int value) { return (c & ~(0xFF << shift)) | (value << shift); }

TEST_F(EditingTest, EachEditorAsksForItsChannelAndKeepsTheOtherTwo)
{
    // Readouts 18, 52, 86; the entered FF replaces only the edited channel (for green:
    // red 18, green 255, blue 86).
    const char* start[] = {"12", "34", "56"};
    for (int i = 0; i < 3; ++i) {
        const Editor& e = kEditors[i];
        SCOPED_TRACE(e.Title);
        // Starts each round from the same colour, since the round before has replaced one channel
        // with FF.
        Form1->ShowColor(kStart);
        dialogs.Calls.clear();
        dialogs.Answers = {"FF"};
        Click(Form1->*e.Readout);
        EXPECT_EQ(dialogs.Calls, std::vector<std::string>{std::string("InputQuery ") + e.Title + " | Wert | " + start[i]});
        EXPECT_EQ(Current(), WithChannel(kStart, e.Shift, 255));
    }
    Form1->ShowColor(kStart);
    dialogs.Answers = {"FF"};
    Click(Form1->QORLabel12);
    EXPECT_EQ(Form1->QORLabel11->Caption(), "18");
    EXPECT_EQ(Form1->QORLabel14->Caption(), "255");
    EXPECT_EQ(Form1->QORLabel17->Caption(), "86");
    EXPECT_EQ(Form1->QORLabel8->Caption(), "#12FF56");
}

TEST_F(EditingTest, ThePromptStartsWithTheHexDigitsOfTheReadout)
{
    Form1->ShowColor(0x00000A);
    // A single digit is padded to two. The prompt must offer "0A", the readout without its '$',
    // because a '$' in the entered text is refused.
    ASSERT_EQ(Form1->QORLabel15->Caption(), "$0A");
    Click(Form1->QORLabel15);  // no answer: cancelled
    EXPECT_EQ(dialogs.Calls, std::vector<std::string>{"InputQuery HEX-Wert für Rot | Wert | 0A"});
}

struct Entry {
    const char* Text;
    int Channel;  // -1: refused with the message
};

// Eight hex digits fill a 32-bit integer, so 80000000 is still accepted and gives its low byte 0,
// while a ninth digit is refused. Signs and prefixes are refused too, even where the rest would be
// valid hex.
const Entry kEntries[] = {
    {"ff", 255},
    {"  7f  ", 127},
    {"\t7f\r\n", 127},  // control characters are trimmed like blanks
    {"1FF", 255},       // low byte of 511
    {"100", 0},         // low byte of 256
    {"FFFFFFFF", 255},  // -1 as an integer
    {"80000000", 0},
    {"0a", 10},
    {"", -1},
    {"   ", -1},
    {"$FF", -1},
    {"-1", -1},
    {"0x10", -1},
    {"1 2", -1},
    {"123456789", -1},  // nine digits
    {"G0", -1},
};

TEST_F(EditingTest, EnteredTextGivesTheLowByteOfItsHexValueOrTheMessage)
{
    for (const Entry& e : kEntries) {
        for (const Editor& ed : kEditors) {
            SCOPED_TRACE(std::string("\"") + e.Text + "\" " + ed.Title);
            Form1->ShowColor(kStart);
            // Taken after ShowColor, so the comparison below is with the readouts of the starting
            // colour.
            const std::vector<std::string> before = Captions();
            dialogs.Calls.clear();
            dialogs.Answers = {e.Text};
            Click(Form1->*ed.Readout);
            if (e.Channel < 0) {
                // Asserted, because the next line reads the second call and would run past the end
                // if no message had been shown.
                ASSERT_EQ(dialogs.Calls.size(), 2u);
                EXPECT_EQ(dialogs.Calls[1], kWrong);
                EXPECT_EQ(Current(), kStart);
                EXPECT_EQ(Captions(), before);
            } else {
                EXPECT_EQ(dialogs.Calls.size(), 1u);
                EXPECT_EQ(Current(), WithChannel(kStart, ed.Shift, e.Channel));
            }
        }
    }
}

TEST_F(EditingTest, TheOtherChannelsAreReadFromTheDecimalReadouts)
{
    // The editors keep no channel values of their own: what the readouts say counts.
    Form1->QORLabel14->SetCaption("200");
    Form1->QORLabel17->SetCaption("7");
    dialogs.Answers = {"01"};
    Click(Form1->QORLabel15);
    EXPECT_EQ(Current(), RGB(1, 200, 7));
}

TEST_F(EditingTest, CancellingAPromptChangesNothing)
{
    const std::vector<std::string> before = Captions();
    // Comparing captions cannot reveal that the same text was written again, so the changes of
    // four labels are counted as well.
    int writes = 0;
    for (TQORLabel* l : {Form1->QORLabel8, Form1->QORLabel15, Form1->QORLabel12, Form1->QORLabel16})
        l->OnChange = [&writes](TObject*) { ++writes; };
    for (const Editor& e : kEditors) {
        dialogs.Answers = {std::nullopt};
        Click(Form1->*e.Readout);
    }
    // The handlers refer to the local counter, which ends with this test, so they are removed
    // while it still exists.
    for (TQORLabel* l : {Form1->QORLabel8, Form1->QORLabel15, Form1->QORLabel12, Form1->QORLabel16}) l->OnChange = nullptr;
    EXPECT_EQ(dialogs.Calls.size(), 3u);
    EXPECT_EQ(writes, 0);  // not even the same colour shown again
    EXPECT_EQ(Captions(), before);
    EXPECT_EQ(Current(), kStart);
}

struct DialogCase {
    const char* Name;
    bool FromSwatch;
    bool DownBefore;
    std::optional<TColor> Chosen;  // none: cancelled
};

const DialogCase kDialogCases[] = {
    {"button, OK", false, false, 0x604020},
    {"button, cancel", false, false, std::nullopt},
    {"swatch, OK, button up", true, false, 0x604020},
    {"swatch, OK, button down", true, true, 0x604020},
    {"swatch, cancel, button up", true, false, std::nullopt},
    {"swatch, cancel, button down", true, true, std::nullopt},
};

TEST_F(EditingTest, TheColourDialogStartsFromTheSwatchShowsTheChoiceAndReleasesItsButton)
{
    for (const DialogCase& c : kDialogCases) {
        SCOPED_TRACE(c.Name);
        Form1->ShowColor(kStart);
        // Sets the button's state beforehand. In the swatch cases with the button down, the dialog
        // must leave it up afterwards, whether the choice is confirmed or cancelled.
        Form1->QORButton1->SetDown(c.DownBefore);
        dialogs.Calls.clear();
        dialogs.ChosenColor = c.Chosen;
        // Forgets the previous case, whose value would otherwise pass for this one if no dialog
        // opened.
        dialogs.ButtonDownWhileOpen.reset();
        // The swatch and the button are of different classes, so one side is cast to the common
        // base to give the expression a type.
        Click(c.FromSwatch ? static_cast<TControl*>(Form1->QORShape1) : Form1->QORButton1);
        EXPECT_EQ(dialogs.Calls, std::vector<std::string>{"ColorDialog 00563412"});
        // A click on the button presses it for as long as the dialog is open.
        if (!c.FromSwatch) {
            EXPECT_EQ(dialogs.ButtonDownWhileOpen, true);
        }
        EXPECT_FALSE(Form1->QORButton1->Down());
        // A cancelled dialog keeps the starting colour. The chosen 0x604020 has red 0x20, green
        // 0x40 and blue 0x60, which the readout shows red first as $204060.
        const TColor shown = c.Chosen.value_or(kStart);
        EXPECT_EQ(Current(), shown);
        EXPECT_EQ(Form1->QORLabel4->Caption(), c.Chosen ? "$204060" : "$123456");
    }
}

// Uses no fixture: SetUp would open the window and show kStart, hiding values such as the swatch's
// initial 15. The form is created without an owner, so the test frees it itself.
TEST(EditingDesign, ButtonSwatchAndDialogStandAsDesigned)
{
    // The window as its form builds it, before start-up shows the stored colour.
    TForm1* form = new TForm1(nullptr);
    const TQORButton* b = form->QORButton1;
    EXPECT_EQ(b->BoundsRect(), Rect(135, 2, 159, 26));
    EXPECT_EQ(b->CaptionPosition(), tp_none);
    EXPECT_EQ(b->Margin(), 0);
    EXPECT_EQ(b->Glyph()->Width(), 18);
    EXPECT_EQ(b->Glyph()->Height(), 18);
    EXPECT_EQ(b->Glyph()->PixelFormat(), pf24bit);
    EXPECT_FALSE(b->Down());
    EXPECT_FALSE(b->NormalFlat());
    EXPECT_EQ(b->Hint(), "Ruft einen Windows-Farbwahl-Dialog auf");

    const TQORShape* swatch = form->QORShape1;
    EXPECT_EQ(swatch->BoundsRect(), Rect(136, 86, 185, 125));
    EXPECT_FALSE(swatch->KeineFarbe());
    EXPECT_EQ(swatch->BrushFarbe(), 15);
    EXPECT_EQ(swatch->Hint(), "Ruft den WIndows-Color-Dialog auf");
    EXPECT_FALSE(swatch->ShowHint());  // never shown

    const TColorDialog* dialog = form->ColorDialog1;
    EXPECT_EQ(dialog->Options(), (TColorDialogOptions{cdFullOpen, cdPreventFullOpen, cdAnyColor}));
    EXPECT_EQ(dialog->Color(), clWhite);
    EXPECT_TRUE(dialog->Ctl3D());
    // Asserted before the loop, which reads sixteen entries by index, from "ColorA=FFFFFFFF" to
    // "ColorP=FFFFFFFF".
    ASSERT_EQ(dialog->CustomColors()->Count(), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(dialog->CustomColors()->Strings(i), std::string("Color") + char('A' + i) + "=FFFFFFFF");
    form->Free();
}

}  // namespace
