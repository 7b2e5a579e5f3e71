#include "IniFiles.h"

#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------
// Text encodings

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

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

// Text handed in by the program should be UTF-8 already; whatever is not becomes U+FFFD,
// so that everything below can rely on well-formed text.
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

std::string DecodeFile(std::string_view bytes)
{
    const std::string_view body = bytes.starts_with(kByteOrderMark) ? bytes.substr(kByteOrderMark.size()) : bytes;
    if (IsValidUtf8(body)) return std::string(body);
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 2);
    for (char c : bytes) {
        const unsigned char b = static_cast<unsigned char>(c);
        AppendUtf8(text, b >= 0x80 && b <= 0x9F ? char32_t(kCp1252High[b - 0x80]) : char32_t(b));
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

// Windows-1252 keeps the file readable by earlier installations. It is only chosen when
// the bytes also read back as the same text: a few letter pairs in Windows-1252 happen to
// form valid UTF-8 and would otherwise come back as something else.
std::string EncodeForFile(const std::string& text)
{
    std::string bytes;
    if (EncodeCp1252(text, bytes) && DecodeFile(bytes) == text) return bytes;
    if (!std::string_view(text).starts_with(kByteOrderMark)) return text;
    return std::string(kByteOrderMark) + text;
}

// ---------------------------------------------------------------------------------------
// Names and values

bool IsAscii(std::string_view s)
{
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Both names are trimmed, well-formed UTF-8.
bool SameName(std::string_view a, std::string_view b)
{
    if (IsAscii(a) && IsAscii(b)) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
        return true;
    }
    return QString::fromUtf8(a.data(), qsizetype(a.size()))
               .compare(QString::fromUtf8(b.data(), qsizetype(b.size())), Qt::CaseInsensitive) == 0;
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

// ---------------------------------------------------------------------------------------
// The file as lines

struct Line {
    std::string text;  // without its line end
    std::string end;   // "\r\n", "\n", or empty for a last line without one
};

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

struct Document {
    std::vector<Line> lines;
    std::string newLine = "\r\n";  // for lines this program adds

    static Document FromText(const std::string& text);
    std::string Text() const;

    size_t FindSection(std::string_view name) const;
    // The first line after the section that starts at `heading`.
    size_t SectionEnd(size_t heading) const;
    void EndLastLine();
};

constexpr size_t npos = std::string::npos;

Document Document::FromText(const std::string& text)
{
    Document doc;
    bool anyCrLf = false;
    bool anyLf = false;
    for (size_t pos = 0; pos < text.size();) {
        const size_t lf = text.find('\n', pos);
        if (lf == npos) {
            doc.lines.push_back({text.substr(pos), ""});
            break;
        }
        const bool crLf = lf > pos && text[lf - 1] == '\r';
        (crLf ? anyCrLf : anyLf) = true;
        const size_t textEnd = crLf ? lf - 1 : lf;
        doc.lines.push_back({text.substr(pos, textEnd - pos), crLf ? "\r\n" : "\n"});
        pos = lf + 1;
    }
    if (anyLf && !anyCrLf) doc.newLine = "\n";
    return doc;
}

std::string Document::Text() const
{
    std::string text;
    for (const Line& l : lines) text += l.text + l.end;
    return text;
}

size_t Document::FindSection(std::string_view name) const
{
    for (size_t i = 0; i < lines.size(); ++i) {
        const LineMeaning m = MeaningOf(lines[i].text);
        if (m.kind == LineKind::Heading && SameName(m.name, name)) return i;
    }
    return npos;
}

size_t Document::SectionEnd(size_t heading) const
{
    size_t i = heading + 1;
    while (i < lines.size() && MeaningOf(lines[i].text).kind != LineKind::Heading) ++i;
    return i;
}

void Document::EndLastLine()
{
    if (!lines.empty() && lines.back().end.empty()) lines.back().end = newLine;
}

bool FindValue(const Document& doc, std::string_view section, std::string_view key, std::string& value)
{
    const size_t heading = doc.FindSection(section);
    if (heading == npos) return false;
    const size_t end = doc.SectionEnd(heading);
    for (size_t i = heading + 1; i < end; ++i) {
        const LineMeaning m = MeaningOf(doc.lines[i].text);
        if (m.kind == LineKind::Key && SameName(m.name, key)) {
            value = ValueAsRead(doc.lines[i].text.substr(m.valueStart));
            return true;
        }
    }
    return false;
}

void SetValue(Document& doc, const std::string& section, const std::string& key, const std::string& stored)
{
    const size_t heading = doc.FindSection(section);
    if (heading == npos) {
        doc.EndLastLine();
        doc.lines.push_back({"[" + section + "]", doc.newLine});
        doc.lines.push_back({key + "=" + stored, doc.newLine});
        return;
    }
    const size_t end = doc.SectionEnd(heading);
    size_t lastKey = heading;
    for (size_t i = heading + 1; i < end; ++i) {
        const LineMeaning m = MeaningOf(doc.lines[i].text);
        if (m.kind != LineKind::Key) continue;
        if (SameName(m.name, key)) {
            doc.lines[i].text = m.name + "=" + stored;
            return;
        }
        lastKey = i;
    }
    if (doc.lines[lastKey].end.empty()) doc.lines[lastKey].end = doc.newLine;
    doc.lines.insert(doc.lines.begin() + std::ptrdiff_t(lastKey + 1), Line{key + "=" + stored, doc.newLine});
}

// ---------------------------------------------------------------------------------------
// Disk

enum class FileState { Read, Missing, Unusable };

FileState ReadWholeFile(const std::string& path, std::string& bytes)
{
    bytes.clear();
    // Non-blocking, so that a pipe in the file's place cannot hang the program.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? FileState::Missing : FileState::Unusable;
    struct stat st {};
    FileState state = FileState::Read;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) state = FileState::Unusable;
    char buffer[65536];
    while (state == FileState::Read) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, size_t(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            state = FileState::Unusable;
        }
    }
    ::close(fd);
    return state;
}

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

