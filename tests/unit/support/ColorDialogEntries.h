// The colour dialog's custom colours as the tests compare them.
#pragma once

#include <string>
#include <vector>

#include "Dialogs.h"

// The dialog's custom-colour entries, "ColorA=..." to "ColorP=...".
inline std::vector<std::string> Entries(const TColorDialog& d)
{
    std::vector<std::string> v;
    for (int i = 0; i < d.CustomColors()->Count(); ++i) v.push_back(d.CustomColors()->Strings(i));
    return v;
}

// The entries of a dialog whose custom colours were never set.
inline std::vector<std::string> UnusedSlots()
{
    std::vector<std::string> v;
    for (char c = 'A'; c <= 'P'; ++c) v.push_back(std::string("Color") + c + "=FFFFFFFF");
    return v;
}
