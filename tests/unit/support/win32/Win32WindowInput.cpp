// Input through the window on Win32: the pointer moves and its buttons press as the
// mouse does (the system's cursor and SendInput, which the system routes to the window
// under the pointer or to the one that holds the capture), keys arrive as the keyboard's messages do (posted to
// the focused window, with the modifier keys down in the thread's key state), and the
// open popup menu and dialogs are the system's own windows.
//
// A popup menu and a dialog run loops of their own, which return only when they close.
// What a test does while one is open (WhenOpened) runs on a thread of its own, in turns
// with the program's thread: the program's thread runs its loop while the test waits,
// and waits while the test runs, so that only one of them ever touches the program. The
// test hands the turn over whenever the program is to handle what the test gave it; the
// program's loop hands it back from a timer, whose message comes only once everything
// given before it has been handled.
#include <windows.h>
#include <commctrl.h>

#include "WindowInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "Internal.h"
#include "Platform.h"
#include "TestSupport.h"
#include "win32/Win32Internal.h"
#include "Win32Turns.h"

namespace WindowInput {

namespace {

// ---------------------------------------------------------------- turns

const DWORD gProgramThread = GetCurrentThreadId();

bool OnProgramThread() { return GetCurrentThreadId() == gProgramThread; }

// The test's thread while something is open, and whose turn it is.
struct TTurns {
    std::mutex Lock;
    std::condition_variable Changed;
    bool TestsTurn = false;
    bool Finished = false;
    // What the test asks of its turn's end: the program runs at least this long, and
    // runs `Task` on its own thread.
    int RunFor = 0;
    std::function<void()> Task;
    std::chrono::steady_clock::time_point Since;
};

TTurns* gTurns = nullptr;
// While the program's thread does a task the test handed it.
int gInTask = 0;

// From the test's thread: the program handles what it was given (and runs `task`, and
// runs on for at least `milliseconds`); the test goes on once it has.
void ProgramsTurn(int milliseconds = 0, std::function<void()> task = {})
{
    TTurns& t = *gTurns;
    std::unique_lock<std::mutex> lock(t.Lock);
    t.RunFor = milliseconds;
    t.Task = std::move(task);
    t.Since = std::chrono::steady_clock::now();
    t.TestsTurn = false;
    t.Changed.notify_all();
    t.Changed.wait(lock, [&] { return t.TestsTurn; });
}

// From the program's thread, at a tick of its loop: gives the test its turn where it
// waits for one and what it asked for is done, and waits until it hands the turn back.
void TestsTurnIfDue()
{
    TTurns& t = *gTurns;
    std::unique_lock<std::mutex> lock(t.Lock);
    if (t.TestsTurn || t.Finished) return;
    if (std::chrono::steady_clock::now() - t.Since < std::chrono::milliseconds(t.RunFor)) return;
    if (t.Task) {
        std::function<void()> task = std::move(t.Task);
        t.Task = nullptr;
        lock.unlock();
        ++gInTask;
        task();
        --gInTask;
        lock.lock();
    }
    t.TestsTurn = true;
    t.Changed.notify_all();
    t.Changed.wait(lock, [&] { return !t.TestsTurn || t.Finished; });
}

// From the program's thread, once the loop that was open has ended: the test's part
// runs to its end now, not at some later pass of a loop, and so never in another test.
void FinishTurns()
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (gTurns && gInTask == 0 && std::chrono::steady_clock::now() < until) {
        {
            std::lock_guard<std::mutex> lock(gTurns->Lock);
            if (gTurns->Finished) return;
        }
        Application->ProcessMessages();
        if (gTurns) TestsTurnIfDue();
        Sleep(1);
    }
}

// Runs f on the program's thread, from whichever thread: there are calls (a message to
// one of the program's windows) that only the program's thread can make while it waits.
void OnProgram(std::function<void()> f)
{
    if (OnProgramThread())
        f();
    else
        ProgramsTurn(0, std::move(f));
}

// The program handles what it has been given: on its own thread every message that is
// there, on the test's thread a turn of the program.
void Settle()
{
    if (!OnProgramThread()) {
        ProgramsTurn();
        return;
    }
    for (int i = 0; i < 1000; ++i) {
        Application->ProcessMessages();
        if (HIWORD(GetQueueStatus(QS_INPUT | QS_POSTMESSAGE | QS_SENDMESSAGE)) == 0) break;
    }
    FinishTurns();
}

// ---------------------------------------------------------------- the pointer

TControl* Windowed(TControl* c)
{
    while (c && !c->Peer()) c = c->Parent();
    return c;
}

// A point of a control (its coordinates) on the screen.
POINT ScreenPoint(TControl* c, int x, int y)
{
    TControl* w = Windowed(c);
    EXPECT_NE(w, nullptr) << "the control is in no window";
    if (!w) return {0, 0};
    TPoint p{x, y};
    if (w != c) {
        const TRect r = c->BoundsInWindow();
        p = {r.Left + x, r.Top + y};
    }
    const TPoint s = w->Peer()->ClientToScreen(p);
    return {s.X, s.Y};
}

POINT ScreenPointOfWindow(TControl* c, TPoint p)
{
    TForm* f = dynamic_cast<TForm*>(c);
    if (!f) f = c->ParentForm();
    EXPECT_NE(f, nullptr);
    if (!f) return {0, 0};
    const TPoint s = f->Window()->ClientToScreen(p);
    return {s.X, s.Y};
}

// The pointer goes there as the mouse takes it: the system moves its cursor and tells
// the window under it (or the one holding the capture). Moved so, rather than by a
// made-up mouse movement, the display's own pointer goes there too: Wine takes the
// pointer's place from the display again at times (when a menu lets go of the mouse).
void MovePointer(POINT at)
{
    // On the program's thread: Wine moves the display's pointer through the thread's
    // own connection to the display, which is the one that holds the pointer while a
    // menu is open.
    OnProgram([at] { SetCursorPos(at.x, at.y); });
    POINT now{};
    GetCursorPos(&now);
    if (now.x != at.x || now.y != at.y) ADD_FAILURE() << "the pointer went to " << now.x << "," << now.y;
    Settle();
}

// The system makes a second press soon after a first one at the same place a double
// click; a press of a test is a single one unless the test makes a double click.
std::chrono::steady_clock::time_point gLastPress;

void PressAt(POINT at, TMouseButton b, bool down)
{
    if (down) {
        const auto since = std::chrono::steady_clock::now() - gLastPress;
        const auto interval = std::chrono::milliseconds(GetDoubleClickTime() + 50);
        if (since < interval) std::this_thread::sleep_for(interval - since);
        gLastPress = std::chrono::steady_clock::now();
    }
    const DWORD flags = b == mbRight  ? (down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP)
                        : b == mbMiddle ? (down ? MOUSEEVENTF_MIDDLEDOWN : MOUSEEVENTF_MIDDLEUP)
                                        : (down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP);
    MovePointer(at);
    OnProgram([flags] {
        INPUT in{};
        in.type = INPUT_MOUSE;
        in.mi.dwFlags = flags;
        SendInput(1, &in, sizeof(in));
    });
    Settle();
}

}  // namespace

