// Operating-system services under their classic names: a device context of the
// display, the pointer position, text alignment, sleeping and the desktop's opener.
#pragma once

#include <string>

#include "Classes.h"
#include "Graphics.h"

using HWND = void*;
using UINT = unsigned;

// A device context for the driver "DISPLAY": every read of it reads the screen. The
// other arguments are accepted for the classic signature and must be empty.
HDC CreateDC(const char* driver, const char* device, const char* output, const void* initData);
bool DeleteDC(HDC dc);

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

// Which path the display device reads through ("xcb-shm", "xcb", "qt", "fake").
const char* DisplayPath(HDC dc);
