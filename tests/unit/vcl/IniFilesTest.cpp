// INI settings files: the private-profile reading rules, writes that keep everything
// else in the file, the choice between Windows-1252 and UTF-8, values that the reading
// rules would change unless they are quoted, and writes that fail without harm.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "IniFiles.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "quendrix-ini-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        Dir = pattern;
        Path = (Dir / "kestrab4.ini").string();
    }
    void TearDown() override { fs::remove_all(Dir); }

    void Put(const std::string& bytes, const std::string& path = {}) const
    {
        std::ofstream(path.empty() ? Path : path, std::ios::binary) << bytes;
    }
    std::string Bytes(const std::string& path = {}) const
    {
        std::ifstream in(path.empty() ? Path : path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::set<std::string> Entries() const
    {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(Dir)) names.insert(e.path().filename().string());
        return names;
    }

    fs::path Dir;
    std::string Path;
};

using IniFileRead = IniFileTest;
using IniFileWrite = IniFileTest;
using IniFileFailure = IniFileTest;

// ---------------------------------------------------------------------------------------
// Reading

struct ReadCase {
    std::optional<std::string> file;  // no file at all when empty
    std::string section, key;
    std::string text;                // ReadString, default "(fehlt)"
    int integer;                     // ReadInteger, default 4
    bool truthDefaultTrue, truthDefaultFalse;
};

