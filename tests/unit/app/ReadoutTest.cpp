// The colour readout: one colour in every notation, the swatch that holds it, and the
// copy of a long readout to the clipboard.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Doubles.h"
#include "Main.h"
#include "MainWindowTest.h"
#include "TestSupport.h"

using namespace vcl;

namespace {

// Drives Form1 through ShowColor and label clicks, then compares captions, the swatch and the
// clipboard. The fake screen is a member, so it exists before SetUp builds the window and outlives
// the TearDown that frees it.
class ReadoutTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        OpenWindow();
    }
    // The ten readouts in the order the captions are written.
    static std::vector<TQORLabel*> Readouts()
    {
        TForm1* f = Form1;
        // Decimal R, G, B come first, then hex R, G, B, then the four long notations. The label
        // numbers do not follow this order. Captions() keeps it, and the expected lists are
        // compared position by position, so moving an entry here sets a readout against the wrong
        // notation.
        return {f->QORLabel11, f->QORLabel14, f->QORLabel17, f->QORLabel15, f->QORLabel12,
                f->QORLabel16, f->QORLabel4,  f->QORLabel3,  f->QORLabel6,  f->QORLabel8};
    }
    static std::vector<std::string> Captions()
    {
        std::vector<std::string> out;
        for (TQORLabel* l : Readouts()) out.push_back(l->Caption());
        return out;
    }
    // The swatch's fill, read inside its frame.
    static TColor SwatchFill()
    {
        TBitmap b;
        RenderControl(Form1->QORShape1, &b, clWhite);
        // This is the colour as painted, whereas BrushFarbe() gives the value the swatch stores.
        // The two differ for system colours, so tests check both.
        return PixelAt(b, 24, 19);
    }

    FakeScreen screen{FakeScreen::Coordinates(640, 480)};
};

// The ten captions of a resolved colour, in caption order, written independently of the
// program's own formatting.
std::vector<std::string> ExpectedCaptions(TColor rgb)
{
    // A TColor keeps red in its lowest byte, so only the "$00" notation prints the bytes in stored
    // order, blue first. For 0x123456, r is 86, g is 52 and b is 18, which gives "$563412",
    // "$00123456" and 86 * 65536 + 52 * 256 + 18 = 5649426.
    const int r = GetRValue(rgb), g = GetGValue(rgb), b = GetBValue(rgb);
    auto f = [](const char* pattern, auto... v) {
        // The longest result, such as "$00FFFFFF", has nine characters, so 32 bytes leave ample
        // room; snprintf would cut off anything longer.
        char buf[32];
        std::snprintf(buf, sizeof buf, pattern, v...);
        return std::string(buf);
    };
    return {f("%d", r),
            f("%d", g),
            f("%d", b),
            f("$%02X", r),
            f("$%02X", g),
            f("$%02X", b),
            f("$%02X%02X%02X", r, g, b),
            f("%d", r * 65536 + g * 256 + b),
            f("$00%02X%02X%02X", b, g, r),
            f("#%02X%02X%02X", r, g, b)};
}

struct ShowCase {
    const char* Name;
    TColor Color;
    std::vector<std::string> Captions;  // R, G, B, $R, $G, $B, [hex], [dez], [Delphi], [HTML]
    TColor Held;                         // what the swatch reads back
};

// The captions are spelled out as literals, so these cases do not depend on the arithmetic in
// ExpectedCaptions. Pure red and pure blue would expose swapped bytes, which black and white
// cannot.
const ShowCase kShowCases[] = {
    {"black", 0x000000, {"0", "0", "0", "$00", "$00", "$00", "$000000", "0", "$00000000", "#000000"}, 0x000000},
    {"white", 0xFFFFFF,
     {"255", "255", "255", "$FF", "$FF", "$FF", "$FFFFFF", "16777215", "$00FFFFFF", "#FFFFFF"}, 0xFFFFFF},
    {"pure red", 0x0000FF,
     {"255", "0", "0", "$FF", "$00", "$00", "$FF0000", "16711680", "$000000FF", "#FF0000"}, 0x0000FF},
    {"pure blue", 0xFF0000, {"0", "0", "255", "$00", "$00", "$FF", "$0000FF", "255", "$00FF0000", "#0000FF"}, 0xFF0000},
    // Bits 24 to 30 play no part in the readouts.
    {"high bits", 0x7F0A3456,
     {"86", "52", "10", "$56", "$34", "$0A", "$56340A", "5649418", "$000A3456", "#56340A"}, 0x0A3456},
};

TEST_F(ReadoutTest, ShowColorWritesEveryNotationAndFillsTheSwatch)
{
    // All cases run on the same window, so each call must also replace whatever the previous
    // colour left behind.
    for (const ShowCase& c : kShowCases) {
        SCOPED_TRACE(c.Name);
        Form1->ShowColor(c.Color);
        EXPECT_EQ(Captions(), c.Captions);
        EXPECT_EQ(Form1->QORShape1->BrushFarbe(), c.Held);
        EXPECT_EQ(SwatchFill(), c.Held);
    }
}

