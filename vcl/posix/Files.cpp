// The file system and the environment of SysUtils on POSIX systems.
#include "SysUtils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

bool FileExists(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ForceDirectories(const std::string& path)
{
    if (path.empty()) return false;
    if (DirectoryExists(path)) return true;
    std::string parent = path;
    while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
    const auto slash = parent.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !ForceDirectories(parent.substr(0, slash))) return false;
    return mkdir(path.c_str(), 0777) == 0 || (errno == EEXIST && DirectoryExists(path));
}

bool DirectoryIsWritable(const std::string& path)
{
    return DirectoryExists(path) && access(path.c_str(), W_OK | X_OK) == 0;
}

std::string GetEnvironmentVariable(const std::string& name)
{
    const char* v = std::getenv(name.c_str());
    return v ? std::string(v) : std::string();
}

std::string ExpandFileName(const std::string& FileName)
{
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(FileName, ec);
    return ec ? FileName : full.lexically_normal().string();
}

// The XDG base directory rules: a configuration home that is no absolute path counts as
// unset. The folder is named for the program in lower case, as such folders are.
std::string UserSettingsFolder()
{
    std::string base = GetEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.empty() || base[0] != '/') base = GetEnvironmentVariable("HOME") + "/.config";
    return base + "/quendrix/";
}
