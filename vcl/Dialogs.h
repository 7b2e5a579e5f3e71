// The common dialogs: the colour dialog, the one-line input prompt and the message box.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "Classes.h"
#include "Graphics.h"

enum class TColorDialogOption : uint8_t {
    cdFullOpen = 1,
    cdPreventFullOpen = 2,
    cdShowHelp = 4,
    cdSolidColor = 8,
    cdAnyColor = 16
};
constexpr TColorDialogOption cdFullOpen = TColorDialogOption::cdFullOpen;
constexpr TColorDialogOption cdPreventFullOpen = TColorDialogOption::cdPreventFullOpen;
constexpr TColorDialogOption cdShowHelp = TColorDialogOption::cdShowHelp;
constexpr TColorDialogOption cdSolidColor = TColorDialogOption::cdSolidColor;
constexpr TColorDialogOption cdAnyColor = TColorDialogOption::cdAnyColor;

using TColorDialogOptions = TSet<TColorDialogOption>;

// The colour dialog. The options are kept for the classic form description; the dialog
// on this platform always shows its custom-colour panel (cdFullOpen) with nothing to
// expand (cdPreventFullOpen), every colour of its basic set (cdAnyColor, cdSolidColor
// alike) and no help button (cdShowHelp).
class TColorDialog : public TComponent {
public:
    explicit TColorDialog(TComponent* AOwner);

    // The colour selected when the dialog opens; after OK the chosen one, a plain RGB
    // value.
    TColor Color() const { return FColor; }
    void SetColor(TColor v) { FColor = v; }
    TColorDialogOptions Options() const { return FOptions; }
    void SetOptions(TColorDialogOptions v) { FOptions = v; }
    bool Ctl3D() const { return FCtl3D; }
    void SetCtl3D(bool v) { FCtl3D = v; }

    // The sixteen custom colours as "ColorA=…" to "ColorP=…", each value the colour in
    // eight hexadecimal digits (00BBGGRR); "FFFFFFFF" stands for an unused, white slot.
    // A missing or unreadable entry counts as white. OK writes all sixteen back.
    TStringList* CustomColors() { return &FCustomColors; }
    const TStringList* CustomColors() const { return &FCustomColors; }
    static constexpr int CustomColorCount = 16;
    // Custom colour `index` (0 to 15) as the list holds it.
    TColor CustomColor(int index) const;
    // Writes the entry of custom colour `index`, adding it where it is missing.
    void SetCustomColor(int index, TColor color);

    // Shows the dialog modally, seeded with Color and the custom colours; true on OK.
    bool Execute();

private:
    TColor FColor = clBlack;
    TColorDialogOptions FOptions;
    bool FCtl3D = true;
    TStringList FCustomColors;
};

// A modal prompt centred on the screen: ACaption as its title, APrompt above one
// single-line field of at most 255 characters that starts with Value, all selected,
// and the buttons "OK" and "Abbrechen". True on OK, and then Value holds the field's
// text; on cancel or close, false with Value unchanged.
bool InputQuery(const std::string& ACaption, const std::string& APrompt, std::string& Value);

// A modal message box with the text and an OK button, titled with the application's
// title. "\r\n" (or a lone "\r" or "\n") breaks the line.
void ShowMessage(const std::string& Msg);

// Who shows the dialogs. By default the real, modal ones; tests install a double that
// answers at once and records what was asked.
class TDialogService {
public:
    virtual ~TDialogService() = default;
    virtual bool InputQuery(const std::string& ACaption, const std::string& APrompt, std::string& Value) = 0;
    virtual void ShowMessage(const std::string& Msg) = 0;
    // On OK sets the dialog's Color (and, if it likes, its custom colours) and returns
    // true; on cancel leaves the dialog alone and returns false.
    virtual bool ExecuteColorDialog(TColorDialog& Dialog) = 0;
};

// Makes `service` show every dialog from now on; nullptr restores the real dialogs.
// The caller keeps ownership.
void SetDialogService(TDialogService* service);
