// The window's check box on disk: the machine-wide autostart entry where its folder can be written,
// the user's own entry where it cannot, and a Hidden=true mask for a machine-wide entry that the
// user cannot remove. The display-less run keeps to the machine-wide entry alone.
#include "app/startup_entry.h"
#include "platform/exe_path.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace pellora;

namespace {

namespace fs = std::filesystem;

class StartupEntryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("XDG_CONFIG_DIRS", system.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", user.c_str(), 1);
    }

    fs::path SystemEntry() const { return system / "autostart" / "Pellora.desktop"; }
    fs::path UserEntry() const { return user / "autostart" / "Pellora.desktop"; }
    static bool Hidden(const fs::path& entry) { return ReadBytes(entry).find("\nHidden=true\n") != std::string::npos; }

    TempFolder folder;
    fs::path system = folder / "system";
    fs::path user = folder / "user";
};

TEST_F(StartupEntryTest, AWritableMachineWideFolderTakesTheEntryAndNoUserEntryShadowsIt)
{
    // Left from an earlier run where the machine-wide folder was closed: both would win over it.
    fs::create_directories(user / "autostart");
    WriteBytes(UserEntry(), "[Desktop Entry]\nType=Application\nName=Pellora\nExec=/old/place\nHidden=true\n");

    ApplyStartupEntryWithUserFallback(true);
    EXPECT_NE(ReadBytes(SystemEntry()).find("Exec=\"" + ExecutablePath() + "\""), std::string::npos);
    EXPECT_FALSE(fs::exists(UserEntry()));

    ApplyStartupEntryWithUserFallback(false);
    EXPECT_FALSE(fs::exists(SystemEntry()));
    EXPECT_FALSE(fs::exists(UserEntry())) << "nothing left to mask";

    ApplyStartupEntryWithUserFallback(false); // no entry anywhere: nothing happens
    EXPECT_FALSE(fs::exists(UserEntry()));
}

TEST_F(StartupEntryTest, AMachineWideFolderThatCannotBeMadeFallsBackToTheUsersEntry)
{
    WriteBytes(system, "a file where the folder would be");
    ApplyStartupEntryWithUserFallback(true);
    EXPECT_NE(ReadBytes(UserEntry()).find("Exec=\"" + ExecutablePath() + "\""), std::string::npos);
    EXPECT_FALSE(Hidden(UserEntry()));

    ApplyStartupEntryWithUserFallback(false);
    EXPECT_FALSE(fs::exists(UserEntry()));
}

TEST_F(StartupEntryTest, TheDisplayLessRunKeepsToTheMachineWideEntry)
{
    WriteBytes(system, "a file where the folder would be");
    ApplyStartupEntry(true);
    EXPECT_FALSE(fs::exists(UserEntry()));
}

// A machine-wide entry in a folder the user may not change: unchecking masks it for the user.
TEST_F(StartupEntryTest, AMachineWideEntryTheUserCannotRemoveIsMasked)
{
    fs::create_directories(system / "autostart");
    WriteBytes(SystemEntry(), "[Desktop Entry]\nType=Application\nName=Pellora\nExec=/opt/pellora\n");
    fs::create_directories(user);
    const bool root = ::geteuid() == 0;
    if (root) {
        // Root may change any folder: the step runs as the unprivileged user in a child process.
        fs::permissions(folder.path(), fs::perms(0755));
        ASSERT_EQ(::chown(user.c_str(), 65534, 65534), 0);
    } else {
        fs::permissions(system / "autostart", fs::perms(0555));
    }
    const pid_t child = ::fork();
    if (child == 0) {
        if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        ApplyStartupEntryWithUserFallback(false);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    if (!root) fs::permissions(system / "autostart", fs::perms(0755));

    EXPECT_TRUE(fs::exists(SystemEntry())) << "it stays where the user cannot change it";
    ASSERT_TRUE(fs::exists(UserEntry()));
    EXPECT_TRUE(Hidden(UserEntry()));
    EXPECT_NE(ReadBytes(UserEntry()).find("Name=Pellora\n"), std::string::npos);

    // Checking again where the machine-wide folder is writable drops the mask.
    ApplyStartupEntryWithUserFallback(true);
    EXPECT_FALSE(fs::exists(UserEntry()));
}

} // namespace
