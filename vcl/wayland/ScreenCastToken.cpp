#include "wayland/ScreenCastToken.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "SysUtils.h"

namespace {

std::string Describe(int err)
{
    switch (err) {
    case EACCES:
    case EPERM: return "ist nicht zugänglich";
    case EISDIR: return "ist ein Verzeichnis";
    case ENOSPC: return "passt nicht mehr auf den Datenträger";
    case EROFS: return "liegt auf einem schreibgeschützten Datenträger";
    case ENOTDIR: return "liegt in keinem Verzeichnis";
    default: return std::string("ist nicht nutzbar (") + std::strerror(err) + ")";
    }
}

// What a file of that kind is, where it cannot be a token.
std::string Kind(const struct stat& st)
{
    if (S_ISDIR(st.st_mode)) return "ist ein Verzeichnis";
    if (!S_ISREG(st.st_mode)) return "ist keine gewöhnliche Datei";
    if (st.st_uid != geteuid()) return "gehört einem anderen Benutzer";
    if (st.st_size > kMaxTokenBytes) return "ist zu groß";
    return {};
}

// The portals' tokens are identifiers of printable ASCII; anything else read there is no
// token of theirs, and would only be refused by the portal.
bool PrintableAscii(const std::string& s)
{
    for (const char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7F) return false;
    }
    return true;
}

}  // namespace

std::string ScreenCastTokenFile() { return UserSettingsFolder() + "screencast-token"; }

std::string LoadScreenCastToken(const std::string& path, std::string& problem)
{
    problem.clear();
    // Looked at before it is opened: opening a device can have effects of its own.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) problem = Describe(errno);
        return {};
    }
    if (problem = Kind(st); !problem.empty()) return {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        problem = Describe(errno);
        return {};
    }
    // The file opened must be the one looked at, not one put there in between.
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
        ::close(fd);
        problem = "hat sich beim Lesen geändert";
        return {};
    }
    if (problem = Kind(opened); !problem.empty()) {
        ::close(fd);
        return {};
    }
    std::string text(size_t(kMaxTokenBytes) + 1, '\0');
    size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            problem = Describe(errno);
            ::close(fd);
            return {};
        }
        if (n == 0) break;
        got += size_t(n);
    }
    ::close(fd);
    if (got > size_t(kMaxTokenBytes)) {
        problem = "ist zu groß";
        return {};
    }
    text.resize(got);
    const std::string token = Trim(text);
    if (!PrintableAscii(token)) {
        problem = "enthält keine gültige Freigabe";
        return {};
    }
    return token;
}

bool SaveScreenCastToken(const std::string& path, const std::string& token, std::string& problem)
{
    problem.clear();
    const std::string dir = ExtractFilePath(path);
    if (!dir.empty() && !ForceDirectories(dir)) {
        problem = "liegt in einem Ordner, der sich nicht anlegen lässt";
        return false;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        problem = "ist ein Verzeichnis";
        return false;
    }
    // A new file of our own beside it, for the user alone from its first byte, renamed
    // over whatever is there: a FIFO or another user's file is replaced, not written into.
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = path + ".neu" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        problem = Describe(errno);
        return false;
    }
    size_t done = 0;
    int err = 0;
    while (done < token.size()) {
        const ssize_t n = ::write(fd, token.data() + done, token.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            err = errno;
            break;
        }
        done += size_t(n);
    }
    if (!err && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && !err) err = errno;
    if (!err && ::rename(temp.c_str(), path.c_str()) != 0) err = errno;
    if (err) {
        ::unlink(temp.c_str());
        problem = Describe(err);
        return false;
    }
    return true;
}
