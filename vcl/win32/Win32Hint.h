// Hints on Win32: a tracking tooltip of the system's tooltip control that shows when the
// pointer rests over a window for a moment, asks the window what to show there, and goes
// when the pointer leaves the area the hint belongs to, at a press, or after the
// application's hint time.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "Classes.h"

class THintWindow {
public:
    // What to show at a client point of the owner: the text and the client area it
    // belongs to (device pixels); false for nothing.
    using TAsk = std::function<bool(POINT client, std::string& text, RECT& area)>;

    explicit THintWindow(TAsk ask);
    ~THintWindow();
    THintWindow(const THintWindow&) = delete;
    THintWindow& operator=(const THintWindow&) = delete;

    void Attach(HWND owner);
    void Detach();
    // The pointer moved to a client point of the owner.
    void Moved(POINT client);
    // The pointer left the owner.
    void Left();
    void Hide();
    // Shows the text at a screen point until the pointer leaves `area` (client, device
    // pixels) or the time is up; an empty text hides the hint.
    void Show(const std::string& text, POINT screen, const RECT& area, int milliseconds);
    void Show(const std::string& text, TPoint screen, const RECT& area, int milliseconds)
    {
        Show(text, POINT{screen.X, screen.Y}, area, milliseconds);
    }

private:
    static void CALLBACK OnTimer(HWND, UINT, UINT_PTR id, DWORD);
    void Rest();
    void StopTimer(UINT_PTR& id);

    TAsk FAsk;
    HWND FOwner = nullptr;
    HWND FTip = nullptr;
    std::wstring FText;
    bool FShown = false;
    // The area of the hint shown last: it does not show again until the pointer has
    // left it.
    RECT FArea{0, 0, 0, 0};
    bool FHaveArea = false;
    POINT FLast{-1, -1};
    UINT_PTR FRestTimer = 0;
    UINT_PTR FHideTimer = 0;
};