TEST_F(IniFileRead, FollowsThePrivateProfileRules)
{
    const std::string d = "(fehlt)";
    const std::vector<ReadCase> cases = {
        {"[A]\r\nLI=12\r\n", "A", "LI", "12", 12, true, true},
        {"[a]\r\nli=12\r\n", "A", "Li", "12", 12, true, true},
        {"  [ A ]  \r\n  LI  = 12 \r\n", " A ", " LI ", "12", 12, true, true},
        {"[A]\r\n\tLI\t=\t-3\t\r\n", "A", "LI", "-3", -3, true, true},
        {"[Gr\xF6\xDF" "e]\r\nbreite=1\r\n", "GRÖßE", "BREITE", "1", 1, true, true},  // Windows-1252 file
        {"[B]\r\nCL=$FF\r\n", "B", "CL", "$FF", 255, true, true},
        {"[B]\r\nCL=0xFF\r\n", "B", "CL", "0xFF", 255, true, true},
        {"[B]\r\nCL=$FFFFFFFF\r\n", "B", "CL", "$FFFFFFFF", -1, true, true},
        {"[B]\r\nCL=red\r\n", "B", "CL", "red", 4, true, false},
        {"[B]\r\nZO=seven\r\n", "B", "ZO", "seven", 4, true, false},
        {"[B]\r\nZO=2147483648\r\n", "B", "ZO", "2147483648", 4, true, false},
        {"[B]\r\nZO=4 5\r\n", "B", "ZO", "4 5", 4, true, false},
        {"[B]\r\nAN=0\r\n", "B", "AN", "0", 0, false, false},
        {"[B]\r\nAN=2\r\n", "B", "AN", "2", 2, true, true},
        {"[B]\r\nAN=yes\r\n", "B", "AN", "yes", 4, true, false},
        {"[B]\r\nAN=\r\n", "B", "AN", "", 4, true, false},
        {"[B]\r\nAN=  \r\n", "B", "AN", "", 4, true, false},
        {"[C]\r\n0=\"  Rot $0000FF \"\r\n", "C", "0", "  Rot $0000FF ", 4, true, false},
        {"[C]\r\n0= 'Blau' \r\n", "C", "0", "Blau", 4, true, false},
        {"[C]\r\n0=\"\"7\"\"\r\n", "C", "0", "\"7\"", 4, true, false},
        {"[C]\r\n0=\"7'\r\n", "C", "0", "\"7'", 4, true, false},
        {"[C]\r\n0=\"\r\n", "C", "0", "\"", 4, true, false},
        {"[C]\r\n0=\"5\"\r\n", "C", "0", "5", 5, true, true},
        {"[C]\r\n0=A=B$123456\r\n", "C", "0", "A=B$123456", 4, true, false},
        {"[A]\r\n;LI=5\r\n", "A", "LI", d, 4, true, false},
        {"[A]\r\n  ; LI=5\r\n", "A", ";LI", d, 4, true, false},
        {"[A]\r\nLI\r\n", "A", "LI", d, 4, true, false},
        {std::nullopt, "A", "LI", d, 4, true, false},
        {"", "A", "LI", d, 4, true, false},
        {"[B]\r\nLI=5\r\n", "A", "LI", d, 4, true, false},
        {"[A]\r\nOB=5\r\n", "A", "LI", d, 4, true, false},
        {"[A]\r\n[B]\r\nLI=5\r\n", "A", "LI", d, 4, true, false},
        {"LI=5\r\n[A]\r\n", "A", "LI", d, 4, true, false},
        {"[A]\r\nLI=1\r\n[B]\r\n[a]\r\nLI=2\r\nOB=3\r\n", "A", "LI", "1", 1, true, true},
        {"[A]\r\nLI=1\r\n[B]\r\n[a]\r\nLI=2\r\nOB=3\r\n", "A", "OB", d, 4, true, false},
        {"[A]\r\nLI=1\r\nli=2\r\n", "A", "LI", "1", 1, true, true},
        {"[A]\nLI=12\n", "A", "LI", "12", 12, true, true},
        {"[A]\r\nLI=12", "A", "LI", "12", 12, true, true},
        {"\xEF\xBB\xBF[A]\r\nLI=12\r\n", "A", "LI", "12", 12, true, true},
        {"[C]\r\n0=Wei\xC3\x9F\r\n", "C", "0", "Weiß", 4, true, false},
        {"[C]\r\n0=Wei\xDF \x80\r\n", "C", "0", "Weiß €", 4, true, false},
        {"[C]\r\n0=\x81\x8D\x8F\x90\x9D\r\n", "C", "0", "\u0081\u008D\u008F\u0090\u009D", 4, true, false},
        {"[C]\r\n0=a\0b\r\n"s, "C", "0", "a\0b"s, 4, true, false},
        {"[\r\n[A\r\nLI=1\r\n", "A", "LI", "1", 1, true, true},
        {"[A] ; Fenster\r\nLI=1\r\n", "A", "LI", "1", 1, true, true},
        {"[a]b]\r\nk=1\r\n", "A]B", "K", "1", 1, true, true},
        {"[A]\r\n=9\r\n", "A", "", "9", 9, true, true},
    };
    for (const ReadCase& c : cases) {
        fs::remove(Path);
        if (c.file) Put(*c.file);
        TIniFile ini(Path);
        const std::string what = c.file.value_or("(keine Datei)") + " " + c.section + "/" + c.key;
        EXPECT_EQ(ini.ReadString(c.section, c.key, d), c.text) << what;
        EXPECT_EQ(ini.ReadInteger(c.section, c.key, 4), c.integer) << what;
        EXPECT_EQ(ini.ReadBool(c.section, c.key, true), c.truthDefaultTrue) << what;
        EXPECT_EQ(ini.ReadBool(c.section, c.key, false), c.truthDefaultFalse) << what;
        EXPECT_EQ(ini.ValueExists(c.section, c.key), c.text != d) << what;
        EXPECT_FALSE(fs::exists(Path) && !c.file) << "reading created the file";
    }
}

TEST_F(IniFileRead, SectionExistsForAnyHeadingOfThatName)
{
    Put("; [X]\r\n[A]\r\n[ b ]\r\nX=1\r\n[Größe]\r\n");
    TIniFile ini(Path);
    for (const char* s : {"A", "a", "B", " b ", "grÖße"}) EXPECT_TRUE(ini.SectionExists(s)) << s;
    for (const char* s : {"X", "C", ""}) EXPECT_FALSE(ini.SectionExists(s)) << s;
}

TEST_F(IniFileRead, ADirectoryInThePlaceOfTheFileReadsAsEmpty)
{
    fs::create_directory(Path);
    TIniFile ini(Path);
    EXPECT_EQ(ini.ReadInteger("A", "LI", 17), 17);
    EXPECT_EQ(ini.ReadString("C", "0", "Weißer als weiß$FFFFFF"), "Weißer als weiß$FFFFFF");
    EXPECT_FALSE(ini.SectionExists("A"));
}

