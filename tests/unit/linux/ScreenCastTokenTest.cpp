// The restore token's file: whatever a hand-made folder holds at its path, reading it
// never blocks, never takes more than a token's worth, and never takes another user's
// file; a save replaces what is there in one rename, for the user alone, or says why not.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "wayland/ScreenCastToken.h"
#include "TestSupport.h"

namespace {

struct TokenCase {
    const char* name;
    std::function<void(const std::string& path)> make;
    std::string token;       // what is taken
    bool problem;            // whether it says why nothing was taken
};

TEST(ScreenCastToken, OnlyASmallRegularFileOfTheUsersOwnIsTaken)
{
    const bool root = geteuid() == 0;
    const std::vector<TokenCase> cases = {
        {"missing", [](const std::string&) {}, "", false},
        {"a token", [](const std::string& p) { std::ofstream(p) << "  6b0f-11ee-be56\n"; }, "6b0f-11ee-be56", false},
        {"empty", [](const std::string& p) { std::ofstream(p).flush(); }, "", false},
        {"10 MB", [](const std::string& p) { std::ofstream(p) << std::string(10 << 20, 'a'); }, "", true},
        {"control characters", [](const std::string& p) { std::ofstream(p) << "ab\x01" "cd"; }, "", true},
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "", true},
        {"a directory", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0700), 0); }, "", true},
        {"a link to a token", [](const std::string& p) {
             std::ofstream(p + ".target") << "linked";
             ASSERT_EQ(symlink((p + ".target").c_str(), p.c_str()), 0);
         }, "linked", false},
    };
    for (const TokenCase& c : cases) {
        TempDir dir;
        const std::string path = dir.File("screencast-token");
        c.make(path);
        std::string problem;
        EXPECT_EQ(LoadScreenCastToken(path, problem), c.token) << c.name;
        EXPECT_EQ(!problem.empty(), c.problem) << c.name << ": " << problem;
    }
    // Unreadable, and another user's: root reads everything and owns everything, so
    // these need another user to be true.
    if (root) {
        TempDir dir;
        const std::string path = dir.File("screencast-token");
        std::ofstream(path) << "someone-elses";
        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
        std::string problem;
        EXPECT_EQ(LoadScreenCastToken(path, problem), "");
        EXPECT_EQ(problem, "gehört einem anderen Benutzer");
    } else {
        TempDir dir;
        const std::string path = dir.File("screencast-token");
        std::ofstream(path) << "unreadable";
        ASSERT_EQ(chmod(path.c_str(), 0), 0);
        std::string problem;
        EXPECT_EQ(LoadScreenCastToken(path, problem), "");
        EXPECT_FALSE(problem.empty());
    }
}

TEST(ScreenCastToken, ASaveReplacesWhatIsThereForTheUserAlone)
{
    for (const char* what : {"nothing", "a file", "a FIFO", "a foreign file", "no folder yet"}) {
        TempDir dir;
        std::string path = dir.File("screencast-token");
        const std::string kind = what;
        if (kind == "a file") std::ofstream(path) << "old";
        if (kind == "a FIFO") {
            ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        }
        if (kind == "a foreign file") {
            std::ofstream(path) << "old";
            if (geteuid() == 0) {
                ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
            }
        }
        if (kind == "no folder yet") path = dir.File("config/quendrix/screencast-token");
        std::string problem;
        ASSERT_TRUE(SaveScreenCastToken(path, "new-token", problem)) << what << ": " << problem;
        struct stat st {};
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << what;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << what;
        EXPECT_EQ(st.st_uid, geteuid()) << what;
        EXPECT_EQ(LoadScreenCastToken(path, problem), "new-token") << what;
    }
}

TEST(ScreenCastToken, ASaveThatCannotBeKeptSaysWhyAndLeavesWhatWasThere)
{
    {
        TempDir dir;
        const std::string path = dir.File("screencast-token");
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
        std::string problem;
        EXPECT_FALSE(SaveScreenCastToken(path, "t", problem));
        EXPECT_EQ(problem, "ist ein Verzeichnis");
        struct stat st {};
        EXPECT_TRUE(stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    }
    {
        // The folder is a file: it cannot be made.
        TempDir dir;
        dir.Write("quendrix", "not a folder");
        std::string problem;
        EXPECT_FALSE(SaveScreenCastToken(dir.File("quendrix/screencast-token"), "t", problem));
        EXPECT_FALSE(problem.empty());
        EXPECT_EQ(dir.Read("quendrix"), "not a folder");
    }
    if (geteuid() != 0) {
        // A folder the user may not write (root may write anywhere).
        TempDir dir;
        ASSERT_EQ(mkdir(dir.File("locked").c_str(), 0500), 0);
        std::string problem;
        EXPECT_FALSE(SaveScreenCastToken(dir.File("locked/screencast-token"), "t", problem));
        EXPECT_FALSE(problem.empty());
        chmod(dir.File("locked").c_str(), 0700);
    }
}

}  // namespace
