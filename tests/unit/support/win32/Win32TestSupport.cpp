// The platform's part of TestSupport.h on Win32: a window's picture through the same GDI
// device its window paints with, the desktop's system colours, a temporary folder, a full
// disk played by a limit on the program's own file writes, the window's repaints seen
// from its window procedure, the clipboard as other programs read it, and the shell's
// opener taken over for one scheme.
#include <windows.h>
#include <commctrl.h>

#include "TestSupport.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "ImportPatch.h"
#include "win32/Win32Internal.h"

namespace {

// The window of a form, for its device and its children.
HWND FormWindow(TForm* f) { return ControlWindow(f); }

// Paints the part `area` (design pixels of the form's client area) of the form as its
// window paints it: the window's face, then the graphic controls, at n device pixels a
// design pixel, into a picture of the area's size times n whose top-left corner is the
// area's. Controls with a window of their own (a track bar) are the system's, which
// paints them at the monitor's own resolution and no other: they are printed into the
// picture only where `natives` asks for them, at n = 1.
TPixelBuffer PaintArea(TForm* f, const TRect& area, int n, bool natives)
{
    TDibSurface surface;
    TPixelBuffer out;
    if (!surface.Ensure(area.Width() * n, area.Height() * n, 32)) {
        ADD_FAILURE() << "no room for a picture of " << area.Width() * n << "x" << area.Height() * n;
        return out;
    }
    HBRUSH face = CreateSolidBrush(COLORREF(ColorToRGB(f->Color()) & 0xFFFFFF));
    const RECT all{0, 0, area.Width() * n, area.Height() * n};
    FillRect(surface.Dc(), &all, face);
    DeleteObject(face);
    {
        std::unique_ptr<TPaintDevice> device = SurfaceDevice(surface, n);
        device->Enter({-area.Left, -area.Top}, area);
        f->WindowEvents().WindowPaint(*device, {area});
        device->Leave();
    }
    HWND window = FormWindow(f);
    if (natives && n == 1 && window) {
        for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            if (!IsWindowVisible(child)) continue;
            RECT r;
            GetWindowRect(child, &r);
            MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
            POINT old;
            SetViewportOrgEx(surface.Dc(), r.left - area.Left, r.top - area.Top, &old);
            SendMessageW(child, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(surface.Dc()), PRF_CLIENT | PRF_ERASEBKGND);
            SetViewportOrgEx(surface.Dc(), old.x, old.y, nullptr);
        }
    }
    GdiFlush();
    out.Reset(surface.Width(), surface.Height(), TBufferFormat::BGRX32);
    for (int y = 0; y < out.Height(); ++y) {
        std::memcpy(out.Row(y), surface.Bits() + size_t(y) * size_t(surface.Stride()), size_t(out.Width()) * 4);
        for (int x = 0; x < out.Width(); ++x) out.Row(y)[size_t(x) * 4 + 3] = 0xFF;
    }
    return out;
}

}  // namespace

void RenderForm(TForm* f, TBitmap* target)
{
    const TPixelBuffer p = PaintArea(f, {0, 0, f->ClientWidth(), f->ClientHeight()}, 1, true);
    target->SetPixelFormat(pf24bit);
    target->SetSize(p.Width(), p.Height());
    TPixelBuffer& pixels = BitmapPixelsForWrite(*target);
    for (int y = 0; y < p.Height(); ++y)
        for (int x = 0; x < p.Width(); ++x) pixels.SetRgb(x, y, p.Rgb(x, y));
}

TPixelBuffer RenderFormScaled(TForm* f, int n) { return PaintArea(f, {0, 0, f->ClientWidth(), f->ClientHeight()}, n, false); }

TPixelBuffer RenderControlScaled(TControl* c, int n)
{
    TForm* f = c->ParentForm();
    if (!f) {
        ADD_FAILURE() << "the control is on no form";
        return {};
    }
    return PaintArea(f, c->BoundsInWindow(), n, false);
}

TColor DesktopPaletteColor(TColor systemColor) { return TColor(GetSysColor(int(systemColor & 0xFF)) & 0xFFFFFF); }

std::string TempDir::MakeFolder()
{
    wchar_t base[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, base);
    std::wstring root(base, n);
    if (!root.empty() && root.back() == L'\\') root.pop_back();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring path = root + L"\\quendrix-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(attempt);
        if (CreateDirectoryW(path.c_str(), nullptr)) {
            // The long form, as the system names the folder when asked for a full path.
            wchar_t full[32768];
            const DWORD len = GetLongPathNameW(path.c_str(), full, 32768);
            return Narrow(len > 0 && len < 32768 ? std::wstring(full, len) : path);
        }
    }
    ADD_FAILURE() << "no temporary folder";
    return Narrow(root);
}

// ---------------------------------------------------------------- a full disk