// Junk of every kind around the keys must neither stop the reading nor be lost by a write.
TEST_F(IniFileRead, JunkIsReadAroundAndKeptByAWrite)
{
    const std::string junk = "[A]\r\nLI=5\r\n" + std::string(1 << 20, 'x') + "\r\n\0\xFF\x81\x8D\x8F\x90\x9D\r\n"s +
                             "[\r\n]\r\n=\r\n[[[\r\n\r\r\n;\r\nZO=3";
    Put(junk);
    TIniFile ini(Path);
    EXPECT_EQ(ini.ReadInteger("A", "LI", 0), 5);
    EXPECT_EQ(ini.ReadInteger("[[", "ZO", 0), 3);  // "[[[" opened a section, though without a "]"
    ini.WriteInteger("B", "CL", 1);
    EXPECT_EQ(Bytes(), junk + "\r\n[B]\r\nCL=1\r\n");
    EXPECT_EQ(ini.ReadInteger("A", "LI", 0), 5);
}

// ---------------------------------------------------------------------------------------
// Writing

TEST_F(IniFileWrite, ANewFileIsWindows1252WithItsSectionsInTheOrderWritten)
{
    TIniFile ini(Path);
    EXPECT_EQ(ini.FileName(), Path);
    ini.WriteInteger("A", "LI", 0);
    ini.WriteInteger("A", "OB", 0);
    ini.WriteInteger("B", "CL", 0);
    ini.WriteBool("B", "AN", true);
    ini.WriteInteger("B", "ZO", 4);
    for (int i = 0; i < 8; ++i) ini.WriteString("C", std::to_string(i), "Weißer als weiß$FFFFFF");

    std::string expected = "[A]\r\nLI=0\r\nOB=0\r\n[B]\r\nCL=0\r\nAN=1\r\nZO=4\r\n[C]\r\n";
    for (int i = 0; i < 8; ++i) expected += std::to_string(i) + "=Wei\xDF" "er als wei\xDF$FFFFFF\r\n";
    EXPECT_EQ(Bytes(), expected);
    EXPECT_EQ(ini.ReadString("C", "7", ""), "Weißer als weiß$FFFFFF");
    EXPECT_TRUE(ini.ReadBool("B", "AN", false));

    ini.WriteBool("B", "AN", false);
    ini.WriteInteger("A", "LI", -1280);
    EXPECT_FALSE(ini.ReadBool("B", "AN", true));
    EXPECT_TRUE(Bytes().starts_with("[A]\r\nLI=-1280\r\nOB=0\r\n[B]\r\nCL=0\r\nAN=0\r\nZO=4\r\n[C]\r\n0="));
}

struct WriteCase {
    std::string before;
    std::string section, key, value;
    std::string after;
};

