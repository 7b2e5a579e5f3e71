// Path shortening: for any path and width the result is the path itself when it fits,
// else a shortened form that keeps the file name at its end; nothing crashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FileCtrl.h"
#include "Forms.h"
#include "Graphics.h"

namespace {
TCanvas* gCanvas = nullptr;

bool EndsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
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
    if (gCanvas->TextWidth(path) <= width && shortened != path) std::abort();
    // Whatever it becomes, it ends with the last part of the path.
    const size_t sep = path.find_last_of("/\\");
    const std::string name = sep == std::string::npos ? path : path.substr(sep + 1);
    if (!name.empty() && !EndsWith(shortened, name)) std::abort();
    if (shortened.size() > path.size() + 3) std::abort();
    return 0;
}
