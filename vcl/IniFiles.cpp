#include "IniFiles.h"

#include <QString>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------
// Text encodings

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

void AppendCp1252(std::string& text, char c)
{
    const unsigned char b = static_cast<unsigned char>(c);
    AppendUtf8(text, b >= 0x80 && b <= 0x9F ? char32_t(kCp1252High[b - 0x80]) : char32_t(b));
}

// How the file stores its text. A file of single bytes is Windows-1252 or UTF-8, chosen
// anew by every write; a UTF-16 file stays UTF-16 in its own byte order.
enum class FileEncoding { Bytes, Utf16LE, Utf16BE };

struct DecodedFile {
    std::string text;  // UTF-8
    FileEncoding encoding = FileEncoding::Bytes;
};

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

DecodedFile DecodeFile(std::string_view bytes)
{
    if (bytes.starts_with(kUtf16LeMark)) return {DecodeUtf16(bytes.substr(2), false), FileEncoding::Utf16LE};
    if (bytes.starts_with(kUtf16BeMark)) return {DecodeUtf16(bytes.substr(2), true), FileEncoding::Utf16BE};
    return {DecodeBytes(bytes), FileEncoding::Bytes};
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
// form valid UTF-8, and "ÿþ" or "þÿ" at the start would look like a UTF-16 file.
// UTF-8 never has those two bytes and needs no byte order mark, which the Windows
// functions would take as part of the first line.
std::string EncodeForFile(const std::string& text, FileEncoding encoding)
{
    if (encoding != FileEncoding::Bytes) return EncodeUtf16(text, encoding == FileEncoding::Utf16BE);
    std::string bytes;
    if (EncodeCp1252(text, bytes)) {
        const DecodedFile back = DecodeFile(bytes);
        if (back.encoding == FileEncoding::Bytes && back.text == text) return bytes;
    }
    if (!std::string_view(text).starts_with(kUtf8Mark)) return text;
    return std::string(kUtf8Mark) + text;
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
    std::string end;   // "\r\n", "\n", "\r", or empty for a last line without one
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
    FileEncoding encoding = FileEncoding::Bytes;

    static Document FromFile(std::string_view bytes);
    static Document FromText(const std::string& text);
    std::string Text() const;

    size_t FindSection(std::string_view name) const;
    // The first line after the section that starts at `heading`.
    size_t SectionEnd(size_t heading) const;
    void EndLastLine();
};

constexpr size_t npos = std::string::npos;

Document Document::FromFile(std::string_view bytes)
{
    DecodedFile decoded = DecodeFile(bytes);
    Document doc = FromText(decoded.text);
    doc.encoding = decoded.encoding;
    return doc;
}

// CR LF, LF and a CR alone each end a line, as for the Windows functions; the last of
// these is what files from classic Mac OS use.
Document Document::FromText(const std::string& text)
{
    Document doc;
    size_t crLfs = 0, lfs = 0, crs = 0;
    for (size_t pos = 0; pos < text.size();) {
        const size_t brk = text.find_first_of("\r\n", pos);
        if (brk == npos) {
            doc.lines.push_back({text.substr(pos), ""});
            break;
        }
        const bool crLf = text[brk] == '\r' && brk + 1 < text.size() && text[brk + 1] == '\n';
        ++(crLf ? crLfs : text[brk] == '\n' ? lfs : crs);
        doc.lines.push_back({text.substr(pos, brk - pos), crLf ? "\r\n" : std::string(1, text[brk])});
        pos = brk + (crLf ? 2 : 1);
    }
    // New lines end like most of the file's lines. Where no kind of line end is the most
    // frequent one, CR LF, which every reader takes.
    if (lfs > crLfs && lfs > crs) doc.newLine = "\n";
    if (crs > crLfs && crs > lfs) doc.newLine = "\r";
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
    // A line ended by CR before an empty line ended by LF would be read back as one line
    // ended by CR LF, and the empty line lost: the new line then ends with both.
    std::string lineEnd = doc.newLine;
    const size_t next = lastKey + 1;
    if (lineEnd == "\r" && next < doc.lines.size() && doc.lines[next].text.empty() && doc.lines[next].end == "\n") lineEnd = "\r\n";
    doc.lines.insert(doc.lines.begin() + std::ptrdiff_t(next), Line{key + "=" + stored, lineEnd});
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

bool WriteAllAt(int fd, std::string_view bytes)
{
    off_t offset = 0;
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(size_t(n));
        offset += off_t(n);
    }
    return true;
}

bool ReadAllAt(int fd, std::string& bytes)
{
    bytes.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, off_t(bytes.size()));
        if (n > 0) {
            bytes.append(buffer, size_t(n));
        } else if (n == 0) {
            return true;
        } else if (errno != EINTR) {
            return false;
        }
    }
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

