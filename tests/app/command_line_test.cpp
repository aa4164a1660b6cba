// The command line's parser on its own: every option, the order rules and each refusal, as a table.
#include "app/command_line.h"

#include <gtest/gtest.h>

using namespace pellora;

namespace {

using Action = CommandLine::Action;

// One row of the table: the words of a command line, whether the parser is told to know the
// session manager's options, and everything the parse should yield.
struct ParseCase {
    std::vector<std::string> arguments;
    // Passed to ParseCommandLine as its second argument; with it false, "-session" is refused as
    // an unknown option instead of taking a value.
    bool sessionOptions;
    Action action;
    // The loop compares noWindow, userFolder and dataDir only when the expected action is not
    // Refuse.
    bool noWindow;
    bool userFolder;
    // The folder exactly as written on the line, blanks included; "--data-dir=" with nothing after
    // it is refused.
    std::string dataDir;
    // The parser's fault text without the "pellora: " that the process test sees before it; empty
    // for an accepted line.
    std::string error;
};

TEST(CommandLineParse, EachLineGivesItsActionOptionsOrOneLineNamingTheFault)
{
    // Rows also fix the order rules: "--version --help" gives ShowHelp, "--no-window --version"
    // keeps noWindow true, and "--help --bogus" is refused.
    const std::vector<ParseCase> cases = {
        {{}, false, Action::Run, false, false, "", ""},
        {{"--no-window"}, false, Action::Run, true, false, "", ""},
        {{"--user", "--no-window"}, false, Action::Run, true, true, "", ""},
        {{"--data-dir", "/srv/tasks"}, false, Action::Run, false, false, "/srv/tasks", ""},
        {{"--data-dir=/srv/my tasks"}, false, Action::Run, false, false, "/srv/my tasks", ""},
        // The word after --data-dir is its value, whatever it looks like.
        {{"--data-dir", "-odd"}, false, Action::Run, false, false, "-odd", ""},
        {{"--help"}, false, Action::ShowHelp, false, false, "", ""},
        {{"--version"}, false, Action::ShowVersion, false, false, "", ""},
        {{"--version", "--help"}, false, Action::ShowHelp, false, false, "", ""},
        {{"--no-window", "--version"}, false, Action::ShowVersion, true, false, "", ""},
        {{"-session", "10d2c8e6a1", "--no-window"}, true, Action::Run, true, false, "", ""},
        {{"--session", "10d2c8e6a1"}, true, Action::Run, false, false, "", ""},

        {{"--bogus"}, false, Action::Refuse, false, false, "", "unknown option '--bogus'"},
        {{"-h"}, false, Action::Refuse, false, false, "", "unknown option '-h'"},
        {{"--no-window=yes"}, false, Action::Refuse, false, false, "", "unknown option '--no-window=yes'"},
        {{"tasks.dat"}, false, Action::Refuse, false, false, "", "unexpected argument 'tasks.dat'"},
        {{"--data-dir"}, false, Action::Refuse, false, false, "", "option '--data-dir' needs a folder"},
        {{"--data-dir="}, false, Action::Refuse, false, false, "", "option '--data-dir' needs a folder"},
        {{"--user", "--data-dir", "/srv"},
         false,
         Action::Refuse,
         false,
         false,
         "",
         "the data folder is given more than once ('--data-dir')"},
        {{"--data-dir", "/a", "--data-dir=/b"},
         false,
         Action::Refuse,
         false,
         false,
         "",
         "the data folder is given more than once ('--data-dir')"},
        // A mistake anywhere wins over --help: nothing is done for a line that may mean something else.
        {{"--help", "--bogus"}, false, Action::Refuse, false, false, "", "unknown option '--bogus'"},
        // The session manager's options are known only when the window is built.
        {{"-session", "10d2c8e6a1"}, false, Action::Refuse, false, false, "", "unknown option '-session'"},
        {{"-session"}, true, Action::Refuse, false, false, "", "option '-session' needs a value"},
    };
    for (const ParseCase& expected : cases) {
        std::string line;
        // Brackets around each word keep empty words and blanks visible in a failure's trace, e.g.
        // "[--data-dir=/srv/my tasks] ".
        for (const std::string& word : expected.arguments) line += "[" + word + "] ";
        SCOPED_TRACE(line + (expected.sessionOptions ? "(with session options)" : ""));
        const CommandLine parsed = ParseCommandLine(expected.arguments, expected.sessionOptions);
        EXPECT_EQ(parsed.action, expected.action);
        EXPECT_EQ(parsed.error, expected.error);
        // A refused line is judged only by its action and its message.
        if (expected.action == Action::Refuse) continue;
        EXPECT_EQ(parsed.noWindow, expected.noWindow);
        EXPECT_EQ(parsed.userFolder, expected.userFolder);
        EXPECT_EQ(parsed.dataDir, expected.dataDir);
    }
}

TEST(CommandLineParse, HelpNamesEveryOptionAndTheUsageIsItsStart)
{
    const std::string usage = UsageText("pellora");
    const std::string help = HelpText("pellora");
    // rfind at position 0 returns 0 only when help begins with the whole usage text.
    EXPECT_EQ(help.rfind(usage, 0), 0u);
    // "--data-dir DIR" is searched with its argument name, so the help must show the option and
    // its value together.
    for (const char* option : {"--data-dir DIR", "--user", "--no-window", "--help", "--version"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
    EXPECT_EQ(usage.rfind("Usage: pellora ", 0), 0u) << usage;
}

} // namespace
