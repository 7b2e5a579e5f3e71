// INI settings files: the private-profile reading rules, writes that keep everything
// else in the file, the choice between Windows-1252 and UTF-8, values that the reading
// rules would change unless they are quoted, and writes that fail without harm.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "IniFiles.h"
#include "IniFileFixture.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;


using IniFileRead = IniFileTest;
using IniFileWrite = IniFileTest;
using IniFileFromOtherEditors = IniFileTest;
using IniFileFailure = IniFileTest;

// ---------------------------------------------------------------------------------------
// Reading

struct ReadCase {
    // An empty optional and an empty string are two different cases: the first leaves Path
    // missing, the second makes a file of zero bytes.
    std::optional<std::string> file;  // no file at all when empty
    std::string section, key;
    std::string text;                // ReadString, default "(fehlt)"
    // The default 4 appears wherever the text is no integer that fits, so no row may use 4 as a
    // value that was really read.
    int integer;                     // ReadInteger, default 4
    // ReadBool is asked twice with opposite defaults. Equal answers mean that the file decided;
    // true and false mean that the default came through, as for "yes", while 0 gives false twice
    // and 2 gives true twice.
    bool truthDefaultTrue, truthDefaultFalse;
};

TEST_F(IniFileRead, FollowsThePrivateProfileRules)
{
    const std::string d = "(fehlt)";
    // Integers are 32 bits wide: $FFFFFFFF wraps to -1, but decimal 2147483648 is out of range and
    // gives the default. One matching pair of quotes is stripped, so ""7"" reads as "7" with its
    // inner quotes, while "7' stays as it is. Of repeated sections only the first counts, which is
    // why OB under the later [a] is absent. Literals such as "\xDF" "e" are split because the hex
    // escape would otherwise swallow the e.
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
        // The file of the previous row has to go first, or the row without a file would read that
        // one.
        fs::remove(Path);
        if (c.file) Put(*c.file);
        TIniFile ini(Path);
        const std::string what = c.file.value_or("(keine Datei)") + " " + c.section + "/" + c.key;
        EXPECT_EQ(ini.ReadString(c.section, c.key, d), c.text) << what;
        EXPECT_EQ(ini.ReadInteger(c.section, c.key, 4), c.integer) << what;
        EXPECT_EQ(ini.ReadBool(c.section, c.key, true), c.truthDefaultTrue) << what;
        EXPECT_EQ(ini.ReadBool(c.section, c.key, false), c.truthDefaultFalse) << what;
        // Existence is derived from the expected text, which works only while no row stores
        // "(fehlt)" as a real value. An empty value, as in AN=, still exists.
        EXPECT_EQ(ini.ValueExists(c.section, c.key), c.text != d) << what;
        // Matters for the row without a file: opening and reading must not leave an empty file
        // behind.
        EXPECT_FALSE(fs::exists(Path) && !c.file) << "reading created the file";
    }
}

TEST_F(IniFileRead, SectionExistsForAnyHeadingOfThatName)
{
    // The first heading stands inside a comment and must not count. [A] has no keys and still
    // exists, and [ b ] is found both with and without the blanks around its name.
    Put("; [X]\r\n[A]\r\n[ b ]\r\nX=1\r\n[Größe]\r\n");
    TIniFile ini(Path);
    // The last name differs from the heading in the case of ö as well, so the comparison has to
    // fold letters beyond ASCII.
    for (const char* s : {"A", "a", "B", " b ", "grÖße"}) EXPECT_TRUE(ini.SectionExists(s)) << s;
    for (const char* s : {"X", "C", ""}) EXPECT_FALSE(ini.SectionExists(s)) << s;
}

TEST_F(IniFileRead, ADirectoryInThePlaceOfTheFileReadsAsEmpty)
{
    fs::create_directory(Path);
    TIniFile ini(Path);
    // Reading raises no error when the path cannot be read as a file; the caller simply gets its
    // defaults. Writing to the same kind of path does fail, which the failure tests check.
    EXPECT_EQ(ini.ReadInteger("A", "LI", 17), 17);
    EXPECT_EQ(ini.ReadString("C", "0", "Weißer als weiß$FFFFFF"), "Weißer als weiß$FFFFFF");
    EXPECT_FALSE(ini.SectionExists("A"));
}

