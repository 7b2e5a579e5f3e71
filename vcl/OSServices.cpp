/*
 * Answers classic system calls through the layer's display device, pointer query and platform
 * opener. A context from CreateDC owns its display device until DeleteDC frees both. The display
 * queries at the end read that device, and give an empty or false answer for a context without
 * one.
 */
#include "OSServices.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "Display.h"
#include "Internal.h"
#include "Platform.h"

namespace vcl {


HDC CreateDC(const char* driver, const char* device, const char* output, const void* initData)
{
    if (!driver || std::strcmp(driver, "DISPLAY") != 0 || device || output || initData) return nullptr;
    auto* dc = new TDeviceContext;
    dc->kind = TDeviceContext::Display;
    dc->display = new TDisplayDevice;
    return dc;
}

bool DeleteDC(HDC dc)
{
    // The context of a window or bitmap is refused here, not freed.
    if (!dc || dc->kind != TDeviceContext::Display) return false;
    delete dc->display;
    delete dc;
    return true;
}

bool GetCursorPos(TPoint& p) { return QueryPointerPosition(p); }

UINT SetTextAlign(HDC dc, UINT align)
{
    if (!dc) return 0;
    UINT old = dc->textAlign;
    dc->textAlign = align;
    return old;
}

UINT GetTextAlign(HDC dc) { return dc ? dc->textAlign : 0; }

// A window painting at scale 2 gives 96 * 2 = 192; a null context or a window without a device
// gives 96.
int GetDeviceCaps(HDC dc, int index)
{
    if (index != LOGPIXELSX && index != LOGPIXELSY) return 0;
    // Bitmaps and the screen count in device pixels; a window while it paints in design
    // pixels of its screen's scale.
    return 96 * (dc && dc->kind == TDeviceContext::Window && dc->device ? dc->device->Scale() : 1);
}

void Sleep(unsigned milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

intptr_t ShellExecute(HWND, const char* verb, const std::string& file, const char*, const char*, int)
{
    if (!verb || std::strcmp(verb, "open") != 0 || file.empty()) return 2;  // ERROR_FILE_NOT_FOUND
    // Callers test for a value above 32, so 42 reports success and 2 failure.
    return PlatformOpen(file) ? 42 : 2;
}

const char* DisplayPath(HDC dc) { return dc && dc->display ? dc->display->Path() : ""; }

std::string DisplayStatusLine(HDC dc) { return dc && dc->display ? dc->display->StatusLine() : std::string(); }

bool DisplayPicksItself(HDC dc) { return dc && dc->display && dc->display->PicksItself(); }

}  // namespace vcl
