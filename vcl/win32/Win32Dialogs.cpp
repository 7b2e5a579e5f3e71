// The common dialogs on Win32. The one-line prompt and the message box are dialogs of our
// own, built in memory and run modeless under the application's loop, with their owner
// disabled as a modal dialog's is: idle processing (the live view) goes on beneath them,
// as it does beneath the classic desktop's modal forms. The colour dialog is the
// system's, with the system's own modal loop, as the classic program's was.
#include <windows.h>
#include <commdlg.h>

#include <algorithm>
#include <vector>

#include "Dialogs.h"
#include "Forms.h"
#include "win32/Win32Internal.h"

namespace {

constexpr int kInputQueryMaxLength = 255;
constexpr WORD kPromptId = 100, kEditId = 101, kIconId = 102, kTextId = 103;

// ---------------------------------------------------------------- templates in memory

// A dialog template (DLGTEMPLATE and its items) written word by word, in dialog units.
class TDialogTemplate {
public:
    enum TClass : WORD { Button = 0x0080, Edit = 0x0081, Static = 0x0082 };

    TDialogTemplate(DWORD style, const std::wstring& title, short cx, short cy)
    {
        Dword(style | DS_SETFONT);
        Dword(0);
        FCountAt = FWords.size();
        Word(0);
        Word(0), Word(0), Word(WORD(cx)), Word(WORD(cy));
        Word(0);  // no menu
        Word(0);  // the dialog class
        Text(title);
        Word(8);
        Text(L"MS Shell Dlg");
    }
    void Add(TClass cls, const std::wstring& text, DWORD style, short x, short y, short cx, short cy, WORD id)
    {
        // Every item starts on a DWORD boundary.
        if (FWords.size() % 2) Word(0);
        Dword(style | WS_CHILD | WS_VISIBLE);
        Dword(0);
        Word(WORD(x)), Word(WORD(y)), Word(WORD(cx)), Word(WORD(cy));
        Word(id);
        Word(0xFFFF), Word(cls);
        Text(text);
        Word(0);  // no creation data
        ++FWords[FCountAt];
    }
    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(FWords.data()); }

private:
    void Word(WORD w) { FWords.push_back(w); }
    void Dword(DWORD d) { Word(LOWORD(d)), Word(HIWORD(d)); }
    void Text(const std::wstring& s)
    {
        FWords.insert(FWords.end(), s.begin(), s.end());
        Word(0);
    }
    std::vector<WORD> FWords;
    size_t FCountAt = 0;
};

constexpr DWORD kDialogStyle = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;

// ---------------------------------------------------------------- placing

// Dialogs belong to the window the user works in, so that they stay above it even when
// that window stays on top of everything.
HWND DialogOwner()
{
    HWND active = GetActiveWindow();
    if (active && IsWindowVisible(active)) return active;
    if (Application && Application->MainForm() && Application->MainForm()->Showing())
        return ControlWindow(Application->MainForm());
    return nullptr;
}

MONITORINFO MonitorOf(HWND window)
{
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &info);
    return info;
}

