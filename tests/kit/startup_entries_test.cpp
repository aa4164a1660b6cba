// The startup entry: the registry component writes and deletes desktop entry files in the
// machine-wide XDG autostart folder. Every test points the XDG folders at a temporary folder.
#include "kit/startup_entries.h"
#include "platform/registry.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace pellora;

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> FolderEntries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Sets an environment variable for the life of the object and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name)
    {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// The value of "Key=" in a desktop entry text, with the string escapes of the file format undone.
std::string EntryValue(const std::string& text, const std::string& key)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(key + "=", 0) != 0) continue;
        const std::string raw = line.substr(key.size() + 1);
        std::string value;
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '\\' || i + 1 == raw.size()) {
                value += raw[i];
                continue;
            }
            const char next = raw[++i];
            switch (next) {
            case 's': value += ' '; break;
            case 'n': value += '\n'; break;
            case 't': value += '\t'; break;
            case 'r': value += '\r'; break;
            case '\\': value += '\\'; break;
            default: value += '\\'; value += next;
            }
        }
        return value;
    }
    ADD_FAILURE() << "no " << key << "= line in\n" << text;
    return {};
}

// The arguments of an Exec value as a launcher reads them: double quotes group, a backslash inside
// quotes takes the next character literally, "%%" is a literal "%".
std::vector<std::string> ExecArguments(const std::string& exec)
{
    std::vector<std::string> arguments;
    std::string current;
    bool inQuotes = false, inArgument = false;
    for (size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (inQuotes) {
            if (c == '\\' && i + 1 < exec.size())
                current += exec[++i];
            else if (c == '"')
                inQuotes = false;
            else
                current += c;
        } else if (c == '"') {
            inQuotes = inArgument = true;
        } else if (c == ' ') {
            if (inArgument) arguments.push_back(current);
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    EXPECT_FALSE(inQuotes) << "unterminated quote in " << exec;
    if (inArgument) arguments.push_back(current);
    for (std::string& argument : arguments) {
        std::string plain;
        for (size_t i = 0; i < argument.size(); ++i) {
            plain += argument[i];
            if (argument[i] == '%' && i + 1 < argument.size() && argument[i + 1] == '%') ++i;
        }
        argument = plain;
    }
    return arguments;
}

// desktop-file-validate's verdict: empty when it accepts the file, its complaints otherwise.
std::string ValidatorComplaints(const fs::path& file)
{
    const std::string command = "desktop-file-validate '" + file.string() + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return "cannot run desktop-file-validate";
    std::string output;
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    const int status = ::pclose(pipe);
    if (status != 0 && output.empty()) output = "exit status " + std::to_string(status);
    return output;
}

class KitRunEntryTest : public ::testing::Test {
protected:
    KitRunEntryTest()
        : configDirs_("XDG_CONFIG_DIRS", (temp_ / "sys").string() + ":" + (temp_ / "second").string()),
          configHome_("XDG_CONFIG_HOME", (temp_ / "home").string()),
          home_("HOME", (temp_ / "user").string())
    {
        // Readable by every user, for the run as an unprivileged user.
        fs::permissions(temp_.path(), fs::perms(0755));
        WriteFile(program_, "program");
    }

    fs::path AutostartFolder() const { return temp_ / "sys" / "autostart"; }
    fs::path EntryFile(const std::string& name = "Pellora") const { return AutostartFolder() / (name + ".desktop"); }

    TempFolder temp_;
    ScopedEnv configDirs_, configHome_, home_;
    fs::path program_ = temp_ / "bin" / "Pellora";
    StartupEntries registry_;
};

} // namespace

TEST_F(KitRunEntryTest, WritesADesktopEntryInTheMachineWideFolderCreatingIt)
{
    ASSERT_FALSE(fs::exists(AutostartFolder()));
    ASSERT_TRUE(registry_.AddRunEntry("Pellora", program_.string()));

    EXPECT_EQ(ReadFile(EntryFile()), "[Desktop Entry]\n"
                                     "Type=Application\n"
                                     "Name=Pellora\n"
                                     "Exec=\"" +
                                         program_.string() +
                                         "\"\n"
                                         "X-GNOME-Autostart-enabled=true\n");
    EXPECT_EQ(ValidatorComplaints(EntryFile()), "");
    // Every user's session reads it; no temporary file is left beside it.
    EXPECT_EQ(fs::status(EntryFile()).permissions(), fs::perms(0644));
    EXPECT_EQ(FolderEntries(AutostartFolder()), std::vector<std::string>{"Pellora.desktop"});
    // Only the first folder of XDG_CONFIG_DIRS is the machine-wide one; the user's is untouched.
    EXPECT_FALSE(fs::exists(temp_ / "second"));
    EXPECT_FALSE(fs::exists(temp_ / "home"));
}

TEST_F(KitRunEntryTest, SecondAddWithAnotherPathReplacesTheFirst)
{
    const fs::path other = temp_ / "other" / "Pellora2";
    WriteFile(other, "program");
    ASSERT_TRUE(registry_.AddRunEntry("Pellora", program_.string()));
    ASSERT_TRUE(registry_.AddRunEntry("Pellora", other.string()));

    EXPECT_EQ(ExecArguments(EntryValue(ReadFile(EntryFile()), "Exec")), std::vector<std::string>{other.string()});
    EXPECT_EQ(FolderEntries(AutostartFolder()), std::vector<std::string>{"Pellora.desktop"});
}

TEST_F(KitRunEntryTest, RemoveDeletesOnlyTheNamedEntryAndFailsForAMissingOne)
{
    EXPECT_FALSE(registry_.RemoveRunEntry("Pellora")) << "the folder does not exist yet";
    ASSERT_TRUE(registry_.AddRunEntry("Pellora", program_.string()));
    ASSERT_TRUE(registry_.AddRunEntry("Other", program_.string()));

    EXPECT_FALSE(registry_.RemoveRunEntry("Missing"));
    EXPECT_TRUE(registry_.RemoveRunEntry("Pellora"));
    EXPECT_FALSE(registry_.RemoveRunEntry("Pellora"));
    EXPECT_EQ(FolderEntries(AutostartFolder()), std::vector<std::string>{"Other.desktop"});
}

TEST_F(KitRunEntryTest, NoProgramFileMeansNothingIsWritten)
{
    EXPECT_FALSE(registry_.AddRunEntry("Pellora", (temp_ / "bin" / "Missing").string()));
    EXPECT_FALSE(registry_.AddRunEntry("Pellora", (temp_ / "bin").string())) << "a folder is no program";
    EXPECT_FALSE(registry_.AddRunEntry("Pellora", ""));
    EXPECT_FALSE(fs::exists(temp_ / "sys")) << "the key was not even created";
}

TEST_F(KitRunEntryTest, AFileWhereTheFolderShouldBeMeansTheKeyCannotBeOpened)
{
    WriteFile(AutostartFolder(), "in the way");

    EXPECT_FALSE(registry_.AddRunEntry("Pellora", program_.string()));
    EXPECT_FALSE(registry_.RemoveRunEntry("Pellora"));
    EXPECT_EQ(ReadFile(AutostartFolder()), "in the way");
}

TEST_F(KitRunEntryTest, AValueThatCannotBeWrittenRaisesTheSetDataError)
{
    fs::create_directories(EntryFile()); // a folder where the entry file has to go

    try {
        registry_.AddRunEntry("Pellora", program_.string());
        FAIL() << "no error raised";
    } catch (const RegistryError& error) {
        EXPECT_STREQ(error.what(), "Failed to set data for 'Pellora'");
    }
    EXPECT_TRUE(fs::is_directory(EntryFile()));
    EXPECT_EQ(FolderEntries(AutostartFolder()), std::vector<std::string>{"Pellora.desktop"}) << "temporary file left";
    EXPECT_FALSE(registry_.RemoveRunEntry("Pellora")) << "a folder is no value";
}

TEST_F(KitRunEntryTest, AwkwardPathComesBackFromTheExecLine)
{
    const fs::path awkward = temp_ / "my \"apps\" $HOME `id` 100% C:\\x\\" / "Pel lora \\\"%f\"";
    WriteFile(awkward, "program");
    ASSERT_TRUE(registry_.AddRunEntry("Pellora", awkward.string()));

    const std::string text = ReadFile(EntryFile());
    EXPECT_EQ(ExecArguments(EntryValue(text, "Exec")), std::vector<std::string>{awkward.string()}) << text;
    EXPECT_EQ(ValidatorComplaints(EntryFile()), "") << text;
}

TEST_F(KitRunEntryTest, StoredSettingsDoNotRedirectTheEntry)
{
    registry_.SetRoot(_HKEY_CURRENT_USER);
    registry_.SetKey("Software\\Elsewhere");
    registry_.SetAccess(as_read);
    ASSERT_TRUE(registry_.AddRunEntry("Pellora", program_.string()));

    EXPECT_TRUE(fs::exists(EntryFile()));
    EXPECT_FALSE(fs::exists(temp_ / "home"));
    EXPECT_TRUE(registry_.RemoveRunEntry("Pellora"));
}

// Names that would reach outside the autostart folder are refused, whatever is there.
TEST_F(KitRunEntryTest, NamesCannotLeaveTheAutostartFolder)
{
    WriteFile(temp_ / "sys" / "escape.desktop", "keep");
    ASSERT_TRUE(registry_.AddRunEntry("Pellora", program_.string()));
    const std::vector<std::string> names = {"../escape", "..", ".", "a/b", "", std::string("a\0b", 3)};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        try {
            registry_.AddRunEntry(name, program_.string());
            ADD_FAILURE() << "no error raised";
        } catch (const RegistryError& error) {
            EXPECT_STREQ(error.what(), ("Failed to set data for '" + name + "'").c_str());
        }
        EXPECT_FALSE(registry_.RemoveRunEntry(name));
    }
    EXPECT_EQ(ReadFile(temp_ / "sys" / "escape.desktop"), "keep");
    EXPECT_EQ(FolderEntries(temp_ / "sys"), (std::vector<std::string>{"autostart", "escape.desktop"}));
    EXPECT_EQ(FolderEntries(AutostartFolder()), std::vector<std::string>{"Pellora.desktop"});
}