void RunOnProgramThread(std::function<void()> f) { OnProgram(std::move(f)); }

void MoveInWindow(TControl* c, TPoint p) { MovePointer(ScreenPointOfWindow(c, p)); }

void MoveTo(TControl* c, int x, int y) { MovePointer(ScreenPoint(c, x, y)); }

void Press(TControl* c, int x, int y, TMouseButton b) { PressAt(ScreenPoint(c, x, y), b, true); }

void Release(TControl* c, int x, int y, TMouseButton b) { PressAt(ScreenPoint(c, x, y), b, false); }

void ReleaseInWindow(TControl* c, TPoint p, TMouseButton b) { PressAt(ScreenPointOfWindow(c, p), b, false); }

void Click(TControl* c, int x, int y, TMouseButton b)
{
    MoveTo(c, x, y);
    Press(c, x, y, b);
    Release(c, x, y, b);
}

void PointerCoveredOver(TControl* c)
{
    // What the system's tracking of the pointer tells a window once the pointer is over
    // another one.
    HWND w = ControlWindow(c);
    OnProgram([w] { SendMessageW(GetAncestor(w, GA_ROOT), WM_MOUSELEAVE, 0, 0); });
    Settle();
}

// ---------------------------------------------------------------- keys

namespace {

// Keyboard messages carry the key's state in lParam: the repeat count, the scan code,
// whether Alt is down, whether the key was down already, and whether it goes up.
LPARAM KeyBits(WORD key, bool alt, bool wasDown, bool up)
{
    const UINT scan = MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
    LPARAM lp = 1 | LPARAM(scan & 0xFF) << 16;
    if (alt) lp |= LPARAM(1) << 29;
    if (wasDown || up) lp |= LPARAM(1) << 30;
    if (up) lp |= LPARAM(1) << 31;
    return lp;
}

// The modifier keys down in the thread's key state while the key's message is handled,
// as they are while a user holds them.
void KeyMessage(TControl* c, WORD key, TShiftState shift, bool repeat, bool up)
{
    HWND w = ControlWindow(c);
    ASSERT_NE(w, nullptr) << "the control has no window";
    const bool alt = shift.Contains(ssAlt);
    OnProgram([&] {
        BYTE before[256], held[256];
        GetKeyboardState(before);
        std::memcpy(held, before, sizeof held);
        const auto set = [&](int vk, bool down) { held[vk] = down ? 0x80 : 0; };
        set(VK_SHIFT, shift.Contains(ssShift));
        set(VK_LSHIFT, shift.Contains(ssShift));
        set(VK_CONTROL, shift.Contains(ssCtrl));
        set(VK_LCONTROL, shift.Contains(ssCtrl));
        set(VK_MENU, alt);
        set(VK_LMENU, alt);
        set(key, !up);
        SetKeyboardState(held);
        const UINT msg = alt ? (up ? WM_SYSKEYUP : WM_SYSKEYDOWN) : (up ? WM_KEYUP : WM_KEYDOWN);
        PostMessageW(w, msg, key, KeyBits(key, alt, repeat, up));
        Settle();
        set(key, false);
        std::memcpy(held + VK_SHIFT, before + VK_SHIFT, 3);
        held[VK_LSHIFT] = before[VK_LSHIFT], held[VK_LCONTROL] = before[VK_LCONTROL], held[VK_LMENU] = before[VK_LMENU];
        SetKeyboardState(held);
    });
}

}  // namespace

