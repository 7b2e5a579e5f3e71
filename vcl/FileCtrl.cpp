#include "FileCtrl.h"

#include <vector>

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A directory and the separators that follow it.
struct Part {
    std::string Name;
    std::string Separator;
};

}  // namespace

std::string MinimizeName(const std::string& Filename, TCanvas* Canvas, int MaxLen)
{
    auto fits = [&](const std::string& s) { return Canvas->TextWidth(s) <= MaxLen; };
    if (fits(Filename)) return Filename;

    const size_t n = Filename.size();
    size_t rootEnd = n >= 2 && IsAsciiLetter(Filename[0]) && Filename[1] == ':' ? 2 : 0;
    while (rootEnd < n && IsSeparator(Filename[rootEnd])) ++rootEnd;

    // The file name starts behind the last separator that is not part of a trailing
    // run of separators.
    size_t nameEnd = n;
    while (nameEnd > rootEnd && IsSeparator(Filename[nameEnd - 1])) --nameEnd;
    size_t nameStart = nameEnd;
    while (nameStart > rootEnd && !IsSeparator(Filename[nameStart - 1])) --nameStart;
    if (nameStart == nameEnd) return Filename;  // nothing but a root
    const std::string root = Filename.substr(0, rootEnd);
    const std::string name = Filename.substr(nameStart);
    // Without any separator there is no directory part; and a path that is all file
    // name is its own bare file name.
    if (Filename.find_first_of("/\\") == std::string::npos || nameStart == 0) return Filename;

    std::vector<Part> dirs;
    for (size_t i = rootEnd; i < nameStart;) {
        Part p;
        while (!IsSeparator(Filename[i])) p.Name += Filename[i++];
        while (i < nameStart && IsSeparator(Filename[i])) p.Separator += Filename[i++];
        dirs.push_back(p);
    }

    for (size_t dropped = 1; dropped <= dirs.size(); ++dropped) {
        std::string s = root + "..." + dirs[dropped - 1].Separator;
        for (size_t k = dropped; k < dirs.size(); ++k) s += dirs[k].Name + dirs[k].Separator;
        s += name;
        if (fits(s)) return s;
    }
    // Without directories the root's own separator stands behind the ellipsis; a drive
    // without one ("C:name/") lends the separator that ends the name.
    char sep = name.back();
    if (!dirs.empty())
        sep = dirs.back().Separator.back();
    else if (!root.empty() && IsSeparator(root.back()))
        sep = root.back();
    const std::string bare = "..." + std::string(1, sep) + name;
    if (fits(bare)) return bare;
    return name;
}
