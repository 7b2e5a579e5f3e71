// The settings file kestrab4.ini: what the window takes from it at start, what it
// writes back when it closes, and where the file lies.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Doubles.h"
#include "Main.h"
#include "MainWindowTest.h"
#include "SysUtils.h"
#include "TestSupport.h"
#include "WindowInput.h"

namespace {

struct Entry {
    std::string name;
    int colour;
    bool operator==(const Entry&) const = default;
};
using Entries = std::vector<Entry>;

void PrintTo(const Entry& e, std::ostream* os) { *os << '"' << e.name << "\" $" << IntToHex(e.colour, 6); }

const Entry kDefaultEntry{"Weißer als weiß", 0xFFFFFF};

// The eight default entries with some of them replaced.
Entries DefaultsWith(std::initializer_list<std::pair<int, Entry>> changed = {})
{
    Entries e(8, kDefaultEntry);
    for (const auto& [i, entry] : changed) e[size_t(i)] = entry;
    return e;
}

// Section C as the program writes it from the defaults: Windows-1252, CR LF.
std::string DefaultSectionC()
{
    std::string s = "[C]\r\n";
    for (int i = 0; i < 8; ++i) s += std::to_string(i) + "=Wei\xDF" "er als wei\xDF" "$FFFFFF\r\n";
    return s;
}

class SettingsTest : public MainWindowTest {
protected:
    // Starts the window with the file as it now lies in the folder.
    void Start() { OpenWindow(false); }
    void Start(const std::string& ini)
    {
        settings.Write("kestrab4.ini", ini);
        Start();
    }
    void Stop() { CloseWindow(); }
    void Restart()
    {
        Stop();
        errors.Messages.clear();
        Start();
    }
    std::string File() const { return settings.File("kestrab4.ini"); }
    std::string FileText() const { return settings.Read("kestrab4.ini"); }

    static Entries ListEntries()
    {
        Entries e;
        const TStringList* list = Form1->ColorList();
        for (int i = 0; i < list->Count(); ++i) e.push_back({list->Strings(i), int(list->Objects(i))});
        return e;
    }
    static std::vector<std::string> ColourCaptions()
    {
        std::vector<std::string> c;
        for (int i = 2; i <= 9; ++i) c.push_back(Form1->PopupMenu1->Items()->Items(i)->Caption());
        return c;
    }
    static std::vector<std::string> Names(const Entries& e)
    {
        std::vector<std::string> n;
        for (const Entry& x : e) n.push_back(x.name);
        return n;
    }