// Paths here are absolute, so there is always a "/".
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// As many links as the system itself follows in one path.
constexpr int kMaxLinksFollowed = 40;

// The file a write has to change: a symbolic link stays in place, and what it names is
// written, through any chain of links; a relative link counts from its own folder. That
// file need not exist yet (a link that names a file still to be made).
bool FileBehindLinks(const std::string& path, std::string& file)
{
    file = path;
    for (int followed = 0;; ++followed) {
        struct stat st {};
        if (::lstat(file.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        if (followed == kMaxLinksFollowed) return false;  // a loop, most likely
        char target[PATH_MAX];
        const ssize_t n = ::readlink(file.c_str(), target, sizeof target);
        if (n <= 0 || size_t(n) == sizeof target) return false;
        const std::string_view named(target, size_t(n));
        // No lexical clean-up of "..": the system resolves it on the real folders, and
        // so must we.
        file = named.front() == '/' ? std::string(named) : FolderOf(file) + "/" + std::string(named);
    }
}

// Temporary files are called ".<name>.<process id>.XXXXXX", so that a later save can
// tell its own leftovers from the temporary file of a save that is running right now.
// The name is cut so that the whole stays short enough for any file system.
std::string TemporaryPrefix(const std::string& name) { return "." + name.substr(0, 200) + "."; }

// The six characters that mkstemp puts in place of "XXXXXX".
bool IsUniqueSuffix(std::string_view s)
{
    if (s.size() != 6) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

// Earlier versions named their temporary files ".<name>.XXXXXX", without the process, so
// the age of such a file is all there is to go by. A save writes a few kilobytes and
// flushes them; even on a slow network disk that is over in seconds. Five minutes
// without a change is therefore a save that died, never one still under way.
constexpr time_t kUnnamedLeftoverAge = 5 * 60;

// A save that was killed half-way leaves its temporary file behind. What is removed here
// is only what certainly is such a leftover of this file: a plain file (not a link) of
// ours, named as our temporary files, whose process has ended; a second instance saving
// at the same moment keeps its temporary file.
void RemoveLeftovers(const std::string& dir, const std::string& name)
{
    DIR* folder = ::opendir(dir.c_str());
    if (!folder) return;
    const std::string prefix = TemporaryPrefix(name);
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view entryName = entry->d_name;
        if (!entryName.starts_with(prefix)) continue;
        const std::string_view rest = entryName.substr(prefix.size());
        struct stat st {};
        if (::fstatat(::dirfd(folder), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        bool leftover = false;
        if (IsUniqueSuffix(rest)) {
            leftover = st.st_mtime <= now && now - st.st_mtime > kUnnamedLeftoverAge;
        } else {
            const size_t dot = rest.find('.');
            pid_t pid = 0;
            const auto [end, error] = std::from_chars(rest.data(), rest.data() + std::min(dot, rest.size()), pid);
            leftover = dot != std::string_view::npos && error == std::errc() && end == rest.data() + dot &&
                       pid > 0 && IsUniqueSuffix(rest.substr(dot + 1)) && ::kill(pid, 0) != 0 && errno == ESRCH;
        }
        if (leftover) ::unlinkat(::dirfd(folder), entry->d_name, 0);
    }
    ::closedir(folder);
}

// The names of a file's extended attributes (POSIX ACLs among them), listed by `list`
// (a listxattr call); false when they cannot be listed. A file system without extended
// attributes has none.
template <typename List>
bool AttributeNames(List list, std::vector<std::string>& names)
{
    names.clear();
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = list(nullptr, 0);
        if (size < 0) return errno == ENOTSUP;
        if (size == 0) return true;
        std::vector<char> buffer(static_cast<size_t>(size));
        const ssize_t got = list(buffer.data(), buffer.size());
        if (got < 0 && errno == ERANGE) continue;  // one was added meanwhile
        if (got < 0) return false;
        for (size_t i = 0; i < size_t(got); i += names.back().size() + 1)
            names.emplace_back(buffer.data() + i, ::strnlen(buffer.data() + i, size_t(got) - i));
        return true;
    }
    return false;
}

// The value of an extended attribute, read by `get` (a getxattr call); false when it
// cannot be read.
template <typename Get>
bool AttributeValue(Get get, std::string& value)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0) return false;
        value.assign(static_cast<size_t>(size), '\0');
        const ssize_t got = get(value.data(), value.size());
        if ((got < 0 && errno == ERANGE) || got > size) continue;  // it grew meanwhile
        if (got < 0) return false;
        value.resize(size_t(got));
        return true;
    }
    return false;
}