void CentreOnScreen(HWND dlg, HWND owner)
{
    const RECT screen = MonitorOf(owner ? owner : dlg).rcMonitor;
    RECT r;
    GetWindowRect(dlg, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    SetWindowPos(dlg, nullptr, screen.left + (screen.right - screen.left - w) / 2,
                 screen.top + (screen.bottom - screen.top - h) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// A child's rectangle in its dialog's client coordinates.
RECT ChildRect(HWND dlg, int id)
{
    RECT r{};
    HWND child = GetDlgItem(dlg, id);
    if (!child) return r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

void PlaceChild(HWND dlg, int id, int x, int y, int w, int h)
{
    SetWindowPos(GetDlgItem(dlg, id), nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Gives the dialog this client size, its frame around it as the monitor's scale wants.
void SetClientSize(HWND dlg, int w, int h)
{
    RECT r{0, 0, w, h};
    AdjustWindowRectExForDpi(&r, DWORD(GetWindowLongPtrW(dlg, GWL_STYLE)), FALSE,
                             DWORD(GetWindowLongPtrW(dlg, GWL_EXSTYLE)), UINT(WindowDpi(dlg)));
    SetWindowPos(dlg, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The size of a text as a control of the dialog draws it with `format`, at most `width` wide.
SIZE TextSize(HWND dlg, const std::wstring& text, UINT format, int width)
{
    HDC dc = GetDC(dlg);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(dlg, WM_GETFONT, 0, 0)));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    RECT r{0, 0, width, 0};
    DrawTextW(dc, text.c_str(), int(text.size()), &r, format | DT_CALCRECT);
    SelectObject(dc, old);
    ReleaseDC(dlg, dc);
    // An empty text still takes its line.
    return {r.right - r.left, std::max<LONG>(r.bottom - r.top, tm.tmHeight)};
}

// ---------------------------------------------------------------- running them

struct TDialogState {
    bool Open = true;
    bool Ok = false;
    HWND Owner = nullptr;
};

template <class State>
State* StateOf(HWND dlg)
{
    return reinterpret_cast<State*>(GetWindowLongPtrW(dlg, DWLP_USER));
}

// Runs a modeless dialog as a modal one: its owner disabled, the application's own loop
// (idle processing included) until the dialog ends, and a cancel when the program must end.
void RunModal(HWND dlg, TDialogState& state)
{
    const bool disabledOwner = state.Owner && IsWindowEnabled(state.Owner);
    if (disabledOwner) EnableWindow(state.Owner, FALSE);
    RegisterModal(dlg, [dlg] { SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); });
    ShowWindow(dlg, SW_SHOW);
    if (Application) {
        Application->ModalLoop([&state] { return state.Open; });
    } else {
        MSG msg;
        while (state.Open && GetMessageW(&msg, nullptr, 0, 0) > 0) {
            if (DialogMessage(msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    UnregisterModal(dlg);
    // The owner comes back before the dialog goes, so that the activation returns to it.
    if (disabledOwner) EnableWindow(state.Owner, TRUE);
    if (IsWindow(dlg)) DestroyWindow(dlg);
}

// What every dialog of ours does with its buttons and its end.
bool DialogCommand(HWND dlg, UINT msg, WPARAM wp)
{
    auto* state = StateOf<TDialogState>(dlg);
    if (!state) return false;
    if (msg == WM_DESTROY) {
        // Gone with its owner, say: the loop must not wait for it.
        state->Open = false;
        return false;
    }
    if (msg != WM_COMMAND || (LOWORD(wp) != IDOK && LOWORD(wp) != IDCANCEL)) return false;
    state->Ok = LOWORD(wp) == IDOK;
    state->Open = false;
    return true;
}

// ---------------------------------------------------------------- the prompt

struct TPromptState : TDialogState {
    std::wstring Prompt;
    std::wstring Text;
};

// The text as the field takes it: at most its length in UTF-16 units, never half a pair.
std::wstring FieldText(std::wstring text)
{
    if (text.size() <= size_t(kInputQueryMaxLength)) return text;
    size_t n = kInputQueryMaxLength;
    if (text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
    text.resize(n);
    return text;
}

// The prompt's text may be longer, or have more lines, than its place: the dialog grows
// so that all of it shows, and the field and the buttons move with it.
void FitPrompt(HWND dlg, const std::wstring& prompt)
{
    const RECT p = ChildRect(dlg, kPromptId);
    const int maxWidth = (MonitorOf(dlg).rcWork.right - MonitorOf(dlg).rcWork.left) * 3 / 4;
    const SIZE need = TextSize(dlg, prompt, DT_LEFT | DT_NOPREFIX | DT_EXPANDTABS, maxWidth);
    const int dx = std::clamp<int>(need.cx - (p.right - p.left), 0, std::max<int>(maxWidth - (p.right - p.left), 0));
    const int dy = std::max<int>(need.cy - (p.bottom - p.top), 0);
    if (dx == 0 && dy == 0) return;
    PlaceChild(dlg, kPromptId, p.left, p.top, p.right - p.left + dx, p.bottom - p.top + dy);
    const RECT e = ChildRect(dlg, kEditId);
    PlaceChild(dlg, kEditId, e.left, e.top + dy, e.right - e.left + dx, e.bottom - e.top);
    for (int id : {IDOK, IDCANCEL}) {
        const RECT b = ChildRect(dlg, id);
        PlaceChild(dlg, id, b.left + dx, b.top + dy, b.right - b.left, b.bottom - b.top);
    }
    RECT client;
    GetClientRect(dlg, &client);
    SetClientSize(dlg, client.right + dx, client.bottom + dy);
}

INT_PTR CALLBACK PromptProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_INITDIALOG) {
        SetWindowLongPtrW(dlg, DWLP_USER, lp);
        auto* state = reinterpret_cast<TPromptState*>(lp);
        SetDlgItemTextW(dlg, kPromptId, state->Prompt.c_str());
        HWND edit = GetDlgItem(dlg, kEditId);
        SendMessageW(edit, EM_LIMITTEXT, kInputQueryMaxLength, 0);
        SetWindowTextW(edit, FieldText(state->Text).c_str());
        SendMessageW(edit, EM_SETSEL, 0, -1);
        FitPrompt(dlg, state->Prompt);
        CentreOnScreen(dlg, state->Owner);
        return TRUE;  // the focus goes to the field, the first control that takes it
    }
    if (msg == WM_COMMAND && LOWORD(wp) == IDOK) {
        if (auto* state = StateOf<TPromptState>(dlg)) {
            HWND edit = GetDlgItem(dlg, kEditId);
            std::wstring text(size_t(GetWindowTextLengthW(edit)) + 1, L'\0');
            text.resize(size_t(GetWindowTextW(edit, text.data(), int(text.size()))));
            state->Text = std::move(text);
        }
    }
    return DialogCommand(dlg, msg, wp) ? TRUE : FALSE;
}

bool RunInputQuery(const std::string& caption, const std::string& prompt, std::string& value)
{
    TDialogTemplate t(kDialogStyle, Wide(caption), 180, 61);
    t.Add(TDialogTemplate::Static, L"", SS_LEFT | SS_NOPREFIX, 7, 7, 166, 8, kPromptId);
    t.Add(TDialogTemplate::Edit, L"", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 7, 18, 166, 12, kEditId);
    t.Add(TDialogTemplate::Button, L"OK", WS_TABSTOP | BS_DEFPUSHBUTTON, 69, 40, 50, 14, IDOK);
    t.Add(TDialogTemplate::Button, L"Abbrechen", WS_TABSTOP | BS_PUSHBUTTON, 123, 40, 50, 14, IDCANCEL);

    TPromptState state;
    state.Owner = DialogOwner();
    state.Prompt = WideWithCrLf(prompt);
    state.Text = Wide(value);
    HWND dlg = CreateDialogIndirectParamW(ProgramInstance(), t.Get(), state.Owner, PromptProc,
                                          reinterpret_cast<LPARAM>(&state));
    if (!dlg) return false;
    RunModal(dlg, state);
    if (!state.Ok) return false;
    value = Narrow(state.Text);
    return true;
}

// ---------------------------------------------------------------- the message box

struct TMessageState : TDialogState {
    std::wstring Text;
    bool Error = false;
};

// The width the caption needs beside the close box.
int CaptionWidth(HWND dlg, const std::wstring& caption)
{
    const UINT dpi = UINT(WindowDpi(dlg));
    NONCLIENTMETRICSW m{};
    m.cbSize = sizeof(m);
    if (caption.empty() || !SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof(m), &m, 0, dpi)) return 0;
    HFONT font = CreateFontIndirectW(&m.lfCaptionFont);
    HDC dc = GetDC(dlg);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, caption.c_str(), int(caption.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(dlg, dc);
    DeleteObject(font);
    return size.cx + 2 * GetSystemMetricsForDpi(SM_CXSIZE, dpi);
}

// Sizes the box to its text as the system's message box does: the text breaks its lines
// at five eighths of the screen's width, the icon stands to its left, the OK button is
// centred below, and the box is at least as wide as its caption.
void LayOutMessage(HWND dlg, const TMessageState& state)
{
    RECT units{7, 7, 50, 14};  // margin, gap, and the button, in dialog units
    MapDialogRect(dlg, &units);
    const int margin = units.left, gap = units.top, buttonW = units.right, buttonH = units.bottom;
    const UINT dpi = UINT(WindowDpi(dlg));
    const int icon = state.Error ? GetSystemMetricsForDpi(SM_CXICON, dpi) : 0;
    const RECT work = MonitorOf(state.Owner ? state.Owner : dlg).rcWork;
    const int maxText = std::max<int>((work.right - work.left) * 5 / 8 - icon, buttonW);
    const SIZE text =
        TextSize(dlg, state.Text, DT_LEFT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX | DT_EDITCONTROL, maxText);
    const int textLeft = margin + (icon ? icon + gap : 0);
    const int contentH = std::max<int>(icon, text.cy);
    wchar_t title[256] = {};
    GetWindowTextW(dlg, title, 256);
    const int width = std::max({textLeft + int(text.cx) + margin, buttonW + 2 * margin, CaptionWidth(dlg, title)});
    if (icon) PlaceChild(dlg, kIconId, margin, margin + (contentH - icon) / 2, icon, icon);
    PlaceChild(dlg, kTextId, textLeft, margin + (contentH - text.cy) / 2, text.cx, text.cy);
    const int buttonTop = margin + contentH + gap + margin / 2;
    PlaceChild(dlg, IDOK, (width - buttonW) / 2, buttonTop, buttonW, buttonH);
    SetClientSize(dlg, width, buttonTop + buttonH + margin);
}

INT_PTR CALLBACK MessageProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_INITDIALOG) {
        SetWindowLongPtrW(dlg, DWLP_USER, lp);
        auto* state = reinterpret_cast<TMessageState*>(lp);
        if (state->Error)
            SendDlgItemMessageW(dlg, kIconId, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, IDI_ERROR)), 0);
        SetDlgItemTextW(dlg, kTextId, state->Text.c_str());
        LayOutMessage(dlg, *state);
        CentreOnScreen(dlg, state->Owner);
        return TRUE;  // the focus goes to OK, the only control that takes it
    }
    return DialogCommand(dlg, msg, wp) ? TRUE : FALSE;
}

void RunMessage(const std::string& caption, const std::string& text, bool error)
{
    TDialogTemplate t(kDialogStyle, Wide(caption), 100, 50);
    if (error) t.Add(TDialogTemplate::Static, L"", SS_ICON, 0, 0, 0, 0, kIconId);
    t.Add(TDialogTemplate::Static, L"", SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL, 0, 0, 0, 0, kTextId);
    t.Add(TDialogTemplate::Button, L"OK", WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, 0, 0, IDOK);

    TMessageState state;
    state.Owner = DialogOwner();
    state.Text = WideWithCrLf(text);
    state.Error = error;
    HWND dlg = CreateDialogIndirectParamW(ProgramInstance(), t.Get(), state.Owner, MessageProc,
                                          reinterpret_cast<LPARAM>(&state));
    if (!dlg) {
        // The message must not get lost: the system's own box says it.
        MessageBoxW(state.Owner, state.Text.c_str(), Wide(caption).c_str(), MB_OK | (error ? MB_ICONERROR : 0));
        return;
    }
    if (error) MessageBeep(MB_ICONERROR);
    RunModal(dlg, state);
}

// ---------------------------------------------------------------- the colour dialog

struct TColorState {
    HWND Dialog = nullptr;
};

// Learns the dialog's window, so that CloseModals can cancel it.
UINT_PTR CALLBACK ColorHook(HWND dlg, UINT msg, WPARAM, LPARAM lp)
{
    if (msg != WM_INITDIALOG) return 0;
    auto* state = reinterpret_cast<TColorState*>(reinterpret_cast<const CHOOSECOLORW*>(lp)->lCustData);
    state->Dialog = dlg;
    RegisterModal(dlg, [dlg] { PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); });
    return TRUE;  // the dialog sets its focus as it would without the hook
}

DWORD ColorFlags(TColorDialogOptions o)
{
    DWORD f = CC_RGBINIT | CC_ENABLEHOOK;
    if (o.Contains(cdFullOpen)) f |= CC_FULLOPEN;
    if (o.Contains(cdPreventFullOpen)) f |= CC_PREVENTFULLOPEN;
    if (o.Contains(cdAnyColor)) f |= CC_ANYCOLOR;
    if (o.Contains(cdSolidColor)) f |= CC_SOLIDCOLOR;
    if (o.Contains(cdShowHelp)) f |= CC_SHOWHELP;
    return f;
}

class TWin32DialogService : public TDialogService {
public:
    bool InputQuery(const std::string& ACaption, const std::string& APrompt, std::string& Value) override
    {
        return RunInputQuery(ACaption, APrompt, Value);
    }

    void ShowMessage(const std::string& Msg) override
    {
        RunMessage(Application ? Application->Title() : std::string(), Msg, false);
    }

    bool ExecuteColorDialog(TColorDialog& Dialog) override
    {
        COLORREF custom[TColorDialog::CustomColorCount];
        for (int i = 0; i < TColorDialog::CustomColorCount; ++i) custom[i] = COLORREF(Dialog.CustomColor(i) & 0xFFFFFF);
        TColorState state;
        CHOOSECOLORW cc{};
        cc.lStructSize = sizeof(cc);
        cc.hwndOwner = DialogOwner();
        cc.rgbResult = COLORREF(ColorToRGB(Dialog.Color()) & 0xFFFFFF);
        cc.lpCustColors = custom;
        cc.Flags = ColorFlags(Dialog.Options());
        cc.lCustData = reinterpret_cast<LPARAM>(&state);
        cc.lpfnHook = ColorHook;
        const BOOL ok = ChooseColorW(&cc);
        if (state.Dialog) UnregisterModal(state.Dialog);
        if (!ok) return false;
        Dialog.SetColor(TColor(cc.rgbResult & 0xFFFFFF));
        for (int i = 0; i < TColorDialog::CustomColorCount; ++i) Dialog.SetCustomColor(i, TColor(custom[i] & 0xFFFFFF));
        return true;
    }
};

}  // namespace

TDialogService& PlatformDialogs()
{
    static TWin32DialogService dialogs;
    return dialogs;
}

void ShowClassicMessage(const std::string& caption, const std::string& text, bool error)
{
    RunMessage(caption, text, error);
}