// The program's file code writes through kernel32's WriteFile and cuts through
// SetEndOfFile, both reached through the executable's import table. While a limit is
// set, the table leads to stand-ins that let a file grow to the limit and no further:
// what fits is written, then the write fails as the system's does on a full disk.
namespace {

using TWriteFile = BOOL(WINAPI*)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
using TSetEndOfFile = BOOL(WINAPI*)(HANDLE);

TWriteFile gWriteFile = nullptr;
TSetEndOfFile gSetEndOfFile = nullptr;
unsigned long long gLimit = 0;

bool Position(HANDLE h, unsigned long long& at)
{
    LARGE_INTEGER zero{}, now{};
    if (GetFileType(h) != FILE_TYPE_DISK || !SetFilePointerEx(h, zero, &now, FILE_CURRENT)) return false;
    at = (unsigned long long)(now.QuadPart);
    return true;
}

BOOL WINAPI LimitedWriteFile(HANDLE h, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped)
{
    unsigned long long at = 0;
    if (overlapped || !Position(h, at) || at + size <= gLimit) return gWriteFile(h, data, size, written, overlapped);
    const DWORD room = at >= gLimit ? 0 : DWORD(gLimit - at);
    DWORD done = 0;
    if (room > 0 && !gWriteFile(h, data, room, &done, nullptr)) return FALSE;
    if (written) *written = done;
    if (done > 0) return TRUE;  // a short write, as far as the disk had room
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
}

BOOL WINAPI LimitedSetEndOfFile(HANDLE h)
{
    unsigned long long at = 0;
    if (Position(h, at) && at > gLimit) {
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    return gSetEndOfFile(h);
}

}  // namespace

struct FileSizeLimit::State {
    ImportPatch Write{"kernel32.dll", "WriteFile", reinterpret_cast<void*>(&LimitedWriteFile)};
    ImportPatch Cut{"kernel32.dll", "SetEndOfFile", reinterpret_cast<void*>(&LimitedSetEndOfFile)};
};

FileSizeLimit::FileSizeLimit(unsigned long bytes)
{
    gLimit = bytes;
    FState = std::make_unique<State>();
    gWriteFile = reinterpret_cast<TWriteFile>(FState->Write.Original());
    gSetEndOfFile = reinterpret_cast<TSetEndOfFile>(FState->Cut.Original());
    if (!gWriteFile || !gSetEndOfFile) ADD_FAILURE() << "the file functions are not in the import table";
}

FileSizeLimit::~FileSizeLimit() = default;

// ---------------------------------------------------------------- repaints

struct PaintCounter::State {
    HWND Window = nullptr;
    TRect Area;
    std::function<void()> OnAreaPaint;
    int WindowPaints = 0;
    int AreaPaints = 0;

    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data)
    {
        auto* s = reinterpret_cast<State*>(data);
        if (msg == WM_PAINT) {
            ++s->WindowPaints;
            RECT dirty{};
            const int n = WindowScale(hwnd);
            const RECT area{s->Area.Left * n, s->Area.Top * n, s->Area.Right * n, s->Area.Bottom * n};
            RECT meet;
            if (GetUpdateRect(hwnd, &dirty, FALSE) && IntersectRect(&meet, &dirty, &area)) {
                ++s->AreaPaints;
                if (s->OnAreaPaint) s->OnAreaPaint();
            }
        }
        return DefSubclassProc(hwnd, msg, wp, lp);
    }
};

PaintCounter::PaintCounter(TForm* f, const TRect& area, std::function<void()> onAreaPaint) : FState(std::make_unique<State>())
{
    FState->Window = FormWindow(f);
    FState->Area = area;
    FState->OnAreaPaint = std::move(onAreaPaint);
    if (!FState->Window || !SetWindowSubclass(FState->Window, &State::Proc, 0x51C0, reinterpret_cast<DWORD_PTR>(FState.get())))
        ADD_FAILURE() << "the form's window cannot be watched";
}

PaintCounter::~PaintCounter()
{
    if (FState->Window && IsWindow(FState->Window)) RemoveWindowSubclass(FState->Window, &State::Proc, 0x51C0);
}

int PaintCounter::WindowPaints() const { return FState->WindowPaints; }
int PaintCounter::AreaPaints() const { return FState->AreaPaints; }

// ---------------------------------------------------------------- the clipboard

namespace DesktopClipboard {

namespace {

// Another program may hold the clipboard for a moment.
bool OpenIt()
{
    for (int i = 0; i < 100; ++i) {
        if (OpenClipboard(nullptr)) return true;
        Sleep(10);
    }
    ADD_FAILURE() << "the clipboard cannot be opened";
    return false;
}

}  // namespace

std::string Text()
{
    if (!OpenIt()) return {};
    std::string text;
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* w = static_cast<const wchar_t*>(GlobalLock(h))) {
            text = Narrow(w, wcsnlen(w, GlobalSize(h) / sizeof(wchar_t)));
            GlobalUnlock(h);
        }
    }
    CloseClipboard();
    return text;
}

