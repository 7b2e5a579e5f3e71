// The common dialogs as the layer has them on every platform: the colour dialog's custom
// colours, the modal loops the dialogs run, and the seam that lets a test answer them.
// (What each platform's own dialogs show is tested beside that platform's backend.)
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Dialogs.h"
#include "Doubles.h"
#include "Forms.h"
#include "SysUtils.h"
#include "ColorDialogEntries.h"
#include "TestSupport.h"
#include "WindowInput.h"

using namespace vcl;

namespace {

class Dialogs : public ::testing::Test {
protected:
    void TearDown() override
    {
        SetDialogService(nullptr);
        Application->OnIdle = nullptr;
    }
};

TEST_F(Dialogs, OkOnAnEmptyListWritesAllSixteenSlots)
{
    TColorDialog dialog(nullptr);
    EXPECT_EQ(dialog.CustomColors()->Count(), 0);
    EXPECT_EQ(dialog.Color(), clBlack);
    EXPECT_TRUE(dialog.Ctl3D());
    EXPECT_EQ(dialog.Options(), TColorDialogOptions{});
    WindowInput::WhenOpened([] { WindowInput::AcceptDialog(); });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(Entries(dialog), UnusedSlots());
}

TEST(ColorDialogEntries, CustomColourEntriesAreReadByNameAndWrittenAsEightHexDigits)
{
    TColorDialog dialog(nullptr);
    for (const char* e : {"ColorA=FFFFFFFF", "ColorB=000000FF", "colorc=00ff0000", "ColorD=", "ColorE=xyz",
                          "ColorG= 00008000 ", "Farbe=00000000"})
        dialog.CustomColors()->Add(e);
    const std::pair<int, TColor> reads[] = {
        {0, clWhite}, {1, clRed}, {2, clBlue}, {3, clWhite}, {4, clWhite}, {5, clWhite} /* ColorF missing */,
        {6, clGreen},
    };
    for (const auto& [index, color] : reads) EXPECT_EQ(dialog.CustomColor(index), color) << index;

    struct Write {
        int index;
        TColor color;
        int at;  // where the entry stands afterwards
        std::string entry;
    };
    const Write writes[] = {
        {1, clBlue, 1, "ColorB=00FF0000"},
        {2, clWhite, 2, "ColorC=FFFFFFFF"},
        {0, clBlack, 0, "ColorA=00000000"},
        {5, clBtnFace, 7, "ColorF=" + IntToHex(ColorToRGB(clBtnFace), 8)},
    };
    for (const Write& w : writes) {
        dialog.SetCustomColor(w.index, w.color);
        ASSERT_LT(w.at, dialog.CustomColors()->Count());
        EXPECT_EQ(dialog.CustomColors()->Strings(w.at), w.entry);
        EXPECT_EQ(dialog.CustomColor(w.index), ColorToRGB(w.color));
    }
    EXPECT_EQ(dialog.CustomColors()->Count(), 8);
    EXPECT_EQ(dialog.CustomColors()->Strings(6), "Farbe=00000000");  // not a custom colour: left alone
    EXPECT_THROW(dialog.CustomColor(16), EListError);
    EXPECT_THROW(dialog.SetCustomColor(-1, clRed), EListError);
}

// ---------------------------------------------------------------- modal loops

// The prompt, the message box and the error report run the application's own loop, so
// the idle handler goes on under them (the live view follows the pointer); the colour
// dialog runs the platform's loop, as on the classic desktop, and the handler rests.
TEST_F(Dialogs, PromptsAndMessagesRunTheIdleHandlerAndTheColourDialogDoesNot)
{
    struct Case {
        const char* name;
        std::function<void()> open;
        bool idleRuns;
    };
    std::string value = "FF";
    TColorDialog colours(nullptr);
    const Case cases[] = {
        {"InputQuery", [&] { InputQuery("HEX-Wert für Rot", "Wert", value); }, true},
        {"ShowMessage", [] { ShowMessage("Info"); }, true},
        {"error report", [] { Application->ShowException("nach /x kann nicht geschrieben werden"); }, true},
        {"colour dialog", [&] { colours.Execute(); }, false},
    };
    for (const Case& c : cases) {
        int idles = 0;
        Application->OnIdle = [&](TObject*, bool& done) {
            ++idles;
            done = false;
        };
        int atOpen = -1, whileOpen = -1;
        WindowInput::WhenOpened([&] {
            atOpen = idles;
            // Looks again after a moment in which a running handler is called again
            // and again, and closes the dialog.
            WindowInput::Later(50, [&] {
                whileOpen = idles - atOpen;
                WindowInput::CancelDialog();
            });
        });
        c.open();
        Application->OnIdle = nullptr;
        ASSERT_GE(atOpen, 0) << c.name;
        if (c.idleRuns)
            EXPECT_GT(whileOpen, 10) << c.name;
        else
            EXPECT_EQ(whileOpen, 0) << c.name;
    }
}

// ---------------------------------------------------------------- the test seam

TEST_F(Dialogs, ADoubleAnswersEveryDialogAndRecordsTheCalls)
{
    RecordingDialogs fake;
    SetDialogService(&fake);
    std::string value = "FF";
    fake.Answers = {std::string("7f")};
    EXPECT_TRUE(InputQuery("HEX-Wert für Blau", "Wert", value));
    EXPECT_EQ(value, "7f");
    fake.Answers.clear();
    EXPECT_FALSE(InputQuery("HEX-Wert für Blau", "Wert", value));
    EXPECT_EQ(value, "7f");

    ShowMessage("Falsche Werte!\r\nErlaubt");

    TColorDialog dialog(nullptr);
    dialog.SetColor(clRed);
    fake.ChosenColor = clBlue;
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.Color(), clBlue);
    fake.ChosenColor.reset();
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.Color(), clBlue);

    EXPECT_EQ(fake.Calls, (std::vector<std::string>{
                              "InputQuery HEX-Wert für Blau | Wert | FF",
                              "InputQuery HEX-Wert für Blau | Wert | 7f",
                              "ShowMessage Falsche Werte!\r\nErlaubt",
                              "ColorDialog 000000FF",
                              "ColorDialog 00FF0000",
                          }));
}

TEST_F(Dialogs, RemovingTheDoubleBringsTheRealDialogsBack)
{
    RecordingDialogs fake;
    SetDialogService(&fake);
    SetDialogService(nullptr);
    bool seen = false;
    WindowInput::WhenOpened([&] {
        seen = true;
        WindowInput::AcceptDialog();
    });
    ShowMessage("echt");
    EXPECT_TRUE(seen);
    EXPECT_TRUE(fake.Calls.empty());
}

}  // namespace
