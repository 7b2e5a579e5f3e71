/*
 * Converts between numbers and text, fills message patterns, and cuts UTF-8 strings and paths,
 * keeping no state between calls. The string-to-integer functions share one parser, ParseInt, and
 * differ only in how they report its refusal. The two UTF-8 cutters share one offset search, so
 * their results for the same n join up to the original text.
 */
#include "SysUtils.h"

#include <cstdio>

std::string Format(const std::string& pattern, std::initializer_list<std::string> args)
{
    // Inserted arguments are not scanned again, so a "%s" inside one stays. Once the arguments run
    // out, further marks are copied literally: "%s of %s" with only "3" gives "3 of %s". Surplus
    // arguments are ignored.
    std::string out;
    auto arg = args.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' && arg != args.end()) {
            out += *arg++;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

std::string WithVisibleNul(const std::string& s)
{
    if (s.find('\0') == std::string::npos) return s;
    std::string out;
    out.reserve(s.size() + 8);
    for (char c : s) {
        if (c == '\0')
            out += "\xE2\x90\x80";  // U+2400 SYMBOL FOR NULL
        else
            out += c;
    }
    return out;
}

void Abort() { throw EAbort("Vorgang abgebrochen"); }

std::string IntToStr(int64_t v) { return std::to_string(v); }

std::string IntToHex(int64_t v, int digits)
{
    // Without the narrowing to 32 bits, -1 would print sixteen F digits instead of eight.
    uint64_t u = v < 0 ? uint64_t(uint32_t(int32_t(v))) : uint64_t(v);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(u));
    std::string s = buf;
    if (int(s.size()) < digits) s.insert(0, size_t(digits) - s.size(), '0');
    return s;
}

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Writes `value` only on success; after false the caller's variable is unchanged.
bool ParseInt(const std::string& s, int& value)
{
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    if (i == s.size()) return false;

    // npos means decimal. A leading zero alone is no prefix, so "012" is 12, and a sign before a
    // prefix is refused.
    size_t digitsStart = std::string::npos;
    if (s[i] == '$' || s[i] == 'x' || s[i] == 'X') {
        digitsStart = i + 1;
    } else if (s[i] == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        digitsStart = i + 2;
    }
    if (digitsStart != std::string::npos) {
        size_t n = s.size() - digitsStart;
        // Eight digits fill the 32 bits exactly, so the shift below loses none; "$FFFFFFFF"
        // becomes -1.
        if (n < 1 || n > 8) return false;
        uint32_t u = 0;
        for (size_t k = digitsStart; k < s.size(); ++k) {
            int d = HexDigit(s[k]);
            if (d < 0) return false;
            u = (u << 4) | uint32_t(d);
        }
        value = int32_t(u);
        return true;
    }

    bool negative = false;
    if (s[i] == '+' || s[i] == '-') {
        negative = s[i] == '-';
        ++i;
    }
    if (i == s.size()) return false;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
        // Lets 2147483648 through because a minus sign may still make it valid; the check after
        // the loop refuses it otherwise. Stopping here also keeps a long row of digits from
        // overflowing v.
        if (v > 2147483648LL) return false;
    }
    if (negative) v = -v;
    if (v > 2147483647LL || v < -2147483648LL) return false;
    value = int(v);
    return true;
}

}  // namespace

bool TryStrToInt(const std::string& s, int& value) { return ParseInt(s, value); }

int StrToInt(const std::string& s)
{
    int v = 0;
    if (!ParseInt(s, v)) throw EConvertError(Format("'%s' ist kein gültiger Integerwert", {s}));
    return v;
}

int StrToIntDef(const std::string& s, int def)
{
    int v = 0;
    return ParseInt(s, v) ? v : def;
}

std::string Trim(const std::string& s)
{
    // Compared as unsigned, since UTF-8 bytes from 0x80 up could be negative as char and be
    // trimmed too.
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

namespace {
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Byte offset where the last `n` characters begin.
size_t OffsetOfLast(const std::string& s, int n)
{
    // For "aü" and n = 1 the offset goes from 3 over the continuation byte at 2 to 1. With n zero
    // or negative it stays at the end.
    size_t pos = s.size();
    while (n > 0 && pos > 0) {
        --pos;
        while (pos > 0 && IsContinuation(s[pos])) --pos;
        --n;
    }
    return pos;
}
}  // namespace

int Utf8Length(const std::string& s)
{
    int n = 0;
    for (char c : s)
        if (!IsContinuation(c)) ++n;
    return n;
}

std::string Utf8Right(const std::string& s, int n) { return s.substr(OffsetOfLast(s, n)); }

std::string Utf8DropRight(const std::string& s, int n) { return s.substr(0, OffsetOfLast(s, n)); }

namespace {
// Where a path's folder part ends: at the last separator (on Windows also a backslash,
// or the colon of a drive).
#ifdef _WIN32
constexpr const char* kSeparators = "\\/:";
#else
constexpr const char* kSeparators = "/";
#endif
}  // namespace

std::string ExtractFilePath(const std::string& path)
{
    auto p = path.find_last_of(kSeparators);
    // "/etc/hosts" splits into "/etc/" here and "hosts" in ExtractFileName; joined, the two give
    // the path again.
    return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

std::string ExtractFileName(const std::string& path)
{
    auto p = path.find_last_of(kSeparators);
    return p == std::string::npos ? path : path.substr(p + 1);
}
