// Integer text: any bytes either convert or raise the conversion error, never anything
// else, and what converts survives a write and a read in both notations.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "SysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    int value = 0;
    const bool converts = TryStrToInt(text, value);
    try {
        const int again = StrToInt(text);
        if (!converts || again != value) std::abort();
    } catch (const EConvertError& e) {
        if (converts) std::abort();
        // The whole text is quoted, a NUL in it as a visible mark, so that the message
        // does not end there.
        const std::string expected = "'" + WithVisibleNul(text) + "' ist kein gültiger Integerwert";
        if (std::string(e.what()) != expected || expected.find('\0') != std::string::npos) std::abort();
    }
    if (converts) {
        if (StrToInt(IntToStr(value)) != value) std::abort();
        if (StrToInt("$" + IntToHex(value, 8)) != value) std::abort();
        // The channel editors take the low byte of "$" and what was typed.
        int channel = 0;
        if (TryStrToInt("$" + Trim(IntToHex(value & 0xFF, 2)), channel) && channel != (value & 0xFF)) std::abort();
    }
    return 0;
}
