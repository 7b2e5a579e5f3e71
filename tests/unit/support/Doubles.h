// Test doubles for the desktop services the program uses: a clipboard that records
// what it is given and can refuse to open, and dialogs that answer at once and record
// what they were asked. Each installs itself while it lives.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "Clipbrd.h"
#include "Dialogs.h"
#include "Graphics.h"
#include "SysUtils.h"

class FakeClipboard : public TClipboardBackend {
public:
    FakeClipboard() { SetClipboardBackend(this); }
    ~FakeClipboard() override { SetClipboardBackend(nullptr); }

    bool CanOpen = true;
    int Opens = 0;
    int Closes = 0;
    int Writes = 0;
    std::string HeldText = "vorher";
    bool HoldsText = true;
    bool HoldsBitmap = false;
    TBitmap HeldBitmap;  // a copy of the last picture put on the clipboard

    bool Open() override
    {
        if (!CanOpen) return false;
        ++Opens;
        return true;
    }
    void Close() override { ++Closes; }
    bool HasFormat(TClipboardFormat f) override { return f == vcl::CF_TEXT ? HoldsText : f == vcl::CF_BITMAP && HoldsBitmap; }
    std::string Text() override { return HeldText; }
    void SetText(const std::string& text) override
    {
        ++Writes;
        HeldText = text;
        HoldsText = true;
        HoldsBitmap = false;
    }
    void SetBitmap(const TBitmap& bitmap) override
    {
        ++Writes;
        HeldText.clear();
        HoldsText = false;
        HoldsBitmap = true;
        HeldBitmap.Assign(&bitmap);
    }
};

class RecordingDialogs : public TDialogService {
public:
    RecordingDialogs() { SetDialogService(this); }
    ~RecordingDialogs() override { SetDialogService(nullptr); }

    std::vector<std::string> Calls;
    // The texts "typed" into the next prompts, in order; none left means cancelled.
    std::deque<std::optional<std::string>> Answers;
    std::optional<TColor> ChosenColor;  // none means cancelled

    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override
    {
        Calls.push_back("InputQuery " + caption + " | " + prompt + " | " + value);
        if (Answers.empty()) return false;
        const std::optional<std::string> answer = Answers.front();
        Answers.pop_front();
        if (!answer) return false;
        value = *answer;
        return true;
    }
    void ShowMessage(const std::string& msg) override { Calls.push_back("ShowMessage " + msg); }
    bool ExecuteColorDialog(TColorDialog& dialog) override
    {
        Calls.push_back("ColorDialog " + IntToHex(dialog.Color(), 8));
        if (!ChosenColor) return false;
        dialog.SetColor(*ChosenColor);
        return true;
    }
};
