// Our registry accessor: where each root's startup key lives, which keys open, and the exact text of
// the desktop entry file a value becomes.
#include "platform/registry.h"
#include "tests/support/autostart_folders.h"
#include "tests/support/scoped_env.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace pellora;

namespace fs = std::filesystem;

namespace {

// Where each root's startup key lives, by the XDG rules for unset, empty and relative settings.
TEST(RegistryFolders, FollowTheXdgSettings)
{
    struct Case {
        std::optional<std::string> configDirs, configHome, home;
        RegistryRoot root;
        std::string folder;
    };
    const std::vector<Case> cases = {
        {"/a/xdg:/b/xdg", std::nullopt, "/h", HKEY_LOCAL_MACHINE, "/a/xdg/autostart"},
        {"relative:/b/xdg", std::nullopt, "/h", HKEY_LOCAL_MACHINE, "/b/xdg/autostart"},
        {std::nullopt, std::nullopt, "/h", HKEY_LOCAL_MACHINE, "/etc/xdg/autostart"},
        {"", std::nullopt, "/h", HKEY_LOCAL_MACHINE, "/etc/xdg/autostart"},
        {std::nullopt, "/c", "/h", HKEY_CURRENT_USER, "/c/autostart"},
        {std::nullopt, std::nullopt, "/h", HKEY_CURRENT_USER, "/h/.config/autostart"},
        {std::nullopt, "rel", "/h", HKEY_CURRENT_USER, "/h/.config/autostart"},
        {"/a", "/c", "/h", HKEY_CLASSES_ROOT, ""},
        {"/a", "/c", "/h", HKEY_USERS, ""},
    };
    for (const Case& c : cases) {
        ScopedEnv dirs("XDG_CONFIG_DIRS", c.configDirs), home("XDG_CONFIG_HOME", c.configHome), user("HOME", c.home);
        EXPECT_EQ(Registry::RunKeyFolder(c.root).string(), c.folder)
            << "dirs " << c.configDirs.value_or("(unset)") << " home " << c.configHome.value_or("(unset)");
    }
}

// The Exec line as a launcher must read it: the path and each argument in double quotes, with '"',
// '`', '$' and '\' escaped by a backslash and '%' doubled; then the file's string escapes on top,
// which double every backslash (so a '\' of the path becomes four). Blanks stay as they are inside
// the quotes; a tab becomes the string escape "\t".
TEST(RegistryEntryText, ExecQuotesThePathAndArgumentsByTheDesktopEntryRules)
{
    const struct {
        std::string path;
        std::vector<std::string> arguments;
        std::string exec; // the Exec line's value, exactly as in the file
    } cases[] = {
        {"/usr/bin/pellora", {}, R"("/usr/bin/pellora")"},
        {"/opt/my apps/pel lora", {}, R"("/opt/my apps/pel lora")"},
        {"/opt/a\tb/pellora", {}, R"("/opt/a\tb/pellora")"},
        {"/opt/$HOME/pellora", {}, R"("/opt/\\$HOME/pellora")"},
        {"/opt/`id`/pellora", {}, R"("/opt/\\`id\\`/pellora")"},
        {"/opt/100%/%f", {}, R"("/opt/100%%/%%f")"},
        {"/opt/\"q\"/pellora", {}, R"("/opt/\\"q\\"/pellora")"},
        {"/opt/C:\\x\\pellora", {}, R"("/opt/C:\\\\x\\\\pellora")"},
        {"/opt/\\\"$`%/p", {}, R"("/opt/\\\\\\"\\$\\`%%/p")"},
        {"/usr/bin/pellora", {"--user"}, R"("/usr/bin/pellora" "--user")"},
        {"/usr/bin/pellora",
         {"--data-dir", "/srv/office data $1/100%\\\"x\""},
         R"("/usr/bin/pellora" "--data-dir" "/srv/office data \\$1/100%%\\\\\\"x\\"")"},
    };
    for (const auto& c : cases) {
        std::string shown = c.path;
        for (const std::string& argument : c.arguments) shown += " | " + argument;
        EXPECT_EQ(Registry::DesktopEntryText("Pellora", c.path, c.arguments), "[Desktop Entry]\n"
                                                                              "Type=Application\n"
                                                                              "Name=Pellora\n"
                                                                              "Exec=" +
                                                                                  c.exec +
                                                                                  "\n"
                                                                                  "X-GNOME-Autostart-enabled=true\n")
            << "path and arguments: " << shown;
    }
}

class RegistryKeyTest : public AutostartFoldersTest {};

TEST_F(RegistryKeyTest, OnlyTheRunKeyOpensAndTheUserRootHasItsOwnFolder)
{
    Registry registry(KEY_ALL_ACCESS);
    registry.rootKey = HKEY_CURRENT_USER;
    EXPECT_FALSE(registry.OpenKey("Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", true));
    EXPECT_FALSE(registry.OpenKey("Software\\Microsoft\\Windows\\CurrentVersion\\Run", false)) << "not there yet";
    ASSERT_TRUE(registry.OpenKey("\\software\\microsoft\\windows\\currentversion\\run", true));
    registry.WriteString("Mine", "/usr/bin/true");
    EXPECT_TRUE(registry.ValueExists("Mine"));
    EXPECT_TRUE(fs::exists(temp_ / "home" / "autostart" / "Mine.desktop"));
    EXPECT_TRUE(registry.DeleteValue("Mine"));
    EXPECT_FALSE(registry.ValueExists("Mine"));

    Registry reader(KEY_READ);
    reader.rootKey = HKEY_CURRENT_USER;
    ASSERT_TRUE(reader.OpenKey(kRunKey, false));
    EXPECT_THROW(reader.WriteString("Mine", "/usr/bin/true"), RegistryError) << "no right to set values";
}

} // namespace
