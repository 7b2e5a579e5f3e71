// File-name helpers for display.
#pragma once

#include <string>

#include "Graphics.h"

// Shortens a path until it is at most MaxLen pixels wide in the canvas's font, and
// returns the first of these that fits:
//   the path itself;
//   the leading directories replaced, one more per step, by "..." and the separator
//   that followed them, keeping the root (an optional drive "X:" and the separators
//   that start the path) and the file name;
//   "..." with a separator and the file name (the root dropped);
//   the file name alone, which is returned even when it does not fit.
// Both "/" and "\" separate; a run of separators counts as one. A path without any
// separator has no directory part and is returned whole. The file name is the last
// part, with a trailing separator if the path ends in one.
std::string MinimizeName(const std::string& Filename, TCanvas* Canvas, int MaxLen);
