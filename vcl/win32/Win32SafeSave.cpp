// Whole-file reads and safe saves on Win32 (SafeSave.h).
//
// A save writes the new content to a temporary file beside the file, flushes it to the
// disk and lets ReplaceFileW put it in the file's place in one step; the system carries
// over what the file is (its security descriptor, creation time, short name, object id,
// alternate streams). The temporary file is "~<name>.<process id>.<six letters>.tmp",
// so that a later save can tell the leftover of a save that was killed (its process
// has ended) from the temporary file of a save that another instance is making right
// now, and keeps its hands off everything else.
//
// Links: the system follows symbolic links and junctions when it opens a path, and so
// does the save. Junctions and links in the folders on the way need nothing: the
// temporary file lies in the same real folder either way. Where the file itself is a
// link, the file it leads to is written, beside which the temporary file is made, and
// the link stays; a link that leads nowhere is left alone (the system has no file to
// replace there, and making one at the link's target would put a file where the user
// did not ask for one).
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "SafeSave.h"
#include "win32/Win32Files.h"

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

class THandle {
public:
    THandle() = default;
    explicit THandle(HANDLE h) : FHandle(h) {}
    ~THandle() { Close(); }
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;
    void Reset(HANDLE h)
    {
        Close();
        FHandle = h;
    }
    void Close()
    {
        if (FHandle != INVALID_HANDLE_VALUE) CloseHandle(FHandle);
        FHandle = INVALID_HANDLE_VALUE;
    }
    explicit operator bool() const { return FHandle != INVALID_HANDLE_VALUE; }
    operator HANDLE() const { return FHandle; }

private:
    HANDLE FHandle = INVALID_HANDLE_VALUE;
};

bool ReadAll(HANDLE h, std::string& bytes)
{
    bytes.clear();
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(h, start, nullptr, FILE_BEGIN)) return false;
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(h, buffer, sizeof buffer, &got, nullptr)) return false;
        if (got == 0) return true;
        bytes.append(buffer, got);
    }
}

bool WriteAllFromStart(HANDLE h, std::string_view bytes)
{
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(h, start, nullptr, FILE_BEGIN)) return false;
    while (!bytes.empty()) {
        const DWORD chunk = DWORD(std::min<size_t>(bytes.size(), size_t(1) << 20));
        DWORD written = 0;
        if (!WriteFile(h, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
        bytes.remove_prefix(written);
    }
    return true;
}

bool SetLength(HANDLE h, size_t size)
{
    LARGE_INTEGER at{};
    at.QuadPart = LONGLONG(size);
    return SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h);
}