void SetText(const std::string& text)
{
    const std::wstring w = Wide(text);
    if (!OpenIt()) return;
    EmptyClipboard();
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, (w.size() + 1) * sizeof(wchar_t));
    if (h) {
        auto* p = static_cast<wchar_t*>(GlobalLock(h));
        std::memcpy(p, w.c_str(), (w.size() + 1) * sizeof(wchar_t));
        GlobalUnlock(h);
        if (!SetClipboardData(CF_UNICODETEXT, h)) GlobalFree(h);
    }
    CloseClipboard();
}

bool Picture(TPixelBuffer& picture, bool& hasAlpha)
{
    hasAlpha = false;
    if (!OpenIt()) return false;
    bool found = false;
    // The device-independent form, which the system also makes of any other bitmap format.
    if (HANDLE h = GetClipboardData(CF_DIB)) {
        const auto* info = static_cast<const BITMAPINFOHEADER*>(GlobalLock(h));
        const SIZE_T size = GlobalSize(h);
        if (info && size >= sizeof(BITMAPINFOHEADER) && (info->biBitCount == 24 || info->biBitCount == 32) &&
            (info->biCompression == BI_RGB || info->biCompression == BI_BITFIELDS)) {
            const int w = info->biWidth, h2 = info->biHeight < 0 ? -info->biHeight : info->biHeight;
            const bool bottomUp = info->biHeight > 0;
            size_t offset = info->biSize;
            if (info->biCompression == BI_BITFIELDS && info->biSize == sizeof(BITMAPINFOHEADER)) offset += 12;
            offset += size_t(info->biClrUsed) * 4;
            if (info->biBitCount == 32 && info->biSize >= sizeof(BITMAPV4HEADER) &&
                reinterpret_cast<const BITMAPV4HEADER*>(info)->bV4AlphaMask != 0)
                hasAlpha = true;
            const int bpp = info->biBitCount / 8;
            const size_t stride = (size_t(w) * size_t(bpp) + 3) & ~size_t(3);
            if (w > 0 && h2 > 0 && offset + stride * size_t(h2) <= size) {
                const auto* bits = reinterpret_cast<const uint8_t*>(info) + offset;
                picture.Reset(w, h2, TBufferFormat::BGRX32);
                for (int y = 0; y < h2; ++y) {
                    const uint8_t* row = bits + stride * size_t(bottomUp ? h2 - 1 - y : y);
                    for (int x = 0; x < w; ++x) {
                        const uint8_t* p = row + size_t(x) * size_t(bpp);
                        picture.SetRgb(x, y, uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
                    }
                }
                found = true;
            }
        }
        if (info) GlobalUnlock(h);
    }
    CloseClipboard();
    return found;
}

}  // namespace DesktopClipboard

// ---------------------------------------------------------------- the opener

// The shell opens an address of a scheme with the command registered for the scheme in
// the classes (Wine reads only the machine's, which its user may write). For the test scheme that is this test program itself, which
// notes the address in a file of the recorder's (see main.cpp) and ends.
struct OpenRecorder::State {
    TempDir Folder;
    std::string Log;
};

namespace {

const wchar_t kSchemeKey[] = L"quendrix-test";

void SetValue(const std::wstring& key, const wchar_t* name, const std::wstring& value)
{
    HKEY k = nullptr;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr) != ERROR_SUCCESS) {
        ADD_FAILURE() << "the opener's key cannot be made";
        return;
    }
    RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), DWORD((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(k);
}

std::vector<std::string> Lines(const std::string& path)
{
    std::ifstream in(std::filesystem::path(Wide(path)), std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

OpenRecorder::OpenRecorder() : FState(std::make_unique<State>())
{
    FState->Log = FState->Folder.File("geoeffnet.txt");
    wchar_t exe[32768];
    const DWORD n = GetModuleFileNameW(nullptr, exe, 32768);
    const std::wstring command = L"\"" + std::wstring(exe, n) + L"\" --record-open \"" + Wide(FState->Log) + L"\" \"%1\"";
    SetValue(kSchemeKey, L"", L"URL:quendrix-test");
    SetValue(kSchemeKey, L"URL Protocol", L"");
    SetValue(std::wstring(kSchemeKey) + L"\\shell\\open\\command", L"", command);
}

OpenRecorder::~OpenRecorder() { RegDeleteTreeW(HKEY_CLASSES_ROOT, kSchemeKey); }

std::vector<std::string> OpenRecorder::Opened() const
{
    // Each opening starts a process of its own, which takes its time (seconds, under
    // Wine on a busy machine): the first address is waited for as long as it may take;
    // once one has come, what was handed over has arrived when nothing more has come for
    // a while.
    std::vector<std::string> seen = Lines(FState->Log);
    auto quietSince = std::chrono::steady_clock::now();
    const auto start = quietSince;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(15) &&
           (seen.empty() || std::chrono::steady_clock::now() - quietSince < std::chrono::milliseconds(2500))) {
        Sleep(50);
        std::vector<std::string> now = Lines(FState->Log);
        if (now != seen) {
            seen = std::move(now);
            quietSince = std::chrono::steady_clock::now();
        }
    }
    return seen;
}
