// Popup menus on Win32: the system's own popup menu and its modal loop, so that keyboard,
// mouse, placement and the menu's frame are the desktop's. An owner-drawn menu makes
// every item owner-drawn: an item with handlers measures and draws itself on the menu's
// item canvas, every other item is drawn here in the classic menu look. Both are drawn
// at the design's size and enlarged N x N on a monitor scaled by N, as the forms are.
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cwchar>
#include <memory>
#include <vector>

#include "Forms.h"
#include "Menus.h"
#include "win32/Win32Internal.h"

namespace {

// ---------------------------------------------------------------- the desktop's metrics

// The system's menu metrics at 96 dots per inch: the layer measures in design pixels.
NONCLIENTMETRICSW MenuMetrics()
{
    NONCLIENTMETRICSW m{};
    m.cbSize = sizeof(m);
    if (SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof(m), &m, 0, 96)) return m;
    // Without an answer: the look of a desktop at its defaults.
    m = {};
    m.cbSize = sizeof(m);
    std::wcscpy(m.lfMenuFont.lfFaceName, L"Segoe UI");
    m.lfMenuFont.lfHeight = -12;
    m.lfMenuFont.lfWeight = FW_NORMAL;
    m.iMenuHeight = 19;
    return m;
}

// The height of an item and of a line, in design pixels. A line takes half an item, as
// the system's own menu separators do.
int ItemHeight(const NONCLIENTMETRICSW& m) { return std::max<int>(m.iMenuHeight, 1); }
int LineHeight(const NONCLIENTMETRICSW& m) { return std::max(ItemHeight(m) / 2, 2); }

// The column of the check mark, before the caption, with a gap on either side of the
// mark; the same room is left after the caption, where a submenu's arrow would stand.
int CheckMarkSize() { return GetSystemMetricsForDpi(SM_CXMENUCHECK, 96); }
int CheckColumn() { return CheckMarkSize() + 6; }

// Handler results are trusted only this far: the system keeps item sizes in 16 bits
// on some paths, and a menu wider than any screen helps nobody.
constexpr int kLargestItem = 8192;

// ---------------------------------------------------------------- the open menu

struct TShownItem {
    TMenuItem* Item;
    TAlive Alive;
    bool Line;     // drawn as the etched line
    bool Drawing;  // has handlers of its own in an owner-drawn menu
};

struct TOpenMenu {
    TPopupMenu* Menu = nullptr;
    TAlive MenuAlive;
    HMENU Handle = nullptr;
    int Scale = 1;
    std::vector<TShownItem> Items;
    NONCLIENTMETRICSW Metrics{};
    TDibSurface Surface;      // the item at the window's scale
    TDibSurface DesignSurface;  // the classic look at design size, before it is enlarged
    POINT LastPointer{INT_MIN, INT_MIN};
};

TOpenMenu* gOpen = nullptr;
HHOOK gMouseHook = nullptr;

// The items as the menu shows them. Automatic line reduction drops the lines that
// separate nothing: at either end, and each one that follows another.
std::vector<TShownItem> ShownItems(TPopupMenu& m)
{
    std::vector<TShownItem> out;
    TMenuItem* root = m.Items();
    for (int i = 0; i < root->Count(); ++i) {
        TMenuItem* item = root->Items(i);
        if (!item->Visible()) continue;
        // An item that draws itself is never a line, whatever its caption says: a
        // remembered colour may well be named "-".
        const bool drawing = m.OwnerDraw() && (item->OnDrawItem || item->OnMeasureItem);
        out.push_back({item, item->Alive(), item->IsLine() && !drawing, drawing});
    }
    if (m.AutoLineReduction() != maAutomatic) return out;
    std::vector<TShownItem> reduced;
    for (const TShownItem& s : out)
        if (!s.Line || (!reduced.empty() && !reduced.back().Line)) reduced.push_back(s);
    while (!reduced.empty() && reduced.back().Line) reduced.pop_back();
    return reduced;
}

// The item a measure or draw message speaks of: its data is its place in the list, from 1.
TShownItem* ShownItem(ULONG_PTR data)
{
    if (!gOpen || data == 0 || data > gOpen->Items.size()) return nullptr;
    TShownItem& s = gOpen->Items[data - 1];
    return s.Alive.Holds() ? &s : nullptr;
}

void PrepareCanvas(TCanvas* canvas)
{
    AssignPlatformMenuFont(canvas->Font());
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Pen()->SetStyle(psSolid);
    canvas->Pen()->SetMode(pmCopy);
    canvas->Pen()->SetWidth(1);
}

