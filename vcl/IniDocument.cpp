#include "IniDocument.h"

#include "SysUtils.h"

namespace {

constexpr size_t npos = std::string::npos;

bool IsAscii(std::string_view s)
{
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Both names are trimmed, well-formed UTF-8. Plain ASCII names, which are all the
// program itself uses, need no case tables.
bool SameName(std::string_view a, std::string_view b)
{
    if (IsAscii(a) && IsAscii(b)) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
        return true;
    }
    // Beyond ASCII, case is the platform's matter: its own Unicode tables, as the Windows
    // functions use the system's.
    return AnsiSameText(a, b);
}

bool IsQuote(char c) { return c == '"' || c == '\''; }

bool IsEnclosedInQuotes(std::string_view v) { return v.size() >= 2 && IsQuote(v.front()) && v.back() == v.front(); }

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string ValueAsRead(const std::string& raw)
{
    const std::string v = Trim(raw);
    return IsEnclosedInQuotes(v) ? v.substr(1, v.size() - 2) : v;
}

// The inverse of ValueAsRead for any value without line breaks.
std::string ValueAsWritten(std::string v)
{
    for (char& c : v)
        if (c == '\r' || c == '\n') c = ' ';
    const bool blankAtAnEdge = !v.empty() && (IsBlank(v.front()) || IsBlank(v.back()));
    if (blankAtAnEdge || IsEnclosedInQuotes(v)) return '"' + v + '"';
    return v;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// A heading always starts with "[" and the name ends at the last "]", so any name
// without a line break reads back.
bool CanBeSectionName(std::string_view trimmed) { return !HasLineBreak(trimmed); }

// The name of a key line ends at the first "=", and a line starting with ";" or "[" is
// no key line at all.
bool CanBeKeyName(std::string_view trimmed)
{
    if (HasLineBreak(trimmed) || trimmed.find('=') != std::string_view::npos) return false;
    return trimmed.empty() || (trimmed.front() != ';' && trimmed.front() != '[');
}

enum class LineKind { Other, Heading, Key };

struct LineMeaning {
    LineKind kind = LineKind::Other;
    std::string name;      // trimmed
    size_t valueStart = 0;  // of a key line: just after its first "="
};

LineMeaning MeaningOf(const std::string& text)
{
    LineMeaning m;
    const std::string t = Trim(text);
    if (t.empty() || t.front() == ';') return m;
    if (t.front() == '[') {
        const size_t close = t.rfind(']');
        m.kind = LineKind::Heading;
        m.name = Trim(close == std::string::npos ? t.substr(1) : t.substr(1, close - 1));
        return m;
    }
    const size_t eq = text.find('=');
    if (eq == std::string::npos) return m;
    m.kind = LineKind::Key;
    m.name = Trim(text.substr(0, eq));
    m.valueStart = eq + 1;
    return m;
}

}  // namespace

TIniDocument TIniDocument::FromFile(std::string_view bytes)
{
    TIniText decoded = DecodeIniFile(bytes);
    TIniDocument doc = FromText(decoded.Text);
    doc.FEncoding = decoded.Encoding;
    return doc;
}

// CR LF, LF and a CR alone each end a line, as for the Windows functions; the last of
// these is what files from classic Mac OS use.
TIniDocument TIniDocument::FromText(const std::string& text)
{
    TIniDocument doc;
    size_t crLfs = 0, lfs = 0, crs = 0;
    for (size_t pos = 0; pos < text.size();) {
        const size_t brk = text.find_first_of("\r\n", pos);
        if (brk == npos) {
            doc.FLines.push_back({text.substr(pos), ""});
            break;
        }
        const bool crLf = text[brk] == '\r' && brk + 1 < text.size() && text[brk + 1] == '\n';
        ++(crLf ? crLfs : text[brk] == '\n' ? lfs : crs);
        doc.FLines.push_back({text.substr(pos, brk - pos), crLf ? "\r\n" : std::string(1, text[brk])});
        pos = brk + (crLf ? 2 : 1);
    }
    // New lines end like most of the file's lines. Where no kind of line end is the most
    // frequent one, CR LF, which every reader takes.
    if (lfs > crLfs && lfs > crs) doc.FNewLine = "\n";
    if (crs > crLfs && crs > lfs) doc.FNewLine = "\r";
    return doc;
}

std::string TIniDocument::Text() const
{
    std::string text;
    for (const TLine& l : FLines) text += l.Text + l.End;
    return text;
}

std::string TIniDocument::FileBytes() const { return EncodeIniFile(Text(), FEncoding); }

size_t TIniDocument::FindSection(std::string_view name) const
{
    for (size_t i = 0; i < FLines.size(); ++i) {
        const LineMeaning m = MeaningOf(FLines[i].Text);
        if (m.kind == LineKind::Heading && SameName(m.name, name)) return i;
    }
    return npos;
}

size_t TIniDocument::SectionEnd(size_t heading) const
{
    size_t i = heading + 1;
    while (i < FLines.size() && MeaningOf(FLines[i].Text).kind != LineKind::Heading) ++i;
    return i;
}

void TIniDocument::EndLastLine()
{
    if (!FLines.empty() && FLines.back().End.empty()) FLines.back().End = FNewLine;
}

bool TIniDocument::FindValue(std::string_view section, std::string_view key, std::string& value) const
{
    const size_t heading = FindSection(section);
    if (heading == npos) return false;
    const size_t end = SectionEnd(heading);
    for (size_t i = heading + 1; i < end; ++i) {
        const LineMeaning m = MeaningOf(FLines[i].Text);
        if (m.kind == LineKind::Key && SameName(m.name, key)) {
            value = ValueAsRead(FLines[i].Text.substr(m.valueStart));
            return true;
        }
    }
    return false;
}

void TIniDocument::SetValue(const std::string& section, const std::string& key, const std::string& stored)
{
    const size_t heading = FindSection(section);
    if (heading == npos) {
        EndLastLine();
        FLines.push_back({"[" + section + "]", FNewLine});
        FLines.push_back({key + "=" + stored, FNewLine});
        return;
    }
    const size_t end = SectionEnd(heading);
    size_t lastKey = heading;
    for (size_t i = heading + 1; i < end; ++i) {
        const LineMeaning m = MeaningOf(FLines[i].Text);
        if (m.kind != LineKind::Key) continue;
        if (SameName(m.name, key)) {
            FLines[i].Text = m.name + "=" + stored;
            return;
        }
        lastKey = i;
    }
    if (FLines[lastKey].End.empty()) FLines[lastKey].End = FNewLine;
    // A line ended by CR before an empty line ended by LF would be read back as one line
    // ended by CR LF, and the empty line lost: the new line then ends with both.
    std::string lineEnd = FNewLine;
    const size_t next = lastKey + 1;
    if (lineEnd == "\r" && next < FLines.size() && FLines[next].Text.empty() && FLines[next].End == "\n") lineEnd = "\r\n";
    FLines.insert(FLines.begin() + std::ptrdiff_t(next), TLine{key + "=" + stored, lineEnd});
}

bool TIniDocument::ReadValue(const std::string& Section, const std::string& Ident, std::string& Value) const
{
    return FindValue(Trim(SanitizedUtf8(Section)), Trim(SanitizedUtf8(Ident)), Value);
}

bool TIniDocument::SectionExists(const std::string& Section) const
{
    return FindSection(Trim(SanitizedUtf8(Section))) != npos;
}

bool TIniDocument::CanWrite(const std::string& Section, const std::string& Ident)
{
    return CanBeSectionName(Trim(SanitizedUtf8(Section))) && CanBeKeyName(Trim(SanitizedUtf8(Ident)));
}

bool TIniDocument::WriteValue(const std::string& Section, const std::string& Ident, const std::string& Value)
{
    const std::string section = Trim(SanitizedUtf8(Section));
    const std::string key = Trim(SanitizedUtf8(Ident));
    if (!CanBeSectionName(section) || !CanBeKeyName(key)) return false;
    SetValue(section, key, ValueAsWritten(SanitizedUtf8(Value)));
    return true;
}