TEST_F(IniFileWrite, ChangesOnlyTheOneLineItMust)
{
    const std::string kFile = "; Kopf\r\n[A]\r\n  li = 5 \r\nOB=6\r\n\r\n; Farben\r\n[C]\r\n0=x\r\n";
    const std::vector<WriteCase> cases = {
        // in place, the file's own spelling of the key, everything else unchanged
        {kFile, "a", "LI", "7", "; Kopf\r\n[A]\r\nli=7\r\nOB=6\r\n\r\n; Farben\r\n[C]\r\n0=x\r\n"},
        // after the section's last key, before the blank line and comment that lead to the next
        {kFile, "A", "ZO", "4", "; Kopf\r\n[A]\r\n  li = 5 \r\nOB=6\r\nZO=4\r\n\r\n; Farben\r\n[C]\r\n0=x\r\n"},
        {kFile, "C", "1", "y", kFile + "1=y\r\n"},
        {kFile, "B", "CL", "0", kFile + "[B]\r\nCL=0\r\n"},
        {"[A]\r\n; leer\r\n[B]\r\n", "A", "LI", "1", "[A]\r\nLI=1\r\n; leer\r\n[B]\r\n"},
        {"[A]\r\nLI=1", "B", "CL", "0", "[A]\r\nLI=1\r\n[B]\r\nCL=0\r\n"},
        {"[A]\r\nLI=1", "A", "OB", "2", "[A]\r\nLI=1\r\nOB=2\r\n"},
        {"; nur ein Kommentar", "A", "LI", "1", "; nur ein Kommentar\r\n[A]\r\nLI=1\r\n"},
        {"[A]\nLI=1\n", "A", "OB", "2", "[A]\nLI=1\nOB=2\n"},
        {"[A]\nLI=1\n", "B", "CL", "2", "[A]\nLI=1\n[B]\nCL=2\n"},
        {"[A]\nLI=1\r\n", "A", "OB", "2", "[A]\nLI=1\r\nOB=2\r\n"},
        {"[A]\r\nLI=1\r\n[a]\r\nOB=2\r\n", "A", "OB", "3", "[A]\r\nLI=1\r\nOB=3\r\n[a]\r\nOB=2\r\n"},
        {"[A]\r\nLI=1\r\nli=2\r\n", "A", "LI", "3", "[A]\r\nLI=3\r\nli=2\r\n"},
        {"[Gr\xF6\xDF" "e]\r\nWei\xDF=1\r\n", "GRÖßE", "WEIß", "2", "[Gr\xF6\xDF" "e]\r\nWei\xDF=2\r\n"},
        {"", " C ", " 0 ", "x", "[C]\r\n0=x\r\n"},
        // a byte order mark is not kept, and text that fits goes back to Windows-1252
        {"\xEF\xBB\xBF[A]\r\nLI=1\r\n", "A", "LI", "2", "[A]\r\nLI=2\r\n"},
        {"[C]\r\n0=Gr\xC3\xBCn\r\n", "C", "1", "x", "[C]\r\n0=Gr\xFCn\r\n1=x\r\n"},
        // only a text that itself starts with U+FEFF needs a byte order mark in front of it
        {"\xEF\xBB\xBF\xEF\xBB\xBF;x\r\n", "A", "LI", "1", "\xEF\xBB\xBF\xEF\xBB\xBF;x\r\n[A]\r\nLI=1\r\n"},
        // a line break cannot live in a line
        {"", "C", "0", "x\n[A]\r\nLI=5", "[C]\r\n0=x [A]  LI=5\r\n"},
        {"", "C", "0", "x\n", "[C]\r\n0=\"x \"\r\n"},
    };
    for (const WriteCase& c : cases) {
        fs::remove(Path);
        if (!c.before.empty()) Put(c.before);
        TIniFile(Path).WriteString(c.section, c.key, c.value);
        EXPECT_EQ(Bytes(), c.after) << c.before << " + " << c.section << "/" << c.key << "=" << c.value;
        EXPECT_EQ(Entries(), std::set<std::string>{"kestrab4.ini"}) << "temporary file left behind";
    }
}

struct RoundTrip {
    std::string value;
    bool utf8;           // the whole file is then UTF-8
    std::string stored;  // the value's bytes in the file
};

// The remembered colours keep their names whatever they hold; the file stays
// Windows-1252 as long as it can, and reads back after it had to become UTF-8.
TEST_F(IniFileWrite, ValuesComeBackExactly)
{
    const std::vector<RoundTrip> cases = {
        {"Himmel$FF8000", false, "Himmel$FF8000"},
        {"A$B$123456", false, "A$B$123456"},
        {"Rot $0000FF", false, "Rot $0000FF"},
        {"$00FF00", false, "$00FF00"},
        {" vorne$000000", false, "\" vorne$000000\""},
        {"hinten ", false, "\"hinten \""},
        {"\tTab", false, "\"\tTab\""},
        {"\"zitiert\"", false, "\"\"zitiert\"\""},
        {"'einfach'", false, "\"'einfach'\""},
        {"\"", false, "\""},
        {"\"halb$123456", false, "\"halb$123456"},
        {"'x\"", false, "'x\""},
        {"", false, ""},
        {"Grün Ärger ßÖ$00FF00", false, "Gr\xFCn \xC4rger \xDF\xD6$00FF00"},
        {"€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ", false, "\x80\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8E\x91\x92"
                                           "\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9E\x9F"},
        {"\u0081\u009D", false, "\x81\x9D"},
        {"a\0b"s, false, "a\0b"s},
        {"Grün 日本$123456", true, "Gr\xC3\xBCn \xE6\x97\xA5\xE6\x9C\xAC$123456"},
        {"\U0001F3A8 Farbe", true, "\xF0\x9F\x8E\xA8 Farbe"},
        {"\u0080", true, "\xC2\x80"},
    };
    const std::string comment1252 = "; Gr\xFC\xDF" "e\r\n[C]\r\n";
    const std::string commentUtf8 = "; Gr\xC3\xBC\xC3\x9F" "e\r\n[C]\r\n";
    for (const RoundTrip& c : cases) {
        Put(comment1252);
        TIniFile ini(Path);
        ini.WriteString("C", "0", c.value);
        EXPECT_EQ(ini.ReadString("C", "0", "(fehlt)"), c.value) << c.value;
        EXPECT_EQ(Bytes(), (c.utf8 ? commentUtf8 : comment1252) + "0=" + c.stored + "\r\n") << c.value;
        // A second write of the same value changes nothing.
        ini.WriteString("C", "0", c.value);
        EXPECT_EQ(ini.ReadString("C", "0", "(fehlt)"), c.value) << c.value;
    }
}

