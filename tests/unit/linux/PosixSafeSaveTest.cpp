// What a save on a POSIX system keeps of the file and its surroundings: owner, group,
// permissions, extended attributes and ACLs, hard and symbolic links, and which
// leftovers of earlier saves it clears up; write protection as the saving user has it.
// Most of these run as root, which may hand files to other users.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "IniFiles.h"
#include "IniFileFixture.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;


using IniFilePosixFailure = IniFileTest;

// Used as a user id and as a group id alike: File and Leftover hand it to chown for both, and
// RunningAs sets both effective ids from one value.
constexpr uid_t kNobody = 65534;

// An entry of the test folder as lstat sees it.
struct Node {
    fs::file_type type;
    unsigned mode;
    uid_t owner;
    gid_t group;
    // Shows a broken hard link from the other side: if one of two names were replaced, the
    // remaining one would drop from 2 to 1.
    nlink_t links;
    ino_t inode;
    std::string target;                             // of a symbolic link
    std::map<std::string, std::string> attributes;  // extended ones, ACLs among them
    // Compares the inode too, so a replaced file is unequal to its earlier self until the caller
    // carries the new inode over.
    bool operator==(const Node&) const = default;
};

// GoogleTest finds this by its name and Node's namespace when a comparison fails. Only the names
// of attributes are printed, so two nodes that differ just in a value print alike.
void PrintTo(const Node& n, std::ostream* os)
{
    *os << "type " << int(n.type) << std::oct << " mode " << n.mode << std::dec << " owner " << n.owner << ":"
        << n.group << " links " << n.links << " inode " << n.inode << " target '" << n.target << "' attributes";
    for (const auto& a : n.attributes) *os << " " << a.first;
}

std::map<std::string, std::string> Attributes(const fs::path& path)
{
    std::map<std::string, std::string> attributes;
    // A first call with size 0 asks for the length needed. An error gives -1, which max turns into
    // 0, so a path without readable attributes ends as an empty map. The l variants look at a link
    // itself, not at its target.
    std::string names(size_t(std::max<ssize_t>(llistxattr(path.c_str(), nullptr, 0), 0)), '\0');
    names.resize(size_t(std::max<ssize_t>(llistxattr(path.c_str(), names.data(), names.size()), 0)));
    // The names come as one block, each ended by a zero byte: for "user.a" and "user.b" i goes 0,
    // 7, 14 and stops at the block's end.
    for (size_t i = 0; i < names.size(); i += strlen(names.c_str() + i) + 1) {
        const char* name = names.c_str() + i;
        // Sized by length rather than by a terminator, because ACL values are binary and contain
        // zero bytes.
        std::string value(size_t(std::max<ssize_t>(lgetxattr(path.c_str(), name, nullptr, 0), 0)), '\0');
        value.resize(size_t(std::max<ssize_t>(lgetxattr(path.c_str(), name, value.data(), value.size()), 0)));
        attributes[name] = value;
    }
    return attributes;
}

// A default ACL for a folder: new files in it give nobody read and write access.
std::string DefaultAclForNobody()
{
    std::string acl;
    // Appends the low byte first, the order the kernel expects in this attribute: add(6, 2) gives
    // the bytes 06 00.
    const auto add = [&](uint32_t value, size_t size) {
        for (size_t i = 0; i < size; ++i) acl += char(value >> (8 * i));
    };
    add(2, 4);  // version
    // Only the second entry carries a real id; the others have ~0u in its place. With 4 bytes of
    // version and five entries of 2 + 2 + 4 bytes the list is 44 bytes long. A list that names a
    // user must also hold a mask entry, or setxattr refuses it.
    for (const auto& [tag, perm, id] : {std::tuple{0x01u, 6u, ~0u}, {0x02u, 6u, unsigned(kNobody)}, {0x04u, 4u, ~0u},
                                        {0x10u, 6u, ~0u}, {0x20u, 4u, ~0u}}) {
        add(tag, 2);
        add(perm, 2);
        add(id, 4);
    }
    return acl;
}