TEST_F(ReadoutTest, ASystemColourShowsItsSchemeColourWhileTheSwatchHoldsItsCode)
{
    for (TColor system : {clHighlight, clBtnShadow, clInfoBk}) {
        const TColor rgb = ColorToRGB(system);
        ASSERT_NE(rgb, system & 0xFFFFFF);  // else the two readings could not be told apart
        Form1->ShowColor(system);
        EXPECT_EQ(Captions(), ExpectedCaptions(rgb)) << system;
        // For a system colour the swatch reads back just the low byte of the code, at most 255,
        // while a plain colour reads back all 24 bits. The number returned here is therefore not
        // the colour that the next check finds painted.
        EXPECT_EQ(Form1->QORShape1->BrushFarbe(), system & 0xFF) << system;
        EXPECT_EQ(SwatchFill(), rgb) << system;
    }
}

TEST_F(ReadoutTest, CaptionsAreWrittenInTheirFixedOrderEachOnce)
{
    // Each label appends its name when its caption changes, so comparing the whole vector catches
    // a wrong order, a missing caption and a second write alike.
    std::vector<std::string> written;
    for (TQORLabel* l : Readouts())
        l->OnChange = [&written](TObject* s) { written.push_back(static_cast<TQORLabel*>(s)->Name()); };
    Form1->ShowColor(0x123456);
    // The handlers refer to the local vector, but the labels live until TearDown. They must be
    // detached before the test body ends, or a later caption change would write to a destroyed
    // object.
    for (TQORLabel* l : Readouts()) l->OnChange = nullptr;
    EXPECT_EQ(written, (std::vector<std::string>{"QORLabel11", "QORLabel14", "QORLabel17", "QORLabel15", "QORLabel12",
                                                 "QORLabel16", "QORLabel4", "QORLabel3", "QORLabel6", "QORLabel8"}));
}

TEST_F(ReadoutTest, AClickOnALongReadoutPutsExactlyItsCaptionOnTheClipboard)
{
    Form1->ShowColor(0x0000FF);  // pure red
    const struct {
        TQORLabel* Label;
        const char* Text;
    } cases[] = {{Form1->QORLabel3, "16711680"}, {Form1->QORLabel4, "$FF0000"},
                 {Form1->QORLabel6, "$000000FF"}, {Form1->QORLabel8, "#FF0000"}};
    for (const auto& c : cases) {
        // A new clipboard for each label starts the counters afresh, so the single write expected
        // below belongs to this click alone.
        FakeClipboard clipboard;
        clipboard.HoldsBitmap = true;  // whatever it held before goes
        Click(c.Label);
        EXPECT_EQ(clipboard.HeldText, c.Text);
        EXPECT_TRUE(clipboard.HoldsText);
        EXPECT_FALSE(clipboard.HoldsBitmap);
        EXPECT_EQ(clipboard.Writes, 1);
        // However many times the copy opens the clipboard, it must close it as often.
        EXPECT_EQ(clipboard.Opens, clipboard.Closes);
    }
}

TEST_F(ReadoutTest, TheOtherReadoutsCopyNothing)
{
    FakeClipboard clipboard;
    RecordingDialogs dialogs;  // the hex readouts open a prompt: cancelled at once
    // Three decimal readouts, one hex readout and the "[dez]" heading, which stands beside
    // QORLabel3, a readout that does copy.
    for (TQORLabel* l : {Form1->QORLabel11, Form1->QORLabel14, Form1->QORLabel17, Form1->QORLabel15, Form1->QORLabel1})
        Click(l);
    EXPECT_EQ(clipboard.Writes, 0);
}

TEST_F(ReadoutTest, AClipboardThatCannotBeOpenedIsReportedAndNothingElseChanges)
{
    Form1->ShowColor(0x0000FF);
    const std::vector<std::string> captions = Captions();
    FakeClipboard clipboard;
    clipboard.CanOpen = false;
    // The recorder has to be in place before the click, since it collects the message that the
    // failed copy raises.
    ErrorRecorder errors;
    Click(Form1->QORLabel8);
    EXPECT_EQ(errors.Messages, std::vector<std::string>{"Zwischenablage kann nicht geöffnet werden"});
    // The test never sets this text; it is what the fake holds from the start. Its survival shows
    // that the old content is not discarded when opening fails.
    EXPECT_EQ(clipboard.HeldText, "vorher");
    EXPECT_EQ(clipboard.Writes, 0);
    EXPECT_EQ(Captions(), captions);
    EXPECT_EQ(Form1->QORShape1->BrushFarbe(), 0x0000FF);
}

TEST_F(ReadoutTest, TheCopyHandlerRefusesASenderThatIsNoLabel)
{
    FakeClipboard clipboard;
    // The handler is called directly because a click would pass the label itself as the sender.
    // Any exception type will do, but it must come before anything is written.
    EXPECT_ANY_THROW(Form1->QORLabel3Click(Form1->QORShape1));
    EXPECT_EQ(clipboard.Writes, 0);
}

