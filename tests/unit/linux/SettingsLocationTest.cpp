// Where a Linux program keeps the settings file: beside itself where it may write
// there, else in the user's configuration folder (XDG_CONFIG_HOME, or ~/.config), in a
// folder named for the program, with the screen permission of a Wayland desktop.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "FileCtrl.h"
#include "Forms.h"
#include "Main.h"
#include "SysUtils.h"
#include "TestSupport.h"
#include "wayland/ScreenCastToken.h"

namespace {

// Sets an environment variable while it lives.
class EnvironmentVariable {
public:
    EnvironmentVariable(const char* name, const std::string& value) : FName(name)
    {
        if (const char* old = std::getenv(name)) FOld = old;
        setenv(name, value.c_str(), 1);
    }
    ~EnvironmentVariable()
    {
        if (FOld)
            setenv(FName, FOld->c_str(), 1);
        else
            unsetenv(FName);
    }

private:
    const char* FName;
    std::optional<std::string> FOld;
};

// What the program in dir would read, as a user who may not write there: as root every
// folder is writable, so a child process gives up root first.
std::string ReadingFileAsAnotherUser(const std::string& dir)
{
    if (geteuid() != 0) return SettingsFileOfProgramIn(dir, false);
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        std::string answer = "no other user";
        if (setgid(65534) == 0 && setuid(65534) == 0) answer = SettingsFileOfProgramIn(dir, false);
        const ssize_t written = write(fds[1], answer.data(), answer.size());
        _exit(written == ssize_t(answer.size()) ? 0 : 1);
    }
    close(fds[1]);
    std::string answer;
    char buf[512];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) answer.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return answer;
}

// An installed program keeps the user's copy in the configuration folder: in the
// system's program folders even where the user may write (root), and wherever the user
// may not write. A configuration folder that is not an absolute path counts as unset.
TEST(SettingsLocation, AnInstalledProgramKeepsTheUsersCopyInTheConfigurationFolder)
{
    TempDir home;
    chmod(home.Path().c_str(), 0755);  // the other user of ReadingFileAsAnotherUser looks in
    EnvironmentVariable homeVar("HOME", home.Path());
    const std::string userCopy = home.Path() + "/.config/quendrix/kestrab4.ini";
    {
        EnvironmentVariable config("XDG_CONFIG_HOME", home.Path() + "/eigen");
        EXPECT_EQ(SettingsFileOfProgramIn("/usr/bin/", true), home.Path() + "/eigen/quendrix/kestrab4.ini");
    }
    for (const char* relative : {"eigen", "./eigen", ""}) {
        EnvironmentVariable config("XDG_CONFIG_HOME", relative);
        SCOPED_TRACE(relative);
        EXPECT_EQ(SettingsFileOfProgramIn("/usr/bin/", true), userCopy);
        EXPECT_EQ(SettingsFileOfProgramIn("/opt/", true), userCopy);
        EXPECT_TRUE(DirectoryExists(home.Path() + "/.config/quendrix"));
    }
    // Nothing in the user's folder yet: the installed program starts from its own file
    // where there is one, and from the user's copy once that exists.
    EnvironmentVariable config("XDG_CONFIG_HOME", home.Path() + "/.config");
    TempDir program;
    program.Write("kestrab4.ini", "[B]\r\nZO=7\r\n");
    chmod(program.Path().c_str(), 0555);
    EXPECT_EQ(ReadingFileAsAnotherUser(program.Path() + "/"), program.Path() + "/kestrab4.ini");
    home.Write(".config/quendrix/kestrab4.ini", "[B]\r\nZO=3\r\n");
    EXPECT_EQ(ReadingFileAsAnotherUser(program.Path() + "/"), userCopy);
    chmod(program.Path().c_str(), 0755);
    // A folder the user may write, outside the system's folders, keeps the file beside.
    EXPECT_EQ(SettingsFileOfProgramIn(program.Path() + "/", true), program.Path() + "/kestrab4.ini");
}

// The user's folder is named for the program, not for its executable: renamed (which
// gives the application another title, taken from the executable's name), the program
// still finds the settings copy and the kept screen permission, both in one folder.
TEST(SettingsLocation, ARenamedExecutableKeepsTheSettingsAndTheScreenPermissionInOneFolder)
{
    TempDir home;
    EnvironmentVariable homeVar("HOME", home.Path());
    const std::string title = Application->Title();
    const struct {
        std::string config, folder;
    } cases[] = {
        {home.Path() + "/eigen", home.Path() + "/eigen/quendrix/"},
        {"", home.Path() + "/.config/quendrix/"},
        {"eigen", home.Path() + "/.config/quendrix/"},
    };
    for (const auto& c : cases) {
        EnvironmentVariable config("XDG_CONFIG_HOME", c.config);
        for (const char* name : {"quendrix", "lupe", "Quendrix", "quendrix-1.0"}) {
            SCOPED_TRACE(c.config + " " + name);
            Application->SetTitle(name);
            EXPECT_EQ(UserSettingsFolder(), c.folder);
            EXPECT_EQ(SettingsFileOfProgramIn("/usr/bin/", true), c.folder + "kestrab4.ini");
            EXPECT_EQ(ScreenCastTokenFile(), c.folder + "screencast-token");
        }
    }
    Application->SetTitle(title);
}

}  // namespace
