// Arbitrary bytes as the settings file. Every read of the program's keys must come back
// with a value that agrees with the other reads of the same key; then one key is written,
// must read back exactly, and every other key must read as it did before the write.
// The file itself must keep every line it had, each with its own line end, in the same
// encoding family: the one line the write replaced is all that may be missing, and the
// key line (with its section heading) all that may be new.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "IniFiles.h"
#include "Scratch.h"

namespace {

const char* const kSections[] = {"A", "B", "C"};
const char* const kKeys[] = {"LI", "OB", "CL", "AN", "ZO", "0", "1", "2", "3", "4", "5", "6", "7"};
constexpr size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];
const std::string kMissing = "\x01(fehlt)";

struct Reading {
    std::string text;
    int integer = 0;
    bool truth = false;
    bool exists = false;
    bool operator==(const Reading&) const = default;
};

using fuzz::Check;
using fuzz::WriteScratch;

Reading Read(TIniFile& ini, const char* section, const char* key)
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

std::vector<Reading> ReadAll(TIniFile& ini)
{
    std::vector<Reading> all;
    for (const char* s : kSections)
        for (const char* k : kKeys) all.push_back(Read(ini, s, k));
    return all;
}

void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// ---------------------------------------------------------------------------------------
// The file's text, by the reading rules of the class stated once more on their own: a
// UTF-16 byte order mark gives UTF-16 (U+FFFD for a lone surrogate or an odd last byte);
// otherwise the whole file is UTF-8 when it is valid UTF-8, or else Windows-1252, except
// that after a UTF-8 byte order mark every valid UTF-8 sequence counts as UTF-8.

enum class Family { Bytes, Utf16LE, Utf16BE };

// The length of the well-formed UTF-8 sequence at s[i], or 0.
size_t Utf8At(std::string_view s, size_t i, char32_t& cp)
{
    const unsigned char lead = static_cast<unsigned char>(s[i]);
    const size_t len = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                         : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (len == 0 || s.size() - i < len) return 0;
    cp = len == 1 ? lead : lead & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
        const unsigned char b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (b & 0x3F);
    }
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    return cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) ? 0 : len;
}

void AppendWindows1252(std::string& out, unsigned char b)
{
    static const char16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    AppendUtf8(out, b >= 0x80 && b <= 0x9F ? char32_t(high[b - 0x80]) : char32_t(b));
}

std::string Decode(std::string_view bytes, Family& family)
{
    std::string text;
    family = bytes.starts_with("\xFF\xFE") ? Family::Utf16LE : bytes.starts_with("\xFE\xFF") ? Family::Utf16BE
                                                                                           : Family::Bytes;
    if (family != Family::Bytes) {
        const bool big = family == Family::Utf16BE;
        std::vector<char32_t> units;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            const unsigned char a = bytes[i], b = bytes[i + 1];
            units.push_back(big ? char32_t(a << 8 | b) : char32_t(b << 8 | a));
        }
        for (size_t k = 0; k < units.size(); ++k) {
            const char32_t u = units[k];
            if (u >= 0xD800 && u < 0xDC00 && k + 1 < units.size() && units[k + 1] >= 0xDC00 && units[k + 1] < 0xE000) {
                AppendUtf8(text, 0x10000 + ((u - 0xD800) << 10) + (units[k + 1] - 0xDC00));
                ++k;
            } else {
                AppendUtf8(text, u >= 0xD800 && u < 0xE000 ? 0xFFFD : u);
            }
        }
        if (bytes.size() % 2 != 0) AppendUtf8(text, 0xFFFD);
        return text;
    }
    const bool marked = bytes.starts_with("\xEF\xBB\xBF");
    if (marked) bytes.remove_prefix(3);
    bool valid = true;
    char32_t cp = 0;
    for (size_t i = 0; valid && i < bytes.size();) {
        const size_t len = Utf8At(bytes, i, cp);
        valid = len != 0;
        i += len;
    }
    for (size_t i = 0; i < bytes.size();) {
        const size_t len = valid || marked ? Utf8At(bytes, i, cp) : 0;
        if (len == 0) {
            AppendWindows1252(text, static_cast<unsigned char>(bytes[i++]));
        } else {
            text.append(bytes.substr(i, len));
            i += len;
        }
    }
    return text;
}

struct Line {
    std::string text, end;
    bool operator==(const Line&) const = default;
};

// CR LF, LF and CR each end a line.
std::vector<Line> LinesOf(const std::string& text)
{
    std::vector<Line> lines;
    for (size_t pos = 0; pos < text.size();) {
        const size_t brk = text.find_first_of("\r\n", pos);
        if (brk == std::string::npos) {
            lines.push_back({text.substr(pos), ""});
            break;
        }
        const size_t endLength = text.compare(brk, 2, "\r\n") == 0 ? 2 : 1;
        lines.push_back({text.substr(pos, brk - pos), text.substr(brk, endLength)});
        pos = brk + endLength;
    }
    return lines;
}

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The old lines, in order, around what the write changed. The last old line may have
// gained a line end, for the lines that now follow it.
void CheckLinesKept(const std::vector<Line>& before, const std::vector<Line>& after)
{
    const auto kept = [&](size_t i, const Line& now) {
        const bool lastOpen = i + 1 == before.size() && before[i].end.empty();
        return before[i].text == now.text && (before[i].end == now.end || lastOpen);
    };
    size_t front = 0;
    while (front < before.size() && front < after.size() && kept(front, after[front])) ++front;
    size_t back = 0;
    while (back < before.size() - front && back < after.size() - front &&
           before[before.size() - 1 - back] == after[after.size() - 1 - back])
        ++back;
    const size_t removed = before.size() - front - back;
    const size_t added = after.size() - front - back;
    Check(removed <= 1 && added <= 2 && added >= removed, "a line of the file was lost or changed");
    Check(removed == 0 || (added == 1 && before[front].text.find('=') != std::string::npos),
          "a line other than a key line was replaced");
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = WriteScratch(data, size);
    Family family = Family::Bytes;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<Line> lines = LinesOf(Decode(bytes, family));
    TIniFile ini(path);
    std::vector<Reading> before = ReadAll(ini);
    if (size == 0) return 0;

    const size_t chosen = data[0] % (3 * kKeyCount);
    const char* section = kSections[chosen / kKeyCount];
    const char* key = kKeys[chosen % kKeyCount];
    Reading& written = before[chosen];
    if (data[0] & 0x80) {
        int value = 0;
        for (size_t i = 1; i < size && i < 5; ++i) value = int(unsigned(value) << 8 | data[i]);
        ini.WriteInteger(section, key, value);
        Check(ini.ReadInteger(section, key, value ^ 1) == value, "integer did not come back");
        written = Read(ini, section, key);
    } else {
        const std::string value = ValueFrom(data, size);
        ini.WriteString(section, key, value);
        Check(ini.ReadString(section, key, kMissing) == value, "text did not come back");
        written = Read(ini, section, key);
    }
    Check(ReadAll(ini) == before, "a write changed another key");

    Family savedFamily = Family::Bytes;
    const std::vector<Line> saved = LinesOf(Decode(FileBytes(path), savedFamily));
    Check(savedFamily == family, "the file changed between UTF-16 and single bytes");
    CheckLinesKept(lines, saved);
    return 0;
}
