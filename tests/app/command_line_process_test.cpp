// The command line as a user meets it: a copy of the built program in a folder of its own, run with
// options, its output, exit status and files read afterwards. A refused line must leave every folder
// as it was and start nothing.
#include "store/task_line.h"
#include "tests/app/pellora_process.h"
#include "tests/support/loopback_client.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace pellora;

namespace {

namespace fs = std::filesystem;

// Every path below `root`, relative, sorted: what a run left behind.
std::vector<std::string> Tree(const fs::path& root)
{
    std::vector<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        paths.push_back(fs::relative(entry.path(), root).string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::string FirstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

bool HaveDesktopFileValidate()
{
    return std::system("command -v desktop-file-validate >/dev/null 2>&1") == 0;
}

class CommandLineProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directory(programFolder);
        fs::copy_file(PELLORA_EXECUTABLE, executable);
        fs::permissions(executable, fs::perms(0755));
        // The children inherit these: their startup entries and user folders stay inside this test.
        ::setenv("XDG_CONFIG_DIRS", (folder / "xdg-system").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (folder / "xdg-user").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (folder / "xdg-data").c_str(), 1);
    }

    std::unique_ptr<PelloraProcess> Launch(std::vector<std::string> arguments, bool asNobody = false)
    {
        auto process = std::make_unique<PelloraProcess>(executable, logs / ("run" + std::to_string(++runs_)), asNobody,
                                                        std::move(arguments));
        EXPECT_TRUE(process->Start());
        return process;
    }

    // Runs the program on a command line that ends it at once; its exit status.
    int RunToEnd(std::vector<std::string> arguments, std::string& out, std::string& err, bool asNobody = false)
    {
        auto process = Launch(std::move(arguments), asNobody);
        const int status = process->Wait();
        out = process->Stdout();
        err = process->Stderr();
        return status;
    }

    std::string AutostartEntry() const
    {
        return ReadBytes((folder / "xdg-system" / "autostart" / "Pellora.desktop").string());
    }

    // Starts the program with `arguments` and a settings file in dataFolder that names a free port
    // (its number in `port`) and sets the start-with-session flag, adds a task over HTTP, stops it;
    // what standard error said.
    std::string ServeOneTask(const std::vector<std::string>& arguments, const fs::path& dataFolder, uint16_t& port)
    {
        auto pellora = PelloraProcess::StartServing(port, [&](uint16_t candidate) {
            WriteBytes((dataFolder / "pellora.ini").string(),
                       "[settings]\nserviceport=" + std::to_string(candidate) + "\nstartonwindows=1\n");
            return Launch(arguments);
        });
        if (!pellora) return "the program did not serve";
        const std::string reply = PostForm(port, "/add", "task=water+the+plants&person=Ann&date=1.2.2008");
        EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply;
        EXPECT_EQ(pellora->Stop(), 0) << pellora->Stderr();
        return pellora->Stderr();
    }

    static std::string StoredTask(const fs::path& dataFile)
    {
        const std::string bytes = ReadBytes(dataFile.string());
        Task item;
        LineToTask(bytes.substr(0, bytes.find("\r\n")), item);
        return item.task;
    }

    TempFolder folder;
    TempFolder logs;
    fs::path programFolder = folder / "bin";
    std::string executable = (programFolder / "pellora").string();

private:
    int runs_ = 0;
};

TEST_F(CommandLineProcess, HelpAndVersionPrintAndEndWithoutTouchingAnything)
{
    std::string out;
    std::string err;
    EXPECT_EQ(RunToEnd({"--help"}, out, err), 0);
    EXPECT_EQ(out.rfind("Usage: pellora [--no-window] [--data-dir DIR | --user]\n", 0), 0u) << out;
    EXPECT_NE(out.find("--version"), std::string::npos) << out;
    EXPECT_EQ(err, "");

    // The same revision the about page shows, read from the executable's own record.
    EXPECT_EQ(RunToEnd({"--version"}, out, err), 0);
    EXPECT_EQ(out, "Pellora " PELLORA_REVISION_TEXT "\n");
    EXPECT_EQ(err, "");

    EXPECT_EQ(Tree(folder.path()), (std::vector<std::string>{"bin", "bin/pellora"}));
}

TEST_F(CommandLineProcess, RefusedLineNamesTheFaultShowsTheUsageExitsTwoAndTouchesNothing)
{
    struct Refusal {
        std::vector<std::string> arguments;
        std::string firstLine;
    };
    std::vector<Refusal> refusals = {
        {{"--bogus"}, "pellora: unknown option '--bogus'"},
        {{"--no-window", "--data-dir"}, "pellora: option '--data-dir' needs a folder"},
        {{"--user", "--data-dir", folder.path().string()},
         "pellora: the data folder is given more than once ('--data-dir')"},
        {{"extra"}, "pellora: unexpected argument 'extra'"},
        {{"--help", "-x"}, "pellora: unknown option '-x'"},
    };
#ifdef PELLORA_WITH_GUI
    refusals.push_back({{"-session"}, "pellora: option '-session' needs a value"});
#else
    refusals.push_back({{"-session", "10d2c8e6a1"}, "pellora: unknown option '-session'"});
#endif
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.firstLine);
        std::string out;
        std::string err;
        EXPECT_EQ(RunToEnd(refusal.arguments, out, err), 2);
        EXPECT_EQ(FirstLine(err), refusal.firstLine);
        EXPECT_EQ(err.substr(err.find('\n') + 1).rfind("Usage: pellora ", 0), 0u) << err;
        EXPECT_EQ(out, "") << "nothing started";
    }
    EXPECT_EQ(Tree(folder.path()), (std::vector<std::string>{"bin", "bin/pellora"}));
}

