// The file system and the environment of SysUtils on Win32. Everything goes through the
// wide (UTF-16) API: the ANSI functions would turn every letter outside the user's code
// page into "?", and a user's profile folder is named as the user is.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cwchar>

#include "SysUtils.h"
#include "win32/Win32Files.h"
#include "win32/Win32Internal.h"

// SysUtils.h declares the layer's GetEnvironmentVariable with the SDK's macro of that
// name set aside; the definition below must be the layer's function, not a second
// overload of the SDK's wide one.
#undef GetEnvironmentVariable

namespace {

// CreateDirectoryW's limit, the lowest of the classic ones (it keeps room for an 8.3
// name inside the folder).
constexpr size_t kClassicLimit = MAX_PATH - 12;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool StartsWith(const std::wstring& s, const wchar_t* prefix) { return s.rfind(prefix, 0) == 0; }

std::wstring FullPath(const std::wstring& path)
{
    if (path.empty() || path.find(L'\0') != std::wstring::npos) return {};
    DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    // Another thread may change the current folder between the two calls; the second one
    // then asks for more room.
    for (int attempt = 0; size > 0 && attempt < 4; ++attempt) {
        std::wstring full(size, L'\0');
        const DWORD got = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
        if (got == 0) break;
        if (got < size) {
            full.resize(got);
            return full;
        }
        size = got;
    }
    return {};
}

// How much of an absolute path is its root, which exists or not but is never made: "C:\",
// "\\server\share\", and both behind "\\?\".
size_t RootLength(const std::wstring& p)
{
    size_t start = 0;
    bool unc = false;
    if (StartsWith(p, L"\\\\?\\UNC\\")) {
        start = 8;
        unc = true;
    } else if (StartsWith(p, L"\\\\?\\") || StartsWith(p, L"\\\\.\\")) {
        start = 4;
    } else if (StartsWith(p, L"\\\\")) {
        start = 2;
        unc = true;
    }
    if (unc) {
        const size_t server = p.find(L'\\', start);
        if (server == std::wstring::npos) return p.size();
        const size_t share = p.find(L'\\', server + 1);
        return share == std::wstring::npos ? p.size() : share + 1;
    }
    if (p.size() >= start + 2 && p[start + 1] == L':') return std::min(p.size(), start + 3);
    return start;
}

// The attributes of what a path names. A symbolic link or junction counts as what it
// leads to, as opening it does (and as stat() on POSIX systems), and a link that leads
// nowhere as nothing.
bool TargetAttributes(const std::wstring& path, DWORD& attributes)
{
    if (path.empty()) return false;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
    attributes = data.dwFileAttributes;
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
    const HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    if (ok) attributes = info.dwFileAttributes;
    return ok;
}

bool IsFolder(const std::wstring& path)
{
    DWORD attributes = 0;
    return TargetAttributes(path, attributes) && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool MakeFolders(std::wstring path)
{
    const size_t root = RootLength(path);
    while (path.size() > root && path.back() == L'\\') path.pop_back();
    if (IsFolder(path)) return true;
    if (path.size() <= root) return false;  // a drive or share that is not there
    const size_t separator = path.find_last_of(L'\\');
    const size_t parentLength = separator == std::wstring::npos ? 0 : std::max(separator, root);
    if (parentLength > 0 && !MakeFolders(path.substr(0, parentLength))) return false;
    // Another program (or a second instance) may make it at the same moment.
    return CreateDirectoryW(path.c_str(), nullptr) || (GetLastError() == ERROR_ALREADY_EXISTS && IsFolder(path));
}

uint64_t Mixed(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

std::string WithoutTrailingSeparators(std::string s)
{
    while (!s.empty() && (s.back() == '\\' || s.back() == '/')) s.pop_back();
    return s;
}

}  // namespace

std::wstring ApiPath(const std::wstring& path)
{
    if (StartsWith(path, L"\\\\?\\")) return path.find(L'\0') == std::wstring::npos ? path : std::wstring();
    const std::wstring full = FullPath(path);
    if (full.size() < kClassicLimit || StartsWith(full, L"\\\\?\\") || StartsWith(full, L"\\\\.\\")) return full;
    if (StartsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::wstring ApiPath(const std::string& path) { return ApiPath(Wide(path)); }

std::wstring FolderOfPath(const std::wstring& path)
{
    const size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring(L".") : path.substr(0, separator);
}

std::wstring NameOfPath(const std::wstring& path)
{
    const size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

std::wstring UniqueLetters(size_t count)
{
    static std::atomic<uint64_t> calls{0};
    static constexpr wchar_t kLetters[] = L"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    uint64_t state = uint64_t(now.QuadPart) ^ (uint64_t(GetCurrentProcessId()) << 40) ^ Mixed(calls.fetch_add(1));
    std::wstring out;
    for (size_t i = 0; i < count; ++i) {
        state = Mixed(state);
        out += kLetters[state % 62];
    }
    return out;
}

bool FileExists(const std::string& path)
{
    DWORD attributes = 0;
    return TargetAttributes(ApiPath(path), attributes) && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& path) { return IsFolder(ApiPath(path)); }

bool ForceDirectories(const std::string& path)
{
    const std::wstring full = ApiPath(path);
    return !full.empty() && MakeFolders(full);
}

// The only truthful answer comes from trying: the folder's access control list, the
// user's groups and privileges, a share's own rights and a read-only medium all have a
// say, and only the system weighs them all. A file of a unique name is made there and
// goes again when it is closed. (The program declares itself in its manifest, so the
// system does not redirect writes to a protected folder into a per-user copy, which
// would make such a folder look writable.)
bool DirectoryIsWritable(const std::string& path)
{
    const std::wstring folder = ApiPath(path);
    if (!IsFolder(folder)) return false;
    const std::wstring base = folder.back() == L'\\' ? folder : folder + L"\\";
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::wstring probe =
            ApiPath(base + L"~quendrix." + std::to_wstring(GetCurrentProcessId()) + L"." + UniqueLetters(6) + L".tmp");
        const HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            return true;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return false;
    }
    return false;
}

std::string GetEnvironmentVariable(const std::string& name)
{
    const std::wstring key = Wide(name);
    if (key.empty() || key.find(L'\0') != std::wstring::npos) return {};
    std::wstring value(256, L'\0');
    // The variable may grow between the calls (another thread sets it).
    for (int attempt = 0; attempt < 4; ++attempt) {
        const DWORD got = GetEnvironmentVariableW(key.c_str(), value.data(), DWORD(value.size()));
        if (got == 0) return {};  // not set, or set to nothing
        if (got < value.size()) return Narrow(value.data(), got);
        value.assign(got, L'\0');  // the size asked for includes the terminating NUL
    }
    return {};
}

std::string ExpandFileName(const std::string& FileName)
{
    const std::wstring full = FullPath(Wide(FileName));
    return full.empty() ? FileName : Narrow(full);
}

// The user's roaming application data, which follows the user from machine to machine
// in a domain, as settings should. The folder is named as the program is named, in
// its own capitals, as folders there are.
std::string UserSettingsFolder()
{
    std::string base;
    PWSTR known = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &known)) && known)
        base = Narrow(known, wcslen(known));
    CoTaskMemFree(known);
    // Where the shell cannot say (a service account without a loaded profile), the
    // environment still may.
    if (base.empty()) base = GetEnvironmentVariable("APPDATA");
    if (base.empty() && !GetEnvironmentVariable("USERPROFILE").empty())
        base = WithoutTrailingSeparators(GetEnvironmentVariable("USERPROFILE")) + "\\AppData\\Roaming";
    return WithoutTrailingSeparators(base) + "\\Quendrix\\";
}

// An ordinal comparison after the system's own simple upper-casing, character by
// character, as the file system and the private-profile functions compare names:
// locale-independent (the same answer for every user), and two texts are the same
// only where their characters are. A linguistic comparison (CompareStringEx with
// NORM_IGNORECASE) would also take texts as equal that differ in characters it
// ignores (a soft hyphen, a zero-width joiner) or that merely look alike in the
// collation, and would let two different keys of the settings file read as one.
bool AnsiSameText(std::string_view S1, std::string_view S2)
{
    if (S1 == S2) return true;
    const std::wstring a = Wide(std::string(S1)), b = Wide(std::string(S2));
    if (a.size() != b.size() || a.size() > size_t(INT_MAX)) return false;
    return CompareStringOrdinal(a.data(), int(a.size()), b.data(), int(b.size()), TRUE) == CSTR_EQUAL;
}