// Gives the temporary file the extended attributes of the file it replaces, and no other.
// One that the new file already has with the same value is left alone: a security label,
// which every file has on some systems, is often not ours to set, even to itself.
bool TakeOverAttributes(const std::string& file, int temp)
{
    std::vector<std::string> wanted, present;
    const auto listFile = [&](char* list, size_t size) { return ::llistxattr(file.c_str(), list, size); };
    const auto listTemp = [&](char* list, size_t size) { return ::flistxattr(temp, list, size); };
    if (!AttributeNames(listFile, wanted) || !AttributeNames(listTemp, present)) return false;
    for (const std::string& name : present)
        if (std::find(wanted.begin(), wanted.end(), name) == wanted.end() && ::fremovexattr(temp, name.c_str()) != 0)
            return false;
    for (const std::string& name : wanted) {
        std::string value, had;
        const auto getFile = [&](char* v, size_t size) { return ::lgetxattr(file.c_str(), name.c_str(), v, size); };
        const auto getTemp = [&](char* v, size_t size) { return ::fgetxattr(temp, name.c_str(), v, size); };
        if (!AttributeValue(getFile, value)) return false;
        const bool same = std::find(present.begin(), present.end(), name) != present.end() &&
                          AttributeValue(getTemp, had) && had == value;
        if (!same && ::fsetxattr(temp, name.c_str(), value.data(), value.size(), 0) != 0) return false;
    }
    return true;
}

enum class Replacement { Done, Failed, WouldChangeTheFile };

