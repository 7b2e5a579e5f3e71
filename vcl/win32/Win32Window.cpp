// A form's window on Win32: a top-level window whose input, paints, moves and hints go to
// the form. It paints into a back buffer (a DIB section) of its client area and copies
// the changed part to the screen, so that the form's controls, which are windowless and
// draw on it one after the other, never flicker. On a monitor of more than 96 dots per
// inch each design pixel is an N x N block for the whole factor N of the monitor.
#include <windows.h>
#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <cstring>

#include "Forms.h"
#include "win32/Win32Hint.h"
#include "win32/Win32Internal.h"


namespace {

// Both the registration and FormOfWindow use this name, so a window found on the screen can be
// told to be a form by its class alone.
constexpr wchar_t kFormClass[] = L"QuendrixForm";

// Rounded down, also for negative coordinates (the pointer left of a captured window).
int Down(int v, int n) { return v >= 0 ? v / n : -((-v + n - 1) / n); }

class TWin32WindowPeer;
// Null until the peer's constructor has stored its pointer, and again once its destructor has
// cleared it; messages that come in between, such as those sent while the window is being created,
// find no peer.
TWin32WindowPeer* PeerOf(HWND hwnd) { return reinterpret_cast<TWin32WindowPeer*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }

LRESULT CALLBACK FormWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// A window class is registered once for the process, so later calls return at once. This must run
// before the first CreateWindowExW with that class name.
void RegisterFormClass()
{
    static bool done = false;
    if (done) return;
    done = true;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    // Double-click messages come only to a class that asks for them.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = FormWindowProc;
    wc.hInstance = ProgramInstance();
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // The program's icon from its resources; a form's own picture replaces it.
    wc.hIcon = LoadIconW(ProgramInstance(), MAKEINTRESOURCEW(1));
    // LoadIconW gives only the large system size; the caption's small icon is loaded at its own
    // size, so that it isn't a shrunken large one.
    wc.hIconSm = static_cast<HICON>(LoadImageW(ProgramInstance(), MAKEINTRESOURCEW(1), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    wc.lpszClassName = kFormClass;
    RegisterClassExW(&wc);
}

// Maps press, release and double-click messages alike to their button. For any other message it
// returns false and leaves b as it was.
bool ButtonOf(UINT msg, TMouseButton& b)
{
    switch (msg) {
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_LBUTTONDBLCLK: b = mbLeft; return true;
    case WM_RBUTTONDOWN: case WM_RBUTTONUP: case WM_RBUTTONDBLCLK: b = mbRight; return true;
    case WM_MBUTTONDOWN: case WM_MBUTTONUP: case WM_MBUTTONDBLCLK: b = mbMiddle; return true;
    default: return false;
    }
}

// Returns null where the picture is empty, can't be decoded or gets no bitmap. The caller owns the
// icon and must destroy it.
HICON IconOfPicture(const std::vector<uint8_t>& bytes, int size)
{
    TPixelBuffer picture;
    if (bytes.empty() || !DecodePicture(bytes.data(), bytes.size(), picture, true)) return nullptr;
    // The picture scaled to the icon's size (nearest pixel: the program's pictures are
    // pixel art), as a 32-bit icon with its own alpha.
    BITMAPV5HEADER h{};
    h.bV5Size = sizeof(h);
    h.bV5Width = size;
    // A negative height makes the rows run from the top down, so that row y of the loop below is
    // row y of the picture.
    h.bV5Height = -size;
    h.bV5Planes = 1;
    h.bV5BitCount = 32;
    h.bV5Compression = BI_BITFIELDS;
    h.bV5RedMask = 0x00FF0000;
    h.bV5GreenMask = 0x0000FF00;
    h.bV5BlueMask = 0x000000FF;
    h.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP color = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&h), DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (!color) return nullptr;
    auto* px = static_cast<uint32_t*>(bits);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // A 48 pixel wide picture for a 16 pixel icon: x = 5 reads column 5 * 48 / 16 = 15. As
            // x stays below size, sx stays below the picture's width.
            const int sx = x * picture.Width() / size, sy = y * picture.Height() / size;
            const uint8_t* p = picture.Row(sy) + size_t(sx) * 4;
            // The picture's bytes lie as blue, green, red, alpha; packed this way they match the
            // masks set in the header.
            px[size_t(y) * size_t(size) + size_t(x)] = uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        }
    HBITMAP mask = CreateBitmap(size, size, 1, 1, nullptr);
    ICONINFO info{TRUE, 0, 0, mask, color};
    HICON icon = CreateIconIndirect(&info);
    // CreateIconIndirect copies both bitmaps, so they are still ours to delete, also when it
    // failed.
    DeleteObject(mask);
    DeleteObject(color);
    return icon;
}

// Two units meet here: the form's side speaks in design pixels, the HWND in physical ones, and
// Scale() is the factor between them. Client points and rectangles are converted on the way in and
// out, while screen positions stay physical throughout. Messages come through FormWindowProc to
// Handle, which passes them on to Events. The peer owns the window, the back buffer and the icons
// set by SetIcon, but not the form.
class TWin32WindowPeer : public TWindowPeer {
public:
    explicit TWin32WindowPeer(TForm& form) : Form(&form), Events(&form.WindowEvents())
    {
        RegisterFormClass();
        // Made without WS_VISIBLE and at a provisional size: SetStyle, Place and Show give it its
        // real look, size and appearance.
        FHwnd = CreateWindowExW(0, kFormClass, L"", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN,
                                CW_USEDEFAULT, CW_USEDEFAULT, 100, 100, nullptr, nullptr, ProgramInstance(), nullptr);
        SetWindowLongPtrW(FHwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        // Needed before the first Place, because OuterSize works with this value and not with the
        // window's own.
        FDpi = WindowDpi(FHwnd);
        FHint.Attach(FHwnd);
    }
    ~TWin32WindowPeer() override
    {
        // The order matters. Without a form the hint's callback answers false, and without the
        // user data the messages that DestroyWindow sends go to DefWindowProcW instead of a
        // half-destroyed peer.
        Form = nullptr;
        FHint.Detach();
        if (FHwnd) {
            SetWindowLongPtrW(FHwnd, GWLP_USERDATA, 0);
            DestroyWindow(FHwnd);
        }
        // Only after the window is gone, as it shows these icons until then.
        for (HICON i : FIcons)
            if (i) DestroyIcon(i);
    }

    // ------------------------------------------------ TControlPeer
    void SetParent(TControlPeer*) override {}
    void SetBounds(const TRect& r) override { Place({r.Left, r.Top}, r.Width(), r.Height()); }
    // Only hiding acts here; the window comes up through Show, which also brings it to the front.
    void SetVisible(bool visible) override
    {
        if (!visible) Hide();
    }
    void SetEnabled(bool enabled) override { EnableWindow(FHwnd, enabled); }
    void SetTabStop(bool) override {}
    void Invalidate(const TRect& r) override
    {
        const RECT d = Physical(r);
        InvalidateRect(FHwnd, &d, FALSE);
    }
    // The parts are joined into one region instead of one box, so that the space between two
    // distant controls isn't painted; UpdateRects later gets them back as separate rectangles. An
    // empty list makes an empty region, which invalidates nothing.
    void Invalidate(const std::vector<TRect>& parts) override
    {
        if (parts.size() == 1) return Invalidate(parts.front());
        HRGN all = CreateRectRgn(0, 0, 0, 0);
        for (const TRect& r : parts) {
            const RECT d = Physical(r);
            HRGN part = CreateRectRgn(d.left, d.top, d.right, d.bottom);
            CombineRgn(all, all, part, RGN_OR);
            DeleteObject(part);
        }
        InvalidateRgn(FHwnd, all, FALSE);
        DeleteObject(all);
    }
    void Repaint(const TRect& r) override
    {
        Invalidate(r);
        // UpdateWindow sends WM_PAINT directly, past the message queue, so the picture is on the
        // screen when this returns.
        UpdateWindow(FHwnd);
    }
    void Update() override { UpdateWindow(FHwnd); }
    TPoint ClientToScreen(TPoint p) const override
    {
        // With a factor of 2 and the client area's corner at (100, 100) on the screen, the point
        // (10, 5) becomes (120, 110).
        POINT pt{p.X * Scale(), p.Y * Scale()};
        ::ClientToScreen(FHwnd, &pt);
        return {pt.x, pt.y};
    }
    TPoint ScreenToClient(TPoint p) const override
    {
        POINT pt{p.X, p.Y};
        ::ScreenToClient(FHwnd, &pt);
        // Down keeps points left of or above the window negative: at a factor of 2, physical -1
        // becomes -1, where plain division would give 0 and so a point inside the window.
        return {Down(pt.x, Scale()), Down(pt.y, Scale())};
    }
    void SetCursor(TCursor c) override
    {
        FCursor = c;
        POINT pt;
        // Windows asks for the cursor again only when the mouse moves; this shows the new one at
        // once if the pointer rests on the window. An override cursor goes before the control's.
        if (::GetCursorPos(&pt) && WindowFromPoint(pt) == FHwnd) ::SetCursor(OverrideCursor() ? OverrideCursor() : CursorOf(c));
    }
    void* Native() const override { return FHwnd; }

    // ------------------------------------------------ TWindowPeer
    void SetCaption(const std::string& caption) override { SetWindowTextW(FHwnd, Wide(caption).c_str()); }
    void SetIcon(const std::vector<uint8_t>& picture) override
    {
        HICON big = IconOfPicture(picture, GetSystemMetrics(SM_CXICON));
        HICON small = IconOfPicture(picture, GetSystemMetrics(SM_CXSMICON));
        // Both icons or neither: with a picture that can't be used the window keeps the ones it
        // has.
        if (!big || !small) {
            if (big) DestroyIcon(big);
            if (small) DestroyIcon(small);
            return;
        }
        SendMessageW(FHwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
        SendMessageW(FHwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
        // WM_SETICON doesn't hand over ownership. The former icons are destroyed only now, when
        // the window no longer uses them.
        for (HICON i : FIcons)
            if (i) DestroyIcon(i);
        FIcons[0] = big, FIcons[1] = small;
    }
    void SetStyle(const TWindowStyle& s) override
    {
        FStyle = s;
        DWORD style = WS_CLIPCHILDREN;
        DWORD ex = 0;
        if (s.Frameless) {
            style |= WS_POPUP;
        } else {
            style |= WS_OVERLAPPED | WS_CAPTION;
            if (s.CloseBox) style |= WS_SYSMENU;
            if (s.MinimizeBox) style |= WS_MINIMIZEBOX;
            if (s.MaximizeBox) style |= WS_MAXIMIZEBOX;
            if (!s.FixedSize) style |= WS_THICKFRAME;
        }
        if (s.ToolWindow) ex |= WS_EX_TOOLWINDOW;
        // The style is written as a whole, so the visible bit has to be carried over, or a shown
        // window would count as hidden.
        if (IsWindowVisible(FHwnd)) style |= WS_VISIBLE;
        SetWindowLongPtrW(FHwnd, GWL_STYLE, LONG_PTR(style));
        SetWindowLongPtrW(FHwnd, GWL_EXSTYLE, LONG_PTR(ex));
        // Being topmost can't be switched through the style bits, only through SetWindowPos.
        // SWP_FRAMECHANGED makes the system work out the frame anew, which it otherwise keeps from
        // the old style.
        SetWindowPos(FHwnd, s.StayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
    void Place(TPoint topLeft, int clientWidth, int clientHeight) override
    {
        // Stored before the window moves: the move can bring a WM_DPICHANGED within SetWindowPos,
        // and its FitToScale reads this size.
        FClientW = clientWidth, FClientH = clientHeight;
        const SIZE outer = OuterSize(FHwnd, clientWidth, clientHeight);
        SetWindowPos(FHwnd, nullptr, topLeft.X, topLeft.Y, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
        // The monitor there may have another scale than the one the size was made for.
        FitToScale();
    }
    void SetColor(TColor color) override
    {
        // Resolved to plain RGB here, since Paint and the track bar's brush use FColor directly as
        // a COLORREF.
        FColor = ColorToRGB(color);
        InvalidateRect(FHwnd, nullptr, FALSE);
    }
    void Show() override
    {
        ShowWindow(FHwnd, SW_SHOW);
        if (FStyle.StayOnTop) SetWindowPos(FHwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetForegroundWindow(FHwnd);
    }
    void Hide() override
    {
        FHint.Hide();
        ShowWindow(FHwnd, SW_HIDE);
    }
    bool Showing() const override { return IsWindowVisible(FHwnd) != FALSE; }
    void ShowHint(const std::string& text, TPoint screen, const TRect& area, int milliseconds) override
    {
        FHint.Show(text, screen, Physical(area), milliseconds);
    }
    // The window keeps its place and takes the new client size; the last argument has no effect
    // here.
    void FitToScreen(int clientWidth, int clientHeight, bool) override
    {
        FClientW = clientWidth, FClientH = clientHeight;
        FitToScale();
    }

    // ------------------------------------------------ messages
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp)
    {
        // Messages still arrive while the form is being destroyed. Then no event is sent to it,
        // and a paint shows just the window's face.
        const bool live = Form && !Form->Destroying();
        switch (msg) {
        case WM_ERASEBKGND:
            return 1;  // the paint covers everything
        case WM_PAINT:
            Paint(live);
            return 0;
        case WM_CLOSE:
            // DefWindowProcW would destroy the window on WM_CLOSE. The form gets a request instead
            // and decides for itself.
            if (live) Events->WindowCloseRequest();
            return 0;
        case WM_MOVE:
            if (live) {
                RECT r;
                GetWindowRect(FHwnd, &r);
                // The outer corner in physical screen pixels, the same point that Place takes. The
                // flag tells whether the window was visible when it moved.
                Events->WindowMoved({r.left, r.top}, IsWindowVisible(FHwnd) != FALSE);
            }
            return 0;
        case WM_DPICHANGED: {
            // The window went onto a monitor of another scale: the system proposes a
            // place; the size is the design's at the new whole factor.
            FDpi = HIWORD(wp) ? int(HIWORD(wp)) : WindowDpi(FHwnd);
            const RECT* suggested = reinterpret_cast<const RECT*>(lp);
            SetWindowPos(FHwnd, nullptr, suggested->left, suggested->top, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
            if (live) Guarded([&] { Events->WindowScreenChanged(); });
            FitToScale();
            InvalidateRect(FHwnd, nullptr, FALSE);
            return 0;
        }
        case WM_SETCURSOR:
            // Over the frame the message goes on to DefWindowProcW, which shows the sizing arrows.
            if (LOWORD(lp) == HTCLIENT && reinterpret_cast<HWND>(wp) == FHwnd) {
                ::SetCursor(OverrideCursor() ? OverrideCursor() : CursorOf(FCursor));
                return TRUE;
            }
            break;
        case WM_MOUSEMOVE: {
            if (!live) break;
            const POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            NotePointer(pt);
            // The system reports a leave once per request, so tracking is asked for again on the
            // first move after each WM_MOUSELEAVE.
            if (!FTracking) {
                TRACKMOUSEEVENT t{sizeof(t), TME_LEAVE, FHwnd, 0};
                FTracking = TrackMouseEvent(&t) != FALSE;
            }
            FHint.Moved(pt);
            Events->WindowMouseMove({Down(pt.x, Scale()), Down(pt.y, Scale())}, ShiftNow(wp, true));
            return 0;
        }
        case WM_MOUSELEAVE:
            FTracking = false;
            FHint.Left();
            // A captured pointer outside the window still belongs to the press.
            if (live && GetCapture() != FHwnd) Events->WindowMouseLeave();
            return 0;
        case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN:
        case WM_LBUTTONDBLCLK: case WM_RBUTTONDBLCLK: case WM_MBUTTONDBLCLK: {
            TMouseButton b;
            if (!live || !ButtonOf(msg, b)) break;
            const POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            NotePointer(pt);
            FHint.Hide();
            // With the capture, moves and the release reach this window even when the pointer is
            // dragged out of it.
            SetCapture(FHwnd);
            const bool dbl = msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK || msg == WM_MBUTTONDBLCLK;
            Events->WindowMouseDown(b, {Down(pt.x, Scale()), Down(pt.y, Scale())}, ShiftNow(wp, true), dbl);
            return 0;
        }
        case WM_LBUTTONUP: case WM_RBUTTONUP: case WM_MBUTTONUP: {
            TMouseButton b;
            if (!live || !ButtonOf(msg, b)) break;
            const POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            NotePointer(pt);
            // On a release wp holds the buttons that are still down. With left and right pressed
            // and left let go, this is true and the capture stays until the right one is released
            // too.
            const bool left = (wp & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) != 0;
            if (!left && GetCapture() == FHwnd) ReleaseCapture();
            Events->WindowMouseUp(b, {Down(pt.x, Scale()), Down(pt.y, Scale())}, ShiftNow(wp, true), left);
            // Released outside the window: the pointer has left it.
            RECT rc;
            GetClientRect(FHwnd, &rc);
            // WM_MOUSELEAVE passed no leave on to the form while the capture was held, so the form
            // is told here.
            if (!left && !PtInRect(&rc, pt)) Events->WindowMouseLeave();
            return 0;
        }
        case WM_CAPTURECHANGED:
            return 0;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            // A key the form doesn't use goes on to DefWindowProcW, which keeps system keys such
            // as Alt+F4 working.
            if (live && Events->WindowKeyDown(TVirtualKey(wp), ShiftNow(0, false))) return 0;
            break;
        case WM_HSCROLL:
        case WM_VSCROLL:
            // A track bar tells its parent; the track bar's peer handles it.
            if (lp) SendMessageW(reinterpret_cast<HWND>(lp), kTrackBarScrolled, wp, 0);
            return 0;
        case WM_CTLCOLORSTATIC: {
            // A track bar's background is the form's face.
            SetDCBrushColor(reinterpret_cast<HDC>(wp), COLORREF(FColor));
            return reinterpret_cast<LRESULT>(GetStockObject(DC_BRUSH));
        }
        default: break;
        }
        return DefWindowProcW(FHwnd, msg, wp, lp);
    }

private:
    // The window's dots per inch change only when it goes onto another monitor, which
    // the system says (WM_DPICHANGED); asking each time would cost a trip to the window
    // server on every mouse event and every paint.
    int Scale() const { return WholeScale(FDpi); }
    RECT Physical(const TRect& r) const
    {
        const int n = Scale();
        return {r.Left * n, r.Top * n, r.Right * n, r.Bottom * n};
    }
    // The outer size for a client area in design pixels: 400 x 300 at a factor of 2 is 800 x 600
    // plus the frame. The frame follows the window's present styles and its actual dots per inch,
    // not the whole factor.
    SIZE OuterSize(HWND hwnd, int clientWidth, int clientHeight) const
    {
        const int n = Scale();
        RECT r{0, 0, clientWidth * n, clientHeight * n};
        AdjustWindowRectExForDpi(&r, DWORD(GetWindowLongPtrW(hwnd, GWL_STYLE)), FALSE,
                                 DWORD(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)), UINT(FDpi));
        return {r.right - r.left, r.bottom - r.top};
    }
    void FitToScale()
    {
        const SIZE outer = OuterSize(FHwnd, FClientW, FClientH);
        RECT now;
        GetWindowRect(FHwnd, &now);
        // Resizing only on a difference spares needless messages when Place has already found the
        // right size.
        if (now.right - now.left != outer.cx || now.bottom - now.top != outer.cy)
            SetWindowPos(FHwnd, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    }
    void NotePointer(POINT client)
    {
        ::ClientToScreen(FHwnd, &client);
        if (TPlatformEvents* e = PlatformEvents()) Guarded([&] { e->PlatformPointerSeen({client.x, client.y}); });
    }
    // The rectangles of the part of the window that is to be painted (BeginPaint gives
    // only the box around them).
    std::vector<RECT> UpdateRects()
    {
        std::vector<RECT> rects;
        RECT box{};
        HRGN rgn = CreateRectRgn(0, 0, 0, 0);
        if (rgn && GetUpdateRgn(FHwnd, rgn, FALSE) > NULLREGION) {
            GetRgnBox(rgn, &box);
            // The first call gives the number of bytes needed, the second fills them: a header
            // followed by nCount rectangles.
            const DWORD size = GetRegionData(rgn, 0, nullptr);
            std::vector<uint8_t> data(size);
            auto* rd = reinterpret_cast<RGNDATA*>(data.data());
            if (size >= sizeof(RGNDATAHEADER) && GetRegionData(rgn, size, rd) == size) {
                const RECT* r = reinterpret_cast<const RECT*>(rd->Buffer);
                rects.assign(r, r + rd->rdh.nCount);
            }
        }
        if (rgn) DeleteObject(rgn);
        if (rects.empty()) rects.push_back(box);
        return rects;
    }
    void Paint(bool live)
    {
        // This has to come before BeginPaint, which validates the window and so empties its update
        // region.
        std::vector<RECT> parts = UpdateRects();
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(FHwnd, &ps);
        RECT client;
        GetClientRect(FHwnd, &client);
        // The box around all the parts. Copying it whole is right even where nothing was
        // repainted, since the back buffer still holds the earlier picture there.
        RECT dirty = ps.rcPaint;
        // A new back buffer holds nothing yet: all of it is painted.
        const bool fresh = FBack.Width() != client.right || FBack.Height() != client.bottom;
        if (dc && client.right > 0 && client.bottom > 0 && FBack.Ensure(client.right, client.bottom, 32)) {
            if (fresh) parts.assign(1, dirty = client);
            const int n = Scale();
            // The window's face where it is to be painted; the form paints its controls on
            // it. The back buffer keeps the rest as it was last painted.
            HBRUSH face = CreateSolidBrush(COLORREF(FColor));
            std::vector<TRect> design;
            for (const RECT& r : parts) {
                FillRect(FBack.Dc(), &r, face);
                // Rounded outwards, so that a design pixel touched in part is painted: at a factor
                // of 2, physical 3 to 5 becomes design 1 to 3, which covers physical 2 to 6.
                design.push_back({Down(r.left, n), Down(r.top, n), (r.right + n - 1) / n, (r.bottom + n - 1) / n});
            }
            DeleteObject(face);
            if (live) {
                std::unique_ptr<TPaintDevice> device = SurfaceDevice(FBack, n);
                Guarded([&] { Events->WindowPaint(*device, design); });
            }
            GdiFlush();
            BitBlt(dc, dirty.left, dirty.top, dirty.right - dirty.left, dirty.bottom - dirty.top, FBack.Dc(), dirty.left,
                   dirty.top, SRCCOPY);
        }
        // Reached also when there was nothing to draw or no buffer; each BeginPaint needs its
        // EndPaint.
        EndPaint(FHwnd, &ps);
    }

    TForm* Form;
    TWindowEvents* Events;
    HWND FHwnd = nullptr;
    TWindowStyle FStyle;
    TDibSurface FBack;
    TColor FColor = TColor(GetSysColor(COLOR_BTNFACE));
    TCursor FCursor = crDefault;
    // The client size in design pixels as last asked for, from which FitToScale works out the
    // window's size again after a change of scale.
    int FClientW = 0, FClientH = 0;
    int FDpi = 96;
    bool FTracking = false;
    // The large and the small icon made by SetIcon, null until then. The class's icons aren't kept
    // here.
    HICON FIcons[2] = {nullptr, nullptr};
    // The hint asks for its text through this callback: the point comes in physical client pixels,
    // and the area the text holds for goes back in the same unit. False means no hint.
    THintWindow FHint{[this](POINT client, std::string& text, RECT& area) {
        if (!Form || Form->Destroying()) return false;
        const int n = Scale();
        TRect a;
        bool shown = false;
        Guarded([&] { shown = Events->WindowHint({Down(client.x, n), Down(client.y, n)}, text, a); });
        if (shown) area = Physical(a);
        return shown;
    }};

public:
    TForm* OwnerForm() const { return Form; }
};

// Menu messages are looked at first, even without a peer. An exception must not travel through the
// system's code that called this procedure, so it is reported here and the message answered with
// 0.
LRESULT CALLBACK FormWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (LRESULT menuResult = 0; MenuOwnerMessage(msg, wp, lp, menuResult)) return menuResult;
    TWin32WindowPeer* peer = PeerOf(hwnd);
    if (!peer) return DefWindowProcW(hwnd, msg, wp, lp);
    LRESULT result = 0;
    try {
        result = peer->Handle(msg, wp, lp);
    } catch (...) {
        ReportCurrentException();
    }
    return result;
}

}  // namespace

std::unique_ptr<TWindowPeer> CreateWindowPeer(TForm& form) { return std::make_unique<TWin32WindowPeer>(form); }

TForm* FormOfWindow(HWND window)
{
    if (!window) return nullptr;
    wchar_t cls[32] = {};
    // Windows of other classes may keep something else in their user data, so the class is checked
    // before that value is taken for a peer. A name too long for the buffer is cut, but still
    // differs from the form's.
    if (!GetClassNameW(window, cls, 32) || std::wcscmp(cls, kFormClass) != 0) return nullptr;
    TWin32WindowPeer* peer = PeerOf(window);
    return peer ? peer->OwnerForm() : nullptr;
}

// A windowless control has no peer of its own, so the search climbs to the nearest ancestor that
// has one. Null if there is none, or for a null control.
HWND ControlWindow(const TControl* c)
{
    for (; c; c = c->Parent())
        if (c->Peer()) return static_cast<HWND>(c->Peer()->Native());
    return nullptr;
}
