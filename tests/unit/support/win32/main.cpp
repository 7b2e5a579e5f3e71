// The Windows unit tests run on a desktop of Wine's (a virtual X server), with the
// program's application object as the program has it.
//
// Started by the shell as the opener of the test scheme (see OpenRecorder), the program
// only notes the address it was handed and ends.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "Forms.h"
#include "win32/Win32Internal.h"

namespace {

int RecordOpen()
{
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc != 4) return 2;
    const HANDLE log = CreateFileW(argv[2], FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE) return 3;
    const std::string line = Narrow(argv[3], wcslen(argv[3])) + "\n";
    DWORD written = 0;
    WriteFile(log, line.data(), DWORD(line.size()), &written, nullptr);
    CloseHandle(log);
    LocalFree(argv);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--record-open") return RecordOpen();
    TApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