// Writes a temporary file beside the target and renames it over the target, so that the
// old file stays whole until the new one is complete on disk. The new file gets the old
// one's owner, group, permissions and extended attributes; where that is impossible, or
// where a rename would split hard links, nothing is changed and the caller is told so.
Replacement ReplaceFile(const std::string& file, const struct stat* old, const std::string& bytes)
{
    if (old && old->st_nlink > 1) return Replacement::WouldChangeTheFile;
    const std::string dir = FolderOf(file);
    std::string temp = dir + "/" + TemporaryPrefix(NameOf(file)) + std::to_string(::getpid()) + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return old && (errno == EACCES || errno == EPERM) ? Replacement::WouldChangeTheFile : Replacement::Failed;

    Replacement outcome = Replacement::Done;
    if (old) {
        struct stat made {};
        const bool sameOwner = ::fstat(fd, &made) == 0 && made.st_uid == old->st_uid && made.st_gid == old->st_gid;
        if ((!sameOwner && ::fchown(fd, old->st_uid, old->st_gid) != 0) || !TakeOverAttributes(file, fd))
            outcome = Replacement::WouldChangeTheFile;
    }
    bool ok = outcome == Replacement::Done && ::fchmod(fd, old ? (old->st_mode & 07777) : NewFileMode()) == 0 &&
              WriteAll(fd, bytes) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), file.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return outcome == Replacement::Done ? Replacement::Failed : outcome;
    }
    SyncDirectory(dir);
    return Replacement::Done;
}

// Room on the disk for a file of `size` bytes, taken before its content changes. The
// file keeps its length until it is written. A file system that can only reserve by
// growing the file gets zeros after its last line, which read as blanks.
bool ReserveRoom(int fd, size_t size)
{
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(size)) == 0) return true;
    return (errno == EOPNOTSUPP || errno == ENOSYS) && ::posix_fallocate(fd, 0, off_t(size)) == 0;
}

// Where a replacement would change what the file is, the file itself is overwritten.
// That cannot be atomic, so it is made as safe as it can be: every new byte is ready
// before the file is touched; the room for them is reserved first, so that a full disk
// fails while the file is still whole; then the content goes in with one pass of writes
// from the start, the file is cut to its new length and flushed. Should anything fail
// after bytes have changed, the old content, read again just before, is written back.
bool OverwriteFile(const std::string& file, const struct stat& old, const std::string& bytes)
{
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st {};
    std::string before;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == old.st_dev && st.st_ino == old.st_ino &&
              ReadAllAt(fd, before);
    if (ok && bytes.size() > before.size()) ok = ReserveRoom(fd, bytes.size());
    if (ok && !(WriteAllAt(fd, bytes) && ::ftruncate(fd, off_t(bytes.size())) == 0 && ::fsync(fd) == 0)) {
        ok = false;
        // Putting the old bytes back is all that is left to try; the save has failed
        // either way, so whether this succeeds changes nothing that is reported.
        if (WriteAllAt(fd, before) && ::ftruncate(fd, off_t(before.size())) == 0) ::fsync(fd);
    }
    ok = ::close(fd) == 0 && ok;
    return ok;
}

bool SaveFile(const std::string& path, const std::string& bytes)
{
    std::string file;
    if (!FileBehindLinks(path, file)) return false;
    struct stat st {};
    const bool exists = ::lstat(file.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return false;
    // The effective user's rights, which are the ones that count for the writes.
    if (exists && (!S_ISREG(st.st_mode) || ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0))
        return false;
    RemoveLeftovers(FolderOf(file), NameOf(file));
    switch (ReplaceFile(file, exists ? &st : nullptr, bytes)) {
    case Replacement::Done:
        return true;
    case Replacement::WouldChangeTheFile:
        return exists && OverwriteFile(file, st, bytes);
    case Replacement::Failed:
        break;
    }
    return false;
}

Document ReadDocument(const std::string& path)
{
    std::string bytes;
    return ReadWholeFile(path, bytes) == FileState::Read ? Document::FromFile(bytes) : Document{};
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
    Document doc = state == FileState::Read ? Document::FromFile(bytes) : Document{};

    SetValue(doc, section, key, ValueAsWritten(SanitizedUtf8(Value)));
    if (!SaveFile(FFullPath, EncodeForFile(doc.Text(), doc.encoding))) CannotWrite(FFullPath);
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
    d->doc = d->state == FileState::Read ? Document::FromFile(bytes) : Document{};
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
    if (!SaveFile(FFullPath, EncodeForFile(d->doc.Text(), d->doc.encoding))) CannotWrite(FFullPath);
}
