// Arbitrary bytes as the settings file, held in memory as the program holds it (one read
// of the file, no save per key): every read of the program's keys must agree with the
// other reads of the same key, and every section and key the file names must read as
// the rules say. Then one or two keys are written: each must read back exactly, and
// everything else must read as it did. The save must keep every other line of the file,
// each with its own line end and in its order, and the encoding family (UTF-16 stays
// UTF-16); a fresh read of the saved file must give the same entries, the file's own
// sections and keys included. On every fourth input the same writes go through TIniFile,
// which saves at each write, and must leave the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "IniFiles.h"
#include "IniText.h"
#include "Scratch.h"

namespace {

using namespace fuzz;

const char* const kSections[] = {"A", "B", "C"};
const char* const kKeys[] = {"LI", "OB", "CL", "AN", "ZO", "0", "1", "2", "3", "4", "5", "6", "7"};
constexpr size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];
const std::string kMissing = "\x01(fehlt)";
// Reads per input grow with the names in the file; this many keep the run fast.
constexpr size_t kMostNames = 48;

struct Reading {
    std::string text;
    int integer = 0;
    bool truth = false;
    bool exists = false;
    bool operator==(const Reading&) const = default;
};

template <typename Ini>
Reading Read(Ini& ini, const std::string& section, const std::string& key)
{
    Reading r;
    r.text = ini.ReadString(section, key, kMissing);
    r.integer = ini.ReadInteger(section, key, -12345);
    r.truth = ini.ReadBool(section, key, true);
    r.exists = ini.ValueExists(section, key);

    int converted = 0;
    const bool isInteger = r.text != kMissing && TryStrToInt(r.text, converted);
    Check(r.exists == (r.text != kMissing), "ValueExists disagrees with ReadString");
    Check(r.integer == (isInteger ? converted : -12345), "ReadInteger disagrees with ReadString");
    Check(r.truth == (isInteger ? converted != 0 : true), "ReadBool disagrees with ReadInteger");
    return r;
}

std::vector<Reading> ReadAll(TMemIniFile& ini)
{
    std::vector<Reading> all;
    for (const char* s : kSections)
        for (const char* k : kKeys) all.push_back(Read(ini, s, k));
    return all;
}

// The file's own sections and keys, other than the ones written: the sections exist,
// and each key reads as its line says.
void CheckNamesRead(TMemIniFile& ini, const std::vector<std::string>& sections, const std::vector<Pair>& keys,
                    const std::vector<std::string>& values, const std::vector<Pair>& written, const char* what)
{
    for (const std::string& s : sections) Check(ini.SectionExists(s), what);
    for (size_t i = 0; i < keys.size(); ++i)
        if (!IsWritten(written, keys[i])) Check(ini.ReadString(keys[i].section, keys[i].key, kMissing) == values[i], what);
}

// A value from the input's last bytes: blanks, quotes and letters inside and outside
// Windows-1252 all turn up. Line breaks are left out; no line can hold them.
std::string ValueFrom(const uint8_t* data, size_t size)
{
    std::string value;
    for (size_t i = size > 24 ? size - 24 : 0; i < size; ++i) {
        const uint8_t b = data[i];
        if (b == '\r' || b == '\n') continue;
        AppendUtf8(value, b == 0x7F ? char32_t(0x65E5) : char32_t(b));
    }
    return value;
}

// The writes an input asks for: the first byte picks a key and whether it gets an
// integer (from the next four bytes) or a text (from the last bytes); the second byte
// may pick a second key, which gets a truth value.
template <typename Ini>
void Write(Ini& ini, const uint8_t* data, size_t size, std::vector<Pair>& written)
{
    const size_t chosen = data[0] % (3 * kKeyCount);
    const Pair first{kSections[chosen / kKeyCount], kKeys[chosen % kKeyCount]};
    written.push_back(first);
    if (data[0] & 0x80) {
        int value = 0;
        for (size_t i = 1; i < size && i < 5; ++i) value = int(unsigned(value) << 8 | data[i]);
        ini.WriteInteger(first.section, first.key, value);
        Check(ini.ReadInteger(first.section, first.key, value ^ 1) == value, "integer did not come back");
    } else {
        const std::string value = ValueFrom(data, size);
        ini.WriteString(first.section, first.key, value);
        Check(ini.ReadString(first.section, first.key, kMissing) == value, "text did not come back");
    }
    if (size < 2 || data[1] % 40 == 39) return;
    const size_t second = data[1] % 40;
    const Pair other{kSections[second / kKeyCount], kKeys[second % kKeyCount]};
    written.push_back(other);
    const bool truth = data[1] & 0x80;
    ini.WriteBool(other.section, other.key, truth);
    Check(ini.ReadString(other.section, other.key, kMissing) == (truth ? "1" : "0"), "truth value did not come back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = WriteScratch(data, size);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Family family = Family::Bytes;
    const std::vector<Line> lines = LinesOf(Decode(bytes, family));

    TMemIniFile ini(path);
    std::vector<Reading> expected = ReadAll(ini);
    std::vector<std::string> sections;
    std::vector<Pair> keys;
    NamesIn(lines, sections, keys, kMostNames);
    std::vector<std::string> values;
    for (const Pair& p : keys) {
        const size_t at = KeyLine(lines, p);
        values.push_back(at == std::string::npos ? kMissing : ValueOf(lines[at].text));
    }
    CheckNamesRead(ini, sections, keys, values, {}, "a section or key of the file does not read as its lines say");
    if (size == 0) return 0;

    std::vector<Pair> written;
    Write(ini, data, size, written);
    for (const Pair& w : written) {
        size_t index = 0;
        while (kSections[index / kKeyCount] != w.section || kKeys[index % kKeyCount] != w.key) ++index;
        expected[index] = Read(ini, w.section, w.key);
    }
    Check(ReadAll(ini) == expected, "a write changed another key");
    CheckNamesRead(ini, sections, keys, values, written, "a write changed a key or section of the file's own");

    try {
        ini.UpdateFile();
    } catch (const EIniFileException&) {
        Check(false, "the file cannot be saved");
    }
    const std::string saved = FileBytes(path);
    Family savedFamily = Family::Bytes;
    const std::vector<Line> savedLines = LinesOf(Decode(saved, savedFamily));
    Check(savedFamily == family, "the file changed between UTF-16 and single bytes");
    CheckLinesKept(lines, savedLines, written);

    TMemIniFile fresh(path);
    Check(ReadAll(fresh) == expected, "the saved file reads differently");
    CheckNamesRead(fresh, sections, keys, values, written, "a key or section of the file's own did not survive the save");

    if (size % 4 == 0) {
        WriteScratch(data, size);
        TIniFile direct(path);
        std::vector<Pair> again;
        Write(direct, data, size, again);
        for (const Pair& w : written)
            Check(Read(direct, w.section, w.key) == Read(fresh, w.section, w.key), "TIniFile reads a written key differently");
        Check(FileBytes(path) == saved, "TIniFile saves other bytes than TMemIniFile");
    }
    return 0;
}