// The save runs as the unprivileged user nobody, without root's groups; root comes back
// at the end of the scope.
class RunningAs {
public:
    // User 0 makes the object inactive, so the same scope serves the cases that save as root.
    explicit RunningAs(uid_t user) : FActive(user != 0)
    {
        if (!FActive) return;
        // Called with 0, getgroups only returns the count. The list is kept because the destructor
        // has to put back the same groups.
        FGroups.resize(size_t(getgroups(0, nullptr)));
        getgroups(int(FGroups.size()), FGroups.data());
        // Groups first, user last: once the effective user is no longer root, changing the groups
        // is refused.
        EXPECT_EQ(setgroups(0, nullptr), 0);
        EXPECT_EQ(setegid(user), 0);
        EXPECT_EQ(seteuid(user), 0);
    }
    ~RunningAs()
    {
        if (!FActive) return;
        // The reverse order of the constructor. The real user id is still root's, which lets the
        // process take it back, and only then may it set the groups again.
        EXPECT_EQ(seteuid(0), 0);
        EXPECT_EQ(setegid(0), 0);
        EXPECT_EQ(setgroups(FGroups.size(), FGroups.data()), 0);
    }
    // A copy would switch the ids back a second time, and possibly too early.
    RunningAs(const RunningAs&) = delete;
    RunningAs& operator=(const RunningAs&) = delete;

private:
    bool FActive;
    std::vector<gid_t> FGroups;
};

// The id of a process that has ended.
pid_t EndedProcess()
{
    const pid_t pid = fork();
    // _exit leaves the child at once, without running the test program's exit handlers or flushing
    // its copied output buffers.
    if (pid == 0) _exit(0);
    // Until it is waited for, an ended child stays in the process table and its id still counts as
    // existing.
    waitpid(pid, nullptr, 0);
    return pid;
}

// File and Leftover build a case in the folder that Clear has emptied, and Tree is taken before
// and after the save. All but Tree change owners, so they have to run as root, outside an active
// RunningAs.
class IniFileSave : public IniFileTest {
protected:
    // Keys are paths relative to the folder, such as "unter/verweis". The folder itself has no
    // entry, and links to folders are listed but not entered.
    std::map<std::string, Node> Tree() const
    {
        std::map<std::string, Node> tree;
        for (const auto& e : fs::recursive_directory_iterator(Dir)) {
            struct stat st {};
            EXPECT_EQ(lstat(e.path().c_str(), &st), 0);
            const bool link = e.is_symlink();
            // The mask cuts the file type out of st_mode and keeps the permission bits: 0100640
            // becomes 0640.
            tree[e.path().lexically_relative(Dir).string()] = {e.symlink_status().type(), unsigned(st.st_mode & 07777),
                                                          st.st_uid, st.st_gid, st.st_nlink, st.st_ino,
                                                          link ? fs::read_symlink(e.path()).string() : "",
                                                          Attributes(e.path())};
        }
        return tree;
    }
    // An empty test folder of root's, as it was made.
    void Clear() const
    {
        for (const auto& e : fs::directory_iterator(Dir)) fs::remove_all(e.path());
        // Earlier cases may have given the folder to nobody or opened it to 0755.
        EXPECT_EQ(chown(Dir.c_str(), 0, 0), 0);
        EXPECT_EQ(chmod(Dir.c_str(), 0700), 0);
        // The result is ignored, since the attribute is usually absent. If it stayed, the files of
        // later cases would inherit the ACL.
        removexattr(Dir.c_str(), "system.posix_acl_default");
    }
    void File(const std::string& name, unsigned mode, uid_t owner = 0, gid_t group = 0) const
    {
        const std::string path = (Dir / name).string();
        Put("[A]\r\nLI=1\r\n", path);
        // Set after the file exists, so the umask has no say in the mode.
        EXPECT_EQ(chmod(path.c_str(), mode), 0);
        EXPECT_EQ(chown(path.c_str(), owner, group), 0);
    }
    // A half-written temporary file, untouched for the given time.
    void Leftover(const std::string& name, uid_t owner = 0, std::chrono::minutes age = {}) const
    {
        const fs::path path = Dir / name;
        Put("[A]\r\nLI=", path.string());
        EXPECT_EQ(chown(path.c_str(), owner, owner), 0);
        // Comes last because writing the content would set the time to now again. The default age
        // of zero makes a file that looks just written.
        fs::last_write_time(path, fs::file_time_type::clock::now() - age);
    }
};

// One row of the table. The paths in file and removed are relative to the test folder and spelled
// as Tree's keys, since they are looked up there.
struct SaveCase {
    const char* what;
    std::function<void()> setUp;   // the file and what is around it in the test folder
    std::string file;              // where the new content lands, in the test folder
    bool inPlace;                  // overwritten: the same inode
    std::set<std::string> removed;  // leftovers that the save removes
    uid_t user = 0;                // who saves
};

