// Arbitrary bytes as the settings file, read as the program reads it and saved as the
// program saves it (the same keys in the same order, one save): always eight colour
// entries, a failing entry reported with its own colour text, and what was read,
// written back, reads back exactly the same, with no entry failing any more. The save
// keeps every other line of the file, each with its own line end and in its order, and
// every section and key that is not the program's reads as before. (A name read from a
// file never holds a line break, since CR and LF each end a line, so none has to change
// to fit in a line.)
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "ColorEntries.h"
#include "IniFiles.h"
#include "IniText.h"
#include "Scratch.h"
#include "SysUtils.h"

namespace {

using namespace fuzz;

const std::string kMissing = "\x01(fehlt)";
constexpr size_t kMostNames = 48;

struct Entry {
    std::string name;
    intptr_t colour;
    bool operator==(const Entry&) const = default;
};

// What the program reads besides the colours, with its defaults.
struct Place {
    int left, top, colour, zoom;
    bool active;
    bool operator==(const Place&) const = default;
};

Place ReadPlace(TMemIniFile& ini)
{
    return {ini.ReadInteger("A", "LI", 0), ini.ReadInteger("A", "OB", 0), ini.ReadInteger("B", "CL", 0),
            ini.ReadInteger("B", "ZO", 4), ini.ReadBool("B", "AN", true)};
}

std::vector<Entry> ReadEntries(TMemIniFile& ini, std::exception_ptr& error)
{
    TStringList list;
    error = ReadColorEntries(ini, list);
    Check(list.Count() == 8, "not eight entries");
    std::vector<Entry> entries;
    for (int i = 0; i < 8; ++i) {
        entries.push_back({list.Strings(i), list.Objects(i)});
        Check(entries.back().colour >= 0 && entries.back().colour <= 0xFFFFFF, "a colour outside RGB");
    }
    return entries;
}

std::string MessageOf(const std::exception_ptr& e)
{
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return x.what();
    }
}

std::vector<std::string> ReadKeys(TMemIniFile& ini, const std::vector<Pair>& keys)
{
    std::vector<std::string> values;
    for (const Pair& p : keys) values.push_back(ini.ReadString(p.section, p.key, kMissing));
    return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = WriteScratch(data, size);
    Family family = Family::Bytes;
    const std::vector<Line> lines = LinesOf(Decode(std::string_view(reinterpret_cast<const char*>(data), size), family));

    TMemIniFile ini(path);
    const Place place = ReadPlace(ini);
    std::exception_ptr error;
    const std::vector<Entry> first = ReadEntries(ini, error);
    if (error) {
        // The first entry that does not convert is the one reported, with the colour
        // text that failed: its last seven characters, or all of a shorter one.
        int failing = 0;
        while (failing < 8) {
            int ignored = 0;
            const std::string text = ini.ReadString("C", IntToStr(failing), "Weißer als weiß$FFFFFF");
            if (!TryStrToInt(Utf8Right(text, 7), ignored)) break;
            ++failing;
        }
        Check(failing < 8, "an error without a failing entry");
        const std::string text = first[size_t(failing)].name;
        Check(first[size_t(failing)].colour == 0xFFFFFF, "a failing entry is not white");
        // An error's message shows the whole text, a NUL in it as the mark U+2400.
        std::string message;
        for (const char c : "'" + Utf8Right(text, 7) + "' ist kein gültiger Integerwert")
            message += c == '\0' ? std::string("\u2400") : std::string(1, c);
        Check(MessageOf(error) == message, "the error does not name the failing colour text");
    }

    // The sections and keys of the file that are not the program's.
    std::vector<Pair> written = {{"A", "LI"}, {"A", "OB"}, {"B", "CL"}, {"B", "AN"}, {"B", "ZO"}};
    for (int i = 0; i < 8; ++i) written.push_back({"C", IntToStr(i)});
    std::vector<std::string> sections;
    std::vector<Pair> names, foreign;
    NamesIn(lines, sections, names, kMostNames);
    for (const Pair& p : names)
        if (!IsWritten(written, p)) foreign.push_back(p);
    const std::vector<std::string> foreignValues = ReadKeys(ini, foreign);

    // As the program saves.
    ini.WriteInteger("A", "LI", place.left);
    ini.WriteInteger("A", "OB", place.top);
    ini.WriteInteger("B", "CL", place.colour);
    ini.WriteBool("B", "AN", place.active);
    ini.WriteInteger("B", "ZO", place.zoom);
    for (int i = 0; i < 8; ++i)
        ini.WriteString("C", IntToStr(i), ColorEntryText(first[size_t(i)].name, int(first[size_t(i)].colour)));
    try {
        ini.UpdateFile();
    } catch (const EIniFileException&) {
        Check(false, "the settings file cannot be saved");
    }

    Family savedFamily = Family::Bytes;
    const std::vector<Line> savedLines = LinesOf(Decode(FileBytes(path), savedFamily));
    Check(savedFamily == family, "the file changed between UTF-16 and single bytes");
    CheckLinesKept(lines, savedLines, written);

    TMemIniFile again(path);
    std::exception_ptr secondError;
    Check(ReadEntries(again, secondError) == first, "the entries did not come back");
    Check(!secondError, "an entry that was written fails to read");
    Check(ReadPlace(again) == place, "place, colour, zoom or state did not come back");
    Check(ReadKeys(again, foreign) == foreignValues, "a key that is not the program's did not survive the save");
    for (const std::string& s : sections) Check(again.SectionExists(s), "a section did not survive the save");
    return 0;
}
