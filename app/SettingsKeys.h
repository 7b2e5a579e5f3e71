// The names in the settings file. They are those of the files that earlier installations
// wrote, and must stay so for those files to read.
#pragma once

#include <string>

#include "SysUtils.h"

inline constexpr const char* kSettingsFileName = "kestrab4.ini";

// The window's place on the screen: its left and top edge.
inline constexpr const char* kPlaceSection = "A";
inline constexpr const char* kLeftKey = "LI";
inline constexpr const char* kTopKey = "OB";

// The colour shown, whether the magnifier is on, and its zoom.
inline constexpr const char* kViewSection = "B";
inline constexpr const char* kColorKey = "CL";
inline constexpr const char* kActiveKey = "AN";
inline constexpr const char* kZoomKey = "ZO";

// The eight remembered colours (ColorEntries.h), one key each: "0" to "7".
inline constexpr const char* kColorsSection = "C";
inline std::string ColorEntryKey(int Entry) { return IntToStr(Entry); }
