// The Win32 backend's own helpers: text between the layer's UTF-8 and the API's UTF-16,
// the whole scale factor of a window, the paint device on a device-independent bitmap,
// and the message loop's hooks. Only files of vcl/win32/ and the Windows tests include
// this.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Internal.h"
#include "PaintDevice.h"
#include "PixelBuffer.h"
#include "Platform.h"

// ---------------------------------------------------------------- text

std::wstring Wide(const std::string& utf8);
std::string Narrow(const wchar_t* utf16, size_t length);
inline std::string Narrow(const std::wstring& utf16) { return Narrow(utf16.data(), utf16.size()); }

// Line breaks as the API's controls and message boxes want them (CR LF).
std::wstring WideWithCrLf(const std::string& utf8);

// ---------------------------------------------------------------- scale

// Device pixels per design pixel for a number of dots per inch: the whole factor nearest
// to dpi / 96, half up, never below 1 (a fraction would split the design's one-pixel
// lines into uneven runs).
int WholeScale(int dpi);
// The window's dots per inch (its monitor's, where the system says), and the factor.
int WindowDpi(HWND window);
inline int WindowScale(HWND window) { return WholeScale(WindowDpi(window)); }

// ---------------------------------------------------------------- painting

// A device-independent bitmap with its own memory DC: the back buffer of a window, or
// where a picture is drawn with GDI.
class TDibSurface {
public:
    TDibSurface() = default;
    ~TDibSurface();
    TDibSurface(const TDibSurface&) = delete;
    TDibSurface& operator=(const TDibSurface&) = delete;
    // Top-down, 24 or 32 bits per pixel, rows padded to four bytes as TPixelBuffer's are.
    // Keeps the bitmap where the size and format stay; false when GDI has no room.
    bool Ensure(int width, int height, int bitsPerPixel);
    // As Ensure, but a bigger bitmap of the format is kept: for scratch pictures of
    // changing sizes, whose users look at the top-left part only.
    bool EnsureRoom(int width, int height, int bitsPerPixel);
    HDC Dc() const { return FDc; }
    uint8_t* Bits() const { return FBits; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    int BitsPerPixel() const { return FBpp; }
    int Stride() const { return ((FWidth * FBpp / 8) + 3) & ~3; }

private:
    HDC FDc = nullptr;
    HBITMAP FBitmap = nullptr;
    HGDIOBJ FOld = nullptr;
    uint8_t* FBits = nullptr;
    int FWidth = 0, FHeight = 0, FBpp = 0;
};

// A paint device on a DIB surface, N device pixels per design pixel.
std::unique_ptr<TPaintDevice> SurfaceDevice(TDibSurface& surface, int scale);

// The font face GDI made for a description.
HFONT FaceFont(const TFontFace& face);

// A BITMAPINFO that describes a picture's memory as it is (top-down).
struct TPictureInfo {
    BITMAPINFOHEADER Header{};
    explicit TPictureInfo(const TPixelBuffer& picture);
    const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(&Header); }
};

// ---------------------------------------------------------------- the loop

// The application's hidden window, which carries posted work and timers.
HWND MessageWindow();
// The system said that the monitors changed: the next question asks it again.
void ForgetMonitors();
// The platform's events, while the platform runs.
TPlatformEvents* PlatformEvents();
// The program's instance handle.
HINSTANCE ProgramInstance();

// A dialog or popup of the platform's own that the program has open, and that
// CloseModals must end: `close` ends it (a cancel).
void RegisterModal(HWND window, std::function<void()> close);
void UnregisterModal(HWND window);
// Whether the message was meant for an open modeless dialog and has been handled there.
bool DialogMessage(MSG& msg);

// The cursor handle for a classic cursor.
HCURSOR CursorOf(TCursor cursor);
// The layer's virtual key for a key of the API (the same codes), and the shift state of
// the keyboard and the buttons now.
TShiftState ShiftNow(WPARAM mouseKeys, bool fromMouse);
// The application-wide cursor override, or nullptr.
HCURSOR OverrideCursor();

// ---------------------------------------------------------------- windows

class TForm;
// The form whose window this is, or nullptr.
TForm* FormOfWindow(HWND window);
// The window of a control: its own, or its nearest parent's.
HWND ControlWindow(const TControl* control);

// Sent by a form's window to a track bar inside it when the track bar reported a
// scroll (WM_HSCROLL or WM_VSCROLL's code in wParam).
constexpr UINT kTrackBarScrolled = WM_APP + 10;

// ---------------------------------------------------------------- menus and dialogs

// Whether a popup menu of the program is open now.
bool PopupMenuShowing();
// Handles what an open popup menu of the program asks of its owner window (the size and
// the painting of owner-drawn items); true when the message was one of those, with the
// window procedure's result. Every window that can own a menu asks this first.
bool MenuOwnerMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);
// A message box in the classic look (the caption, the text, OK; with the error icon
// where `error`), modal to the program's windows, with the application's loop running
// meanwhile so that idle processing goes on as under the classic desktop's modal forms.
void ShowClassicMessage(const std::string& caption, const std::string& text, bool error);