// ---------------------------------------------------------------- measuring

// What the framework makes of an item: the caption in the menu font between the check
// mark's column and the same room after it, one item high.
void FrameworkSize(const TShownItem& s, int& width, int& height)
{
    if (s.Line) {
        width = 0;
        height = LineHeight(gOpen->Metrics);
        return;
    }
    TFont font;
    AssignPlatformMenuFont(&font);
    width = font.Resolved().Advance(s.Item->Caption()) + 2 * CheckColumn();
    height = ItemHeight(gOpen->Metrics);
}

void MeasureItem(MEASUREITEMSTRUCT& mis, const TShownItem& s)
{
    int w = 0, h = 0;
    FrameworkSize(s, w, h);
    if (s.Drawing && s.Item->OnMeasureItem && gOpen->MenuAlive.Holds()) {
        TCanvas* canvas = gOpen->Menu->ItemCanvas();
        PrepareCanvas(canvas);
        Guarded([&] { s.Item->OnMeasureItem(s.Item, canvas, w, h); });
    }
    const int n = gOpen->Scale;
    mis.itemWidth = UINT(std::clamp(w, 0, kLargestItem) * n);
    mis.itemHeight = UINT(std::clamp(h, 0, kLargestItem) * n);
}

// ---------------------------------------------------------------- drawing

// The classic check mark, in the text's colour: the system draws the glyph black on
// white, which serves as a mask for the colour.
void DrawCheckMark(HDC dc, const RECT& column, COLORREF color)
{
    const int size = std::min<int>(CheckMarkSize(), std::min(column.right - column.left, column.bottom - column.top));
    if (size <= 0) return;
    const int x = column.left + (column.right - column.left - size) / 2;
    const int y = column.top + (column.bottom - column.top - size) / 2;
    HDC maskDc = CreateCompatibleDC(dc);
    HBITMAP mask = CreateBitmap(size, size, 1, 1, nullptr);
    if (maskDc && mask) {
        HGDIOBJ oldMask = SelectObject(maskDc, mask);
        RECT r{0, 0, size, size};
        DrawFrameControl(maskDc, &r, DFC_MENU, DFCS_MENUCHECK);
        HBRUSH brush = CreateSolidBrush(color);
        HGDIOBJ oldBrush = SelectObject(dc, brush);
        const COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0));
        const COLORREF oldBk = SetBkColor(dc, RGB(255, 255, 255));
        // Where the mask is black the brush's colour, where it is white what is there.
        constexpr DWORD kBrushWhereBlack = 0x00B8074A;
        BitBlt(dc, x, y, size, size, maskDc, 0, 0, kBrushWhereBlack);
        SetTextColor(dc, oldText);
        SetBkColor(dc, oldBk);
        SelectObject(dc, oldBrush);
        DeleteObject(brush);
        SelectObject(maskDc, oldMask);
    }
    if (mask) DeleteObject(mask);
    if (maskDc) DeleteDC(maskDc);
}