// In Windows-1252 these two letters would be the bytes C3 A4, which as the only non-ASCII
// bytes of a file make it valid UTF-8 and read back as "ä".
TEST_F(IniFileWrite, TextWhoseWindows1252BytesWouldReadAsUtf8IsWrittenAsUtf8)
{
    TIniFile ini(Path);
    ini.WriteString("C", "0", "Ã¤");
    EXPECT_EQ(Bytes(), "[C]\r\n0=\xC3\x83\xC2\xA4\r\n");
    EXPECT_EQ(ini.ReadString("C", "0", ""), "Ã¤");
}

TEST_F(IniFileWrite, TextThatIsNotUtf8IsStoredAsReplacementCharacters)
{
    TIniFile ini(Path);
    ini.WriteString("C", "0", "Gr\xFCn");
    EXPECT_EQ(ini.ReadString("C", "0", ""), "Gr\uFFFDn");
    EXPECT_EQ(Bytes(), "[C]\r\n0=Gr\xEF\xBF\xBDn\r\n");
}

TEST_F(IniFileWrite, KeepsThePermissionsAndFollowsASymbolicLink)
{
    const std::string real = (Dir / "echt.ini").string();
    Put("[A]\r\nLI=1\r\n", real);
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("echt.ini", Path);
    TIniFile(Path).WriteInteger("A", "LI", 2);
    EXPECT_TRUE(fs::is_symlink(Path));
    EXPECT_EQ(Bytes(real), "[A]\r\nLI=2\r\n");
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write |
                                                                    fs::perms::group_read);
    EXPECT_EQ(Entries(), (std::set<std::string>{"echt.ini", "kestrab4.ini"}));
}

// ---------------------------------------------------------------------------------------
// Failing writes

std::string Message(const std::string& path) { return "nach " + path + " kann nicht geschrieben werden"; }

// Runs the write and returns the message of the EIniFileException it raised.
template <typename Write>
std::string FailureOf(Write write)
{
    try {
        write();
    } catch (const EIniFileException& e) {
        return e.Message();
    }
    return "(kein Fehler)";
}

TEST_F(IniFileFailure, ADirectoryInThePlaceOfTheFile)
{
    fs::create_directory(Path);
    Put("bleibt", (fs::path(Path) / "inhalt").string());
    TIniFile ini(Path);
    EXPECT_EQ(FailureOf([&] { ini.WriteInteger("A", "LI", 1); }), Message(Path));
    EXPECT_TRUE(fs::is_directory(Path));
    EXPECT_EQ(Bytes((fs::path(Path) / "inhalt").string()), "bleibt");
    EXPECT_EQ(Entries(), std::set<std::string>{"kestrab4.ini"});
}

TEST_F(IniFileFailure, AMissingDirectory)
{
    const std::string path = (Dir / "fehlt" / "kestrab4.ini").string();
    EXPECT_EQ(FailureOf([&] { TIniFile(path).WriteString("C", "0", "x"); }), Message(path));
    EXPECT_FALSE(fs::exists(Dir / "fehlt"));
}

TEST_F(IniFileFailure, TheMessageNamesTheFullPath)
{
    const fs::path before = fs::current_path();
    fs::create_directory(Dir / "unter");
    fs::create_directory(Dir / "unter" / "kestrab4.ini");
    fs::current_path(Dir);
    TIniFile ini("unter/kestrab4.ini");
    fs::current_path(before);
    EXPECT_EQ(ini.FileName(), "unter/kestrab4.ini");
    EXPECT_EQ(FailureOf([&] { ini.WriteBool("B", "AN", true); }), Message((Dir / "unter" / "kestrab4.ini").string()));
}

