// The prompt and the message box on Win32, read from their windows while they are open:
// the caption, the prompt above a field that holds the start text selected and at most
// 255 characters, the German buttons; the message's text line by line under the
// application's title with one OK button; and what each way out gives back.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Dialogs.h"
#include "Forms.h"
#include "TestSupport.h"
#include "Win32Turns.h"
#include "WindowInput.h"
#include "win32/Win32Internal.h"

namespace {

// What the open dialog shows, read on the program's thread.
struct TShown {
    HWND Dialog = nullptr;
    std::string Caption;
    std::vector<std::string> Statics, Buttons;
    std::string Field;
    DWORD SelStart = 0, SelEnd = 0;
    UINT Limit = 0;
    RECT PromptRect{}, FieldRect{}, DialogRect{}, Screen{};
};

std::string TextOf(HWND w)
{
    wchar_t text[2048] = {};
    const int n = GetWindowTextW(w, text, 2048);
    return Narrow(text, size_t(std::max(n, 0)));
}

HWND OpenDialog()
{
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM data) {
            wchar_t cls[16] = {};
            GetClassNameW(w, cls, 16);
            if (IsWindowVisible(w) && std::wstring(cls) == L"#32770") {
                *reinterpret_cast<HWND*>(data) = w;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

TShown ReadOpenDialog()
{
    TShown s;
    WindowInput::RunOnProgramThread([&s] {
        s.Dialog = OpenDialog();
        if (!s.Dialog) return;
        s.Caption = TextOf(s.Dialog);
        GetWindowRect(s.Dialog, &s.DialogRect);
        MONITORINFO m{};
        m.cbSize = sizeof(m);
        GetMonitorInfoW(MonitorFromWindow(s.Dialog, MONITOR_DEFAULTTOPRIMARY), &m);
        s.Screen = m.rcMonitor;
        for (HWND c = GetWindow(s.Dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            wchar_t cls[16] = {};
            GetClassNameW(c, cls, 16);
            const std::wstring k = cls;
            RECT r;
            GetWindowRect(c, &r);
            if (_wcsicmp(k.c_str(), L"Static") == 0 && !TextOf(c).empty()) {
                s.Statics.push_back(TextOf(c));
                s.PromptRect = r;
            } else if (_wcsicmp(k.c_str(), L"Button") == 0 && IsWindowVisible(c)) {
                s.Buttons.push_back(TextOf(c));
            } else if (_wcsicmp(k.c_str(), L"Edit") == 0) {
                s.Field = TextOf(c);
                SendMessageW(c, EM_GETSEL, reinterpret_cast<WPARAM>(&s.SelStart), reinterpret_cast<LPARAM>(&s.SelEnd));
                s.Limit = UINT(SendMessageW(c, EM_GETLIMITTEXT, 0, 0));
                s.FieldRect = r;
            }
        }
        std::sort(s.Buttons.begin(), s.Buttons.end());
    });
    return s;
}

// Types into the open dialog's field as the keyboard does, character by character.
void TypeIntoField(const std::wstring& text)
{
    WindowInput::RunOnProgramThread([&text] {
        HWND d = OpenDialog();
        HWND field = d ? FindWindowExW(d, nullptr, L"Edit", nullptr) : nullptr;
        for (wchar_t ch : text) SendMessageW(field, WM_CHAR, ch, 1);
    });
}

class Win32Dialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        FOldTitle = Application->Title();
        Application->SetTitle("Quendrix");
    }
    void TearDown() override { Application->SetTitle(FOldTitle); }

private:
    std::string FOldTitle;
};

TEST_F(Win32Dialogs, ThePromptShowsItsCaptionThePromptAboveTheSelectedStartTextAndGermanButtons)
{
    bool seen = false;
    WindowInput::WhenOpened([&] {
        const TShown s = ReadOpenDialog();
        ASSERT_NE(s.Dialog, nullptr);
        seen = true;
        EXPECT_EQ(s.Caption, "HEX-Wert für Rot");
        EXPECT_EQ(s.Statics, std::vector<std::string>{"Wert"});
        EXPECT_EQ(s.Field, "0A");
        EXPECT_EQ(s.SelStart, 0u);
        EXPECT_EQ(s.SelEnd, 2u);
        EXPECT_EQ(s.Limit, 255u);
        EXPECT_LE(s.PromptRect.bottom, s.FieldRect.top) << "the prompt stands above the field";
        EXPECT_EQ(s.Buttons, (std::vector<std::string>{"Abbrechen", "OK"}));
        // Centred on the screen.
        const int dx = (s.DialogRect.left + s.DialogRect.right) / 2 - (s.Screen.left + s.Screen.right) / 2;
        const int dy = (s.DialogRect.top + s.DialogRect.bottom) / 2 - (s.Screen.top + s.Screen.bottom) / 2;
        EXPECT_LE(std::abs(dx), 1) << dx;
        EXPECT_LE(std::abs(dy), 1) << dy;
        WindowInput::CancelDialog();
    });
    std::string value = "0A";
    EXPECT_FALSE(InputQuery("HEX-Wert für Rot", "Wert", value));
    EXPECT_TRUE(seen);
    EXPECT_EQ(value, "0A");
}

TEST_F(Win32Dialogs, OkTakesTheFieldsTextAndCancelKeepsTheValue)
{
    const struct {
        const char* name;
        std::wstring typed;  // over the selected start text
        bool ok;
        bool result;
        std::string value;
    } cases[] = {
        {"OK after typing", L"7f", true, true, "7f"},
        {"OK untouched", L"", true, true, "0A"},
        {"non-ASCII text", L"Grün", true, true, "Grün"},
        {"at most 255 characters", std::wstring(300, L'1'), true, true, std::string(255, '1')},
        {"Abbrechen", L"7f", false, false, "0A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WindowInput::WhenOpened([&] {
            TypeIntoField(c.typed);
            if (c.ok)
                WindowInput::AcceptDialog();
            else
                WindowInput::CancelDialog();
        });
        std::string value = "0A";
        EXPECT_EQ(InputQuery("HEX-Wert für Grün", "Wert", value), c.result);
        EXPECT_EQ(value, c.value);
    }
}

TEST_F(Win32Dialogs, AMessageShowsItsLinesUnderTheApplicationsTitleWithOneOkButton)
{
    const struct {
        std::string msg;
        std::string shown;  // the text as the dialog's static has it, its line ends CR LF
    } cases[] = {
        {"Falsche Werte!\r\nErlaubt: 0...9, A...F (hexadezimal)", "Falsche Werte!\r\nErlaubt: 0...9, A...F (hexadezimal)"},
        {"oben\nunten", "oben\r\nunten"},
        {"Eine Zeile & <b>ohne</b> Auszeichnung", "Eine Zeile & <b>ohne</b> Auszeichnung"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.msg);
        bool seen = false;
        WindowInput::WhenOpened([&] {
            const TShown s = ReadOpenDialog();
            ASSERT_NE(s.Dialog, nullptr);
            seen = true;
            EXPECT_EQ(s.Caption, "Quendrix");
            EXPECT_EQ(s.Statics, std::vector<std::string>{c.shown});
            EXPECT_EQ(s.Buttons, std::vector<std::string>{"OK"});
            WindowInput::AcceptDialog();
        });
        ShowMessage(c.msg);
        EXPECT_TRUE(seen);
    }
}

TEST_F(Win32Dialogs, TheErrorReportIsAMessageWithTheErrorIcon)
{
    bool seen = false;
    WindowInput::WhenOpened([&] {
        bool icon = false;
        std::string text;
        WindowInput::RunOnProgramThread([&] {
            HWND d = OpenDialog();
            for (HWND c = d ? GetWindow(d, GW_CHILD) : nullptr; c; c = GetWindow(c, GW_HWNDNEXT)) {
                if ((GetWindowLongPtrW(c, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) icon = SendMessageW(c, STM_GETICON, 0, 0) != 0;
                else if (TextOf(c) != "OK") text = TextOf(c);
            }
        });
        seen = true;
        EXPECT_TRUE(icon);
        EXPECT_EQ(text, "nach C:\\x kann nicht geschrieben werden.");
        WindowInput::AcceptDialog();
    });
    Application->ShowException("nach C:\\x kann nicht geschrieben werden");
    EXPECT_TRUE(seen);
}

}  // namespace