// An item without handlers of its own, as the classic menu draws it: the menu's colours,
// the highlight when selected, embossed grey text when disabled, the check mark, and the
// etched line for a line. The caption is shown as it stands: an ampersand is a character.
void DrawClassicItem(HDC dc, const RECT& r, const TShownItem& s, UINT state)
{
    const bool selected = (state & ODS_SELECTED) != 0;
    const bool grayed = (state & (ODS_GRAYED | ODS_DISABLED)) != 0;
    FillRect(dc, &r, GetSysColorBrush(selected && !s.Line ? COLOR_HIGHLIGHT : COLOR_MENU));
    if (s.Line) {
        RECT line = r;
        line.top = (r.top + r.bottom) / 2 - 1;
        DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
        return;
    }
    TFont font;
    AssignPlatformMenuFont(&font);
    HGDIOBJ oldFont = SelectObject(dc, FaceFont(font.Resolved()));
    SetBkMode(dc, TRANSPARENT);
    const std::wstring caption = Wide(s.Item->Caption());
    const UINT format = DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    RECT text{r.left + CheckColumn(), r.top, r.right, r.bottom};
    if (grayed && !selected) {
        RECT relief = text;
        OffsetRect(&relief, 1, 1);
        SetTextColor(dc, GetSysColor(COLOR_3DHILIGHT));
        DrawTextW(dc, caption.c_str(), int(caption.size()), &relief, format);
    }
    const COLORREF ink = GetSysColor(grayed ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
    SetTextColor(dc, ink);
    DrawTextW(dc, caption.c_str(), int(caption.size()), &text, format);
    SelectObject(dc, oldFont);
    if (s.Item->Checked()) DrawCheckMark(dc, {r.left, r.top, r.left + CheckColumn(), r.bottom}, ink);
}

// Lets the item's handler paint on the menu's item canvas, bound to `surface` whose
// top-left corner is the design point (rect.Left, rect.Top).
void DrawWithHandler(TDibSurface& surface, int n, const TRect& rect, const TShownItem& s, UINT state)
{
    std::unique_ptr<TPaintDevice> device = SurfaceDevice(surface, n);
    device->Enter({-rect.Left, -rect.Top}, rect);
    TCanvas* canvas = gOpen->Menu->ItemCanvas();
    BeginDevicePaint(*canvas, *device, rect);
    PrepareCanvas(canvas);
    // A disabled item is never drawn as the selected one.
    const bool selected = (state & ODS_SELECTED) && !(state & (ODS_GRAYED | ODS_DISABLED));
    Guarded([&] { s.Item->OnDrawItem(s.Item, canvas, rect, selected); });
    EndDevicePaint(*canvas);
    device->Leave();
}

void DrawItem(const DRAWITEMSTRUCT& dis, const TShownItem& s)
{
    const int n = gOpen->Scale;
    const RECT& rc = dis.rcItem;
    const int pw = rc.right - rc.left, ph = rc.bottom - rc.top;
    if (pw <= 0 || ph <= 0) return;
    // The item in design pixels; the system's rectangle need not fall on whole ones.
    const int dw = (pw + n - 1) / n, dh = (ph + n - 1) / n;
    TDibSurface& surface = gOpen->Surface;
    if (!surface.Ensure(dw * n, dh * n, 32)) return;
    const RECT whole{0, 0, dw * n, dh * n};
    if (s.Drawing && s.Item->OnDrawItem && gOpen->MenuAlive.Holds()) {
        // What the handler leaves alone shows the menu's colour.
        FillRect(surface.Dc(), &whole, GetSysColorBrush(COLOR_MENU));
        const TRect rect{rc.left / n, rc.top / n, rc.left / n + dw, rc.top / n + dh};
        DrawWithHandler(surface, n, rect, s, dis.itemState);
    } else if (n == 1) {
        DrawClassicItem(surface.Dc(), whole, s, dis.itemState);
    } else {
        TDibSurface& design = gOpen->DesignSurface;
        if (!design.Ensure(dw, dh, 32)) return;
        const RECT r{0, 0, dw, dh};
        DrawClassicItem(design.Dc(), r, s, dis.itemState);
        StretchBlt(surface.Dc(), 0, 0, dw * n, dh * n, design.Dc(), 0, 0, dw, dh, SRCCOPY);
    }
    GdiFlush();
    BitBlt(dis.hDC, rc.left, rc.top, pw, ph, surface.Dc(), 0, 0, SRCCOPY);
}

// ---------------------------------------------------------------- the menu's loop

// Every mouse message the menu's loop takes tells where the pointer is; the forms
// follow it while the menu covers them.
LRESULT CALLBACK MenuMouseHook(int code, WPARAM wp, LPARAM lp)
{
    if (code >= 0 && gOpen) {
        const POINT pt = reinterpret_cast<const MOUSEHOOKSTRUCT*>(lp)->pt;
        if (pt.x != gOpen->LastPointer.x || pt.y != gOpen->LastPointer.y) {
            gOpen->LastPointer = pt;
            if (TPlatformEvents* e = PlatformEvents()) Guarded([&] { e->PlatformPointerSeen({pt.x, pt.y}); });
        }
    }
    return CallNextHookEx(nullptr, code, wp, lp);
}

// The menu belongs to the form the user works in; without one, to the hidden window.
HWND MenuOwner()
{
    HWND active = GetActiveWindow();
    if (active && FormOfWindow(active)) return active;
    return MessageWindow();
}

HMENU BuildMenu(const TOpenMenu& open, bool ownerDraw)
{
    HMENU menu = CreatePopupMenu();
    if (!menu) return nullptr;
    std::vector<std::wstring> captions;
    captions.reserve(open.Items.size());
    for (size_t i = 0; i < open.Items.size(); ++i) {
        const TShownItem& s = open.Items[i];
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STATE | MIIM_DATA;
        info.wID = UINT(i + 1);
        info.dwItemData = ULONG_PTR(i + 1);
        info.fType = (s.Line ? MFT_SEPARATOR : 0) | (ownerDraw ? MFT_OWNERDRAW : 0);
        info.fState = (s.Item->Enabled() ? 0 : MFS_GRAYED) | (s.Item->Checked() && !s.Drawing ? MFS_CHECKED : 0);
        if (!ownerDraw && !s.Line) {
            // An ampersand is drawn, never turned into an access key.
            std::wstring text;
            for (wchar_t c : Wide(s.Item->Caption())) {
                if (c == L'&') text += L'&';
                text += c;
            }
            captions.push_back(std::move(text));
            info.fMask |= MIIM_STRING;
            info.dwTypeData = captions.back().data();
        }
        InsertMenuItemW(menu, UINT(i), TRUE, &info);
    }
    return menu;
}

}  // namespace

