// The kit's registry component: its revision and stored settings, and its two calls reaching the
// startup entry (whose rules the platform's run-entry tests cover). Every test points the XDG folders
// at a temporary folder.
#include "kit/startup_entries.h"
#include "tests/support/autostart_folders.h"

#include <gtest/gtest.h>

#include <QVariant>

using namespace pellora;

namespace fs = std::filesystem;

namespace {

class KitStartupEntriesTest : public AutostartFoldersTest {
protected:
    StartupEntries registry_;
};

TEST_F(KitStartupEntriesTest, AddAndRemoveWriteAndDeleteTheMachineWideEntry)
{
    ASSERT_TRUE(registry_.AddRunEntry("Pellora", program_.string()));
    // The expected entry is exact text: the program path is quoted in Exec=, and the
    // autostart-enabled key is the last line.
    EXPECT_EQ(ReadBytes(EntryFile()), "[Desktop Entry]\n"
                                      "Type=Application\n"
                                      "Name=Pellora\n"
                                      "Exec=\"" +
                                          program_.string() +
                                          "\"\n"
                                          "X-GNOME-Autostart-enabled=true\n");
    // AddRunEntry refuses a program path that does not exist.
    EXPECT_FALSE(registry_.AddRunEntry("Pellora", (temp_ / "bin" / "Missing").string()));
    EXPECT_TRUE(registry_.RemoveRunEntry("Pellora"));
    // A second remove returns false because no entry is left to delete.
    EXPECT_FALSE(registry_.RemoveRunEntry("Pellora"));
    EXPECT_FALSE(fs::exists(EntryFile()));
}

TEST_F(KitStartupEntriesTest, StoredSettingsDoNotRedirectTheEntry)
{
    // Root, key and access are only stored: even with other values, the entry lands in the same
    // place and nothing is created under a home folder in temp_.
    registry_.SetRoot(_HKEY_CURRENT_USER);
    registry_.SetKey("Software\\Elsewhere");
    registry_.SetAccess(as_read);
    ASSERT_TRUE(registry_.AddRunEntry("Pellora", program_.string()));

    EXPECT_TRUE(fs::exists(EntryFile()));
    EXPECT_FALSE(fs::exists(temp_ / "home"));
    EXPECT_TRUE(registry_.RemoveRunEntry("Pellora"));
}

// A plain test with no fixture, since it reads only defaults and writes no entry.
TEST(KitRegistryComponent, StartsWithItsRevisionAndDefaults)
{
    StartupEntries registry;
    EXPECT_EQ(registry.version.toStdString(), "r1.10/kit@pellora.example");
    EXPECT_EQ(registry.Root(), _HKEY_CURRENT_USER);
    EXPECT_EQ(registry.Access(), as_all);
    EXPECT_EQ(registry.Key(), "");
    // The revision can also be read as the Qt property named Version, with the same text as the
    // version field.
    EXPECT_EQ(registry.property("Version").toString().toStdString(), "r1.10/kit@pellora.example");
}

} // namespace
