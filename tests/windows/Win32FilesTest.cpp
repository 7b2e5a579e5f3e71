// The Win32 backend's files: the safe save through ReplaceFileW, which keeps what the
// file is (its attributes and creation time, its hard links, the leftovers of other
// saves), paths in every script and of any length through the wide API, and the user's
// folder for the settings, with its fallbacks when the shell cannot say where it is.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "FileCtrl.h"
#include "ImportPatch.h"
#include "IniFiles.h"
#include "Main.h"
#include "SafeSave.h"
#include "SysUtils.h"
#include "TestSupport.h"
#include "win32/Win32Files.h"
#include "win32/Win32Internal.h"

namespace {

std::wstring W(const std::string& s) { return Wide(s); }

// The names in a folder, as the system lists them.
std::set<std::string> Names(const std::string& folder)
{
    std::set<std::string> names;
    WIN32_FIND_DATAW found{};
    const HANDLE h = FindFirstFileW(ApiPath(folder + "\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring n = found.cFileName;
        if (n != L"." && n != L"..") names.insert(Narrow(n));
    } while (FindNextFileW(h, &found));
    FindClose(h);
    return names;
}

std::string Read(const std::string& path)
{
    std::string bytes;
    EXPECT_EQ(ReadWholeFile(path, bytes), TFileRead::Read) << path;
    return bytes;
}

void Put(const std::string& path, const std::string& bytes)
{
    const HANDLE h = CreateFileW(ApiPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(h);
}

BY_HANDLE_FILE_INFORMATION Info(const std::string& path)
{
    BY_HANDLE_FILE_INFORMATION info{};
    const HANDLE h = CreateFileW(ApiPath(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE) << path;
    if (h != INVALID_HANDLE_VALUE) {
        GetFileInformationByHandle(h, &info);
        CloseHandle(h);
    }
    return info;
}

// ---------------------------------------------------------------- the safe save

TEST(Win32SafeSave, AReplacedFileKeepsItsAttributes)
{
    TempDir dir;
    const std::string path = dir.File("kestrab4.ini");
    Put(path, "[A]\r\nLI=1\r\n");
    const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
    ASSERT_TRUE(SetFileAttributesW(ApiPath(path).c_str(), kept));
    const BY_HANDLE_FILE_INFORMATION before = Info(path);

    ASSERT_TRUE(SaveFileSafely(path, "[A]\r\nLI=2\r\n"));
    EXPECT_EQ(Read(path), "[A]\r\nLI=2\r\n");
    const BY_HANDLE_FILE_INFORMATION after = Info(path);
    EXPECT_EQ(after.dwFileAttributes & kept, kept);
    // A new file took the old one's place: the content changed in one step.
    EXPECT_FALSE(after.nFileIndexLow == before.nFileIndexLow && after.nFileIndexHigh == before.nFileIndexHigh);
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"kestrab4.ini"});
}

TEST(Win32SafeSave, AReplacedFileKeepsItsCreationTime)
{
    TempDir dir;
    const std::string path = dir.File("kestrab4.ini");
    Put(path, "[A]\r\nLI=1\r\n");
    // A creation time long past, so that a new file's own could not pass for it.
    FILETIME created{};
    SYSTEMTIME then{2001, 2, 0, 3, 4, 5, 6, 0};
    SystemTimeToFileTime(&then, &created);
    {
        const HANDLE h = CreateFileW(ApiPath(path).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        ASSERT_TRUE(SetFileTime(h, &created, nullptr, nullptr));
        CloseHandle(h);
    }
    const FILETIME kept = Info(path).ftCreationTime;
    if (CompareFileTime(&kept, &created) != 0)
        GTEST_SKIP() << "the file system does not keep a creation time that is set (Wine on a Linux file system)";
    ASSERT_TRUE(SaveFileSafely(path, "[A]\r\nLI=2\r\n"));
    const FILETIME after = Info(path).ftCreationTime;
    EXPECT_EQ(CompareFileTime(&after, &created), 0);
}

TEST(Win32SafeSave, AFileWithAHardLinkIsOverwrittenInPlaceAndStaysOneFile)
{
    TempDir dir;
    const std::string path = dir.File("kestrab4.ini"), other = dir.File("zweit.ini");
    Put(path, "[A]\r\nLI=1\r\n");
    ASSERT_TRUE(CreateHardLinkW(ApiPath(other).c_str(), ApiPath(path).c_str(), nullptr));
    ASSERT_TRUE(SaveFileSafely(path, "[A]\r\nLI=2\r\n[C]\r\n0=x\r\n"));
    EXPECT_EQ(Read(path), "[A]\r\nLI=2\r\n[C]\r\n0=x\r\n");
    EXPECT_EQ(Read(other), Read(path));
    EXPECT_EQ(Info(path).nNumberOfLinks, 2u);
    EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"kestrab4.ini", "zweit.ini"}));
}