TEST_F(CommandLineProcess, UnusableDataFolderIsNamedWithItsReasonAndNothingIsWritten)
{
    fs::create_directory(folder / "readonly");
    fs::permissions(folder / "readonly", fs::perms(0755));
    WriteBytes((folder / "plain-file").string(), "");
    WriteBytes((folder / "not-a-folder").string(), "");
    fs::permissions(folder.path(), fs::perms(0755));

    struct Case {
        std::vector<std::string> arguments;
        bool asNobody;
        std::string message;
    };
    std::vector<Case> cases = {
        {{"--data-dir", (folder / "missing").string()},
         false,
         "pellora: data folder '" + (folder / "missing").string() + "' cannot be used: does not exist"},
        {{"--data-dir=" + (folder / "plain-file").string()},
         false,
         "pellora: data folder '" + (folder / "plain-file").string() + "' cannot be used: is not a folder"},
        // --user makes its folder, but not through a file.
        {{"--user"}, false, ""},
    };
    // Root may write anywhere; the folder's owner keeps it from everyone else.
    if (::geteuid() == 0) {
        cases.push_back(
            {{"--data-dir", (folder / "readonly").string()},
             true,
             "pellora: data folder '" + (folder / "readonly").string() + "' cannot be used: Permission denied"});
    }
    ::setenv("XDG_DATA_HOME", (folder / "not-a-folder").c_str(), 1);
    cases[2].message = "pellora: cannot make the data folder '" + (folder / "not-a-folder" / "pellora").string() +
                       "': Not a directory";

    const std::vector<std::string> before = Tree(folder.path());
    for (const Case& unusable : cases) {
        SCOPED_TRACE(unusable.message);
        std::string out;
        std::string err;
        EXPECT_EQ(RunToEnd(unusable.arguments, out, err, unusable.asNobody), 2);
        EXPECT_EQ(err, unusable.message + "\n");
        EXPECT_EQ(out, "");
    }
    EXPECT_EQ(Tree(folder.path()), before);
}