// Every entry of the folder is as before the save (a replacement makes the file a new
// inode), except for the leftovers removed and a file made where a link pointed to none.
TEST_F(IniFileSave, KeepsWhatTheFileIsAndRemovesOnlyItsOwnLeftovers)
{
    if (geteuid() != 0) GTEST_SKIP() << "changes owners, which takes root";
    // Three ids for the names of temporary files: a process that is gone, another one that is
    // alive, and this one.
    const std::string ended = std::to_string(EndedProcess());
    const std::string running = std::to_string(getppid());
    const std::string self = std::to_string(getpid());
    // umask can only be read by setting it, so the old value is put back at once. It is needed
    // below for the mode of a newly made file.
    const mode_t mask = umask(0);
    umask(mask);

    // The lambdas only run in the loop below, each in a cleared folder. They capture by reference,
    // so the ids above must outlive the table.
    const std::vector<SaveCase> cases = {
        {"a file with mode 0640", [&] { File("kestrab4.ini", 0640); }, "kestrab4.ini", false, {}},
        {"a file of another user and group", [&] { File("kestrab4.ini", 0604, kNobody, kNobody); }, "kestrab4.ini",
         false, {}},
        {"extended attributes",
         [&] {
             File("kestrab4.ini", 0644);
             ASSERT_EQ(setxattr(Path.c_str(), "user.herkunft", "Windows", 7, 0), 0);
         },
         "kestrab4.ini", false, {}},
        {"a folder with a default ACL that the file has not",
         [&] {
             // The file is made before the folder gets its default ACL and so has none itself. A
             // file created beside it afterwards would inherit the ACL, which must not show in the
             // result.
             File("kestrab4.ini", 0644);
             const std::string acl = DefaultAclForNobody();
             ASSERT_EQ(setxattr(Dir.c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0), 0);
         },
         "kestrab4.ini", false, {}},
        {"hard links",
         [&] {
             File("kestrab4.ini", 0644);
             // Both names share one inode with a link count of 2. Replacing one would leave the
             // other with the old content, hence the expected overwrite in place.
             fs::create_hard_link(Path, Dir / "zweit.ini");
         },
         "kestrab4.ini", true, {}},
        {"a symbolic link",
         [&] {
             File("echt.ini", 0600);
             fs::create_symlink("echt.ini", Path);
         },
         "echt.ini", false, {}},
        {"a chain of relative links, each from its own folder",
         [&] {
             fs::create_directories(Dir / "daten");
             fs::create_directories(Dir / "unter");
             File("daten/echt.ini", 0644);
             // Resolved from "unter", this leads to daten/echt.ini. Resolved from the test folder,
             // it would lead out of it.
             fs::create_symlink("../daten/echt.ini", Dir / "unter" / "verweis");
             fs::create_symlink("unter/verweis", Path);
         },
         "daten/echt.ini", false, {}},
        {"an absolute link to a file with a hard link",
         [&] {
             fs::create_directories(Dir / "daten");
             File("daten/echt.ini", 0644);
             fs::create_hard_link(Dir / "daten" / "echt.ini", Dir / "daten" / "zweit.ini");
             fs::create_symlink(Dir / "daten" / "echt.ini", Path);
         },
         "daten/echt.ini", true, {}},
        {"a link to a file still to be made",
         [&] {
             fs::create_directories(Dir / "daten");
             // The target is absent from the tree before the save, so the check after the
             // comparison loop deals with it.
             fs::create_symlink("daten/neu.ini", Path);
         },
         "daten/neu.ini", false, {}},
        {"the leftover of a save that was killed",
         [&] {
             File("kestrab4.ini", 0644);
             // The name is a dot, the file's name, the id of the saving process and six letters or
             // digits, parted by dots. The id is what tells an abandoned file from one in use.
             Leftover(".kestrab4.ini." + ended + ".Ab12Cd");
         },
         "kestrab4.ini", false, {".kestrab4.ini." + ended + ".Ab12Cd"}},
        {"temporary files of saves still running",
         [&] {
             File("kestrab4.ini", 0644);
             Leftover(".kestrab4.ini." + running + ".Ab12Cd");
             Leftover(".kestrab4.ini." + self + ".Ef34Gh");
         },
         "kestrab4.ini", false, {}},
        {"leftovers of earlier versions: only the old one",
         [&] {
             File("kestrab4.ini", 0644);
             // Without a process id only the age can decide: 60 minutes is old enough to go, 1
             // minute is not.
             Leftover(".kestrab4.ini.Ab12Cd", 0, std::chrono::minutes(60));
             Leftover(".kestrab4.ini.Ef34Gh", 0, std::chrono::minutes(1));
         },
         "kestrab4.ini", false, {".kestrab4.ini.Ab12Cd"}},
        {"look-alikes",
         [&] {
             File("kestrab4.ini", 0644);
             const std::chrono::minutes old(60);
             // Links with fitting names stay, whether the name carries a process id or not.
             fs::create_symlink("kestrab4.ini", Dir / (".kestrab4.ini." + ended + ".Ab12Cd"));
             fs::create_symlink("kestrab4.ini", Dir / ".kestrab4.ini.Ef34Gh");
             // These fit in name and age but belong to another user than the one saving. All the
             // regular files of this case are 60 minutes old, so youth is not what spares them.
             Leftover(".kestrab4.ini." + ended + ".Ij56Kl", kNobody, old);
             Leftover(".kestrab4.ini.Mn78Op", kNobody, old);
             // From here on the names are wrong in one respect each: another file's name, no
             // leading dot, five characters at the end, a character that is neither letter nor
             // digit, the id 0, a negative id, an id with a letter behind it, seven characters.
             Leftover(".anders.ini." + ended + ".Ab12Cd", 0, old);
             Leftover(".anders.ini.Ab12Cd", 0, old);
             Leftover("kestrab4.ini." + ended + ".Ab12Cd", 0, old);
             Leftover(".kestrab4.ini." + ended + ".Ab12C", 0, old);
             Leftover(".kestrab4.ini." + ended + ".Ab-2Cd", 0, old);
             Leftover(".kestrab4.ini.0.Ab12Cd", 0, old);
             Leftover(".kestrab4.ini.-" + ended + ".Ab12Cd", 0, old);
             Leftover(".kestrab4.ini." + ended + "x.Ab12Cd", 0, old);
             Leftover(".kestrab4.ini.Ab12Cd7", 0, old);
         },
         "kestrab4.ini", false, {}},
        {"leftovers beside the file a link names, not beside the link",
         [&] {
             fs::create_directories(Dir / "daten");
             File("daten/echt.ini", 0644);
             fs::create_symlink("daten/echt.ini", Path);
             Leftover("daten/.echt.ini." + ended + ".Ab12Cd");
             Leftover(".kestrab4.ini." + ended + ".Ab12Cd");
         },
         "daten/echt.ini", false, {"daten/.echt.ini." + ended + ".Ab12Cd"}},
        {"a user's own file, and a leftover of root's beside it",
         [&] {
             chown(Dir.c_str(), kNobody, kNobody);
             File("kestrab4.ini", 0640, kNobody, kNobody);
             Leftover(".kestrab4.ini." + ended + ".Ab12Cd", kNobody);
             // Nobody owns the folder and could delete this file, yet it must stay because its
             // owner is root.
             Leftover(".kestrab4.ini." + ended + ".Ef34Gh");
         },
         "kestrab4.ini", false, {".kestrab4.ini." + ended + ".Ab12Cd"}, kNobody},
        {"a writable file in a folder that is not",
         [&] {
             // With 0755 nobody can reach the file but cannot create another beside it, which
             // leaves overwriting as the only way to save.
             chmod(Dir.c_str(), 0755);
             File("kestrab4.ini", 0644, kNobody, kNobody);
         },
         "kestrab4.ini", true, {}, kNobody},
        {"a group the user is not in",
         [&] {
             chown(Dir.c_str(), kNobody, kNobody);
             // Nobody may write the file but may not give a new one to group 0, so a replacement
             // would lose the group.
             File("kestrab4.ini", 0664, kNobody, 0);
         },
         "kestrab4.ini", true, {}, kNobody},
    };
    for (const SaveCase& c : cases) {
        Clear();
        c.setUp();
        const std::map<std::string, Node> before = Tree();
        // Guards the table itself: a misspelt name would never come up in the loop over the
        // earlier entries, and its removal would go unchecked.
        for (const std::string& name : c.removed) ASSERT_TRUE(before.contains(name)) << c.what << ": " << name;
        {
            // Only the save runs as the case's user. Setting up and inspecting need root again, so
            // the scope ends before the checks.
            RunningAs as(c.user);
            TMemIniFile ini(Path);
            ini.WriteInteger("A", "LI", 2);
            EXPECT_NO_THROW(ini.UpdateFile()) << c.what;
        }
        EXPECT_EQ(Bytes((Dir / c.file).string()), "[A]\r\nLI=2\r\n") << c.what;
        EXPECT_EQ(Bytes(), "[A]\r\nLI=2\r\n") << c.what;

        std::map<std::string, Node> after = Tree();
        // Each entry found again is erased from the later tree, so what is left at the end is new.
        for (const auto& [name, was] : before) {
            const auto now = after.find(name);
            if (c.removed.contains(name)) {
                EXPECT_EQ(now, after.end()) << c.what << ": " << name << " is still there";
                continue;
            }
            ASSERT_NE(now, after.end()) << c.what << ": " << name << " is gone";
            Node expected = was;
            // Only the inode is excused for a replacement; owner, group, mode, link count and
            // attributes still have to match. For an overwrite the inode must match as well.
            if (name == c.file && !c.inPlace) expected.inode = now->second.inode;
            EXPECT_EQ(now->second, expected) << c.what << ": " << name;
            after.erase(now);
        }
        if (!before.contains(c.file)) {
            // A new file gets the usual default mode: with a umask of 022, 0666 becomes 0644. If
            // the save made no file, the lookup yields an empty Node and the comparison fails.
            const Node made{fs::file_type::regular, unsigned(0666 & ~mask), c.user, c.user, 1, after[c.file].inode,
                            "", {}};
            EXPECT_EQ(after[c.file], made) << c.what;
            after.erase(c.file);
        }
        // The message is evaluated only on failure, when the map has a first entry to name.
        EXPECT_TRUE(after.empty()) << c.what << ": " << after.begin()->first << " is new";
    }
}

