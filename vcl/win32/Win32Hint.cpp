// The hint window: see Win32Hint.h.
#include "win32/Win32Hint.h"

#include <commctrl.h>

#include <map>

#include "Forms.h"
#include "win32/Win32Internal.h"

namespace {

// How long the pointer rests before a hint shows, as the classic application's default.
constexpr UINT kHintPause = 500;

std::map<UINT_PTR, THintWindow*>& Timers()
{
    static std::map<UINT_PTR, THintWindow*> timers;
    return timers;
}

bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

}  // namespace

THintWindow::THintWindow(TAsk ask) : FAsk(std::move(ask)) {}

THintWindow::~THintWindow() { Detach(); }

void THintWindow::Attach(HWND owner)
{
    FOwner = owner;
    // The tip window belongs to no window: a topmost window that a form owns keeps Wine
    // from making the form itself topmost (it puts the form below the tip and leaves it
    // in the ordinary band). Being topmost itself, the tip shows above every window all
    // the same; it goes with the window it serves, in Detach.
    FTip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, ProgramInstance(),
                           nullptr);
    if (!FTip) return;
    TTTOOLINFOW ti{};
    ti.cbSize = sizeof(ti);
    ti.uFlags = TTF_TRACK | TTF_ABSOLUTE;
    ti.hwnd = owner;
    ti.uId = 1;
    ti.lpszText = const_cast<wchar_t*>(L"");
    SendMessageW(FTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    // Line breaks in a hint break its lines.
    SendMessageW(FTip, TTM_SETMAXTIPWIDTH, 0, 1000);
}

void THintWindow::Detach()
{
    StopTimer(FRestTimer);
    StopTimer(FHideTimer);
    if (FTip) DestroyWindow(FTip);
    FTip = nullptr;
    FOwner = nullptr;
}

void THintWindow::StopTimer(UINT_PTR& id)
{
    if (!id) return;
    KillTimer(nullptr, id);
    Timers().erase(id);
    id = 0;
}

void CALLBACK THintWindow::OnTimer(HWND, UINT, UINT_PTR id, DWORD)
{
    auto it = Timers().find(id);
    if (it == Timers().end()) {
        KillTimer(nullptr, id);
        return;
    }
    THintWindow* h = it->second;
    if (id == h->FRestTimer) {
        h->StopTimer(h->FRestTimer);
        Guarded([&] { h->Rest(); });
    } else if (id == h->FHideTimer) {
        h->StopTimer(h->FHideTimer);
        h->Hide();
    }
}

void THintWindow::Moved(POINT client)
{
    if (client.x == FLast.x && client.y == FLast.y) return;
    FLast = client;
    if (FHaveArea && !Inside(FArea, client)) {
        FHaveArea = false;
        Hide();
    }
    if (FHaveArea) return;
    // The pointer is moving: the hint waits until it rests.
    StopTimer(FRestTimer);
    FRestTimer = SetTimer(nullptr, 0, kHintPause, OnTimer);
    if (FRestTimer) Timers()[FRestTimer] = this;
}

void THintWindow::Left()
{
    StopTimer(FRestTimer);
    FHaveArea = false;
    FLast = {-1, -1};
    Hide();
}

void THintWindow::Rest()
{
    if (!FOwner || FHaveArea) return;
    POINT screen;
    if (!GetCursorPos(&screen)) return;
    if (WindowFromPoint(screen) != FOwner) return;
    POINT client = screen;
    ScreenToClient(FOwner, &client);
    std::string text;
    RECT area{};
    if (!FAsk || !FAsk(client, text, area) || text.empty()) return;
    const int hide = Application ? Application->HintHidePause() : 2500;
    // Below the pointer, as the classic hint stands.
    Show(text, POINT{screen.x, screen.y + GetSystemMetrics(SM_CYCURSOR) * 2 / 3}, area, hide);
}

void THintWindow::Show(const std::string& text, POINT screen, const RECT& area, int milliseconds)
{
    if (!FTip || text.empty()) {
        Hide();
        return;
    }
    FText = WideWithCrLf(text);
    TTTOOLINFOW ti{};
    ti.cbSize = sizeof(ti);
    ti.hwnd = FOwner;
    ti.uId = 1;
    ti.lpszText = FText.data();
    SendMessageW(FTip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
    SendMessageW(FTip, TTM_TRACKPOSITION, 0, MAKELPARAM(screen.x, screen.y));
    SendMessageW(FTip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&ti));
    FShown = true;
    FArea = area;
    FHaveArea = true;
    StopTimer(FHideTimer);
    if (milliseconds > 0) {
        FHideTimer = SetTimer(nullptr, 0, UINT(milliseconds), OnTimer);
        if (FHideTimer) Timers()[FHideTimer] = this;
    }
}

void THintWindow::Hide()
{
    StopTimer(FHideTimer);
    if (!FTip || !FShown) return;
    TTTOOLINFOW ti{};
    ti.cbSize = sizeof(ti);
    ti.hwnd = FOwner;
    ti.uId = 1;
    SendMessageW(FTip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&ti));
    FShown = false;
}