TEST(Win32SafeSave, AReadOnlyFileOrAFolderInItsPlaceIsLeftAlone)
{
    TempDir dir;
    const std::string path = dir.File("kestrab4.ini");
    Put(path, "alt");
    ASSERT_TRUE(SetFileAttributesW(ApiPath(path).c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(SaveFileSafely(path, "neu"));
    EXPECT_EQ(Read(path), "alt");
    SetFileAttributesW(ApiPath(path).c_str(), FILE_ATTRIBUTE_NORMAL);

    const std::string folder = dir.File("ordner.ini");
    ASSERT_TRUE(CreateDirectoryW(ApiPath(folder).c_str(), nullptr));
    EXPECT_FALSE(SaveFileSafely(folder, "neu"));
    EXPECT_TRUE(DirectoryExists(folder));
    EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"kestrab4.ini", "ordner.ini"}));
}

// A save names its temporary file for the file and its own process; a save that was
// killed leaves it behind, and the next save removes it. A temporary file of a process
// that still runs, and anything that only looks like one, stay.
TEST(Win32SafeSave, TheNextSaveRemovesOnlyTheLeftoversOfEndedSaves)
{
    TempDir dir;
    const std::string path = dir.File("kestrab4.ini");
    Put(path, "[A]\r\nLI=1\r\n");
    // A process that has ended: one started and waited for.
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(exe) + L"\" --gtest_list_tests --gtest_filter=None";
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi));
    WaitForSingleObject(pi.hProcess, 60000);
    const std::string ended = std::to_string(pi.dwProcessId);
    CloseHandle(pi.hThread);
    const std::string running = std::to_string(GetCurrentProcessId());
    const std::vector<std::string> leftovers = {"~kestrab4.ini." + ended + ".Ab12Cd.tmp"};
    const std::vector<std::string> staying = {
        "~kestrab4.ini." + running + ".Ef34Gh.tmp",  // a save of this process
        "~anders.ini." + ended + ".Ab12Cd.tmp",     // another file's
        "~kestrab4.ini." + ended + ".Ab12C.tmp",    // five letters
        "kestrab4.ini." + ended + ".Ab12Cd.tmp",    // no tilde
        "~kestrab4.ini." + ended + ".Ab12Cd.txt",
    };
    for (const std::string& n : leftovers) Put(dir.File(n), "[A]\r\nLI=");
    for (const std::string& n : staying) Put(dir.File(n), "[A]\r\nLI=");
    ASSERT_TRUE(SaveFileSafely(path, "[A]\r\nLI=2\r\n"));
    CloseHandle(pi.hProcess);  // held until now, so that the process id was not given again
    std::set<std::string> want(staying.begin(), staying.end());
    want.insert("kestrab4.ini");
    EXPECT_EQ(Names(dir.Path()), want);
}

// ---------------------------------------------------------------- paths

TEST(Win32Paths, FilesInFoldersOfEveryScriptAreReadAndSavedByTheirNames)
{
    TempDir dir;
    for (const std::string name : {"Farbwähler", "Цвета", "色の道具", "Ärger 🎨"}) {
        SCOPED_TRACE(name);
        const std::string folder = dir.File(name);
        ASSERT_TRUE(ForceDirectories(folder));
        EXPECT_TRUE(DirectoryExists(folder));
        EXPECT_TRUE(DirectoryIsWritable(folder));
        const std::string file = folder + "\\kestrab4 " + name + ".ini";
        TIniFile(file).WriteString("C", "0", name + "$00FF00");
        EXPECT_TRUE(FileExists(file));
        EXPECT_EQ(TIniFile(file).ReadString("C", "0", ""), name + "$00FF00");
        // The system has the file under exactly that name.
        const DWORD attributes = GetFileAttributesW(W(file).c_str());
        EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(Names(folder), std::set<std::string>{"kestrab4 " + name + ".ini"});
    }
}

