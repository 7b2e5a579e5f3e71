// The restore token of the desktop's screen cast: a permission to see the screen that the
// portal hands out with each start and takes back at the next one. It is kept in the
// per-user folder, for the user alone; whatever lies at its path is treated as outside
// input, since a hand-made folder can hold anything there.
#pragma once

#include <string>

// Where the token is kept: in the user's settings folder (UserSettingsFolder), never in
// the settings file beside the program, which others may read.
std::string ScreenCastTokenFile();

// The largest token file that is read; the portals' tokens are a few dozen characters.
constexpr long kMaxTokenBytes = 4096;

// The token kept at path, or empty. Only a regular file of the user's own is read, without
// blocking (a FIFO or a device there must not stop the program), and only up to
// kMaxTokenBytes; a token with anything but printable ASCII in it is none.
// `problem` tells, in German, why a file that is there was not taken (empty otherwise).
std::string LoadScreenCastToken(const std::string& path, std::string& problem);

// Replaces the file at path with the token, readable and writable by the user alone, in
// one rename, so that a failed save leaves the old file. False, with the reason in
// `problem`, when it cannot be kept.
bool SaveScreenCastToken(const std::string& path, const std::string& token, std::string& problem);
