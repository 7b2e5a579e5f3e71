// Operating-system services under their classic names: a device context of the
// display, the pointer position, text alignment, sleeping and the desktop's opener.
#pragma once

#include <string>

#include "Classes.h"
#include "Graphics.h"

#include "ClassicNamesBegin.h"

namespace vcl {

using HWND = void*;
using UINT = unsigned;

// A device context for the driver "DISPLAY": every read of it reads the screen. The
// other arguments are accepted for the classic signature and must be empty.
HDC CreateDC(const char* driver, const char* device, const char* output, const void* initData);
bool DeleteDC(HDC dc);

// False where the desktop does not tell where the pointer is now (a Wayland desktop whose
// screen cast does not show it); p then holds the best guess.
bool GetCursorPos(TPoint& p);

// Returns the previous alignment.
UINT SetTextAlign(HDC dc, UINT align);
UINT GetTextAlign(HDC dc);

// What a device context is: LOGPIXELSX and LOGPIXELSY give its pixels per inch, 96 for
// one device pixel per design pixel. A window on a screen scaled by a whole factor N
// paints with 96 * N: its design pixels are N x N device pixels.
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
int GetDeviceCaps(HDC dc, int index);

void Sleep(unsigned milliseconds);

constexpr int SW_SHOWNORMAL = 1;
// Opens a document, program or address with the desktop's opener (never through a
// shell). Only the verb "open" is known. Returns a value above 32 on success.
intptr_t ShellExecute(HWND owner, const char* verb, const std::string& file, const char* params, const char* dir,
                      int show);

// Which path the display device reads through ("xcb-shm", "xcb", "portal", "qt", "fake").
const char* DisplayPath(HDC dc);
// What a display device context shows instead of the screen while the desktop does not
// (or no longer) let the program see it, as one short line for the view; empty while the
// screen can be read.
std::string DisplayStatusLine(HDC dc);
// Whether the desktop picks colours itself (it shows the screen, but not the pointer):
// a read of a pixel then asks the user to point at one.
bool DisplayPicksItself(HDC dc);

}  // namespace vcl

#include "ClassicNamesEnd.h"
