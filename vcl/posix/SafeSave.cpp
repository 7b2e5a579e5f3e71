// Whole-file reads and safe saves on POSIX systems (SafeSave.h).
//
// The temporary file of a save is ".<name>.<process id>.XXXXXX" beside the file, so that
// a later save can tell its own leftovers from the temporary file of a save running right
// now: it removes plain files of the same user, named like the temporary files, whose
// process no longer runs (another instance saving at the same moment keeps its own).
// Leftovers of earlier versions, ".<name>.XXXXXX" without a process id, are removed when
// nothing has changed them for five minutes.
#include "SafeSave.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>
#include <vector>

namespace {

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

bool WriteAllAt(int fd, std::string_view bytes)
{
    off_t offset = 0;
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(size_t(n));
        offset += off_t(n);
    }
    return true;
}

bool ReadAllAt(int fd, std::string& bytes)
{
    bytes.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, off_t(bytes.size()));
        if (n > 0) {
            bytes.append(buffer, size_t(n));
        } else if (n == 0) {
            return true;
        } else if (errno != EINTR) {
            return false;
        }
    }
}

// The process's file mode mask, which a new file gets as open() would give it. Linux
// tells it in /proc without changing it. Elsewhere reading it means setting it for a
// moment, and the process has more threads than this one (PipeWire's stream thread and
// Qt's own): none of them creates files, so none can meet the mask changed.
mode_t NewFileMode()
{
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found) return 0666 & ~mode_t(mask);
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Makes the rename itself durable; a failure here loses nothing that is on disk.
void SyncDirectory(const std::string& dir)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Paths here are absolute, so there is always a "/".
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// As many links as the system itself follows in one path.
constexpr int kMaxLinksFollowed = 40;

// The file a write has to change: a symbolic link stays in place, and what it names is
// written, through any chain of links; a relative link counts from its own folder. That
// file need not exist yet (a link that names a file still to be made).
bool FileBehindLinks(const std::string& path, std::string& file)
{
    file = path;
    for (int followed = 0;; ++followed) {
        struct stat st {};
        if (::lstat(file.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        if (followed == kMaxLinksFollowed) return false;  // a loop, most likely
        char target[PATH_MAX];
        const ssize_t n = ::readlink(file.c_str(), target, sizeof target);
        if (n <= 0 || size_t(n) == sizeof target) return false;
        const std::string_view named(target, size_t(n));
        // No lexical clean-up of "..": the system resolves it on the real folders, and
        // so must we.
        file = named.front() == '/' ? std::string(named) : FolderOf(file) + "/" + std::string(named);
    }
}

// Temporary files are called ".<name>.<process id>.XXXXXX", so that a later save can
// tell its own leftovers from the temporary file of a save that is running right now.
// The name is cut so that the whole stays short enough for any file system.
std::string TemporaryPrefix(const std::string& name) { return "." + name.substr(0, 200) + "."; }

// The six characters that mkstemp puts in place of "XXXXXX".
bool IsUniqueSuffix(std::string_view s)
{
    if (s.size() != 6) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

// Earlier versions named their temporary files ".<name>.XXXXXX", without the process, so
// the age of such a file is all there is to go by. A save writes a few kilobytes and
// flushes them; even on a slow network disk that is over in seconds. Five minutes
// without a change is therefore a save that died, never one still under way.
constexpr time_t kUnnamedLeftoverAge = 5 * 60;

// A save that was killed half-way leaves its temporary file behind. What is removed here
// is only what certainly is such a leftover of this file: a plain file (not a link) of
// ours, named as our temporary files, whose process has ended; a second instance saving
// at the same moment keeps its temporary file.
void RemoveLeftovers(const std::string& dir, const std::string& name)
{
    DIR* folder = ::opendir(dir.c_str());
    if (!folder) return;
    const std::string prefix = TemporaryPrefix(name);
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view entryName = entry->d_name;
        if (!entryName.starts_with(prefix)) continue;
        const std::string_view rest = entryName.substr(prefix.size());
        struct stat st {};
        if (::fstatat(::dirfd(folder), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        bool leftover = false;
        if (IsUniqueSuffix(rest)) {
            leftover = st.st_mtime <= now && now - st.st_mtime > kUnnamedLeftoverAge;
        } else {
            const size_t dot = rest.find('.');
            pid_t pid = 0;
            const auto [end, error] = std::from_chars(rest.data(), rest.data() + std::min(dot, rest.size()), pid);
            leftover = dot != std::string_view::npos && error == std::errc() && end == rest.data() + dot &&
                       pid > 0 && IsUniqueSuffix(rest.substr(dot + 1)) && ::kill(pid, 0) != 0 && errno == ESRCH;
        }
        if (leftover) ::unlinkat(::dirfd(folder), entry->d_name, 0);
    }
    ::closedir(folder);
}

// The names of a file's extended attributes (POSIX ACLs among them), listed by `list`
// (a listxattr call); false when they cannot be listed. A file system without extended
// attributes has none.
template <typename List>
bool AttributeNames(List list, std::vector<std::string>& names)
{
    names.clear();
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = list(nullptr, 0);
        if (size < 0) return errno == ENOTSUP;
        if (size == 0) return true;
        std::vector<char> buffer(static_cast<size_t>(size));
        const ssize_t got = list(buffer.data(), buffer.size());
        if (got < 0 && errno == ERANGE) continue;  // one was added meanwhile
        if (got < 0) return false;
        for (size_t i = 0; i < size_t(got); i += names.back().size() + 1)
            names.emplace_back(buffer.data() + i, ::strnlen(buffer.data() + i, size_t(got) - i));
        return true;
    }
    return false;
}

// The value of an extended attribute, read by `get` (a getxattr call); false when it
// cannot be read.
template <typename Get>
bool AttributeValue(Get get, std::string& value)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0) return false;
        value.assign(static_cast<size_t>(size), '\0');
        const ssize_t got = get(value.data(), value.size());
        if ((got < 0 && errno == ERANGE) || got > size) continue;  // it grew meanwhile
        if (got < 0) return false;
        value.resize(size_t(got));
        return true;
    }
    return false;
}