// Reading the mask means setting it for a moment; the program has only one thread.
mode_t NewFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Makes the rename itself durable; a failure here loses nothing that is on disk.
void SyncDirectory(const std::string& dir)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Writes a temporary file beside the target and renames it over the target, so that the
// old file stays whole until the new one is complete on disk.
bool ReplaceFileAtomically(const std::string& path, const std::string& bytes)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path target = path;
    if (fs::is_symlink(target, ec)) {
        target = fs::weakly_canonical(target, ec);
        if (ec) return false;
    }
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && (!S_ISREG(st.st_mode) || ::access(target.c_str(), W_OK) != 0)) return false;

    const std::string dir = target.parent_path().string();
    // The name stays short enough for any file system, whatever the target is called.
    std::string temp = dir + "/." + target.filename().string().substr(0, 200) + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, exists ? (st.st_mode & 07777) : NewFileMode()) == 0 && WriteAll(fd, bytes) &&
              ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    SyncDirectory(dir);
    return true;
}

Document ReadDocument(const std::string& path)
{
    std::string bytes;
    return ReadWholeFile(path, bytes) == FileState::Read ? Document::FromText(DecodeFile(bytes)) : Document{};
}

[[noreturn]] void CannotWrite(const std::string& fullPath)
{
    throw EIniFileException(Format("nach %s kann nicht geschrieben werden", {fullPath}));
}

std::string FullPath(const std::string& name)
{
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(name, ec);
    return ec ? name : full.lexically_normal().string();
}

}  // namespace

TIniFile::TIniFile(const std::string& FileName) : FFileName(FileName), FFullPath(FullPath(FileName)) {}

std::string TIniFile::ReadString(const std::string& Section, const std::string& Ident, const std::string& Default)
{
    std::string value;
    const Document doc = ReadDocument(FFullPath);
    if (FindValue(doc, Trim(SanitizedUtf8(Section)), Trim(SanitizedUtf8(Ident)), value)) return value;
    return Default;
}

int TIniFile::ReadInteger(const std::string& Section, const std::string& Ident, int Default)
{
    int value = 0;
    return TryStrToInt(ReadString(Section, Ident, ""), value) ? value : Default;
}