void PressKey(TControl* c, WORD key, TShiftState shift, bool repeat) { KeyMessage(c, key, shift, repeat, false); }

void ReleaseKey(TControl* c, WORD key, TShiftState shift) { KeyMessage(c, key, shift, false, true); }

void CloseWindow(TForm* f)
{
    HWND w = ControlWindow(f);
    ASSERT_NE(w, nullptr);
    // The close box: the system's command, which the window's default handling turns
    // into its close message.
    OnProgram([w] { SendMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0); });
    Settle();
}

struct KeyTaker::State {
    HWND Window = nullptr;
    int Presses = 0;
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data)
    {
        if (msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) {
            ++reinterpret_cast<State*>(data)->Presses;
            return 0;
        }
        return DefSubclassProc(hwnd, msg, wp, lp);
    }
};

KeyTaker::KeyTaker(TControl* c) : FState(new State)
{
    FState->Window = ControlWindow(c);
    if (!FState->Window || !SetWindowSubclass(FState->Window, &State::Proc, 0x4B59, reinterpret_cast<DWORD_PTR>(FState)))
        ADD_FAILURE() << "the control's window cannot take keys";
}

KeyTaker::~KeyTaker()
{
    if (FState->Window && IsWindow(FState->Window)) RemoveWindowSubclass(FState->Window, &State::Proc, 0x4B59);
    delete FState;
}

int KeyTaker::Presses() const { return FState->Presses; }

// ---------------------------------------------------------------- hints

