// Arbitrary bytes as the settings file, read as the program reads its remembered
// colours: always eight entries, a failing entry reported with its own colour text,
// and what was read, written back as the program writes it, reads back exactly the
// same, with no entry failing any more. (A name read from a file never holds a line
// break, since CR and LF each end a line, so none has to change to fit in a line.)
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "ColorEntries.h"
#include "IniFiles.h"
#include "Scratch.h"
#include "SysUtils.h"

namespace {

struct Entry {
    std::string name;
    intptr_t colour;
    bool operator==(const Entry&) const = default;
};

using fuzz::Check;
using fuzz::WriteScratch;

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = WriteScratch(data, size);

    TMemIniFile ini(path);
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

    for (int i = 0; i < 8; ++i)
        ini.WriteString("C", IntToStr(i), ColorEntryText(first[size_t(i)].name, int(first[size_t(i)].colour)));
    try {
        ini.UpdateFile();
    } catch (const EIniFileException&) {
        Check(false, "the settings file cannot be saved");
    }

    TMemIniFile again(path);
    std::exception_ptr secondError;
    Check(ReadEntries(again, secondError) == first, "the entries did not come back");
    Check(!secondError, "an entry that was written fails to read");
    return 0;
}