bool TIniFile::ReadBool(const std::string& Section, const std::string& Ident, bool Default)
{
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

bool TIniFile::SectionExists(const std::string& Section)
{
    return ReadDocument(FFullPath).FindSection(Trim(SanitizedUtf8(Section))) != npos;
}

bool TIniFile::ValueExists(const std::string& Section, const std::string& Ident)
{
    std::string value;
    return FindValue(ReadDocument(FFullPath), Trim(SanitizedUtf8(Section)), Trim(SanitizedUtf8(Ident)), value);
}

void TIniFile::WriteString(const std::string& Section, const std::string& Ident, const std::string& Value)
{
    const std::string section = Trim(SanitizedUtf8(Section));
    const std::string key = Trim(SanitizedUtf8(Ident));
    if (!CanBeSectionName(section) || !CanBeKeyName(key)) CannotWrite(FFullPath);

    // A file that exists but cannot be read would lose all its other lines if it were
    // rewritten from nothing.
    std::string bytes;
    const FileState state = ReadWholeFile(FFullPath, bytes);
    if (state == FileState::Unusable) CannotWrite(FFullPath);
    Document doc = state == FileState::Read ? Document::FromText(DecodeFile(bytes)) : Document{};

    SetValue(doc, section, key, ValueAsWritten(SanitizedUtf8(Value)));
    if (!ReplaceFileAtomically(FFullPath, EncodeForFile(doc.Text()))) CannotWrite(FFullPath);
}

void TIniFile::WriteInteger(const std::string& Section, const std::string& Ident, int Value)
{
    WriteString(Section, Ident, IntToStr(Value));
}

void TIniFile::WriteBool(const std::string& Section, const std::string& Ident, bool Value)
{
    WriteString(Section, Ident, Value ? "1" : "0");
}

// ---------------------------------------------------------------------------------------
// The file in memory

struct TMemIniFile::Impl {
    Document doc;
    FileState state = FileState::Missing;
};

TMemIniFile::TMemIniFile(const std::string& FileName) : d(std::make_unique<Impl>()) { Rename(FileName, true); }

void TMemIniFile::Rename(const std::string& FileName, bool Reload)
{
    FFileName = FileName;
    FFullPath = FullPath(FileName);
    if (!Reload) {
        // Nothing of the new file is lost by writing the copy there.
        if (d->state == FileState::Unusable) d->state = FileState::Missing;
        return;
    }
    std::string bytes;
    d->state = ReadWholeFile(FFullPath, bytes);
    d->doc = d->state == FileState::Read ? Document::FromText(DecodeFile(bytes)) : Document{};
}

TMemIniFile::~TMemIniFile() = default;

std::string TMemIniFile::ReadString(const std::string& Section, const std::string& Ident, const std::string& Default)
{
    std::string value;
    if (FindValue(d->doc, Trim(SanitizedUtf8(Section)), Trim(SanitizedUtf8(Ident)), value)) return value;
    return Default;
}

int TMemIniFile::ReadInteger(const std::string& Section, const std::string& Ident, int Default)
{
    int value = 0;
    return TryStrToInt(ReadString(Section, Ident, ""), value) ? value : Default;
}

bool TMemIniFile::ReadBool(const std::string& Section, const std::string& Ident, bool Default)
{
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

bool TMemIniFile::SectionExists(const std::string& Section)
{
    return d->doc.FindSection(Trim(SanitizedUtf8(Section))) != npos;
}

bool TMemIniFile::ValueExists(const std::string& Section, const std::string& Ident)
{
    std::string value;
    return FindValue(d->doc, Trim(SanitizedUtf8(Section)), Trim(SanitizedUtf8(Ident)), value);
}

void TMemIniFile::WriteString(const std::string& Section, const std::string& Ident, const std::string& Value)
{
    const std::string section = Trim(SanitizedUtf8(Section));
    const std::string key = Trim(SanitizedUtf8(Ident));
    if (!CanBeSectionName(section) || !CanBeKeyName(key)) CannotWrite(FFullPath);
    SetValue(d->doc, section, key, ValueAsWritten(SanitizedUtf8(Value)));
}

void TMemIniFile::WriteInteger(const std::string& Section, const std::string& Ident, int Value)
{
    WriteString(Section, Ident, IntToStr(Value));
}

void TMemIniFile::WriteBool(const std::string& Section, const std::string& Ident, bool Value)
{
    WriteString(Section, Ident, Value ? "1" : "0");
}

void TMemIniFile::UpdateFile()
{
    // A file that exists but could not be read would lose its other lines.
    if (d->state == FileState::Unusable) CannotWrite(FFullPath);
    if (!ReplaceFileAtomically(FFullPath, EncodeForFile(d->doc.Text()))) CannotWrite(FFullPath);
}