    ErrorRecorder errors;
};

// ---------------------------------------------------------------- reading

struct ReadCase {
    const char* name;
    std::optional<std::string> file;  // none: there is no file
    std::optional<TPoint> position;   // none: the top-left corner of the primary work area
    int zoom;
    bool active;
    TColor swatch;          // the current colour the swatch holds
    std::string hexReadout;  // the "$RRGGBB" readout
    Entries entries;
    std::vector<std::string> errors;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

const ReadCase kReadCases[] = {
    {"NoFile", std::nullopt, TPoint{0, 0}, 4, true, 0, "$000000", DefaultsWith(), {}},
    {"StoredPosition", "[A]\nLI=100\nOB=50\n", TPoint{100, 50}, 4, true, 0, "$000000", DefaultsWith(), {}},
    {"PartlyVisiblePositionStays", "[A]\nLI=-100\nOB=-10\n", TPoint{-100, -10}, 4, true, 0, "$000000",
     DefaultsWith(), {}},
    {"PositionOffEveryScreen", "[A]\nLI=5000\nOB=-3000\n", std::nullopt, 4, true, 0, "$000000", DefaultsWith(), {}},
    // The offscreen test screen is 800 x 800. A sliver of the window on a screen is as
    // good as none: its title bar could not be taken hold of.
    {"SliverAtTheLowerRightCorner", "[A]\nLI=799\nOB=799\n", std::nullopt, 4, true, 0, "$000000", DefaultsWith(), {}},
    {"TitleBarAboveTheScreen", "[A]\nLI=100\nOB=-15\n", std::nullopt, 4, true, 0, "$000000", DefaultsWith(), {}},
    {"EnoughOfTheTitleBarToHoldStays", "[A]\nLI=760\nOB=792\n", TPoint{760, 792}, 4, true, 0, "$000000",
     DefaultsWith(), {}},
    {"ZoomBelowTheRange", "[B]\nZO=0\n", TPoint{0, 0}, 1, true, 0, "$000000", DefaultsWith(), {}},
    {"ZoomAboveTheRange", "[B]\nZO=25\n", TPoint{0, 0}, 10, true, 0, "$000000", DefaultsWith(), {}},
    {"ZoomNotANumber", "[B]\nZO=seven\n", TPoint{0, 0}, 4, true, 0, "$000000", DefaultsWith(), {}},
    {"MagnifierOff", "[B]\nAN=0\n", TPoint{0, 0}, 4, false, 0, "$000000", DefaultsWith(), {}},
    {"MagnifierTwo", "[B]\nAN=2\n", TPoint{0, 0}, 4, true, 0, "$000000", DefaultsWith(), {}},
    {"MagnifierYes", "[B]\nAN=yes\n", TPoint{0, 0}, 4, true, 0, "$000000", DefaultsWith(), {}},
    {"ColourDollarHex", "[B]\nCL=$FF\n", TPoint{0, 0}, 4, true, 0xFF, "$FF0000", DefaultsWith(), {}},
    {"ColourZeroXHex", "[B]\nCL=0xFF\n", TPoint{0, 0}, 4, true, 0xFF, "$FF0000", DefaultsWith(), {}},
    {"ColourWord", "[B]\nCL=red\n", TPoint{0, 0}, 4, true, 0, "$000000", DefaultsWith(), {}},
    {"EntriesSplitByPosition",
     "[C]\r\n0=Himmel$FF8000\r\n2=Rot $0000FF\r\n3=A$B$123456\r\n4=$00FF00\r\n5=$FF\r\n7=-1\r\n", TPoint{0, 0}, 4,
     true, 0, "$000000",
     DefaultsWith({{0, {"Himmel", 0xFF8000}},
                   {2, {"Rot ", 0x0000FF}},
                   {3, {"A$B", 0x123456}},
                   {4, {"", 0x00FF00}},
                   {5, {"$FF", 0xFF}},
                   // A negative value holds no colour of its own; its low three bytes
                   // are what every readout shows, and what the file can hold again.
                   {7, {"-1", 0xFFFFFF}}}),
     {}},
    // The file is read to its end all the same: the window gets its position, zoom and
    // state, the failing entry keeps its text as its name, with white, and the entries
    // after it are there. After the message the stored colour is shown, so that the
    // next save keeps it.
    {"EntryThatDoesNotConvert",
     "[A]\r\nLI=100\r\nOB=50\r\n[B]\r\nCL=$123456\r\nAN=0\r\nZO=7\r\n"
     "[C]\r\n5=Gelb$00FFFF\r\n6=Blau\r\n7=Letzte$0000FF\r\n",
     TPoint{100, 50}, 7, false, 0x123456, "$563412",
     DefaultsWith({{5, {"Gelb", 0x00FFFF}}, {6, {"Blau", 0xFFFFFF}}, {7, {"Letzte", 0x0000FF}}}),
     {"'Blau' ist kein gültiger Integerwert"}},
    // The message shows the whole value, a NUL in it as a visible mark.
    {"EntryWithANul", std::string("[C]\r\n6=Bl\0au\r\n", 14), TPoint{0, 0}, 4, true, 0, "$000000",
     DefaultsWith({{6, {std::string("Bl\0au", 5), 0xFFFFFF}}}), {"'Bl\u2400au' ist kein gültiger Integerwert"}},
    {"OnlyTheFirstFailingEntryIsReported", "[B]\r\nCL=$FF\r\n[C]\r\n1=Grün$GG0000\r\n6=Blau\r\n", TPoint{0, 0}, 4,
     true, 0xFF, "$FF0000", DefaultsWith({{1, {"Grün$GG0000", 0xFFFFFF}}, {6, {"Blau", 0xFFFFFF}}}),
     {"'$GG0000' ist kein gültiger Integerwert"}},
};

class SettingsReadTest : public SettingsTest, public ::testing::WithParamInterface<ReadCase> {
protected:
    void StartWithCase()
    {
        if (GetParam().file)
            Start(*GetParam().file);
        else
            Start();
    }
    void ExpectTheCase(const ReadCase& c, const std::vector<std::string>& wantErrors)
    {
        const TPoint want = c.position.value_or(TPoint{Screen->WorkAreaRect(0).Left, Screen->WorkAreaRect(0).Top});
        EXPECT_EQ(Form1->Left(), want.X);
        EXPECT_EQ(Form1->Top(), want.Y);
        EXPECT_EQ(Form1->TrackBar1->Position(), c.zoom);
        EXPECT_EQ(Form1->LabelZ->Caption(), std::to_string(c.zoom) + "x");
        EXPECT_EQ(Form1->MagnifierActive(), c.active);
        EXPECT_EQ(Form1->QORShape1->BrushFarbe(), c.swatch);
        EXPECT_EQ(Form1->QORLabel4->Caption(), c.hexReadout);
        EXPECT_EQ(ListEntries(), c.entries);
        EXPECT_EQ(ColourCaptions(), Names(c.entries));
        EXPECT_EQ(errors.Messages, wantErrors);
    }
};

TEST_P(SettingsReadTest, TheWindowStartsAsTheFileSays)
{
    StartWithCase();
    ExpectTheCase(GetParam(), GetParam().errors);
}

// What was read is written back whole: a second start finds the same settings, and no
// entry is lost or fails any more.
TEST_P(SettingsReadTest, WhatWasReadComesBackAfterASave)
{
    StartWithCase();
    ReadCase again = GetParam();
    again.position = TPoint{Form1->Left(), Form1->Top()};
    Form1->SaveSettings();
    Restart();
    ExpectTheCase(again, {});
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsReadTest, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- writing

TEST_F(SettingsTest, AFileWrittenFromTheDefaultsHoldsTheThreeSectionsInWindows1252)
{
    Start();
    Form1->SaveSettings();
    EXPECT_EQ(FileText(), "[A]\r\nLI=0\r\nOB=0\r\n[B]\r\nCL=0\r\nAN=1\r\nZO=4\r\n" + DefaultSectionC());
}

TEST_F(SettingsTest, TheWindowsStateIsWrittenAsItStandsAtTheSave)
{
    Start();
    Form1->SetLeft(120);
    Form1->SetTop(40);
    Form1->TrackBar1->SetPosition(9);
    Form1->ShowColor(0x123456);
    Form1->QORButton3->SetDown(false);
    Form1->QORButton3Click(Form1->QORButton3);
    Form1->SaveSettings();
    EXPECT_EQ(FileText(), "[A]\r\nLI=120\r\nOB=40\r\n[B]\r\nCL=1193046\r\nAN=0\r\nZO=9\r\n" + DefaultSectionC());
}

struct KeptCase {
    const char* name;
    const char* eol;
};

void PrintTo(const KeptCase& c, std::ostream* os) { *os << c.name; }

class SettingsKeepTest : public SettingsTest, public ::testing::WithParamInterface<KeptCase> {};

// Comments, other sections, blank lines and the file's own line ends stay; missing keys
// join their sections, a missing section comes last.
TEST_P(SettingsKeepTest, EverythingElseInTheFileStays)
{
    const std::string n = GetParam().eol;
    auto lines = [&](std::initializer_list<const char*> l) {
        std::string s;
        for (const char* x : l) s += x + n;
        return s;
    };
    Start(lines({"; Einstellungen", "[a]", "ob=20", "li=10", "", "[Fremd]", "Schluessel = Wert", "[B]", "; Farbe",
                 "CL=255", "[Noch eins]", "x=1"}));
    Form1->SaveSettings();
    std::string want = lines({"; Einstellungen", "[a]", "ob=20", "li=10", "", "[Fremd]", "Schluessel = Wert", "[B]",
                              "; Farbe", "CL=255", "AN=1", "ZO=4", "[Noch eins]", "x=1", "[C]"});
    for (int i = 0; i < 8; ++i) want += std::to_string(i) + "=Wei\xDF" "er als wei\xDF" "$FFFFFF" + n;
    EXPECT_EQ(FileText(), want);
}

INSTANTIATE_TEST_SUITE_P(LineEnds, SettingsKeepTest,
                         ::testing::Values(KeptCase{"CrLf", "\r\n"}, KeptCase{"Lf", "\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct NamesCase {
    const char* name;
    std::vector<std::string> names;  // added in this order: the last is entry 0
    std::string encodedInFile;       // how one of them looks in the file
};

void PrintTo(const NamesCase& c, std::ostream* os) { *os << c.name; }

class SettingsNamesTest : public SettingsTest, public ::testing::WithParamInterface<NamesCase> {};

// Names go through the add command, into the file and back at the next start unchanged.
TEST_P(SettingsNamesTest, NamesComeBackExactly)
{
    Start();
    RecordingDialogs dialogs;
    Entries want;
    int colour = 0x010203;
    for (const std::string& name : GetParam().names) {
        Form1->ShowColor(colour);
        dialogs.Answers.push_back(name);
        Form1->Farbehinzufgen1->Click();
        want.insert(want.begin(), Entry{name, colour});
        colour = (colour * 5 + 0x0A0B0C) & 0xFFFFFF;
    }
    ASSERT_EQ(want.size(), 8u);
    ASSERT_EQ(ListEntries(), want);
    Form1->SaveSettings();
    EXPECT_NE(FileText().find(GetParam().encodedInFile), std::string::npos) << FileText();
    Restart();
    EXPECT_EQ(ListEntries(), want);
    EXPECT_EQ(ColourCaptions(), Names(want));
    EXPECT_TRUE(errors.Messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Names, SettingsNamesTest,
    ::testing::Values(
        // Everything fits Windows-1252: the file stays in it.
        NamesCase{"Windows1252",
                  {"A$B$C", "  vorn", "hinten  ", "\"Anführung\"", "'einfach'", "$FFFFFF", "", "Grün & Weiß"},
                  "0=Gr\xFCn & Wei\xDF$"},
        // A name outside Windows-1252: the whole file becomes UTF-8.
        NamesCase{"Utf8", {"日本", " ", "\"", "€ 5$", "x$00FF0", "Ende'", "'", "Grüße"}, "0=Grüße$"}),
    [](const auto& info) { return std::string(info.param.name); });

struct FailCase {
    const char* name;
    bool directoryInItsPlace;  // otherwise the file exists and the new one cannot be written
};

void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

class SettingsFailTest : public SettingsTest, public ::testing::WithParamInterface<FailCase> {};

// Closing the window when the file cannot be written: the message names the file, the
// window stays open with the magnifier on, and the old file is as it was.
TEST_P(SettingsFailTest, AFailedSaveKeepsTheWindowOpenAndTheOldFile)
{
    const std::string old = "[C]\r\n0=Alt$0000FF\r\n";
    if (GetParam().directoryInItsPlace) {
        std::filesystem::create_directory(File());
        settings.Write("kestrab4.ini/inside", old);
        Start();
    } else {
        Start(old);
    }
    Form1->Show();
    Application->ProcessMessages();
    const bool terminatedBefore = Application->Terminated();  // other suites may have ended the loop
    {
        FileSizeLimit limit(16);
        WindowInput::CloseWindow(Form1);
    }
    EXPECT_EQ(errors.Messages, std::vector<std::string>{"nach " + File() + " kann nicht geschrieben werden"});
    EXPECT_TRUE(Form1->Showing());
    EXPECT_TRUE(Form1->MagnifierActive());
    EXPECT_EQ(Application->Terminated(), terminatedBefore);
    EXPECT_EQ(GetParam().directoryInItsPlace ? settings.Read("kestrab4.ini/inside") : FileText(), old);
    int files = 0;
    for ([[maybe_unused]] const auto& f :
         std::filesystem::directory_iterator(std::u8string(settings.Path().begin(), settings.Path().end())))
        ++files;
    EXPECT_EQ(files, 1) << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Failures, SettingsFailTest,
                         ::testing::Values(FailCase{"DirectoryInItsPlace", true},
                                           FailCase{"DiskRefusesTheNewFile", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- location

TEST_F(SettingsTest, AProgramInAWritableFolderKeepsItsFileBesideItself)
{
    Start();
    const std::string forTests = SettingsFileForTests;
    SettingsFileForTests.clear();
    const std::string beside = ExtractFilePath(Application->ExeName()) + "kestrab4.ini";
    const std::string reading = Form1->SettingsFileName(false), writing = Form1->SettingsFileName(true);
    SettingsFileForTests = forTests;
    ASSERT_TRUE(DirectoryIsWritable(ExtractFilePath(Application->ExeName())));
    EXPECT_EQ(reading, beside);
    EXPECT_EQ(writing, beside);
}

}  // namespace