// Gives the temporary file the extended attributes of the file it replaces, and no other.
// One that the new file already has with the same value is left alone: a security label,
// which every file has on some systems, is often not ours to set, even to itself.
bool TakeOverAttributes(const std::string& file, int temp)
{
    std::vector<std::string> wanted, present;
    const auto listFile = [&](char* list, size_t size) { return ::llistxattr(file.c_str(), list, size); };
    const auto listTemp = [&](char* list, size_t size) { return ::flistxattr(temp, list, size); };
    if (!AttributeNames(listFile, wanted) || !AttributeNames(listTemp, present)) return false;
    for (const std::string& name : present)
        if (std::find(wanted.begin(), wanted.end(), name) == wanted.end() && ::fremovexattr(temp, name.c_str()) != 0)
            return false;
    for (const std::string& name : wanted) {
        std::string value, had;
        const auto getFile = [&](char* v, size_t size) { return ::lgetxattr(file.c_str(), name.c_str(), v, size); };
        const auto getTemp = [&](char* v, size_t size) { return ::fgetxattr(temp, name.c_str(), v, size); };
        if (!AttributeValue(getFile, value)) return false;
        const bool same = std::find(present.begin(), present.end(), name) != present.end() &&
                          AttributeValue(getTemp, had) && had == value;
        if (!same && ::fsetxattr(temp, name.c_str(), value.data(), value.size(), 0) != 0) return false;
    }
    return true;
}

enum class Replacement { Done, Failed, WouldChangeTheFile };