TEST(Win32Paths, PathsLongerThanTheClassicLimitWork)
{
    TempDir dir;
    std::string folder = dir.Path();
    while (folder.size() < 300) folder += "\\ein ziemlich langer Ordnername";
    ASSERT_GT(folder.size(), size_t(MAX_PATH));
    ASSERT_TRUE(ForceDirectories(folder));
    const std::string file = folder + "\\kestrab4.ini";
    ASSERT_TRUE(SaveFileSafely(file, "[A]\r\nLI=5\r\n"));
    EXPECT_EQ(Read(file), "[A]\r\nLI=5\r\n");
    EXPECT_EQ(TIniFile(file).ReadInteger("A", "LI", 0), 5);
    EXPECT_EQ(ApiPath(file).rfind(L"\\\\?\\", 0), 0u) << "the long form for the wide API";
    EXPECT_EQ(ApiPath(dir.File("kurz.ini")).rfind(L"\\\\?\\", 0), std::wstring::npos) << "short paths stay as they are";
}

TEST(Win32Paths, FullPathsAreTheSystemsWithBackslashes)
{
    TempDir dir;
    const std::string mixed = dir.Path() + "/unter/../kestrab4.ini";
    EXPECT_EQ(ExpandFileName(mixed), dir.Path() + "\\kestrab4.ini");
    EXPECT_EQ(ApiPath(std::string("a\0b", 3)), L"") << "a NUL would end the name";
    EXPECT_EQ(ApiPath(std::string()), L"");
}

// ---------------------------------------------------------------- the user's folder

// The shell's roaming application data; where the shell cannot say, the environment's
// APPDATA; without that, the profile's AppData\Roaming.
HRESULT WINAPI NoKnownFolder(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR* path)
{
    *path = nullptr;
    return E_FAIL;
}

// Sets an environment variable (or clears it, for nullopt) while it lives.
class Environment {
public:
    Environment(const wchar_t* name, const wchar_t* value) : FName(name)
    {
        wchar_t old[32768];
        const DWORD n = GetEnvironmentVariableW(name, old, 32768);
        FHad = n > 0;
        if (FHad) FOld.assign(old, n);
        SetEnvironmentVariableW(name, value);
    }
    ~Environment() { SetEnvironmentVariableW(FName, FHad ? FOld.c_str() : nullptr); }

private:
    const wchar_t* FName;
    std::wstring FOld;
    bool FHad = false;
};

TEST(Win32SettingsFolder, TheUsersFolderIsTheRoamingApplicationDataAndItsFallbacks)
{
    PWSTR known = nullptr;
    ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &known)));
    const std::string roaming = Narrow(known, wcslen(known));
    CoTaskMemFree(known);
    EXPECT_EQ(UserSettingsFolder(), roaming + "\\Quendrix\\");
    {
        Environment appData(L"APPDATA", L"D:\\Daten\\Benutzer");  // what the shell says comes first
        EXPECT_EQ(UserSettingsFolder(), roaming + "\\Quendrix\\");
    }

    ImportPatch noShell("shell32.dll", "SHGetKnownFolderPath", reinterpret_cast<void*>(&NoKnownFolder));
    ASSERT_NE(noShell.Original(), nullptr) << "the program asks the shell for the folder";
    {
        Environment appData(L"APPDATA", L"D:\\Daten\\Benutzer\\");
        EXPECT_EQ(UserSettingsFolder(), "D:\\Daten\\Benutzer\\Quendrix\\");
    }
    {
        Environment appData(L"APPDATA", nullptr);
        Environment profile(L"USERPROFILE", L"C:\\Users\\Jürgen");
        EXPECT_EQ(UserSettingsFolder(), "C:\\Users\\Jürgen\\AppData\\Roaming\\Quendrix\\");
    }
}

TEST(Win32SettingsFolder, AProgramInAFolderItCannotWriteKeepsTheUsersCopy)
{
    TempDir user, program;
    const std::string appData = user.Path();
    Environment appDataVar(L"APPDATA", W(appData).c_str());
    ImportPatch noShell("shell32.dll", "SHGetKnownFolderPath", reinterpret_cast<void*>(&NoKnownFolder));
    const std::string userCopy = appData + "\\Quendrix\\kestrab4.ini";

    // A folder that cannot be written (here: one that is not there, as on a medium that
    // is gone): the user's copy, its folder made for the writing.
    const std::string gone = program.Path() + "\\fehlt\\";
    EXPECT_FALSE(DirectoryIsWritable(gone));
    EXPECT_EQ(SettingsFileOfProgramIn(gone, false), userCopy);
    EXPECT_EQ(SettingsFileOfProgramIn(gone, true), userCopy);
    EXPECT_TRUE(DirectoryExists(appData + "\\Quendrix"));
    // A folder the user may write keeps the file beside the program.
    EXPECT_EQ(SettingsFileOfProgramIn(program.Path() + "\\", false), program.Path() + "\\kestrab4.ini");
    EXPECT_EQ(SettingsFileOfProgramIn(program.Path() + "\\", true), program.Path() + "\\kestrab4.ini");
}

}  // namespace