bool MenuOwnerMessage(UINT msg, WPARAM, LPARAM lp, LRESULT& result)
{
    if (!gOpen) return false;
    if (msg == WM_MEASUREITEM) {
        auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
        if (mis->CtlType != ODT_MENU) return false;
        TShownItem* s = ShownItem(mis->itemData);
        if (!s) return false;
        MeasureItem(*mis, *s);
        result = TRUE;
        return true;
    }
    if (msg == WM_DRAWITEM) {
        const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
        if (dis->CtlType != ODT_MENU || reinterpret_cast<HMENU>(dis->hwndItem) != gOpen->Handle) return false;
        TShownItem* s = ShownItem(dis->itemData);
        if (!s) return false;
        DrawItem(*dis, *s);
        result = TRUE;
        return true;
    }
    return false;
}

bool PopupMenuShowing() { return gOpen != nullptr; }

void AssignPlatformMenuFont(TFont* f)
{
    const LOGFONTW lf = MenuMetrics().lfMenuFont;
    f->SetName(Narrow(lf.lfFaceName, wcsnlen(lf.lfFaceName, LF_FACESIZE)));
    f->SetHeight(lf.lfHeight != 0 ? int(lf.lfHeight) : -12);
    TFontStyles style;
    if (lf.lfWeight >= FW_BOLD) style.Include(fsBold);
    if (lf.lfItalic) style.Include(fsItalic);
    f->SetStyle(style);
    f->SetColor(clMenuText);
}

TMenuItem* PlatformPopupMenu(TPopupMenu& menu, TPoint screen)
{
    // The system keeps one popup menu open at a time.
    if (gOpen) return nullptr;
    TOpenMenu open;
    open.Menu = &menu;
    open.MenuAlive = menu.Alive();
    open.Items = ShownItems(menu);
    if (open.Items.empty()) return nullptr;
    open.Metrics = MenuMetrics();
    open.Handle = BuildMenu(open, menu.OwnerDraw());
    if (!open.Handle) return nullptr;

    HWND owner = MenuOwner();
    open.Scale = WindowScale(owner);
    // A menu of a window that is not the foreground one would not close when the
    // user clicks elsewhere.
    const bool hiddenOwner = owner == MessageWindow();
    if (hiddenOwner) SetForegroundWindow(owner);

    gOpen = &open;
    gMouseHook = SetWindowsHookExW(WH_MOUSE, MenuMouseHook, nullptr, GetCurrentThreadId());
    const UINT button = menu.TrackButton() == tbLeftButton ? TPM_LEFTBUTTON : TPM_RIGHTBUTTON;
    const int command = int(TrackPopupMenuEx(open.Handle, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN | button,
                                             screen.X, screen.Y, owner, nullptr));
    if (gMouseHook) UnhookWindowsHookEx(gMouseHook);
    gMouseHook = nullptr;
    gOpen = nullptr;
    DestroyMenu(open.Handle);
    // The system's advice for menus of a hidden window: a message to it lets the menu's
    // end take effect at once.
    if (hiddenOwner) PostMessageW(owner, WM_NULL, 0, 0);

    // The forms learn where the pointer ended up once the menu has gone.
    Platform().Loop().Post([] {
        if (TPlatformEvents* e = PlatformEvents()) e->PlatformPopupClosed();
    });
    if (command <= 0 || size_t(command) > open.Items.size()) return nullptr;
    const TShownItem& chosen = open.Items[size_t(command) - 1];
    return chosen.Alive.Holds() ? chosen.Item : nullptr;
}
