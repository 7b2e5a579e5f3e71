// Arbitrary bytes as the settings file. Every read of the program's keys must come back
// with a value that agrees with the other reads of the same key; then one key is written,
// must read back exactly, and every other key must read as it did before the write.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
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
    } else {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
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
    return 0;
}
