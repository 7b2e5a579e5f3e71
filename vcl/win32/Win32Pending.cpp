// TEMPORARY: the pieces of the Win32 backend that are being written elsewhere. This file
// goes as each of them arrives.
#include <windows.h>

#include "Clipbrd.h"
#include "Dialogs.h"
#include "Menus.h"
#include "SafeSave.h"
#include "SysUtils.h"
#include "win32/Win32Internal.h"

TClipboardBackend& PlatformClipboard() { throw std::runtime_error("pending"); }
bool PlatformOpen(const std::string&) { return false; }
bool AnsiSameText(std::string_view a, std::string_view b) { return a == b; }
bool FileExists(const std::string&) { return false; }
bool ForceDirectories(const std::string&) { return false; }
bool DirectoryIsWritable(const std::string&) { return false; }
std::string ExpandFileName(const std::string& f) { return f; }
std::string UserSettingsFolder() { return {}; }
TFileRead ReadWholeFile(const std::string&, std::string&) { return TFileRead::Missing; }
bool SaveFileSafely(const std::string&, const std::string&) { return false; }