bool NotThere(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// The file a save changes, as it was found before the save.
struct TTarget {
    std::wstring Path;  // the file itself, behind a link
    bool Exists = false;
    DWORD Attributes = 0;
    FILETIME Created{};
    DWORD Links = 1;
    DWORD Volume = 0;
    uint64_t Index = 0;
};

enum class TFound { File, Nothing, LeaveAlone };

std::wstring FinalPath(HANDLE h)
{
    std::wstring path(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 4; ++attempt) {
        const DWORD got = GetFinalPathNameByHandleW(h, path.data(), DWORD(path.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (got == 0) return {};
        if (got < path.size()) {
            path.resize(got);
            return path;
        }
        path.assign(got, L'\0');
    }
    return {};
}

// What is at the path. Only a regular file on a disk that the user may write is saved
// over: a folder, a device ("NUL", "COM1"), a pipe, a file with the read-only attribute
// and a file the user may not write by its access control list are left alone.
TFound Examine(const std::wstring& path, TTarget& target)
{
    target.Path = path;
    const DWORD own = GetFileAttributesW(path.c_str());
    if (own == INVALID_FILE_ATTRIBUTES) return NotThere(GetLastError()) ? TFound::Nothing : TFound::LeaveAlone;
    const THandle h(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!h || GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)))
        return TFound::LeaveAlone;
    if (own & FILE_ATTRIBUTE_REPARSE_POINT) {
        target.Path = FinalPath(h);
        if (target.Path.empty()) return TFound::LeaveAlone;
    }
    target.Exists = true;
    target.Attributes = info.dwFileAttributes;
    target.Created = info.ftCreationTime;
    target.Links = info.nNumberOfLinks;
    target.Volume = info.dwVolumeSerialNumber;
    target.Index = uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    // The system decides whether the user may write the file; opening it for writing
    // (without changing it) asks exactly that.
    const THandle writable(CreateFileW(target.Path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!writable && GetLastError() == ERROR_ACCESS_DENIED) return TFound::LeaveAlone;
    return TFound::File;
}

// The start of the temporary files' names of a file. The name is cut so that the whole
// stays within a folder entry's 255 characters, never inside a surrogate pair.
std::wstring TemporaryPrefix(const std::wstring& name)
{
    size_t keep = std::min<size_t>(name.size(), 200);
    if (keep < name.size() && keep > 0 && IS_HIGH_SURROGATE(name[keep - 1])) --keep;
    return L"~" + name.substr(0, keep) + L".";
}

bool IsUniqueLetters(std::wstring_view s)
{
    return s.size() == 6 && std::all_of(s.begin(), s.end(), [](wchar_t c) {
               return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
           });
}

// "<process id>.<six letters>.tmp": the process that made it.
bool ProcessOfTemporary(std::wstring_view rest, DWORD& process)
{
    const size_t dot = rest.find(L'.');
    if (dot == std::wstring_view::npos || dot == 0 || dot > 10) return false;
    uint64_t id = 0;
    for (wchar_t c : rest.substr(0, dot)) {
        if (c < L'0' || c > L'9') return false;
        id = id * 10 + uint64_t(c - L'0');
    }
    const std::wstring_view tail = rest.substr(dot + 1);
    if (id == 0 || id > 0xFFFFFFFFu || tail.size() != 10 || !IsUniqueLetters(tail.substr(0, 6)) ||
        CompareStringOrdinal(tail.data() + 6, 4, L".tmp", 4, TRUE) != CSTR_EQUAL)
        return false;
    process = DWORD(id);
    return true;
}

// A process that another user runs cannot be opened, but it runs.
bool ProcessHasEnded(DWORD process)
{
    const HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, process);
    if (!h) return GetLastError() == ERROR_INVALID_PARAMETER;
    const bool ended = WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
    CloseHandle(h);
    return ended;
}

// A save that was killed half-way leaves its temporary file behind. What goes here is
// only what certainly is such a leftover of this file: a plain file named as this file's
// temporary files are (file names compare without case on Windows), whose process has
// ended. A save running meanwhile keeps its temporary file open without sharing it, so
// that not even a process id used again could make it go.
void RemoveLeftovers(const std::wstring& folder, const std::wstring& name)
{
    const std::wstring prefix = TemporaryPrefix(name);
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileExW(ApiPath(folder + L"\\" + prefix + L"*").c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring_view entry = found.cFileName;
        DWORD process = 0;
        // The pattern also matches short 8.3 names; the long name decides.
        if ((found.dwFileAttributes &
             (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY)) ||
            entry.size() <= prefix.size() ||
            CompareStringOrdinal(entry.data(), int(prefix.size()), prefix.data(), int(prefix.size()), TRUE) != CSTR_EQUAL ||
            !ProcessOfTemporary(entry.substr(prefix.size()), process) || !ProcessHasEnded(process))
            continue;
        DeleteFileW(ApiPath(folder + L"\\" + std::wstring(entry)).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

enum class TReplacement { Done, Failed, NotPossible };

// Writes the temporary file and puts it in the file's place. NotPossible: nothing has
// changed, but no replacement can take the file's place here (the folder does not let
// us make a file, or the system refuses to replace this one).
TReplacement Replace(const TTarget& target, const std::string& bytes)
{
    const std::wstring start = FolderOfPath(target.Path) + L"\\" + TemporaryPrefix(NameOfPath(target.Path)) +
                               std::to_wstring(GetCurrentProcessId()) + L".";
    // The file's own attributes go to the new file from the start, so that the file is
    // what it was whether or not the system carries them over. The creation time is
    // set as well for the same reason.
    const DWORD kept = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD attributes = target.Exists && (target.Attributes & kept) ? target.Attributes & kept : FILE_ATTRIBUTE_NORMAL;
    std::wstring temp;
    THandle h;
    for (int attempt = 0; attempt < 16 && !h; ++attempt) {
        temp = ApiPath(start + UniqueLetters(6) + L".tmp");
        // Shared with nobody: another instance's clean-up cannot remove it meanwhile.
        h.Reset(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr));
        if (!h && GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    if (!h) return target.Exists ? TReplacement::NotPossible : TReplacement::Failed;
    bool written = WriteAllFromStart(h, bytes) && (!target.Exists || SetFileTime(h, &target.Created, nullptr, nullptr)) &&
                   FlushFileBuffers(h);
    h.Close();
    if (!written) {
        DeleteFileW(temp.c_str());
        return TReplacement::Failed;
    }
    if (!target.Exists) {
        if (MoveFileExW(temp.c_str(), target.Path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return TReplacement::Done;
        DeleteFileW(temp.c_str());
        return TReplacement::Failed;
    }
    if (ReplaceFileW(target.Path.c_str(), temp.c_str(), nullptr, 0, nullptr, nullptr)) return TReplacement::Done;
    if (GetLastError() == ERROR_UNABLE_TO_MOVE_REPLACEMENT && GetFileAttributesW(target.Path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        // The system removed the old file and then could not rename the new one. The new
        // content is whole on disk: it takes the place as it is. Should even that fail,
        // the temporary file stays, the only copy of what was to be saved.
        return MoveFileExW(temp.c_str(), target.Path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                   ? TReplacement::Done
                   : TReplacement::Failed;
    }
    DeleteFileW(temp.c_str());
    return TReplacement::NotPossible;
}

// Where no new file can take the file's place, the file itself is overwritten. That
// cannot be atomic, so it is made as safe as it can be: every new byte is ready before
// the file is touched; the room for them is reserved first (the file grows to its new
// length, the old content still whole at its start), so that a full disk fails while
// nothing has changed; then the content goes in from the start, the file is cut to its
// new length and flushed. Should anything fail after bytes have changed, the old
// content, read again just before, is written back.
bool OverwriteInPlace(const TTarget& target, const std::string& bytes)
{
    // Shared for reading only: nobody else writes the file while its content changes.
    const THandle h(CreateFileW(target.Path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    std::string before;
    if (!h || GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        info.dwVolumeSerialNumber != target.Volume ||
        (uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow) != target.Index || !ReadAll(h, before))
        return false;
    if (bytes.size() > before.size() && !SetLength(h, bytes.size())) {
        SetLength(h, before.size());
        return false;
    }
    if (WriteAllFromStart(h, bytes) && SetLength(h, bytes.size()) && FlushFileBuffers(h)) return true;
    // Putting the old bytes back is all that is left to try; the save has failed either
    // way, so whether this succeeds changes nothing that is reported.
    if (WriteAllFromStart(h, before) && SetLength(h, before.size())) FlushFileBuffers(h);
    return false;
}

}  // namespace

TFileRead ReadWholeFile(const std::string& path, std::string& bytes)
{
    bytes.clear();
    const std::wstring file = ApiPath(path);
    if (file.empty()) return TFileRead::Missing;
    const THandle h(CreateFileW(file.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                                nullptr));
    if (!h) return NotThere(GetLastError()) ? TFileRead::Missing : TFileRead::Unusable;
    // Only a file on a disk is read: a pipe, a console or another device in the file's
    // place could keep the read waiting for ever. (A folder cannot be opened this way.)
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return TFileRead::Unusable;
    if (!ReadAll(h, bytes)) {
        bytes.clear();
        return TFileRead::Unusable;
    }
    return TFileRead::Read;
}

bool SaveFileSafely(const std::string& path, const std::string& bytes)
{
    const std::wstring file = ApiPath(path);
    if (file.empty() || NameOfPath(file).empty()) return false;
    TTarget target;
    if (Examine(file, target) == TFound::LeaveAlone) return false;
    RemoveLeftovers(FolderOfPath(target.Path), NameOfPath(target.Path));
    // A file with further hard links stays one file with them: a new file in its place
    // would split them.
    if (target.Exists && target.Links > 1) return OverwriteInPlace(target, bytes);
    switch (Replace(target, bytes)) {
    case TReplacement::Done:
        return true;
    case TReplacement::NotPossible:
        return target.Exists && OverwriteInPlace(target, bytes);
    case TReplacement::Failed:
        break;
    }
    return false;
}
