// The track bar on Win32: the system's own track bar control, in its classic look (the
// program asks for no visual styles), as a child of the form's window.
#include <windows.h>
#include <commctrl.h>

#include "Forms.h"
#include "win32/Win32Hint.h"
#include "win32/Win32Internal.h"


namespace {

// Wraps the system track bar window and turns its scroll notifications into calls on a
// TTrackBarEvents. The window is subclassed with the object's address as its data, so TrackBarProc
// can hand messages to Handle, which acts on some and passes most on to the control. Bounds are
// kept unscaled and multiplied by the window's scale whenever they are applied. The setters and
// Handle share the last known position, which is how a position set by the program is kept from
// being reported as a user's move.
class TWin32TrackBarPeer;

LRESULT CALLBACK TrackBarProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data);

class TWin32TrackBarPeer : public TTrackBarPeer {
public:
    explicit TWin32TrackBarPeer(TTrackBarEvents& events) : Events(&events)
    {
        // Created hidden in the message window until the control gets its parent.
        FHwnd = CreateWindowExW(0, TRACKBAR_CLASSW, L"", WS_CHILD | TBS_HORZ | TBS_AUTOTICKS | TBS_BOTTOM, 0, 0, 10, 10,
                                MessageWindow(), nullptr, ProgramInstance(), nullptr);
        SetWindowSubclass(FHwnd, TrackBarProc, 1, reinterpret_cast<DWORD_PTR>(this));
        SendMessageW(FHwnd, TBM_SETLINESIZE, 0, 1);
        FHint.Attach(FHwnd);
    }
    ~TWin32TrackBarPeer() override
    {
        // Cleared first: Handle and the hint callback test it, so messages that arrive during the
        // teardown reach no receiver.
        Events = nullptr;
        FHint.Detach();
        // Must come before DestroyWindow, whose own messages would otherwise still be routed to
        // this half-destroyed object.
        RemoveWindowSubclass(FHwnd, TrackBarProc, 1);
        DestroyWindow(FHwnd);
    }

    void SetParent(TControlPeer* parent) override
    {
        HWND p = parent ? static_cast<HWND>(parent->Native()) : MessageWindow();
        ::SetParent(FHwnd, p);
        // Read only after the move, because the scale can differ under the new parent.
        FScale = WindowScale(FHwnd);
        ApplyBounds();
    }
    void SetBounds(const TRect& r) override
    {
        FBounds = r;
        ApplyBounds();
    }
    void SetVisible(bool visible) override { ShowWindow(FHwnd, visible ? SW_SHOWNA : SW_HIDE); }
    void SetEnabled(bool enabled) override { EnableWindow(FHwnd, enabled); }
    void SetTabStop(bool tabStop) override
    {
        LONG_PTR style = GetWindowLongPtrW(FHwnd, GWL_STYLE);
        style = tabStop ? (style | WS_TABSTOP) : (style & ~LONG_PTR(WS_TABSTOP));
        SetWindowLongPtrW(FHwnd, GWL_STYLE, style);
    }
    void Invalidate(const TRect&) override { InvalidateRect(FHwnd, nullptr, FALSE); }
    void Repaint(const TRect&) override
    {
        InvalidateRect(FHwnd, nullptr, FALSE);
        UpdateWindow(FHwnd);
    }
    void Update() override { UpdateWindow(FHwnd); }
    TPoint ClientToScreen(TPoint p) const override
    {
        const int n = WindowScale(FHwnd);
        POINT pt{p.X * n, p.Y * n};
        ::ClientToScreen(FHwnd, &pt);
        return {pt.x, pt.y};
    }
    TPoint ScreenToClient(TPoint p) const override
    {
        const int n = WindowScale(FHwnd);
        POINT pt{p.X, p.Y};
        ::ScreenToClient(FHwnd, &pt);
        // Rounds down rather than toward zero. With n = 2, 3 gives 1, but -1 gives -1 and -3 gives
        // -2; plain division would turn -1 into 0 and place a point just outside the control
        // inside it.
        auto down = [n](int v) { return v >= 0 ? v / n : -((-v + n - 1) / n); };
        return {down(pt.x), down(pt.y)};
    }
    void SetCursor(TCursor c) override { FCursor = c; }
    void* Native() const override { return FHwnd; }

