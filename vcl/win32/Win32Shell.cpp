// The desktop's opener on Win32: the shell's "open" of a document, program or address,
// which hands it to the program the user has chosen for it. The target is one file name
// or address, never a command line: no command interpreter sees it.
#include <windows.h>
#include <shellapi.h>

#include "Platform.h"
#include "win32/Win32Internal.h"

bool PlatformOpen(const std::string& target)
{
    const std::wstring file = Wide(target);
    if (file.empty() || file.find(L'\0') != std::wstring::npos) return false;
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    // No message box of the shell's own when there is nothing to open it with or nothing
    // at the path: the program decides what a failure is worth (a link that cannot be
    // opened is worth no message). And the call returns once the target is handed over,
    // so that its answer says whether it was.
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.nShow = SW_SHOWNORMAL;
    return ShellExecuteExW(&info);
}
