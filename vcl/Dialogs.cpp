#include "Dialogs.h"

#include <cctype>

#include "Forms.h"
#include "Platform.h"
#include "SysUtils.h"

// ---------------------------------------------------------------- TColorDialog

namespace {

// The text of a custom-colour slot that holds nothing; the dialog shows it as white.
const char* const UnusedCustomColor = "FFFFFFFF";

std::string CustomColorName(int index)
{
    if (index < 0 || index >= TColorDialog::CustomColorCount)
        throw EListError(Format("Listenindex überschreitet das Maximum (%s)", {IntToStr(index)}));
    return std::string("Color") + char('A' + index);
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// The entry "name=value" of a list, or -1.
int IndexOfName(const TStringList& list, const std::string& name)
{
    for (int i = 0; i < list.Count(); ++i) {
        const std::string& s = list.Strings(i);
        const size_t eq = s.find('=');
        if (eq != std::string::npos && SameNameIgnoringCase(s.substr(0, eq), name)) return i;
    }
    return -1;
}

}  // namespace

TColorDialog::TColorDialog(TComponent* AOwner) : TComponent(AOwner) {}

TColor TColorDialog::CustomColor(int index) const
{
    const std::string name = CustomColorName(index);
    const int i = IndexOfName(FCustomColors, name);
    int value = 0;
    if (i < 0 || !TryStrToInt("$" + Trim(FCustomColors.Strings(i).substr(name.size() + 1)), value)) return clWhite;
    // FFFFFFFF, the unused slot, comes out white as well.
    return value & 0xFFFFFF;
}

void TColorDialog::SetCustomColor(int index, TColor color)
{
    const std::string name = CustomColorName(index);
    const TColor rgb = ColorToRGB(color) & 0xFFFFFF;
    // The dialog cannot tell an unused slot from a white one; both keep the unused form.
    const std::string entry = name + "=" + (rgb == clWhite ? std::string(UnusedCustomColor) : IntToHex(rgb, 8));
    const int i = IndexOfName(FCustomColors, name);
    if (i < 0)
        FCustomColors.Add(entry);
    else
        FCustomColors.SetStrings(i, entry);
}

// ---------------------------------------------------------------- who shows them

namespace {
TDialogService* Dialogs = nullptr;
TDialogService& Service() { return Dialogs ? *Dialogs : PlatformDialogs(); }
}  // namespace

void SetDialogService(TDialogService* service) { Dialogs = service; }

bool TColorDialog::Execute() { return Service().ExecuteColorDialog(*this); }

bool InputQuery(const std::string& ACaption, const std::string& APrompt, std::string& Value)
{
    return Service().InputQuery(ACaption, APrompt, Value);
}

void ShowMessage(const std::string& Msg) { Service().ShowMessage(Msg); }