// Junk of every kind around the keys must neither stop the reading nor be lost by a write.
TEST_F(IniFileRead, JunkIsReadAroundAndKeptByAWrite)
{
    // The s suffix keeps the NUL and what follows it in the literal, since a plain literal would
    // end there when appended. The byte FF makes the file invalid as UTF-8, so it is taken as
    // Windows-1252, where 81, 8D, 8F, 90 and 9D must also survive the way through Unicode and
    // back. The last line has no line end on purpose.
    const std::string junk = "[A]\r\nLI=5\r\n" + std::string(1 << 20, 'x') + "\r\n\0\xFF\x81\x8D\x8F\x90\x9D\r\n"s +
                             "[\r\n]\r\n=\r\n[[[\r\n\r\r\n;\r\nZO=3";
    Put(junk);
    TIniFile ini(Path);
    EXPECT_EQ(ini.ReadInteger("A", "LI", 0), 5);
    EXPECT_EQ(ini.ReadInteger("[[", "ZO", 0), 3);  // "[[[" opened a section, though without a "]"
    ini.WriteInteger("B", "CL", 1);
    // The junk comes back byte for byte. The first CR LF after it ends the line ZO=3, which had
    // none; without it the new heading would become part of that value.
    EXPECT_EQ(Bytes(), junk + "\r\n[B]\r\nCL=1\r\n");
    // Reads past more than a megabyte of junk once more, now from the file that the write
    // produced.
    EXPECT_EQ(ini.ReadInteger("A", "LI", 0), 5);
}

// ---------------------------------------------------------------------------------------
// Writing

TEST_F(IniFileWrite, ANewFileIsWindows1252WithItsSectionsInTheOrderWritten)
{
    // The file does not exist yet; the first write creates it. Each write through TIniFile reaches
    // the disk at once, with no UpdateFile.
    TIniFile ini(Path);
    EXPECT_EQ(ini.FileName(), Path);
    ini.WriteInteger("A", "LI", 0);
    ini.WriteInteger("A", "OB", 0);
    ini.WriteInteger("B", "CL", 0);
    ini.WriteBool("B", "AN", true);
    ini.WriteInteger("B", "ZO", 4);
    for (int i = 0; i < 8; ++i) ini.WriteString("C", std::to_string(i), "Weißer als weiß$FFFFFF");

    std::string expected = "[A]\r\nLI=0\r\nOB=0\r\n[B]\r\nCL=0\r\nAN=1\r\nZO=4\r\n[C]\r\n";
    // Each ß takes the single byte DF, and the value is written bare because it neither starts nor
    // ends with a blank or a quote.
    for (int i = 0; i < 8; ++i) expected += std::to_string(i) + "=Wei\xDF" "er als wei\xDF$FFFFFF\r\n";
    EXPECT_EQ(Bytes(), expected);
    EXPECT_EQ(ini.ReadString("C", "7", ""), "Weißer als weiß$FFFFFF");
    // The default is the opposite of the expected value, here and in the check for false below, so
    // a key that was not found could not pass for a right answer.
    EXPECT_TRUE(ini.ReadBool("B", "AN", false));

    ini.WriteBool("B", "AN", false);
    ini.WriteInteger("A", "LI", -1280);
    EXPECT_FALSE(ini.ReadBool("B", "AN", true));
    // A changed value keeps its place: LI grows from one character to five, and the keys and
    // sections after it only move along.
    EXPECT_TRUE(Bytes().starts_with("[A]\r\nLI=-1280\r\nOB=0\r\n[B]\r\nCL=0\r\nAN=0\r\nZO=4\r\n[C]\r\n0="));
}

struct WriteCase {
    // An empty string means that no file is made, so the write has to create it.
    std::string before;
    std::string section, key, value;
    // The complete bytes expected afterwards, so that a change anywhere else in the file shows as
    // well.
    std::string after;
};

