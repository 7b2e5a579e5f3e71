// Integer text: on any bytes the conversions give what a plain reading of the rules
// gives (below, written without looking at the converter), and where the rules say no,
// StrToInt raises the conversion error quoting the whole text. What converts survives a
// write and a read in both notations, and the low byte in the two hexadecimal digits
// the channel editors show.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "SysUtils.h"

namespace {

void Fail(const char* what, const std::string& text)
{
    std::fprintf(stderr, "fuzz check failed: %s (text of %zu bytes)\n", what, text.size());
    std::abort();
}

bool IsDecimal(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c)
{
    if (IsDecimal(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The rules: leading blanks skipped; then either an optional sign and decimal digits
// within the signed 32-bit range, or "$", "x", "X", "0x" or "0X" and one to eight
// hexadecimal digits of either case, eight digits from 80000000 up giving the negative
// number of the same 32 bits; nothing may follow. A blank is the space only: the
// converter's own description says leading spaces, unlike Trim, which also takes the
// control characters.
std::optional<int> Reference(std::string_view s)
{
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    for (const std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
        if (!s.starts_with(prefix)) continue;
        const std::string_view digits = s.substr(prefix.size());
        if (digits.empty() || digits.size() > 8) return std::nullopt;
        uint32_t bits = 0;
        for (const char c : digits) {
            if (HexValue(c) < 0) return std::nullopt;
            bits = bits * 16 + uint32_t(HexValue(c));
        }
        return int(int64_t(bits) - (bits >= 0x80000000u ? int64_t(1) << 32 : 0));
    }
    const bool negative = s.starts_with("-");
    if (negative || s.starts_with("+")) s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    int64_t magnitude = 0;
    for (const char c : s) {
        if (!IsDecimal(c)) return std::nullopt;
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > (int64_t(1) << 31)) return std::nullopt;  // stays out of range
    }
    const int64_t value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return int(value);
}

// The message names the whole text, each NUL in it as the visible mark U+2400, so that
// it does not end there.
std::string ExpectedMessage(const std::string& text)
{
    std::string shown;
    for (const char c : text) shown += c == '\0' ? std::string("\xE2\x90\x80") : std::string(1, c);
    return "'" + shown + "' ist kein gültiger Integerwert";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<int> expected = Reference(text);

    int value = 0x5EED;
    const bool converts = TryStrToInt(text, value);
    if (converts != expected.has_value()) Fail("TryStrToInt accepts other texts than the rules", text);
    if (converts && value != *expected) Fail("TryStrToInt gives another value than the rules", text);
    if (StrToIntDef(text, 17) != expected.value_or(17) || StrToIntDef(text, -4) != expected.value_or(-4))
        Fail("StrToIntDef disagrees with the rules", text);
    try {
        const int again = StrToInt(text);
        if (!expected || again != *expected) Fail("StrToInt converts what the rules refuse, or to another value", text);
    } catch (const EConvertError& e) {
        if (expected) Fail("StrToInt refuses what the rules accept", text);
        if (std::string(e.what()) != ExpectedMessage(text)) Fail("the error does not quote the whole text", text);
    }
    if (!expected) return 0;

    if (StrToInt(IntToStr(*expected)) != *expected) Fail("decimal text does not come back", text);
    if (StrToInt("$" + IntToHex(*expected, 8)) != *expected) Fail("hexadecimal text does not come back", text);
    // The channel editors take the low byte of "$" and what was typed.
    int channel = -1;
    if (!TryStrToInt("$" + Trim(IntToHex(*expected & 0xFF, 2)), channel) || channel != (*expected & 0xFF))
        Fail("a channel's two hexadecimal digits do not come back", text);
    return 0;
}
