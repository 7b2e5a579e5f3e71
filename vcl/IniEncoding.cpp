// The text of a settings file and its bytes. The files come from the Windows functions
// and Windows editors (Windows-1252, or UTF-16 with a byte order mark) and from editors
// here (UTF-8); every byte of a file must survive a read and a write, whatever it is.
#include "IniEncoding.h"

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

// Windows-1252 bytes 80 to 9F. The five bytes the code page leaves undefined stand for
// the control characters of the same number, so that any byte of a file survives a read
// and a write unchanged.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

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

// The length of the well-formed UTF-8 sequence at s[i] (no overlong forms, surrogates or
// code points beyond U+10FFFF), with its code point; 0 when there is none.
size_t Utf8SequenceAt(std::string_view s, size_t i, char32_t& cp)
{
    const unsigned char lead = static_cast<unsigned char>(s[i]);
    size_t len = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        cp = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        len = 2, cp = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        len = 3, cp = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        len = 4, cp = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (s.size() - i < len) return 0;
    for (size_t k = 1; k < len; ++k) {
        const unsigned char b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

bool IsValidUtf8(std::string_view s)
{
    char32_t cp = 0;
    for (size_t i = 0; i < s.size();) {
        const size_t len = Utf8SequenceAt(s, i, cp);
        if (len == 0) return false;
        i += len;
    }
    return true;
}


void AppendCp1252(std::string& text, char c)
{
    const unsigned char b = static_cast<unsigned char>(c);
    AppendUtf8(text, b >= 0x80 && b <= 0x9F ? char32_t(kCp1252High[b - 0x80]) : char32_t(b));
}

char16_t Utf16UnitAt(std::string_view bytes, size_t k, bool bigEndian)
{
    const char16_t first = static_cast<unsigned char>(bytes[2 * k]);
    const char16_t second = static_cast<unsigned char>(bytes[2 * k + 1]);
    return bigEndian ? char16_t(first << 8 | second) : char16_t(second << 8 | first);
}

// A surrogate without its partner and an odd last byte have no character; each becomes
// U+FFFD, so that the lines around them still read and are written back.
std::string DecodeUtf16(std::string_view body, bool bigEndian)
{
    std::string text;
    text.reserve(body.size() + body.size() / 2);
    const size_t units = body.size() / 2;
    for (size_t k = 0; k < units; ++k) {
        const char16_t unit = Utf16UnitAt(body, k, bigEndian);
        if (unit >= 0xD800 && unit <= 0xDBFF && k + 1 < units) {
            const char16_t low = Utf16UnitAt(body, k + 1, bigEndian);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(text, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(low) - 0xDC00));
                ++k;
                continue;
            }
        }
        AppendUtf8(text, unit >= 0xD800 && unit <= 0xDFFF ? char32_t(0xFFFD) : char32_t(unit));
    }
    if (body.size() % 2 != 0) AppendUtf8(text, 0xFFFD);
    return text;
}

void AppendUtf16(std::string& bytes, char16_t unit, bool bigEndian)
{
    const char high = char(unit >> 8);
    const char low = char(unit & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
}

// The text is well-formed UTF-8, so every character has its UTF-16 form.
std::string EncodeUtf16(std::string_view text, bool bigEndian)
{
    std::string bytes = bigEndian ? std::string(kUtf16BeMark) : std::string(kUtf16LeMark);
    bytes.reserve(bytes.size() + 2 * text.size());
    char32_t cp = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t len = Utf8SequenceAt(text, i, cp);
        i += len == 0 ? 1 : len;
        if (len == 0) cp = 0xFFFD;
        if (cp < 0x10000) {
            AppendUtf16(bytes, char16_t(cp), bigEndian);
        } else {
            AppendUtf16(bytes, char16_t(0xD800 + ((cp - 0x10000) >> 10)), bigEndian);
            AppendUtf16(bytes, char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)), bigEndian);
        }
    }
    return bytes;
}

// A byte order mark says the file is UTF-8, so what follows it is read as UTF-8 even
// where single bytes of Windows-1252 were added later (those read as Windows-1252);
// without the mark the file is UTF-8 only when all of it is.
std::string DecodeBytes(std::string_view bytes)
{
    const bool marked = bytes.starts_with(kUtf8Mark);
    const std::string_view body = marked ? bytes.substr(kUtf8Mark.size()) : bytes;
    if (IsValidUtf8(body)) return std::string(body);
    std::string text;
    text.reserve(body.size() + body.size() / 2);
    char32_t cp = 0;
    for (size_t i = 0; i < body.size();) {
        const size_t len = marked ? Utf8SequenceAt(body, i, cp) : 0;
        if (len == 0) {
            AppendCp1252(text, body[i++]);
        } else {
            text.append(body.substr(i, len));
            i += len;
        }
    }
    return text;
}

bool EncodeCp1252(std::string_view text, std::string& bytes)
{
    bytes.clear();
    bytes.reserve(text.size());
    char32_t cp = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t len = Utf8SequenceAt(text, i, cp);
        if (len == 0) return false;
        i += len;
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            bytes += char(cp);
            continue;
        }
        size_t k = 0;
        while (k < 32 && kCp1252High[k] != cp) ++k;
        if (k == 32) return false;
        bytes += char(0x80 + k);
    }
    return true;
}

}  // namespace

TIniText DecodeIniFile(std::string_view bytes)
{
    if (bytes.starts_with(kUtf16LeMark)) return {DecodeUtf16(bytes.substr(2), false), TIniEncoding::Utf16LE};
    if (bytes.starts_with(kUtf16BeMark)) return {DecodeUtf16(bytes.substr(2), true), TIniEncoding::Utf16BE};
    return {DecodeBytes(bytes), TIniEncoding::Bytes};
}

// Windows-1252 keeps the file readable by earlier installations. It is only chosen when
// the bytes also read back as the same text: a few letter pairs in Windows-1252 happen to
// form valid UTF-8, and "ÿþ" or "þÿ" at the start would look like a UTF-16 file.
// UTF-8 never has those two bytes and needs no byte order mark, which the Windows
// functions would take as part of the first line.
std::string EncodeIniFile(const std::string& text, TIniEncoding encoding)
{
    if (encoding != TIniEncoding::Bytes) return EncodeUtf16(text, encoding == TIniEncoding::Utf16BE);
    std::string bytes;
    if (EncodeCp1252(text, bytes)) {
        const TIniText back = DecodeIniFile(bytes);
        if (back.Encoding == TIniEncoding::Bytes && back.Text == text) return bytes;
    }
    if (!std::string_view(text).starts_with(kUtf8Mark)) return text;
    return std::string(kUtf8Mark) + text;
}

// Text handed in by the program should be UTF-8 already; whatever is not becomes U+FFFD,
// so that the rules of the file can rely on well-formed text.
std::string SanitizedUtf8(std::string_view s)
{
    if (IsValidUtf8(s)) return std::string(s);
    std::string out;
    char32_t cp = 0;
    for (size_t i = 0; i < s.size();) {
        const size_t len = Utf8SequenceAt(s, i, cp);
        if (len == 0) {
            AppendUtf8(out, 0xFFFD);
            ++i;
        } else {
            out.append(s.substr(i, len));
            i += len;
        }
    }
    return out;
}