namespace {

bool ClassIs(HWND w, const wchar_t* name)
{
    wchar_t cls[64] = {};
    return GetClassNameW(w, cls, 64) && _wcsicmp(cls, name) == 0;
}

// The program's visible top-level windows of a class, topmost first.
std::vector<HWND> ShownWindows(const wchar_t* cls)
{
    struct Search {
        const wchar_t* Class;
        std::vector<HWND> Found;
    } search{cls, {}};
    EnumThreadWindows(
        gProgramThread,
        [](HWND w, LPARAM data) {
            auto* s = reinterpret_cast<Search*>(data);
            if (IsWindowVisible(w) && ClassIs(w, s->Class)) s->Found.push_back(w);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    // The system's menus belong to no thread of the program's: they are the desktop's.
    if (search.Found.empty())
        for (HWND w = FindWindowExW(nullptr, nullptr, cls, nullptr); w; w = FindWindowExW(nullptr, w, cls, nullptr))
            if (IsWindowVisible(w) && GetWindowThreadProcessId(w, nullptr) == gProgramThread) search.Found.push_back(w);
    return search.Found;
}

std::string WindowText(HWND w)
{
    const int n = int(SendMessageW(w, WM_GETTEXTLENGTH, 0, 0));
    std::wstring text(size_t(std::max(n, 0)) + 1, L'\0');
    const int got = int(SendMessageW(w, WM_GETTEXT, WPARAM(text.size()), reinterpret_cast<LPARAM>(text.data())));
    text.resize(size_t(std::max(got, 0)));
    std::string out;
    for (const char ch : Narrow(text))
        if (ch != '\r') out += ch;
    return out;
}

}  // namespace

std::string HintAfterRest(TControl* c, int x, int y)
{
    if (!OnProgramThread()) {
        ADD_FAILURE() << "hints are read outside open menus and dialogs";
        return {};
    }
    MoveTo(c, x, y);
    // Twice the classic rest before a hint, and a little more.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
    while (std::chrono::steady_clock::now() < until) {
        Application->ProcessMessages();
        for (HWND tip : ShownWindows(TOOLTIPS_CLASSW)) return WindowText(tip);
        Sleep(5);
    }
    return {};
}

// ---------------------------------------------------------------- popup menus

TColor TMenuView::At(int x, int y) const { return FromRgb32(Picture.Rgb(x * Scale, y * Scale)); }

namespace {

HWND MenuWindow()
{
    const std::vector<HWND> menus = ShownWindows(L"#32768");
    return menus.empty() ? nullptr : menus.front();
}

std::optional<TMenuView> ReadOpenMenu(bool withPicture)
{
    HWND w = MenuWindow();
    if (!w) return std::nullopt;
    HMENU menu = reinterpret_cast<HMENU>(SendMessageW(w, MN_GETHMENU, 0, 0));
    if (!menu) return std::nullopt;
    TMenuView v;
    const int n = WindowScale(w);
    v.Scale = n;
    RECT frame;
    GetWindowRect(w, &frame);
    v.Width = (frame.right - frame.left) / n;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE;
        GetMenuItemInfoW(menu, UINT(i), TRUE, &info);
        RECT r{};
        GetMenuItemRect(nullptr, menu, UINT(i), &r);
        v.Items.push_back({{(r.left - frame.left) / n, (r.top - frame.top) / n, (r.right - frame.left) / n,
                            (r.bottom - frame.top) / n},
                           (info.fType & MFT_SEPARATOR) != 0});
    }
    if (withPicture) {
        const int pw = frame.right - frame.left, ph = frame.bottom - frame.top;
        TDibSurface s;
        if (s.Ensure(pw, ph, 32)) {
            HDC dc = GetWindowDC(w);
            BitBlt(s.Dc(), 0, 0, pw, ph, dc, 0, 0, SRCCOPY);
            ReleaseDC(w, dc);
            GdiFlush();
            v.Picture.Reset(pw, ph, TBufferFormat::BGRX32);
            for (int y = 0; y < ph; ++y) std::memcpy(v.Picture.Row(y), s.Bits() + size_t(y) * size_t(s.Stride()), size_t(pw) * 4);
        }
    }
    return v;
}

POINT ItemCentre(int index)
{
    POINT centre{0, 0};
    OnProgram([&] {
        HWND w = MenuWindow();
        HMENU menu = w ? reinterpret_cast<HMENU>(SendMessageW(w, MN_GETHMENU, 0, 0)) : nullptr;
        RECT r{};
        if (!menu || !GetMenuItemRect(nullptr, menu, UINT(index), &r)) {
            ADD_FAILURE() << "no item " << index << " in an open menu";
            return;
        }
        centre = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    });
    return centre;
}

}  // namespace

std::optional<TMenuView> OpenMenu(bool withPicture)
{
    std::optional<TMenuView> v;
    OnProgram([&] { v = ReadOpenMenu(withPicture); });
    return v;
}

TMenuView ViewOfMenu(TPopupMenu& menu, int selected, int scale)
{
    TMenuView view;
    EXPECT_EQ(scale, 1) << "a menu takes the scale of its monitor";
    // The pointer waits where the menu will not be, so that no item is under it.
    MovePointer({GetSystemMetrics(SM_CXSCREEN) - 2, GetSystemMetrics(SM_CYSCREEN) - 2});
    bool seen = false;
    WhenOpened([&] {
        if (selected >= 0) MoveOverMenuItem(selected);
        if (std::optional<TMenuView> v = OpenMenu(true)) {
            view = std::move(*v);
            seen = true;
        }
        CloseMenu();
    });
    PlatformPopupMenu(menu, {40, 30});
    FinishTurns();
    EXPECT_TRUE(seen) << "the menu did not open";
    return view;
}

void MoveOverMenuItem(int index) { MovePointer(ItemCentre(index)); }

void ClickMenuItem(int index)
{
    const POINT at = ItemCentre(index);
    MovePointer(at);
    PressAt(at, mbLeft, true);
    PressAt(at, mbLeft, false);
}

void MoveInMenu(int x, int y)
{
    POINT at{0, 0};
    OnProgram([&] {
        HWND w = MenuWindow();
        if (!w) {
            ADD_FAILURE() << "no menu is open";
            return;
        }
        RECT frame;
        GetWindowRect(w, &frame);
        const int n = WindowScale(w);
        at = {frame.left + x * n, frame.top + y * n};
    });
    MovePointer(at);
}

void MoveToControlUnderMenu(TControl* c, int x, int y) { MovePointer(ScreenPoint(c, x, y)); }

// The menu's loop ends once the program's turn comes: what the test does after this
// still sees the menu, as a test does right after it closed a menu on any platform.
void CloseMenu()
{
    OnProgram([] { EndMenu(); });
}

// ---------------------------------------------------------------- dialogs

namespace {

HWND ModalDialog()
{
    const std::vector<HWND> dialogs = ShownWindows(L"#32770");
    for (HWND d : dialogs)
        if (IsWindowEnabled(d)) return d;
    return nullptr;
}

void CloseDialog(WPARAM command)
{
    bool found = false;
    OnProgram([&] {
        if (HWND d = ModalDialog()) {
            found = true;
            PostMessageW(d, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0);
        }
    });
    EXPECT_TRUE(found) << "no modal dialog is open";
}

}  // namespace

void AcceptDialog() { CloseDialog(IDOK); }

void CancelDialog() { CloseDialog(IDCANCEL); }

// ---------------------------------------------------------------- what opens

void Later(int milliseconds, std::function<void()> f)
{
    if (OnProgramThread()) {
        ADD_FAILURE() << "Later is for what a test does while a menu or dialog is open";
        return;
    }
    ProgramsTurn(milliseconds);
    f();
}

namespace {

// What is open: a popup menu of the program's, or a dialog of its own.
bool SomethingOpen() { return PopupMenuShowing() || ModalDialog() != nullptr; }

struct TWatch {
    std::function<void()> Test;
    int TriesLeft = 500;
    std::unique_ptr<LoopTimer> Poll;
    std::unique_ptr<TTurns> Turns;
    std::thread Thread;
};

void CloseWhatIsOpen()
{
    if (PopupMenuShowing()) EndMenu();
    if (HWND d = ModalDialog()) PostMessageW(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

void Tick(const std::shared_ptr<TWatch>& watch)
{
    TWatch& w = *watch;
    if (w.Turns) {
        TestsTurnIfDue();
        if (!w.Turns->Finished) return;
        // The test has done its part: whatever it left open is closed a while later.
        w.Thread.join();
        gTurns = nullptr;
        w.Turns.reset();
        w.Poll.reset();
        if (SomethingOpen()) {
            static std::unique_ptr<LoopTimer> guard;
            guard = std::make_unique<LoopTimer>(5000, [] {
                if (!SomethingOpen()) return;
                ADD_FAILURE() << "left open";
                CloseWhatIsOpen();
            });
        }
        return;
    }
    if (!SomethingOpen()) {
        if (--w.TriesLeft == 0) {
            ADD_FAILURE() << "nothing opened";
            w.Poll.reset();
        }
        return;
    }
    if (gTurns) return;  // another test's turn is running
    w.Turns = std::make_unique<TTurns>();
    gTurns = w.Turns.get();
    w.Turns->TestsTurn = true;
    TTurns* turns = w.Turns.get();
    w.Thread = std::thread([turns, test = w.Test] {
        {
            std::unique_lock<std::mutex> lock(turns->Lock);
            turns->Changed.wait(lock, [&] { return turns->TestsTurn; });
        }
        test();
        std::lock_guard<std::mutex> lock(turns->Lock);
        turns->Finished = true;
        turns->TestsTurn = false;
        turns->Changed.notify_all();
    });
    // The test runs now, until it hands the turn back or ends.
    std::unique_lock<std::mutex> lock(turns->Lock);
    turns->Changed.notify_all();
    turns->Changed.wait(lock, [&] { return !turns->TestsTurn || turns->Finished; });
}

}  // namespace

void WhenOpened(std::function<void()> f)
{
    if (OnProgramThread()) FinishTurns();
    auto watch = std::make_shared<TWatch>();
    watch->Test = std::move(f);
    std::weak_ptr<TWatch> weak = watch;
    // The watch lives in its own timer's callback for as long as it polls.
    auto holder = std::make_shared<std::shared_ptr<TWatch>>(watch);
    watch->Poll = std::make_unique<LoopTimer>(
        10,
        [holder] {
            std::shared_ptr<TWatch> w = *holder;
            Tick(w);
            if (!w->Poll) holder->reset();
        },
        true);
}

}  // namespace WindowInput
