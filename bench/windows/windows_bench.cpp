// The Windows program's figures beside the bare Win32 floor, measured in one run:
//   windows_bench.exe --frames N
//       one live frame of the program's own main window as it runs (the pointer moving
//       between frames), in microseconds: the median of five batches of N frames
//   windows_bench.exe --startup <quendrix.exe> <bare_window.exe> RUNS
//       from process creation to the first frame on the screen, for the program and for
//       the bare window, median of RUNS starts each, in milliseconds
// Google Benchmark has no build for mingw-w64 in Debian, so the few figures that the
// Windows build needs are taken here with the performance counter, in batches whose
// median is reported, as the Linux start-up probe does.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Forms.h"
#include "Main.h"

namespace {

double Now()
{
    static LARGE_INTEGER f = [] {
        LARGE_INTEGER v;
        QueryPerformanceFrequency(&v);
        return v;
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return double(c.QuadPart) / double(f.QuadPart);
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

int Frames(int n)
{
    Application->CreateForm(Form1);
    Form1->Show();
    const double until = Now() + 5;
    while (Now() < until && !IsWindowVisible(static_cast<HWND>(Form1->Window()->Native()))) Application->ProcessMessages();
    for (int i = 0; i < 20; ++i) Application->HandleMessage();
    Form1->ApplicationActivate(Application);
    std::vector<double> batches;
    for (int batch = 0; batch < 5; ++batch) {
        const double a = Now();
        for (int i = 0; i < n; ++i) {
            SetCursorPos(400 + (i * 7) % 200, 300 + (i * 3) % 150);
            Application->HandleMessage();
        }
        batches.push_back((Now() - a) / n * 1e6);
    }
    std::printf("%.1f\n", Median(batches));
    return 0;
}

// Starts the program and waits until the pixel at `probe` of the window titled `title`
// (client coordinates) has the colour `want`; the milliseconds from the start, or -1.
double TimeToFrame(const std::wstring& exe, const wchar_t* title, POINT probe, COLORREF want)
{
    std::wstring folder = exe.substr(0, exe.find_last_of(L"\\/") + 1);
    std::wstring cmd = L"\"" + exe + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    HDC screen = GetDC(nullptr);
    const double a = Now();
    if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi)) {
        ReleaseDC(nullptr, screen);
        return -1;
    }
    double result = -1;
    while (Now() - a < 20) {
        HWND w = FindWindowW(nullptr, title);
        if (w && IsWindowVisible(w)) {
            POINT p = probe;
            ClientToScreen(w, &p);
            if ((GetPixel(screen, p.x, p.y) & 0xFFFFFF) == want) {
                result = (Now() - a) * 1000;
                break;
            }
        }
        Sleep(1);
    }
    ReleaseDC(nullptr, screen);
    TerminateProcess(pi.hProcess, 0);
    WaitForSingleObject(pi.hProcess, 5000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    Sleep(300);
    return result;
}

std::wstring WideArg(const char* s)
{
    std::wstring w(size_t(MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s, -1, w.data(), int(w.size()));
    if (!w.empty() && w.back() == L'\0') w.pop_back();
    return w;
}

int Startup(const char* program, const char* bare, int runs)
{
    // The screen under the pointer is black: the program's first live frame shows its
    // cross-hair there as white (a not-xor pen on black), 20 pixels below the view's top.
    SetCursorPos(900, 700);
    std::vector<double> own, floor;
    for (int i = 0; i < runs; ++i) {
        own.push_back(TimeToFrame(WideArg(program), L"Quendrix by QOR 06/2008", POINT{3 + 64, 4 + 20}, RGB(255, 255, 255)));
        floor.push_back(TimeToFrame(WideArg(bare), L"Bare magnifier", POINT{1, 1}, RGB(255, 0, 255)));
    }
    std::printf("%.0f %.0f\n", Median(own), Median(floor));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--frames") == 0) {
        TApplication app(argc, argv);
        return Frames(std::max(1, std::atoi(argv[2])));
    }
    if (argc >= 5 && std::strcmp(argv[1], "--startup") == 0) return Startup(argv[2], argv[3], std::max(1, std::atoi(argv[4])));
    std::fprintf(stderr, "usage: windows_bench --frames N | --startup quendrix.exe bare_window.exe RUNS\n");
    return 2;
}