// Writes a temporary file beside the target and renames it over the target, so that the
// old file stays whole until the new one is complete on disk. The new file gets the old
// one's owner, group, permissions and extended attributes; where that is impossible, or
// where a rename would split hard links, nothing is changed and the caller is told so.
Replacement ReplaceFile(const std::string& file, const struct stat* old, const std::string& bytes)
{
    if (old && old->st_nlink > 1) return Replacement::WouldChangeTheFile;
    const std::string dir = FolderOf(file);
    std::string temp = dir + "/" + TemporaryPrefix(NameOf(file)) + std::to_string(::getpid()) + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return old && (errno == EACCES || errno == EPERM) ? Replacement::WouldChangeTheFile : Replacement::Failed;

    Replacement outcome = Replacement::Done;
    if (old) {
        struct stat made {};
        const bool sameOwner = ::fstat(fd, &made) == 0 && made.st_uid == old->st_uid && made.st_gid == old->st_gid;
        if ((!sameOwner && ::fchown(fd, old->st_uid, old->st_gid) != 0) || !TakeOverAttributes(file, fd))
            outcome = Replacement::WouldChangeTheFile;
    }
    bool ok = outcome == Replacement::Done && ::fchmod(fd, old ? (old->st_mode & 07777) : NewFileMode()) == 0 &&
              WriteAll(fd, bytes) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), file.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return outcome == Replacement::Done ? Replacement::Failed : outcome;
    }
    SyncDirectory(dir);
    return Replacement::Done;
}

// Room on the disk for a file of `size` bytes, taken before its content changes. The
// file keeps its length until it is written. A file system that can only reserve by
// growing the file gets zeros after its last line, which read as blanks.
bool ReserveRoom(int fd, size_t size)
{
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(size)) == 0) return true;
    return (errno == EOPNOTSUPP || errno == ENOSYS) && ::posix_fallocate(fd, 0, off_t(size)) == 0;
}

// Where a replacement would change what the file is, the file itself is overwritten.
// That cannot be atomic, so it is made as safe as it can be: every new byte is ready
// before the file is touched; the room for them is reserved first, so that a full disk
// fails while the file is still whole; then the content goes in with one pass of writes
// from the start, the file is cut to its new length and flushed. Should anything fail
// after bytes have changed, the old content, read again just before, is written back.
bool OverwriteFile(const std::string& file, const struct stat& old, const std::string& bytes)
{
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st {};
    std::string before;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == old.st_dev && st.st_ino == old.st_ino &&
              ReadAllAt(fd, before);
    if (ok && bytes.size() > before.size()) ok = ReserveRoom(fd, bytes.size());
    if (ok && !(WriteAllAt(fd, bytes) && ::ftruncate(fd, off_t(bytes.size())) == 0 && ::fsync(fd) == 0)) {
        ok = false;
        // Putting the old bytes back is all that is left to try; the save has failed
        // either way, so whether this succeeds changes nothing that is reported.
        if (WriteAllAt(fd, before) && ::ftruncate(fd, off_t(before.size())) == 0) ::fsync(fd);
    }
    ok = ::close(fd) == 0 && ok;
    return ok;
}

}  // namespace

TFileRead ReadWholeFile(const std::string& path, std::string& bytes)
{
    bytes.clear();
    // Non-blocking, so that a pipe in the file's place cannot hang the program.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? TFileRead::Missing : TFileRead::Unusable;
    struct stat st {};
    TFileRead state = TFileRead::Read;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) state = TFileRead::Unusable;
    char buffer[65536];
    while (state == TFileRead::Read) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, size_t(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            state = TFileRead::Unusable;
        }
    }
    ::close(fd);
    return state;
}

bool SaveFileSafely(const std::string& path, const std::string& bytes)
{
    std::string file;
    if (!FileBehindLinks(path, file)) return false;
    struct stat st {};
    const bool exists = ::lstat(file.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return false;
    // The effective user's rights, which are the ones that count for the writes.
    if (exists && (!S_ISREG(st.st_mode) || ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0))
        return false;
    RemoveLeftovers(FolderOf(file), NameOf(file));
    switch (ReplaceFile(file, exists ? &st : nullptr, bytes)) {
    case Replacement::Done:
        return true;
    case Replacement::WouldChangeTheFile:
        return exists && OverwriteFile(file, st, bytes);
    case Replacement::Failed:
        break;
    }
    return false;
}
