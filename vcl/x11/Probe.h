// Whether the program can reach a display at all, before the toolkit tries (which would
// end the process with a message of its own).
#pragma once

// Says on standard error why there is no display and ends the process with exit code 1
// where $DISPLAY is unset or its X server cannot be reached; on a Wayland session the
// program then runs through Xwayland.
void EnsureX11DisplayOrExit();