// A full disk, played by a file-size limit: the write of the new content fails halfway,
// and the old file must be exactly as it was, with no temporary file left beside it.
TEST_F(IniFileFailure, AFullDiskLeavesTheOldFileWhole)
{
    const std::string old = "[A]\r\nLI=1\r\n";
    Put(old);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string message = FailureOf([&] { TIniFile(Path).WriteString("C", "0", std::string(100, 'x')); });
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(message, Message(Path));
    EXPECT_EQ(Bytes(), old);
    EXPECT_EQ(Entries(), std::set<std::string>{"kestrab4.ini"});
    // The limit was what failed: without it the same write goes through.
    TIniFile(Path).WriteString("C", "0", std::string(100, 'x'));
    EXPECT_EQ(TIniFile(Path).ReadString("C", "0", ""), std::string(100, 'x'));
}

// Names that would change what the file means are refused before anything is written.
TEST_F(IniFileFailure, NamesTheFileCannotHold)
{
    const std::string old = "[A]\r\nLI=1\r\n";
    const std::vector<std::pair<std::string, std::string>> names = {
        {"A", "x=y"}, {"A", "[B]"}, {"A", " ;LI"}, {"A", "L\nI"}, {"A", "L\rI"}, {"A\nB", "LI"},
    };
    for (const auto& name : names) {
        Put(old);
        EXPECT_EQ(FailureOf([&] { TIniFile(Path).WriteInteger(name.first, name.second, 2); }), Message(Path))
            << name.second;
        EXPECT_EQ(Bytes(), old) << name.second;
    }
}

// ---------------------------------------------------------------------------------------
// The file in memory

using MemIniFile = IniFileTest;

TEST_F(MemIniFile, WritesGoToTheFileOnlyWithUpdateFileAndAllAtOnce)
{
    const std::string old = "; Kommentar\r\n[A]\r\nLI=1\r\n[X]\r\nfremd=bleibt\r\n";
    Put(old);
    TMemIniFile ini(Path);
    EXPECT_EQ(ini.ReadInteger("a", "li", 0), 1);
    ini.WriteInteger("A", "LI", 7);
    ini.WriteString("C", "0", " Rot $0000FF");
    EXPECT_EQ(ini.ReadInteger("A", "LI", 0), 7);  // the copy has it
    EXPECT_EQ(Bytes(), old);                       // the file not yet
    ini.UpdateFile();
    EXPECT_EQ(Bytes(), "; Kommentar\r\n[A]\r\nLI=7\r\n[X]\r\nfremd=bleibt\r\n[C]\r\n0=\" Rot $0000FF\"\r\n");
    EXPECT_EQ(TIniFile(Path).ReadString("C", "0", ""), " Rot $0000FF");
}

TEST_F(MemIniFile, AFailedUpdateLeavesTheOldFileExactlyAsItWas)
{
    const std::string old = "[A]\r\nLI=1\r\n";
    Put(old);
    TMemIniFile ini(Path);
    for (int i = 0; i < 8; ++i) ini.WriteString("C", std::to_string(i), std::string(100, 'x'));
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 256;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string message = FailureOf([&] { ini.UpdateFile(); });
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(message, Message(Path));
    EXPECT_EQ(Bytes(), old);
    EXPECT_EQ(Entries(), std::set<std::string>{"kestrab4.ini"});
}

TEST_F(MemIniFile, RenameWritesTheWholeCopyToAnotherFile)
{
    Put("[A]\r\nLI=3\r\n[Eigen]\r\nx=1\r\n");
    const std::string other = (Dir / "kopie.ini").string();
    TMemIniFile ini(Path);
    ini.Rename(other, false);
    ini.WriteInteger("A", "OB", 9);
    ini.UpdateFile();
    EXPECT_EQ(Bytes(other), "[A]\r\nLI=3\r\nOB=9\r\n[Eigen]\r\nx=1\r\n");
    EXPECT_EQ(Bytes(), "[A]\r\nLI=3\r\n[Eigen]\r\nx=1\r\n");
    ini.Rename(Path, true);
    EXPECT_EQ(ini.ReadInteger("A", "OB", -1), -1);
}

}  // namespace