TEST_F(IniFileWrite, ChangesOnlyTheOneLineItMust)
{
    // Holds what a careless write would lose: an indented key with blanks around "=", a blank
    // line, and a comment that belongs to the section after it.
    const std::string kFile = "; Kopf\r\n[A]\r\n  li = 5 \r\nOB=6\r\n\r\n; Farben\r\n[C]\r\n0=x\r\n";
    // A key is looked for only in the first section of its name, so with [A] and a later [a]
    // holding OB, writing OB adds a line to [A] and leaves the other alone. A new line takes the
    // file's most frequent line end, and CR LF on a tie: one LF and one CR LF give CR LF. Each CR
    // or LF in a value becomes one blank, so CR LF gives two, and a value that then ends in a
    // blank is quoted.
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
        // The object is gone at the end of this statement, so what the next line compares was
        // written by WriteString itself.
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
    // Quotes are added only where reading would change the value: a blank or tab at either end, or
    // a matching pair of quotes around it that would be stripped. A lone or unmatched quote needs
    // none. U+0081 and U+009D keep their own byte in Windows-1252, but byte 80 is the euro sign
    // there, so U+0080 forces the file into UTF-8.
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
    // The comment line holds non-ASCII letters of its own, so a change of encoding shows outside
    // the value too. ü and ß are FC and DF here, and C3 BC and C3 9F in the UTF-8 form below.
    const std::string comment1252 = "; Gr\xFC\xDF" "e\r\n[C]\r\n";
    const std::string commentUtf8 = "; Gr\xC3\xBC\xC3\x9F" "e\r\n[C]\r\n";
    for (const RoundTrip& c : cases) {
        Put(comment1252);
        TIniFile ini(Path);
        ini.WriteString("C", "0", c.value);
        EXPECT_EQ(ini.ReadString("C", "0", "(fehlt)"), c.value) << c.value;
        // One value outside Windows-1252 converts the whole file, the comment line included; a
        // file never ends up with two encodings after a write.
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
    // The two letters are stored as C3 83 and C2 A4, twice the bytes of the Windows-1252 form, and
    // this reads back without doubt.
    EXPECT_EQ(Bytes(), "[C]\r\n0=\xC3\x83\xC2\xA4\r\n");
    EXPECT_EQ(ini.ReadString("C", "0", ""), "Ã¤");
}

TEST_F(IniFileWrite, TextThatIsNotUtf8IsStoredAsReplacementCharacters)
{
    TIniFile ini(Path);
    // The byte FC followed by n is no valid UTF-8 sequence. It becomes U+FFFD, a character that
    // Windows-1252 lacks, and so the file is written as UTF-8 with EF BF BD in that place.
    ini.WriteString("C", "0", "Gr\xFCn");
    EXPECT_EQ(ini.ReadString("C", "0", ""), "Gr\uFFFDn");
    EXPECT_EQ(Bytes(), "[C]\r\n0=Gr\xEF\xBF\xBDn\r\n");
}

// ---------------------------------------------------------------------------------------
// Files saved by other editors: their line ends and encodings

// The bytes of a UTF-16 file with its byte order mark.
std::string Utf16(std::u16string_view text, bool bigEndian = false)
{
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : text) {
        const char high = char(unit >> 8);
        const char low = char(unit & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

std::string Utf16BE(std::u16string_view text) { return Utf16(text, true); }

// Serves both as the default handed to ReadString and as the expected value of a missing key, so
// comparing the two is enough to prove absence.
const std::string kAbsent = "(fehlt)";

struct Entry {
    std::string section, key, value;  // kAbsent: no such key
};

// The entries are checked twice, before the save and after it, which shows that the save neither
// lost nor changed them.
struct EditorCase {
    const char* what;
    std::string before;          // the bytes on disk
    std::vector<Entry> entries;  // read from them
    std::string after;           // the bytes after a save of A/LI=7 and a new A/ZO=4
};

// Each file is read as it was meant, then saved with one key changed and one added: the
// result keeps the file's encoding and the line end of every line, and reads back with
// every entry. Where a row stems from Wine's conformance tests of the Windows profile
// functions, its name says so.
TEST_F(IniFileFromOtherEditors, ReadAsMeantAndSavedInTheirOwnForm)
{
    // name3 has no "=" and so counts as absent, not as a key with an empty value. There is no
    // section A, so the save has to append one.
    const std::string wine = "[section1]\rname1=val1\rname2=\"val2\"\rname3\rname4=a\r[section2]\r";
    const std::vector<Entry> wineEntries = {
        {"section1", "name1", "val1"}, {"section1", "NaMe1", "val1"}, {"section1", "name2", "val2"},
        {"section1", "name3", kAbsent}, {"section1", "name4", "a"},   {"section2", "name1", kAbsent},
    };
    std::string wineCrLf = wine;
    // Puts an LF behind each CR. The first CR is at index 10, its LF goes to 11, and the step of 2
    // resumes the search at 12, past the pair.
    for (size_t i = 0; (i = wineCrLf.find('\r', i)) != std::string::npos; i += 2) wineCrLf.insert(i + 1, "\n");

    // Existing line ends stay, and a new line gets the most frequent kind: one CR LF, two LF and
    // one CR give LF, while one of each gives CR LF. UTF-16 files stay UTF-16 in their own byte
    // order. A lone surrogate or an odd last byte is read as U+FFFD and saved as that; the odd
    // byte stands after the last line end, so the new key goes in front of it.
    const std::vector<EditorCase> cases = {
        // line ends
        {"CR LF", "[A]\r\nLI=1\r\nOB=2\r\n", {{"A", "LI", "1"}, {"A", "OB", "2"}}, "[A]\r\nLI=7\r\nOB=2\r\nZO=4\r\n"},
        {"LF", "[A]\nLI=1\nOB=2\n", {{"A", "LI", "1"}, {"A", "OB", "2"}}, "[A]\nLI=7\nOB=2\nZO=4\n"},
        {"CR", "[A]\rLI=1\rOB=2\r", {{"A", "LI", "1"}, {"A", "OB", "2"}}, "[A]\rLI=7\rOB=2\rZO=4\r"},
        {"CR, no end on the last line", "[A]\rLI=1\rOB=2", {{"A", "LI", "1"}, {"A", "OB", "2"}},
         "[A]\rLI=7\rOB=2\rZO=4\r"},
        {"mixed, mostly LF", "; Kopf\r\n[A]\nLI=1\nOB=2\r", {{"A", "LI", "1"}, {"A", "OB", "2"}},
         "; Kopf\r\n[A]\nLI=7\nOB=2\rZO=4\n"},
        {"mixed, no kind most frequent", "[A]\nLI=1\rOB=2\r\n", {{"A", "LI", "1"}, {"A", "OB", "2"}},
         "[A]\nLI=7\rOB=2\r\nZO=4\r\n"},
        {"a CR alone amid CR LF", "[A]\r\nLI=1\rOB=2\r\n", {{"A", "LI", "1"}, {"A", "OB", "2"}},
         "[A]\r\nLI=7\rOB=2\r\nZO=4\r\n"},
        {"CR CR LF", "[A]\r\r\nLI=1\r\n", {{"A", "LI", "1"}}, "[A]\r\r\nLI=7\r\nZO=4\r\n"},
        // a new line ended by CR alone would join the empty line's LF into one CR LF
        {"CR, an empty line ended by LF after the last key", "[A]\rLI=1\rOB=2\n\n[B]\rX=1\r",
         {{"A", "LI", "1"}, {"A", "OB", "2"}, {"B", "X", "1"}}, "[A]\rLI=7\rOB=2\nZO=4\r\n\n[B]\rX=1\r"},
        // from Wine's tests, run against Windows
        {"Wine: CR only", wine, wineEntries, wine + "[A]\rLI=7\rZO=4\r"},
        {"Wine: CR+LF", wineCrLf, wineEntries, wineCrLf + "[A]\r\nLI=7\r\nZO=4\r\n"},
        {"Wine: LF", "[Test]\nProfileInt=123\n", {{"Test", "ProfileInt", "123"}},
         "[Test]\nProfileInt=123\n[A]\nLI=7\nZO=4\n"},
        {"Wine: NULs before the first section are kept",
         "Data \0 before \0 first \0 section\r\n[section1]\r\nkey1=string1\r\n"s,
         {{"section1", "key1", "string1"}},
         "Data \0 before \0 first \0 section\r\n[section1]\r\nkey1=string1\r\n[A]\r\nLI=7\r\nZO=4\r\n"s},
        {"Wine: a NUL after the last line", "[s]\r\nname1=val1\r\nname2=\r\nname3\r\nname4=val4\r\n\0"s,
         {{"s", "name1", "val1"}, {"s", "name2", ""}, {"s", "name3", kAbsent}, {"s", "name4", "val4"}},
         "[s]\r\nname1=val1\r\nname2=\r\nname3\r\nname4=val4\r\n\0\r\n[A]\r\nLI=7\r\nZO=4\r\n"s},
        // UTF-8 with a byte order mark: read without it, written without it
        {"UTF-8 byte order mark", "\xEF\xBB\xBF[A]\r\nLI=1\r\nOB=Gr\xC3\xBCn\r\n",
         {{"A", "LI", "1"}, {"A", "OB", "Grün"}},
         "[A]\r\nLI=7\r\nOB=Gr\xFCn\r\nZO=4\r\n"},
        {"UTF-8 byte order mark, Windows-1252 added later",
         "\xEF\xBB\xBF[A]\r\nLI=1\r\nOB=Gr\xC3\xBCn\r\n[B]\r\nCL=Wei\xDF\r\n",
         {{"A", "LI", "1"}, {"A", "OB", "Grün"}, {"B", "CL", "Weiß"}},
         "[A]\r\nLI=7\r\nOB=Gr\xFCn\r\nZO=4\r\n[B]\r\nCL=Wei\xDF\r\n"},
        // in Windows-1252 its first two letters would be a UTF-16 byte order mark
        {"UTF-8 that starts with ÿþ", "\xC3\xBF\xC3\xBE\r\n[A]\r\nLI=1\r\n", {{"A", "LI", "1"}},
         "\xC3\xBF\xC3\xBE\r\n[A]\r\nLI=7\r\nZO=4\r\n"},
        // UTF-16
        {"UTF-16LE", Utf16(u"[A]\r\nLI=1\r\nOB=Grün 日本 🎨\r\n"), {{"A", "LI", "1"}, {"A", "OB", "Grün 日本 🎨"}},
         Utf16(u"[A]\r\nLI=7\r\nOB=Grün 日本 🎨\r\nZO=4\r\n")},
        {"UTF-16LE with CR", Utf16(u"[A]\rLI=1\r"), {{"A", "LI", "1"}}, Utf16(u"[A]\rLI=7\rZO=4\r")},
        {"UTF-16LE, nothing but the mark", "\xFF\xFE", {{"A", "LI", kAbsent}}, Utf16(u"[A]\r\nLI=7\r\nZO=4\r\n")},
        {"UTF-16BE", Utf16BE(u"[A]\r\nLI=1\r\nOB=Grün 日本 🎨\r\n"), {{"A", "LI", "1"}, {"A", "OB", "Grün 日本 🎨"}},
         Utf16BE(u"[A]\r\nLI=7\r\nOB=Grün 日本 🎨\r\nZO=4\r\n")},
        {"UTF-16LE, lone surrogates and an odd last byte",
         Utf16(u"; \xD800\r\n[A]\r\nLI=1\r\nOB=\xDC00\xD800x\r\nCL=\xD83D\r\n") + "A",
         {{"A", "LI", "1"}, {"A", "OB", "\uFFFD\uFFFDx"}, {"A", "CL", "\uFFFD"}},
         Utf16(u"; \uFFFD\r\n[A]\r\nLI=7\r\nOB=\uFFFD\uFFFDx\r\nCL=\uFFFD\r\nZO=4\r\n\uFFFD")},
        {"UTF-16BE with an LF added by a tool for single bytes", Utf16BE(u"[A]\nLI=1\n") + "\n", {{"A", "LI", "1"}},
         Utf16BE(u"[A]\nLI=7\nZO=4\n\uFFFD")},
    };
    for (const EditorCase& c : cases) {
        Put(c.before);
        // This object lives on across the save made through the other one. Its later reads must
        // show the new content, so they have to come from the file and not from what it saw first.
        TIniFile file(Path);
        for (const Entry& e : c.entries)
            EXPECT_EQ(file.ReadString(e.section, e.key, kAbsent), e.value)
                << c.what << ": " << e.section << "/" << e.key;

        // Uses the copy in memory so that both changes reach the file in one save, as the expected
        // bytes assume.
        TMemIniFile ini(Path);
        ini.WriteString("A", "LI", "7");
        ini.WriteString("A", "ZO", "4");
        ini.UpdateFile();
        EXPECT_EQ(Bytes(), c.after) << c.what;

        std::vector<Entry> now = c.entries;
        // The old expectation for A/LI has to go, since the save changed it. One row expects the
        // key to be absent at first, and that would contradict the 7 added next.
        std::erase_if(now, [](const Entry& e) { return e.section == "A" && e.key == "LI"; });
        now.push_back({"A", "LI", "7"});
        now.push_back({"A", "ZO", "4"});
        for (const Entry& e : now)
            EXPECT_EQ(file.ReadString(e.section, e.key, kAbsent), e.value)
                << c.what << " saved: " << e.section << "/" << e.key;
    }
}

// ---------------------------------------------------------------------------------------
// Failing writes

TEST_F(IniFileFailure, ADirectoryInThePlaceOfTheFile)
{
    fs::create_directory(Path);
    // A file inside the folder shows that the failed write neither emptied the folder nor replaced
    // it.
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
    // The write reports the error and does not create the missing folder on its own.
    EXPECT_FALSE(fs::exists(Dir / "fehlt"));
}

TEST_F(IniFileFailure, TheMessageNamesTheFullPath)
{
    const fs::path before = fs::current_path();
    fs::create_directory(Dir / "unter");
    fs::create_directory(Dir / "unter" / "kestrab4.ini");
    // The working folder is changed just for the constructor and is back before the write. The
    // full path in the message can therefore come only from what was fixed when the object was
    // made, while FileName still returns the name as given.
    fs::current_path(Dir);
    TIniFile ini("unter/kestrab4.ini");
    fs::current_path(before);
    EXPECT_EQ(ini.FileName(), "unter/kestrab4.ini");
    EXPECT_EQ(FailureOf([&] { ini.WriteBool("B", "AN", true); }), Message((Dir / "unter" / "kestrab4.ini").string()));
}

struct FullDiskCase {
    const char* what;
    bool hardLinked;  // so that the file is overwritten in place
    std::string old, value;
};

// A full disk, played by a file-size limit of 64 bytes: writing the new content fails
// halfway, in a temporary file or in the file itself. The old file must be exactly as it
// was afterwards, with no temporary file left beside it.
TEST_F(IniFileFailure, AFullDiskLeavesTheOldFileWhole)
{
    const std::string shortFile = "[A]\r\nLI=1\r\n";
    // This file is 220 bytes long and the short one 11. The new contents come to 140 and 120
    // bytes, so each of the four writes runs into the limit of 64.
    const std::string longFile = "[A]\r\nLI=1\r\n[C]\r\n0=" + std::string(200, 'x') + "\r\n";
    const std::vector<FullDiskCase> cases = {
        {"growing", false, shortFile, std::string(100, 'y')},
        {"shrinking", false, longFile, std::string(120, 'y')},
        {"in place, growing", true, shortFile, std::string(100, 'y')},
        // The writes stop at the limit, past the start of the file but before its end.
        {"in place, shrinking", true, longFile, std::string(120, 'y')},
    };
    for (const FullDiskCase& c : cases) {
        for (const auto& e : fs::directory_iterator(Dir)) fs::remove(e.path());
        Put(c.old);
        std::set<std::string> entries = {"kestrab4.ini"};
        if (c.hardLinked) {
            fs::create_hard_link(Path, Dir / "zweit.ini");
            entries.insert("zweit.ini");
        }
        std::string message;
        {
            // The limit applies to the whole process, so it is confined to the write; the checks
            // and the second write run without it.
            FileSizeLimit limit(64);
            message = FailureOf([&] { TIniFile(Path).WriteString("C", "0", c.value); });
        }

        EXPECT_EQ(message, Message(Path)) << c.what;
        // In the cases written in place, part of the new content may already have replaced the
        // old, so those bytes have to be back by now.
        EXPECT_EQ(Bytes(), c.old) << c.what;
        EXPECT_EQ(Entries(), entries) << c.what;
        // The limit was what failed: without it the same write goes through.
        TIniFile(Path).WriteString("C", "0", c.value);
        EXPECT_EQ(TIniFile(Path).ReadString("C", "0", ""), c.value) << c.what;
        if (c.hardLinked) {
            // Equal content under both names shows that the successful write went into the shared
            // file and did not split the two.
            EXPECT_EQ(Bytes((Dir / "zweit.ini").string()), Bytes()) << c.what;
        }
    }
}

// Names that would change what the file means are refused before anything is written.
TEST_F(IniFileFailure, NamesTheFileCannotHold)
{
    const std::string old = "[A]\r\nLI=1\r\n";
    // Written out, x=y would read back as key x with the value "y=2", [B] would open a section,
    // and " ;LI" would be a comment once its blank is trimmed. A line break would split the
    // heading or the key over two lines. Values are treated otherwise: there a line break turns
    // into a blank.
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
    // The section X stands for entries that the program does not know; they must survive a save
    // that rewrites the file.
    const std::string old = "; Kommentar\r\n[A]\r\nLI=1\r\n[X]\r\nfremd=bleibt\r\n";
    Put(old);
    TMemIniFile ini(Path);
    EXPECT_EQ(ini.ReadInteger("a", "li", 0), 1);
    ini.WriteInteger("A", "LI", 7);
    ini.WriteString("C", "0", " Rot $0000FF");
    EXPECT_EQ(ini.ReadInteger("A", "LI", 0), 7);  // the copy has it
    EXPECT_EQ(Bytes(), old);                       // the file not yet
    ini.UpdateFile();
    // The known key changes in its place, the new section goes to the end, and the leading blank
    // of the value brings in the quotes, just as with TIniFile.
    EXPECT_EQ(Bytes(), "; Kommentar\r\n[A]\r\nLI=7\r\n[X]\r\nfremd=bleibt\r\n[C]\r\n0=\" Rot $0000FF\"\r\n");
    EXPECT_EQ(TIniFile(Path).ReadString("C", "0", ""), " Rot $0000FF");
}

TEST_F(MemIniFile, AFailedUpdateLeavesTheOldFileExactlyAsItWas)
{
    const std::string old = "[A]\r\nLI=1\r\n";
    Put(old);
    TMemIniFile ini(Path);
    // Eight lines of 104 bytes make a file of 848 bytes, far beyond the limit of 256, so the
    // update cannot finish.
    for (int i = 0; i < 8; ++i) ini.WriteString("C", std::to_string(i), std::string(100, 'x'));
    std::string message;
    {
        FileSizeLimit limit(256);
        message = FailureOf([&] { ini.UpdateFile(); });
    }
    EXPECT_EQ(message, Message(Path));
    EXPECT_EQ(Bytes(), old);
    EXPECT_EQ(Entries(), std::set<std::string>{"kestrab4.ini"});
}

TEST_F(MemIniFile, RenameWritesTheWholeCopyToAnotherFile)
{
    Put("[A]\r\nLI=3\r\n[Eigen]\r\nx=1\r\n");
    const std::string other = (Dir / "kopie.ini").string();
    TMemIniFile ini(Path);
    // With false the copy keeps its content and only the file it belongs to changes, so the next
    // update writes sections read from the first file into the second.
    ini.Rename(other, false);
    ini.WriteInteger("A", "OB", 9);
    ini.UpdateFile();
    EXPECT_EQ(Bytes(other), "[A]\r\nLI=3\r\nOB=9\r\n[Eigen]\r\nx=1\r\n");
    EXPECT_EQ(Bytes(), "[A]\r\nLI=3\r\n[Eigen]\r\nx=1\r\n");
    // With true the copy is thrown away and read again from the named file. OB went only to the
    // other file, so it is gone and the default -1 comes back.
    ini.Rename(Path, true);
    EXPECT_EQ(ini.ReadInteger("A", "OB", -1), -1);
}

}  // namespace
