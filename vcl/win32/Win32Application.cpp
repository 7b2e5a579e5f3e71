// The platform on Win32: the message loop in the classic way (peek, dispatch, idle, then
// wait for the next message), a hidden window that carries posted work, timers and the
// messages the system sends every top-level window (activation of the application, the
// end of the session), and the dialogs and popups that have to close when the program
// ends.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "DisplayBackend.h"
#include "Forms.h"
#include "win32/Win32Internal.h"


namespace {

constexpr UINT kRunPosted = WM_APP + 1;
constexpr UINT kWake = WM_APP + 2;
// Posted at the start of a pass of the loop, behind everything that is pending then.
constexpr UINT kPassMark = WM_APP + 3;

TPlatformEvents* gEvents = nullptr;
HWND gMessageWindow = nullptr;

// Work handed to the loop by Post, from any thread: one message of kRunPosted for each.
std::mutex gPostedLock;
std::deque<std::function<void()>> gPosted;

// The marks of passes that another loop took from the queue (a nested pass, a menu's
// or a dialog's loop): their pass has reached its end.
std::vector<WPARAM> gMarksTaken;
WPARAM gLastMark = 0;

// Timers of After, by their id on the hidden window.
std::map<UINT_PTR, std::function<void()>> gTimers;
UINT_PTR gNextTimer = 1;

// The platform's own dialogs and popups that are open.
std::vector<std::pair<HWND, std::function<void()>>> gModals;

// The oldest work, one per message: what the work posts in turn comes after whatever
// was pending before it, as every posted message does.
void RunPosted()
{
    std::function<void()> f;
    {
        std::lock_guard<std::mutex> lock(gPostedLock);
        if (gPosted.empty()) return;
        f = std::move(gPosted.front());
        gPosted.pop_front();
    }
    Guarded(f);
}

bool MarkTaken(WPARAM mark)
{
    const auto it = std::find(gMarksTaken.begin(), gMarksTaken.end(), mark);
    if (it == gMarksTaken.end()) return false;
    gMarksTaken.erase(it);
    return true;
}

bool OwnProcessActive()
{
    HWND fg = GetForegroundWindow();
    if (!fg) return false;
    DWORD pid = 0;
    GetWindowThreadProcessId(fg, &pid);
    return pid == GetCurrentProcessId();
}

LRESULT CALLBACK MessageWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (LRESULT menuResult = 0; MenuOwnerMessage(msg, wp, lp, menuResult)) return menuResult;
    switch (msg) {
    case kRunPosted:
        RunPosted();
        return 0;
    case kWake:
        return 0;
    case kPassMark:
        gMarksTaken.push_back(wp);
        return 0;
    case WM_TIMER: {
        KillTimer(hwnd, wp);
        auto it = gTimers.find(wp);
        if (it == gTimers.end()) return 0;
        std::function<void()> f = std::move(it->second);
        gTimers.erase(it);
        Guarded(f);
        return 0;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
        // A track bar tells its scrolls to the window it was made in, this one (the
        // system's track bar keeps that window, whatever parent it gets later): the
        // track bar's peer handles them, as when its form's window passes them on.
        if (lp) SendMessageW(reinterpret_cast<HWND>(lp), kTrackBarScrolled, wp, 0);
        return 0;
    case WM_ACTIVATEAPP:
        if (gEvents) Guarded([&] { gEvents->PlatformActivated(wp != FALSE); });
        return 0;
    case WM_DISPLAYCHANGE:
    case WM_SETTINGCHANGE:
        // Monitors came, went, moved or changed their resolution or scale.
        ForgetMonitors();
        break;
    case WM_QUERYENDSESSION:
        // The program never holds the session up: its close saves without asking.
        return TRUE;
    case WM_ENDSESSION:
        // Once this returns, the system may end the process at any moment: the close and
        // its save happen now.
        if (wp && gEvents) Guarded([&] { gEvents->PlatformEndSession(); });
        return 0;
    default: break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

void CreateMessageWindow()
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = MessageWindowProc;
    wc.hInstance = ProgramInstance();
    wc.lpszClassName = L"QuendrixMessages";
    RegisterClassExW(&wc);
    // A hidden top-level window, not a message-only one: the system sends the end of the
    // session and the activation of the application only to top-level windows.
    gMessageWindow = CreateWindowExW(WS_EX_TOOLWINDOW, wc.lpszClassName, L"Quendrix", WS_POPUP, 0, 0, 0, 0, nullptr,
                                     nullptr, ProgramInstance(), nullptr);
}

// Gives a key to the form before the focused control, where the form asks for it; true
// when the form consumed it.
bool PreviewKey(const MSG& msg)
{
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
    HWND root = GetAncestor(msg.hwnd, GA_ROOT);
    if (!root || root == msg.hwnd) return false;
    TForm* form = FormOfWindow(root);
    if (!form || !form->KeyPreview()) return false;
    bool consumed = false;
    WORD key = WORD(msg.wParam);
    Guarded([&] { consumed = form->KeyDown(key, ShiftNow(0, false)); });
    return consumed;
}

class TWin32EventLoop : public TEventLoop {
public:
    // Handles what is pending now, once; what arrives meanwhile waits for the next pass,
    // so that work which posts work, or a stream of messages, cannot keep idle
    // processing away. Posted messages come in the order they were posted: a mark
    // posted at the start ends them. Input, paints and timers come after posted
    // messages; those pending at the mark are handled after it, a paint only where one
    // was pending when the pass began.
    void ProcessEvents(bool wait) override
    {
        if (wait) MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        // What kinds of messages wait now. Each question to the queue is a trip to the
        // window server (under Wine a round trip to another process), and a live frame
        // runs this twice: only the kinds that are there are asked for. A repaint asked
        // for during the pass (a readout that a handler changed) joins the window's
        // repaint of the next pass instead of making one of its own.
        const UINT pending = HIWORD(GetQueueStatus(QS_ALLINPUT));
        if (!pending) return;
        if (pending & QS_POSTMESSAGE) {
            const WPARAM mark = ++gLastMark;
            if (!gMessageWindow || !PostMessageW(gMessageWindow, kPassMark, mark, 0)) {
                Handle(0, 0);
                return;
            }
            MSG msg;
            while (!MarkTaken(mark) && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.hwnd == gMessageWindow && msg.message == kPassMark) {
                    if (msg.wParam == mark) break;
                    gMarksTaken.push_back(msg.wParam);  // an outer pass's: it ends there too
                    continue;
                }
                if (!Dispatch(msg)) return;
            }
        }
        const UINT kinds = ((pending & QS_INPUT) ? PM_QS_INPUT : 0) | ((pending & QS_SENDMESSAGE) ? PM_QS_SENDMESSAGE : 0) |
                           ((pending & QS_PAINT) ? PM_QS_PAINT : 0);
        if (kinds) Handle(kinds, 0);
        if (pending & QS_TIMER) Handle(0, WM_TIMER);
    }
    void FreeDeferred() override {}
    void Wake() override
    {
        if (gMessageWindow) PostMessageW(gMessageWindow, kWake, 0, 0);
    }
    void Post(std::function<void()> f) override
    {
        {
            std::lock_guard<std::mutex> lock(gPostedLock);
            gPosted.push_back(std::move(f));
        }
        if (gMessageWindow) PostMessageW(gMessageWindow, kRunPosted, 0, 0);
    }
    void After(int milliseconds, std::function<void()> f) override
    {
        if (!gMessageWindow) return;
        const UINT_PTR id = gNextTimer++;
        gTimers.emplace(id, std::move(f));
        SetTimer(gMessageWindow, id, UINT(std::max(milliseconds, USER_TIMER_MINIMUM)), nullptr);
    }

private:
    // Hands a message on; false when the loop is to end here (a quit for a loop further
    // out).
    static bool Dispatch(MSG& msg)
    {
        if (msg.message == WM_QUIT) {
            // Nothing of ours quits the loop this way; a stray one is passed on to
            // whoever waits for it further out.
            PostQuitMessage(int(msg.wParam));
            return false;
        }
        if (DialogMessage(msg)) return true;
        if (PreviewKey(msg)) return true;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        return true;
    }
    // Handles the messages of the kinds in `flags` (0: all) of one number (0: any)
    // that are there, for at most 50 ms.
    static void Handle(UINT flags, UINT only)
    {
        MSG msg;
        const DWORD start = GetTickCount();
        while (PeekMessageW(&msg, nullptr, only, only, PM_REMOVE | flags)) {
            if (msg.hwnd == gMessageWindow && msg.message == kPassMark) {
                gMarksTaken.push_back(msg.wParam);
                continue;
            }
            if (!Dispatch(msg)) return;
            if (GetTickCount() - start > 50) return;
        }
    }
};

BOOL CALLBACK CollectWorkArea(HMONITOR monitor, HDC, LPRECT, LPARAM data)
{
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoW(monitor, &info)) return TRUE;
    auto* out = reinterpret_cast<std::vector<std::pair<TRect, bool>>*>(data);
    const RECT& r = info.rcWork;
    out->push_back({{r.left, r.top, r.right, r.bottom}, (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
    return TRUE;
}

HCURSOR gOverrideCursor = nullptr;

class TWin32Platform : public TPlatform {
public:
    explicit TWin32Platform(TPlatformEvents& events)
    {
        gEvents = &events;
        // The manifest makes the program per-monitor aware; a test program without one
        // asks for it here.
        SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_BAR_CLASSES | ICC_WIN95_CLASSES};
        InitCommonControlsEx(&icc);
        CreateMessageWindow();
    }
    ~TWin32Platform() override
    {
        if (gMessageWindow) {
            for (auto& t : gTimers) KillTimer(gMessageWindow, t.first);
            DestroyWindow(gMessageWindow);
        }
        gMessageWindow = nullptr;
        gTimers.clear();
        {
            std::lock_guard<std::mutex> lock(gPostedLock);
            gPosted.clear();
        }
        gEvents = nullptr;
    }

    TEventLoop& Loop() override { return FLoop; }
    bool ApplicationActive() const override { return OwnProcessActive(); }
    void CloseModals() override
    {
        // A popup menu's own loop ends with EndMenu; each dialog is cancelled.
        EndMenu();
        const auto open = gModals;
        for (const auto& m : open) Guarded(m.second);
    }
    bool PopupShowing() const override { return PopupMenuShowing(); }
    void ShowError(const std::string& title, const std::string& text) override { ShowClassicMessage(title, text, true); }
    void SetOverrideCursor(TCursor c) override
    {
        gOverrideCursor = c == crDefault ? nullptr : CursorOf(c);
        if (gOverrideCursor) {
            ::SetCursor(gOverrideCursor);
        } else {
            // Each window sets its own cursor again on the next WM_SETCURSOR.
            POINT pt;
            if (::GetCursorPos(&pt)) SetCursorPos(pt.x, pt.y);
        }
    }
    std::vector<TRect> Monitors() const override { return PlatformMonitors(); }
    std::vector<TRect> WorkAreas() const override
    {
        std::vector<std::pair<TRect, bool>> found;
        EnumDisplayMonitors(nullptr, nullptr, CollectWorkArea, reinterpret_cast<LPARAM>(&found));
        std::stable_partition(found.begin(), found.end(), [](const auto& m) { return m.second; });
        std::vector<TRect> out;
        for (const auto& m : found) out.push_back(m.first);
        return out;
    }
    std::string ExeName() const override
    {
        std::wstring path(MAX_PATH, L'\0');
        for (;;) {
            const DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
            if (n == 0) return {};
            if (n < path.size()) {
                path.resize(n);
                return Narrow(path);
            }
            path.resize(path.size() * 2);
        }
    }

private:
    TWin32EventLoop FLoop;
};

}  // namespace

std::unique_ptr<TPlatform> StartPlatform(int&, char**, TPlatformEvents& events)
{
    return std::make_unique<TWin32Platform>(events);
}

HWND MessageWindow() { return gMessageWindow; }
TPlatformEvents* PlatformEvents() { return gEvents; }
HINSTANCE ProgramInstance() { return GetModuleHandleW(nullptr); }
HCURSOR OverrideCursor() { return gOverrideCursor; }

void RegisterModal(HWND window, std::function<void()> close)
{
    gModals.emplace_back(window, std::move(close));
}

void UnregisterModal(HWND window)
{
    gModals.erase(std::remove_if(gModals.begin(), gModals.end(), [&](const auto& m) { return m.first == window; }),
                  gModals.end());
}

bool DialogMessage(MSG& msg)
{
    for (const auto& m : gModals)
        if (m.first && IsWindow(m.first) && IsDialogMessageW(m.first, &msg)) return true;
    return false;
}

HCURSOR CursorOf(TCursor cursor)
{
    switch (cursor) {
    case crHandPoint: return LoadCursorW(nullptr, IDC_HAND);
    case crCross: return LoadCursorW(nullptr, IDC_CROSS);
    case crIBeam: return LoadCursorW(nullptr, IDC_IBEAM);
    case crHourGlass: return LoadCursorW(nullptr, IDC_WAIT);
    default: return LoadCursorW(nullptr, IDC_ARROW);
    }
}

TShiftState ShiftNow(WPARAM mouseKeys, bool fromMouse)
{
    TShiftState s;
    if (GetKeyState(VK_SHIFT) < 0) s.Include(ssShift);
    if (GetKeyState(VK_CONTROL) < 0) s.Include(ssCtrl);
    if (GetKeyState(VK_MENU) < 0) s.Include(ssAlt);
    if (fromMouse) {
        if (mouseKeys & MK_LBUTTON) s.Include(ssLeft);
        if (mouseKeys & MK_RBUTTON) s.Include(ssRight);
        if (mouseKeys & MK_MBUTTON) s.Include(ssMiddle);
    }
    return s;
}