    void SetRange(int min, int max) override
    {
        SendMessageW(FHwnd, TBM_SETRANGEMIN, FALSE, min);
        SendMessageW(FHwnd, TBM_SETRANGEMAX, TRUE, max);
        // A new range can push the position to one of its ends, so it is read back; otherwise the
        // next notification would report that shift as a move.
        FLast = int(SendMessageW(FHwnd, TBM_GETPOS, 0, 0));
    }
    void SetPosition(int position) override
    {
        SendMessageW(FHwnd, TBM_SETPOS, TRUE, position);
        // The control clamps: with a range of 0 to 10, setting 15 leaves 10, and 10 is what must
        // be remembered.
        FLast = int(SendMessageW(FHwnd, TBM_GETPOS, 0, 0));
    }
    void SetPageSize(int pageSize) override { SendMessageW(FHwnd, TBM_SETPAGESIZE, 0, pageSize); }
    void SetLook(const TTrackBarLook& look) override
    {
        LONG_PTR style = GetWindowLongPtrW(FHwnd, GWL_STYLE);
        // The former look's bits go first. Horizontal and ticks-after-only need no bit of their
        // own, since TBS_HORZ and TBS_BOTTOM are zero.
        style &= ~LONG_PTR(TBS_VERT | TBS_NOTICKS | TBS_BOTH | TBS_TOP | TBS_LEFT | TBS_AUTOTICKS);
        if (look.Vertical) style |= TBS_VERT;
        if (!look.Ticks) {
            style |= TBS_NOTICKS;
        } else {
            style |= TBS_AUTOTICKS;
            if (look.TicksBefore && look.TicksAfter) style |= TBS_BOTH;
            else if (look.TicksBefore) style |= TBS_TOP;  // TBS_LEFT for a vertical one: the same bit
        }
        SetWindowLongPtrW(FHwnd, GWL_STYLE, style);
        SendMessageW(FHwnd, TBM_SETTICFREQ, WPARAM(look.Frequency > 0 ? look.Frequency : 1), 0);
        InvalidateRect(FHwnd, nullptr, TRUE);
    }

    LRESULT Handle(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
    {
        switch (msg) {
        // Dragging from 3 to 5 reports 4 and 5 as they are reached, then one end. A key pressed at
        // the end of the range reports no move, but still an end.
        case kTrackBarScrolled: {
            if (!Events) return 0;
            const int pos = int(SendMessageW(FHwnd, TBM_GETPOS, 0, 0));
            if (pos != FLast) {
                // Stored before the call, so that a handler that sets the position itself has the
                // last word on FLast.
                FLast = pos;
                Guarded([&] { Events->TrackBarMoved(pos); });
            }
            // The control tells the end of every user action (a drag, a click, a key, a
            // turn of the wheel) with this code of its own, after the action's own codes.
            // An end straight after an end ends nothing: Wine's track bar tells the
            // release of its thumb twice.
            if (LOWORD(wp) != TB_ENDTRACK) {
                FActing = true;
            } else if (FActing) {
                FActing = false;
                if (Events) Guarded([&] { Events->TrackBarActionEnded(); });
            }
            return 0;
        }
        case WM_MOUSEMOVE: {
            if (!FTracking) {
                // A leave request is used up by one WM_MOUSELEAVE, which clears FTracking so that
                // the next move asks again. A failed request is retried in the same way.
                TRACKMOUSEEVENT t{sizeof(t), TME_LEAVE, hwnd, 0};
                FTracking = TrackMouseEvent(&t) != FALSE;
            }
            // The casts keep the sign: during a drag the pointer can be left of or above the
            // control, and 0xFFFF means -1.
            FHint.Moved(POINT{short(LOWORD(lp)), short(HIWORD(lp))});
            break;
        }
        case WM_MOUSELEAVE:
            FTracking = false;
            FHint.Left();
            break;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
            FHint.Hide();
            break;
        case WM_SETCURSOR:
            if (LOWORD(lp) == HTCLIENT && FCursor != crDefault) {
                ::SetCursor(OverrideCursor() ? OverrideCursor() : CursorOf(FCursor));
                return TRUE;
            }
            break;
        case WM_DPICHANGED_AFTERPARENT:
            FScale = WindowScale(FHwnd);
            ApplyBounds();
            break;
        default: break;
        }
        return DefSubclassProc(hwnd, msg, wp, lp);
    }

private:
    void ApplyBounds()
    {
        const int n = FScale;
        SetWindowPos(FHwnd, nullptr, FBounds.Left * n, FBounds.Top * n, FBounds.Width() * n, FBounds.Height() * n,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }

    TTrackBarEvents* Events;
    HWND FHwnd = nullptr;
    TRect FBounds{0, 0, 0, 0};
    int FScale = 1;
    int FLast = 0;
    bool FTracking = false;
    bool FActing = false;  // a user action has begun and not yet ended
    TCursor FCursor = crDefault;
    // The whole client area is the hint's area, so one text serves the entire control.
    THintWindow FHint{[this](POINT, std::string& text, RECT& area) {
        if (!Events) return false;
        bool shown = false;
        Guarded([&] { shown = Events->TrackBarHint(text); });
        GetClientRect(FHwnd, &area);
        return shown;
    }};
};

LRESULT CALLBACK TrackBarProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data)
{
    auto* peer = reinterpret_cast<TWin32TrackBarPeer*>(data);
    LRESULT result = 0;
    // No C++ exception may pass through the system's message dispatch; after one, the message is
    // answered with 0.
    try {
        result = peer->Handle(hwnd, msg, wp, lp);
    } catch (...) {
        ReportCurrentException();
    }
    return result;
}

}  // namespace

// The peer keeps only a pointer to events, which must therefore outlive it.
std::unique_ptr<TTrackBarPeer> CreateTrackBarPeer(TTrackBarEvents& events)
{
    return std::make_unique<TWin32TrackBarPeer>(events);
}
