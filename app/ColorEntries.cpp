#include "ColorEntries.h"

#include "SettingsKeys.h"
#include "SysUtils.h"

namespace {
const char* const kDefaultEntry = "Weißer als weiß$FFFFFF";
}

std::string ColorEntryText(const std::string& name, int colour) { return name + "$" + IntToHex(colour, 6); }

std::exception_ptr ReadColorEntries(TMemIniFile& ini, TStringList& list)
{
    std::exception_ptr firstError;
    for (int i = 0; i < 8; ++i) {
        const std::string entry = ini.ReadString(kColorsSection, ColorEntryKey(i), kDefaultEntry);
        try {
            // Only the low three bytes are a colour; a negative value kept whole would be
            // written in eight digits, which the next start could not read back.
            const int colour = StrToInt(Utf8Right(entry, 7)) & 0xFFFFFF;
            list.AddObject(Utf8Length(entry) < 7 ? entry : Utf8DropRight(entry, 7), colour);
        } catch (...) {
            if (!firstError) firstError = std::current_exception();
            list.AddObject(entry, 0xFFFFFF);
        }
    }
    return firstError;
}
