// The program's startup entry without a window: desktop entry files written to and deleted from the
// machine-wide XDG autostart folder, which every test points at a temporary folder.
#include "platform/registry.h"
#include "platform/run_entry.h"
#include "tests/support/autostart_folders.h"
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <vector>

using namespace pellora;

namespace fs = std::filesystem;

namespace {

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

class RunEntryTest : public AutostartFoldersTest {};

TEST_F(RunEntryTest, WritesADesktopEntryInTheMachineWideFolderCreatingIt)
{
    ASSERT_FALSE(fs::exists(AutostartFolder()));
    ASSERT_TRUE(AddRunEntry("Pellora", program_.string()));

    EXPECT_EQ(ReadBytes(EntryFile()), "[Desktop Entry]\n"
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

TEST_F(RunEntryTest, SecondAddWithAnotherPathReplacesTheFirst)
{
    const fs::path other = temp_ / "other" / "Pellora2";
    WriteFile(other, "program");
    ASSERT_TRUE(AddRunEntry("Pellora", program_.string()));
    ASSERT_TRUE(AddRunEntry("Pellora", other.string()));

    EXPECT_EQ(ExecArguments(EntryValue(ReadBytes(EntryFile()), "Exec")), std::vector<std::string>{other.string()});
    EXPECT_EQ(FolderEntries(AutostartFolder()), std::vector<std::string>{"Pellora.desktop"});
}

TEST_F(RunEntryTest, RemoveDeletesOnlyTheNamedEntryAndFailsForAMissingOne)
{
    EXPECT_FALSE(RemoveRunEntry("Pellora")) << "the folder does not exist yet";
    ASSERT_TRUE(AddRunEntry("Pellora", program_.string()));
    ASSERT_TRUE(AddRunEntry("Other", program_.string()));

    EXPECT_FALSE(RemoveRunEntry("Missing"));
    EXPECT_TRUE(RemoveRunEntry("Pellora"));
    EXPECT_FALSE(RemoveRunEntry("Pellora"));
    EXPECT_EQ(FolderEntries(AutostartFolder()), std::vector<std::string>{"Other.desktop"});
}

TEST_F(RunEntryTest, NoProgramFileMeansNothingIsWritten)
{
    EXPECT_FALSE(AddRunEntry("Pellora", (temp_ / "bin" / "Missing").string()));
    EXPECT_FALSE(AddRunEntry("Pellora", (temp_ / "bin").string())) << "a folder is no program";
    EXPECT_FALSE(AddRunEntry("Pellora", ""));
    EXPECT_FALSE(fs::exists(temp_ / "sys")) << "the key was not even created";
}

TEST_F(RunEntryTest, AFileWhereTheFolderShouldBeMeansTheKeyCannotBeOpened)
{
    WriteFile(AutostartFolder(), "in the way");

    EXPECT_FALSE(AddRunEntry("Pellora", program_.string()));
    EXPECT_FALSE(RemoveRunEntry("Pellora"));
    EXPECT_EQ(ReadBytes(AutostartFolder()), "in the way");
}

TEST_F(RunEntryTest, AValueThatCannotBeWrittenRaisesTheSetDataError)
{
    fs::create_directories(EntryFile()); // a folder where the entry file has to go

    try {
        AddRunEntry("Pellora", program_.string());
        FAIL() << "no error raised";
    } catch (const RegistryError& error) {
        EXPECT_STREQ(error.what(), "Failed to set data for 'Pellora'");
    }
    EXPECT_TRUE(fs::is_directory(EntryFile()));
    EXPECT_EQ(FolderEntries(AutostartFolder()), std::vector<std::string>{"Pellora.desktop"}) << "temporary file left";
    EXPECT_FALSE(RemoveRunEntry("Pellora")) << "a folder is no value";
}

// A real file at an awkward path, with awkward arguments: the launcher's reading of the Exec line
// gives them back, and the desktop entry validator accepts the file. (The exact text is pinned by the
// registry's tests.)
TEST_F(RunEntryTest, AwkwardPathAndArgumentsComeBackFromTheExecLine)
{
    const fs::path awkward = temp_ / "my \"apps\" $HOME `id` 100% C:\\x\\" / "Pel lora \\\"%f\"";
    WriteFile(awkward, "program");
    const std::vector<std::string> arguments = {"--data-dir", "/srv/office data $1/`x` 5%\\"};
    ASSERT_TRUE(AddRunEntry("Pellora", awkward.string(), arguments));

    const std::string text = ReadBytes(EntryFile());
    EXPECT_EQ(ExecArguments(EntryValue(text, "Exec")),
              (std::vector<std::string>{awkward.string(), arguments[0], arguments[1]}))
        << text;
    EXPECT_EQ(ValidatorComplaints(EntryFile()), "") << text;
}

// Names that would reach outside the autostart folder are refused, whatever is there.
TEST_F(RunEntryTest, NamesCannotLeaveTheAutostartFolder)
{
    WriteFile(temp_ / "sys" / "escape.desktop", "keep");
    ASSERT_TRUE(AddRunEntry("Pellora", program_.string()));
    const std::vector<std::string> names = {"../escape", "..", ".", "a/b", "", std::string("a\0b", 3)};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        try {
            AddRunEntry(name, program_.string());
            ADD_FAILURE() << "no error raised";
        } catch (const RegistryError& error) {
            EXPECT_STREQ(error.what(), ("Failed to set data for '" + name + "'").c_str());
        }
        EXPECT_FALSE(RemoveRunEntry(name));
    }
    EXPECT_EQ(ReadBytes(temp_ / "sys" / "escape.desktop"), "keep");
    EXPECT_EQ(FolderEntries(temp_ / "sys"), (std::vector<std::string>{"autostart", "escape.desktop"}));
    EXPECT_EQ(FolderEntries(AutostartFolder()), std::vector<std::string>{"Pellora.desktop"});
}

// A user who may not change the machine-wide folder gets false from both operations. Root may
// change any folder, so as root the calls run in a child that has become the unprivileged "nobody".
TEST_F(RunEntryTest, AUserWithoutRightsToTheFolderGetsFalse)
{
    ASSERT_TRUE(AddRunEntry("Pellora", program_.string()));
    const std::string before = ReadBytes(EntryFile());
    if (!RunningAsRoot()) {
        fs::permissions(AutostartFolder(), fs::perms(0555));
        EXPECT_FALSE(AddRunEntry("Pellora", program_.string()));
        EXPECT_FALSE(RemoveRunEntry("Pellora"));
        fs::permissions(AutostartFolder(), fs::perms(0755));
    } else {
        const int status = RunInChild([&] {
            if (!BecomeNobody()) return 10;
            const bool added = AddRunEntry("Pellora", program_.string());
            const bool removed = RemoveRunEntry("Pellora");
            return (added ? 1 : 0) | (removed ? 2 : 0);
        });
        EXPECT_EQ(status, 0) << "1: added, 2: removed, 10: could not drop rights";
    }
    EXPECT_EQ(ReadBytes(EntryFile()), before);
}

} // namespace