struct LabelDesign {
    // A pointer to member names the label without needing a form, so the table can be constant and
    // is applied to the form the test creates.
    TQORLabel* TForm1::*Field;
    int Left, Top, Width;
    TLtype Look;
    const char* Caption;
    bool Bold;
    TColor FontColor;
    bool ShowHint;
    const char* Hint;
    bool HandCursor;
};

const char* const kCopy = "Klick\r\n= Text in die Zwischenablage";
const char* const kEdit = "Klicken um Wert zu ändern";

// Rows are 21 pixels apart and labels 18 high, leaving gaps of 3. A long readout spans both narrow
// columns: 251 + 73 and 289 + 35 both end at 324.
const LabelDesign kDesign[] = {
    {&TForm1::QORLabel9, 188, 2, 60, ltnormal, "R", true, clRed, true, "", false},
    {&TForm1::QORLabel10, 188, 23, 60, ltnormal, "G", true, clGreen, true, "", false},
    {&TForm1::QORLabel13, 188, 44, 60, ltnormal, "B", true, clBlue, true, "", false},
    {&TForm1::QORLabel1, 188, 65, 60, ltnormal, "[dez]", false, clWindowText, true, "", false},
    {&TForm1::QORLabel2, 188, 86, 60, ltnormal, "[hex]", false, clWindowText, true, "", false},
    {&TForm1::QORLabel5, 188, 107, 60, ltnormal, "[Delphi]", false, clWindowText, true, "", false},
    {&TForm1::QORLabel7, 188, 128, 60, ltnormal, "[HTML]", false, clWindowText, true, "", false},
    {&TForm1::QORLabel11, 251, 2, 35, ltnormal, "255", true, clWindowText, false, "", false},
    {&TForm1::QORLabel14, 251, 23, 35, ltnormal, "255", true, clWindowText, false, "", false},
    {&TForm1::QORLabel17, 251, 44, 35, ltnormal, "255", true, clWindowText, false, "", false},
    {&TForm1::QORLabel15, 289, 2, 35, ltnormal, "$FF", true, clWindowText, true, kEdit, true},
    {&TForm1::QORLabel12, 289, 23, 35, ltnormal, "$FF", true, clWindowText, true, kEdit, true},
    {&TForm1::QORLabel16, 289, 44, 35, ltnormal, "$FF", true, clWindowText, true, kEdit, true},
    {&TForm1::QORLabel3, 251, 65, 73, ltglow, "65535", true, clWindowText, true, kCopy, true},
    {&TForm1::QORLabel4, 251, 86, 73, ltglow, "$FFFFFF", true, clWindowText, true, kCopy, true},
    {&TForm1::QORLabel6, 251, 107, 73, ltglow, "$00FFFFFF", true, clWindowText, true, kCopy, true},
    {&TForm1::QORLabel8, 251, 128, 73, ltglow, "#FFFFFF", true, clWindowText, true, kCopy, true},
};

TEST(ReadoutDesign, TheSeventeenLabelsStandAsDesigned)
{
    // The window as its form builds it, before start-up replaces the placeholders.
    TForm1* form = new TForm1(nullptr);
    for (const LabelDesign& d : kDesign) {
        const TQORLabel* l = form->*d.Field;
        SCOPED_TRACE(l->Name());
        // Rect takes edges, not sizes: QORLabel11 at 251, 2 with width 35 must give Rect(251, 2,
        // 286, 20).
        EXPECT_EQ(l->BoundsRect(), Rect(d.Left, d.Top, d.Left + d.Width, d.Top + 18));
        EXPECT_EQ(l->LabelTyp(), d.Look);
        EXPECT_EQ(l->Caption(), d.Caption);
        EXPECT_EQ(l->Font()->Style().Contains(fsBold), d.Bold);
        EXPECT_EQ(l->Font()->Color(), d.FontColor);
        EXPECT_EQ(l->Font()->Name(), "MS Sans Serif");
        EXPECT_EQ(l->Font()->Height(), -11);
        EXPECT_EQ(l->ShowHint(), d.ShowHint);
        EXPECT_EQ(l->Hint(), d.Hint);
        EXPECT_EQ(l->Cursor(), d.HandCursor ? crHandPoint : crDefault);
        EXPECT_EQ(l->LabelLayout(), lycenter);
        EXPECT_EQ(l->LabelBevel(), bflowered);
        EXPECT_EQ(l->Color(), clNone);
        EXPECT_EQ(l->ColorHoover(), clSilver);
        EXPECT_EQ(l->ColorGlow(), 12648447);
        EXPECT_EQ(l->ColorSingleBorder(), clBtnShadow);
    }
    // The form was created without an owner, so the test must free it. The checks above are
    // EXPECTs, which do not leave the function on failure; an ASSERT would skip this line.
    form->Free();
}

}  // namespace
