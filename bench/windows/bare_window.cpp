// The floor of the Windows figures: a bare Win32 window that shows the screen around the
// pointer magnified four times, as plainly as Win32 allows (GetCursorPos and StretchBlt
// from the screen's DC), with no framework at all.
//   bare_window.exe            shows one frame and a marker, then waits to be closed
//   bare_window.exe --loop N   paints N frames in a row and prints the time of one
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kView = 128, kZoom = 4;
// A colour no screen of the benchmark shows: the start-up probe waits for it.
constexpr COLORREF kMarker = RGB(255, 0, 255);

void PaintFrame(HWND hwnd, HDC dc, HDC screen)
{
    POINT p;
    GetCursorPos(&p);
    const int half = kView / kZoom / 2;
    StretchBlt(dc, 0, 0, kView, kView, screen, p.x - half, p.y - half, kView / kZoom, kView / kZoom, SRCCOPY);
    (void)hwnd;
}

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        HDC screen = GetDC(nullptr);
        PaintFrame(hwnd, dc, screen);
        ReleaseDC(nullptr, screen);
        HBRUSH b = CreateSolidBrush(kMarker);
        RECT marker{0, 0, 4, 4};
        FillRect(dc, &marker, b);
        DeleteObject(b);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default: return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = L"BareMagnifier";
    RegisterClassW(&wc);
    RECT r{0, 0, kView, kView};
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    AdjustWindowRect(&r, style, FALSE);
    HWND hwnd = CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"Bare magnifier", style | WS_VISIBLE, 600, 50,
                                r.right - r.left, r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
    if (argc >= 3 && std::strcmp(argv[1], "--loop") == 0) {
        const int n = std::max(1, std::atoi(argv[2]));
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        HDC dc = GetDC(hwnd);
        HDC screen = GetDC(nullptr);
        LARGE_INTEGER f, a, b;
        QueryPerformanceFrequency(&f);
        std::vector<double> batches;
        for (int batch = 0; batch < 5; ++batch) {
            QueryPerformanceCounter(&a);
            for (int i = 0; i < n; ++i) {
                // The pointer moves between frames, as in the program's figure.
                SetCursorPos(400 + (i * 7) % 200, 300 + (i * 3) % 150);
                PaintFrame(hwnd, dc, screen);
                GdiFlush();
                while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            }
            QueryPerformanceCounter(&b);
            batches.push_back(double(b.QuadPart - a.QuadPart) / double(f.QuadPart) / n * 1e6);
        }
        std::sort(batches.begin(), batches.end());
        std::printf("%.1f\n", batches[batches.size() / 2]);
        ReleaseDC(nullptr, screen);
        ReleaseDC(hwnd, dc);
        return 0;
    }
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
