// Paths as the Win32 backend's file code hands them to the wide file API. Only files of
// vcl/win32/ and the Windows tests include this.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

// The absolute UTF-16 form of a path for the wide file functions (GetFullPathNameW:
// forward slashes, "." and ".." and the current folder resolved as the system resolves
// them). A path too long for the classic limit of MAX_PATH characters (a settings folder
// deep inside a user's folders, or a temporary file's longer name beside a file) gets the
// "\\?\" prefix, which lifts the limit to the file system's own. Empty for a path that
// cannot name a file (empty, or with a NUL in it, which the API would take as its end).
std::wstring ApiPath(const std::string& path);
std::wstring ApiPath(const std::wstring& path);

// The folder part of an absolute wide path (without its last separator) and the name
// after it.
std::wstring FolderOfPath(const std::wstring& path);
std::wstring NameOfPath(const std::wstring& path);

// Letters and digits, different on every call, for names of temporary files.
std::wstring UniqueLetters(size_t count);
