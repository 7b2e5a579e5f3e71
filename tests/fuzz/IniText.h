// The settings file as the fuzz targets see it, by the rules of the INI class stated once
// more on their own (so that a fault in the class is not repeated here): the bytes
// decoded into lines, which lines are headings and key lines, what a key reads as, and
// the property every save must have, that the old lines are all still there.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "Scratch.h"

namespace fuzz {

inline void AppendUtf8(std::string& out, char32_t cp)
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
// The file's text: a UTF-16 byte order mark gives UTF-16 (U+FFFD for a lone surrogate or
// an odd last byte); otherwise the whole file is UTF-8 when it is valid UTF-8, or else
// Windows-1252, except that after a UTF-8 byte order mark every valid UTF-8 sequence
// counts as UTF-8. Comparing decoded text lets a save change between Windows-1252 and
// UTF-8, and drop a UTF-8 mark, as the class may.

enum class Family { Bytes, Utf16LE, Utf16BE };

// The length of the well-formed UTF-8 sequence at s[i], or 0.
inline size_t Utf8At(std::string_view s, size_t i, char32_t& cp)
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

inline void AppendWindows1252(std::string& out, unsigned char b)
{
    static const char16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    AppendUtf8(out, b >= 0x80 && b <= 0x9F ? char32_t(high[b - 0x80]) : char32_t(b));
}

inline std::string Decode(std::string_view bytes, Family& family)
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
inline std::vector<Line> LinesOf(const std::string& text)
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

inline std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// ---------------------------------------------------------------------------------------
// What the lines mean. Blanks are the characters up to U+0020; names compare without
// them around and case-insensitively, umlauts too.

inline std::string WithoutBlanks(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return std::string(s.substr(b, e - b));
}

inline bool SameName(const std::string& a, const std::string& b)
{
    // Names of ASCII letters only compare without the cost of two QStrings, which are
    // much of the time of an input when every line is compared with every key written.
    const auto ascii = [](const std::string& s) {
        for (const char c : s)
            if (static_cast<unsigned char>(c) >= 0x80) return false;
        return true;
    };
    if (ascii(a) && ascii(b)) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            const char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] + 32) : a[i];
            const char y = b[i] >= 'A' && b[i] <= 'Z' ? char(b[i] + 32) : b[i];
            if (x != y) return false;
        }
        return true;
    }
    return QString::fromUtf8(a.data(), qsizetype(a.size()))
               .compare(QString::fromUtf8(b.data(), qsizetype(b.size())), Qt::CaseInsensitive) == 0;
}

enum class Kind { Other, Heading, Key };

// A heading's name lies between its "[" and the last "]" (the rest of the line without
// one); a key line is any other line with "=" that is no comment, its name what stands
// before the first "=".
inline Kind KindOf(const std::string& text, std::string& name)
{
    const std::string t = WithoutBlanks(text);
    if (t.empty() || t[0] == ';') return Kind::Other;
    if (t[0] == '[') {
        const size_t close = t.rfind(']');
        name = WithoutBlanks(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
        return Kind::Heading;
    }
    const size_t eq = text.find('=');
    if (eq == std::string::npos) return Kind::Other;
    name = WithoutBlanks(text.substr(0, eq));
    return Kind::Key;
}

// The value of a key line: without blanks around it, then without one pair of enclosing
// quotes, double or single.
inline std::string ValueOf(const std::string& text)
{
    const std::string v = WithoutBlanks(text.substr(text.find('=') + 1));
    const bool quoted = v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0];
    return quoted ? v.substr(1, v.size() - 2) : v;
}

struct Pair {
    std::string section, key;
};

// The line a read of the key takes: in the first section of that name, the first line
// with the key; none when there is no such line.
inline size_t KeyLine(const std::vector<Line>& lines, const Pair& pair)
{
    bool inside = false, seen = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string name;
        const Kind kind = KindOf(lines[i].text, name);
        if (kind == Kind::Heading) {
            if (inside) return std::string::npos;
            inside = !seen && SameName(name, pair.section);
            seen = seen || inside;
        } else if (kind == Kind::Key && inside && SameName(name, pair.key)) {
            return i;
        }
    }
    return std::string::npos;
}

// Every section and key named in the file, the first of each name only, at most `limit`
// of them (a read is a pass over the lines, so all of a long file would be slow).
inline void NamesIn(const std::vector<Line>& lines, std::vector<std::string>& sections, std::vector<Pair>& keys,
                    size_t limit)
{
    std::string section;
    bool inSection = false;
    for (const Line& line : lines) {
        if (sections.size() + keys.size() >= limit) return;
        std::string name;
        const Kind kind = KindOf(line.text, name);
        if (kind == Kind::Heading) {
            section = name;
            inSection = true;
            bool known = false;
            for (const std::string& s : sections) known = known || s == name;
            if (!known) sections.push_back(name);
        } else if (kind == Kind::Key && inSection) {
            bool known = false;
            for (const Pair& p : keys) known = known || (p.section == section && p.key == name);
            if (!known) keys.push_back({section, name});
        }
    }
}

inline bool IsWritten(const std::vector<Pair>& written, const Pair& p)
{
    for (const Pair& w : written)
        if (SameName(w.section, p.section) && SameName(w.key, p.key)) return true;
    return false;
}

// After writes of the keys `written` and a save: every line of the old file that is not
// the line of a written key is still there, with its own line end, in the same order (the
// last one may have gained a line end, for lines that now follow it). What is new is only
// headings and key lines of what was written: at most one line for each key that had
// one, and a key line with perhaps its heading for each that had none.
inline void CheckLinesKept(const std::vector<Line>& before, const std::vector<Line>& after,
                           const std::vector<Pair>& written)
{
    std::vector<bool> rewritten(before.size());
    size_t replaced = 0, added = 0;
    for (size_t w = 0; w < written.size(); ++w) {
        bool again = false;
        for (size_t v = 0; v < w; ++v)
            again = again || (SameName(written[v].section, written[w].section) && SameName(written[v].key, written[w].key));
        if (again) continue;
        const size_t at = KeyLine(before, written[w]);
        if (at == std::string::npos) {
            added += 2;
        } else {
            rewritten[at] = true;
            ++replaced;
        }
    }
    std::vector<size_t> fresh;
    size_t j = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        if (rewritten[i]) continue;
        const bool lastOpen = i + 1 == before.size() && before[i].end.empty();
        while (j < after.size() && !(after[j].text == before[i].text && (after[j].end == before[i].end || lastOpen)))
            fresh.push_back(j++);
        Check(j < after.size(), "a line of the old file is missing, changed or out of order");
        ++j;
    }
    while (j < after.size()) fresh.push_back(j++);
    Check(fresh.size() <= replaced + added, "the save added more lines than its keys need");
    for (const size_t k : fresh) {
        std::string name;
        const Kind kind = KindOf(after[k].text, name);
        bool ours = false;
        for (const Pair& w : written)
            ours = ours || (kind == Kind::Heading && SameName(name, w.section)) ||
                   (kind == Kind::Key && SameName(name, w.key));
        Check(ours, "the save added a line that is no heading or key line of what was written");
    }
}

}  // namespace fuzz