// A user who may not change the machine-wide folder gets false from both operations. Root may
// change any folder, so as root the calls run in a child that has become the unprivileged "nobody".
TEST_F(KitRunEntryTest, AUserWithoutRightsToTheFolderGetsFalse)
{
    ASSERT_TRUE(registry_.AddRunEntry("Pellora", program_.string()));
    const std::string before = ReadFile(EntryFile());
    if (::geteuid() != 0) {
        fs::permissions(AutostartFolder(), fs::perms(0555));
        EXPECT_FALSE(registry_.AddRunEntry("Pellora", program_.string()));
        EXPECT_FALSE(registry_.RemoveRunEntry("Pellora"));
        fs::permissions(AutostartFolder(), fs::perms(0755));
    } else {
        const pid_t child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
            StartupEntries registry;
            const bool added = registry.AddRunEntry("Pellora", program_.string());
            const bool removed = registry.RemoveRunEntry("Pellora");
            ::_exit((added ? 1 : 0) | (removed ? 2 : 0));
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: added, 2: removed, 10: could not drop rights";
    }
    EXPECT_EQ(ReadFile(EntryFile()), before);
}

TEST(KitRegistryComponent, StartsWithItsRevisionAndDefaults)
{
    StartupEntries registry;
    EXPECT_EQ(registry.version.toStdString(), "r1.10/kit@pellora.example");
    EXPECT_EQ(registry.Root(), _HKEY_CURRENT_USER);
    EXPECT_EQ(registry.Access(), as_all);
    EXPECT_EQ(registry.Key(), "");
    EXPECT_EQ(registry.property("Version").toString().toStdString(), "r1.10/kit@pellora.example");
}

// Where each root's startup key lives, by the XDG rules for unset, empty and relative settings.
TEST(KitRegistryFolders, FollowTheXdgSettings)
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

TEST_F(KitRunEntryTest, OnlyTheRunKeyOpensAndTheUserRootHasItsOwnFolder)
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
