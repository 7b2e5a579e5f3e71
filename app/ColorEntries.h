// The remembered colours as the settings file holds them: section "C", keys "0" to
// "7", each the name followed by "$" and six hexadecimal digits (blue, green, red).
#pragma once

#include <exception>
#include <string>

#include "Classes.h"
#include "IniFiles.h"

// The entry written for a colour: the name as it is, "$" and the colour in at least six
// upper-case hexadecimal digits.
std::string ColorEntryText(const std::string& name, int colour);

// Appends the eight entries of the file to the list, always eight. The last seven
// characters of an entry are its colour text and the rest its name, so a name may
// itself hold "$"; a shorter entry is converted whole and keeps its whole text as the
// name. A colour is kept as its low three bytes, the plain RGB value every readout
// shows. An entry whose colour text does not convert keeps its whole text as the name,
// with white, so that nothing the file held is lost. Returns the conversion error of
// the first such entry, for the caller to report, or nothing.
std::exception_ptr ReadColorEntries(TMemIniFile& ini, TStringList& list);
