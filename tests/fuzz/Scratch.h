// A scratch settings file for the fuzz targets: one folder for the whole run, in memory
// where there is one (every save flushes the file to disk), removed when the run ends
// or a check fails.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fuzz {

inline std::string& ScratchDir()
{
    static std::string dir;
    return dir;
}

inline void RemoveScratch()
{
    std::error_code ec;
    if (!ScratchDir().empty()) std::filesystem::remove_all(ScratchDir(), ec);
}

// Ends the run with a message when a property does not hold.
inline void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        RemoveScratch();
        std::abort();
    }
}

inline const std::string& ScratchFile()
{
    static const std::string file = [] {
        std::error_code ec;
        const std::filesystem::path base = access("/dev/shm", W_OK) == 0 ? std::filesystem::path("/dev/shm")
                                                                          : std::filesystem::temp_directory_path(ec);
        std::string pattern = (base / "quendrix-fuzz-XXXXXX").string();
        Check(mkdtemp(pattern.data()) != nullptr, "no scratch directory");
        ScratchDir() = pattern;
        std::atexit(RemoveScratch);
        return ScratchDir() + "/kestrab4.ini";
    }();
    return file;
}

// The scratch file with exactly these bytes.
inline const std::string& WriteScratch(const uint8_t* data, size_t size)
{
    const std::string& path = ScratchFile();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    out.close();
    Check(bool(out), "cannot write the scratch file");
    return path;
}

}  // namespace fuzz
