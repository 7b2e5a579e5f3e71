// The settings file kestrab4.ini: read once while the window is created, written once
// when it closes. It lies beside the executable; an installed program, whose folder the
// user cannot write, keeps a copy of its own in the user's configuration folder.
#include <exception>
#include <memory>

#include "ColorEntries.h"
#include "IniFiles.h"
#include "Main.h"
#include "SettingsKeys.h"
#include "SysUtils.h"

namespace {

// The program counts as installed where the user cannot write its folder, and in the
// system's program folders, where even root should not leave settings.
bool Installed(const std::string& dir)
{
    return !DirectoryIsWritable(dir) || dir.rfind("/usr/", 0) == 0 || dir.rfind("/opt/", 0) == 0;
}

std::string UserCopy() { return UserSettingsFolder() + kSettingsFileName; }

}  // namespace

std::string SettingsFileForTests;

std::string TForm1::SettingsFileName(bool Writing) const
{
    if (!SettingsFileForTests.empty()) return SettingsFileForTests;
    return SettingsFileOfProgramIn(ExtractFilePath(Application->ExeName()), Writing);
}

std::string SettingsFileOfProgramIn(const std::string& dir, bool Writing)
{
    const std::string beside = dir + kSettingsFileName;
    if (!Installed(dir)) return beside;
    const std::string user = UserCopy();
    if (Writing) {
        ForceDirectories(ExtractFilePath(user));
        return user;
    }
    // Until the user's own copy exists, the file beside the program is the start.
    return FileExists(user) || !FileExists(beside) ? user : beside;
}

TColor TForm1::LoadSettings()
{
    auto ini = std::make_unique<TMemIniFile>(SettingsFileName(false));
    SetLeft(ini->ReadInteger(kPlaceSection, kLeftKey, 0));
    SetTop(ini->ReadInteger(kPlaceSection, kTopKey, 0));
    KeepOnAScreen();
    const TColor color = ini->ReadInteger(kViewSection, kColorKey, 0);
    FStoredColor = color;
    FActive = ini->ReadBool(kViewSection, kActiveKey, true);
    TrackBar1->SetPosition(ini->ReadInteger(kViewSection, kZoomKey, 4));

    // An entry that does not convert is reported once the rest is read; the list has
    // its eight entries all the same.
    const std::exception_ptr firstError = ReadColorEntries(*ini, *FColorList);
    ini.reset();
    if (FColorList->Count() == 8) UpdateColorItems();
    if (firstError) std::rethrow_exception(firstError);
    return color;
}

void TForm1::KeepOnAScreen()
{
    // The window can be moved back only by its title bar, the top of its frame. Where no
    // monitor shows a piece of it large enough to take hold of with the pointer (a
    // monitor that held the window has gone, or the stored place leaves a sliver of it
    // at a screen edge), the window goes onto the primary monitor.
    constexpr int kTitleBar = 18, kGripWidth = 40, kGripHeight = 8;
    const TRect titleBar{Left(), Top(), Left() + Width(), Top() + kTitleBar};
    for (int i = 0; i < Screen->MonitorCount(); ++i) {
        const TRect shown = IntersectRect(titleBar, Screen->MonitorRect(i));
        if (shown.Width() >= kGripWidth && shown.Height() >= kGripHeight) return;
    }
    if (Screen->MonitorCount() == 0) return;
    const TRect area = Screen->WorkAreaRect(0);
    SetLeft(area.Left);
    SetTop(area.Top);
}

void TForm1::SaveSettings()
{
    // All keys go to the file in one atomic replacement: a failed save leaves the old
    // file exactly as it was. Whatever else the file held is kept, also when the first
    // save of an installed program starts the user's own copy. Only then does the copy
    // change files: renamed onto the file it came from, it would forget that this file
    // could not be read, and the save would replace a file it has never seen.
    const std::string from = SettingsFileName(false), to = SettingsFileName(true);
    auto ini = std::make_unique<TMemIniFile>(from);
    if (to != from) ini->Rename(to, false);
    ini->WriteInteger(kPlaceSection, kLeftKey, Left());
    ini->WriteInteger(kPlaceSection, kTopKey, Top());
    ini->WriteInteger(kViewSection, kColorKey, ColorToRGB(QORShape1->BrushFarbe()));
    ini->WriteBool(kViewSection, kActiveKey, FActive);
    ini->WriteInteger(kViewSection, kZoomKey, TrackBar1->Position());
    for (int i = 0; i < 8; ++i)
        ini->WriteString(kColorsSection, ColorEntryKey(i), ColorEntryText(FColorList->Strings(i), int(FColorList->Objects(i))));
    ini->UpdateFile();
}