TEST_F(CommandLineProcess, DataDirHoldsBothFilesAndTheAutostartEntryRepeatsItQuoted)
{
    // Blanks and a dollar sign: the Exec line must quote and escape them.
    const fs::path data = folder / "office data $1";
    fs::create_directory(data);
    uint16_t port = 0;
    EXPECT_EQ(ServeOneTask({"--no-window", "--data-dir", data.string()}, data, port), "");

    EXPECT_EQ(StoredTask(data / "pellora.dat"), "water the plants");
    EXPECT_NE(ReadBytes((data / "pellora.ini").string()).find("serviceport=" + std::to_string(port)),
              std::string::npos);
    EXPECT_EQ(Tree(programFolder), std::vector<std::string>{"pellora"}) << "nothing beside the executable";
    const std::string entry = AutostartEntry();
    EXPECT_NE(entry.find("\nExec=\"" + executable + "\" \"--data-dir\" \"" + folder.path().string() +
                         "/office data \\\\$1\"\n"),
              std::string::npos)
        << entry;
    if (HaveDesktopFileValidate()) {
        const std::string command =
            "desktop-file-validate '" + (folder / "xdg-system" / "autostart" / "Pellora.desktop").string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << entry;
    }
}

TEST_F(CommandLineProcess, RelativeDataDirIsMadeAbsoluteForTheAutostartEntry)
{
    fs::create_directory(folder / "data");
    const fs::path previous = fs::current_path();
    fs::current_path(folder.path()); // the child starts in the test's working folder
    uint16_t port = 0;
    ServeOneTask({"--data-dir", "./bin/../data/"}, folder / "data", port);
    fs::current_path(previous);

    EXPECT_EQ(StoredTask(folder / "data" / "pellora.dat"), "water the plants");
    EXPECT_NE(
        AutostartEntry().find("Exec=\"" + executable + "\" \"--data-dir\" \"" + (folder / "data").string() + "\"\n"),
        std::string::npos)
        << AutostartEntry();
}

TEST_F(CommandLineProcess, UserKeepsTheFilesInTheUsersDataFolderMadePrivateWhenMissing)
{
    struct Case {
        const char* xdgDataHome; // null: unset, so the home folder's default applies
        fs::path expected;
    };
    const std::vector<Case> cases = {
        {"xdg-data/deeper", folder / "xdg-data" / "deeper" / "pellora"},
        {nullptr, folder / "home" / ".local" / "share" / "pellora"},
    };
    // Without a settings file the server tries port 82. As root, run as the unprivileged user, whom
    // port 82 refuses, so that the test never holds a port other programs may be waiting for.
    const bool asNobody = ::geteuid() == 0;
    fs::permissions(folder.path(), fs::perms(0755));
    for (const char* shared : {"xdg-data", "home"}) {
        fs::create_directory(folder / shared);
        fs::permissions(folder / shared, fs::perms(01777));
    }
    ::setenv("HOME", (folder / "home").c_str(), 1);
    for (const Case& place : cases) {
        SCOPED_TRACE(place.expected.string());
        if (place.xdgDataHome != nullptr)
            ::setenv("XDG_DATA_HOME", (folder / place.xdgDataHome).c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");

        auto pellora = Launch({"--user"}, asNobody);
        ASSERT_TRUE(pellora->WaitForOutput("activate server.")) << pellora->Stdout() << pellora->Stderr();
        ASSERT_TRUE(fs::is_directory(place.expected));
        EXPECT_EQ(fs::status(place.expected).permissions() & fs::perms::all, fs::perms::owner_all);
        EXPECT_EQ(fs::status(place.expected.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all)
            << "missing parents are made private too";
        EXPECT_EQ(pellora->Stop(), 0) << pellora->Stderr();
        EXPECT_TRUE(fs::is_regular_file(place.expected / "pellora.dat"));
        EXPECT_TRUE(fs::is_regular_file(place.expected / "pellora.ini"));
    }
    EXPECT_EQ(Tree(programFolder), std::vector<std::string>{"pellora"});

    // With the start-with-session flag the next log-on runs the program on the same folder.
    uint16_t port = 0;
    ServeOneTask({"--user"}, cases.back().expected, port);
    EXPECT_EQ(StoredTask(cases.back().expected / "pellora.dat"), "water the plants");
    EXPECT_NE(AutostartEntry().find("\nExec=\"" + executable + "\" \"--user\"\n"), std::string::npos)
        << AutostartEntry();
}

} // namespace
