// Path shortening: for any path and width the result is the path itself when it fits,
// and otherwise fits the width unless it is the bare file name, the last resort; it
// always ends with the file name. A path without a separator, or one that is nothing but
// its root, has no directory part to drop and comes back whole.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FileCtrl.h"
#include "Forms.h"
#include "Graphics.h"

namespace {
TCanvas* gCanvas = nullptr;

void Fail(const char* what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

bool EndsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The file name as the function describes it: the last part of the path, with the
// separators that end the path, behind the root (a drive "X:" and the separators that
// start the path). Empty for a path that is nothing but its root.
std::string FileNameOf(const std::string& path)
{
    const bool drive = path.size() >= 2 && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') && path[1] == ':';
    size_t rootEnd = drive ? 2 : 0;
    while (rootEnd < path.size() && IsSeparator(path[rootEnd])) ++rootEnd;
    size_t nameEnd = path.size();
    while (nameEnd > rootEnd && IsSeparator(path[nameEnd - 1])) --nameEnd;
    size_t nameStart = nameEnd;
    while (nameStart > rootEnd && !IsSeparator(path[nameStart - 1])) --nameStart;
    return nameStart == nameEnd ? std::string() : path.substr(nameStart);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Kept until the process ends: freeing them after Qt's own globals are gone would
    // crash at exit.
    new TApplication(*argc, *argv);
    auto* bitmap = new TBitmap;
    bitmap->SetSize(8, 8);
    gCanvas = bitmap->Canvas();
    gCanvas->Font()->SetName("MS Sans Serif");
    gCanvas->Font()->SetHeight(-11);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    const int width = int(data[0]) * 2 - 8;  // -8 to 502 pixels
    const std::string path(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string shortened = MinimizeName(path, gCanvas, width);
    const std::string name = FileNameOf(path);
    const bool whole = gCanvas->TextWidth(path) <= width || path.find_first_of("/\\") == std::string::npos ||
                       name.empty();
    if (whole && shortened != path) Fail("a path that fits or has nothing to drop did not come back whole");
    if (!whole && shortened != name && gCanvas->TextWidth(shortened) > width)
        Fail("the shortened path is too wide and not the bare file name");
    if (!EndsWith(shortened, name)) Fail("the result does not end with the file name");
    if (shortened.size() > path.size() + 3) Fail("the result is longer than the path and an ellipsis");
    return 0;
}