// Write protection is the saving user's: root's rights, which the tests run with, are no
// one else's. A replacement would not even need the file to be writable.
TEST_F(IniFilePosixFailure, AWriteProtectedFile)
{
    if (geteuid() != 0) GTEST_SKIP() << "changes owners, which takes root";
    const std::string old = "[A]\r\nLI=1\r\n";
    Put(old);
    // Nobody also owns the folder and could create and rename files in it, so the file's own mode
    // 0444 is all that stands against the save.
    ASSERT_EQ(chown(Dir.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chown(Path.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chmod(Path.c_str(), 0444), 0);
    std::string message;
    {
        // The scope closes before the checks, which run as root again.
        RunningAs nobody(kNobody);
        message = FailureOf([&] { TIniFile(Path).WriteInteger("A", "LI", 2); });
    }
    EXPECT_EQ(message, Message(Path));
    EXPECT_EQ(Bytes(), old);
    // The failed attempt must leave no temporary file behind either.
    EXPECT_EQ(Entries(), std::set<std::string>{"kestrab4.ini"});
}

// Links that lead to no file that could be written: nothing is written, no link changes.
TEST_F(IniFilePosixFailure, LinksThatLeadNowhere)
{
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"a loop", [&] { fs::create_symlink("b.ini", Path), fs::create_symlink("kestrab4.ini", Dir / "b.ini"); }},
        {"a link to itself", [&] { fs::create_symlink("kestrab4.ini", Path); }},
        {"into a missing folder", [&] { fs::create_symlink("fehlt/neu.ini", Path); }},
        {"to a folder", [&] { fs::create_directory(Dir / "ordner"), fs::create_symlink("ordner", Path); }},
    };
    for (const auto& [what, setUp] : cases) {
        // Removes links themselves, not what they point to, so loops and dangling links clear away
        // like files.
        for (const auto& e : fs::directory_iterator(Dir)) fs::remove_all(e.path());
        setUp();
        std::map<std::string, std::string> links;
        for (const auto& e : fs::directory_iterator(Dir))
            if (e.is_symlink()) links[e.path().filename().string()] = fs::read_symlink(e.path()).string();
        const std::set<std::string> entries = Entries();

        // Both classes are tried on the same folder: here the write itself has to fail, while the
        // TMemIniFile below must accept the value and fail only in UpdateFile.
        EXPECT_EQ(FailureOf([&] { TIniFile(Path).WriteInteger("A", "LI", 1); }), Message(Path)) << what;
        TMemIniFile ini(Path);
        ini.WriteInteger("A", "LI", 1);
        EXPECT_EQ(FailureOf([&] { ini.UpdateFile(); }), Message(Path)) << what;

        EXPECT_EQ(Entries(), entries) << what;
        // The list of names alone would not reveal a link that had been pointed elsewhere.
        for (const auto& [name, target] : links) EXPECT_EQ(fs::read_symlink(Dir / name).string(), target) << what;
        // The missing folder of the third case must not be created to make the link work.
        EXPECT_FALSE(fs::exists(Dir / "fehlt")) << what;
    }
}

}  // namespace
