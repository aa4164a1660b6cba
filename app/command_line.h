#pragma once
// What the program was asked to do on its command line. The parser only reads the words it is given:
// it prints nothing, looks at no file and no environment, so main decides what happens next (print
// the usage or the version, refuse, or run). Called once by main before anything else starts.
//
// With no arguments the program runs as it always did: data and settings beside the executable, the
// window when a display is reachable.
#include <string>
#include <string_view>
#include <vector>

namespace pellora {

struct CommandLine {
    enum class Action { Run, ShowHelp, ShowVersion, Refuse };

    Action action = Action::Run;
    // --no-window: run as a service even when a display could be opened.
    bool noWindow = false;
    // --user: keep the files in the user's data folder ($XDG_DATA_HOME/pellora).
    bool userFolder = false;
    // --data-dir DIR: keep the files in DIR, exactly as given (empty when not given).
    std::string dataDir;
    // Refuse: one line naming the option or argument at fault, without the program's name.
    std::string error;
};

// Reads the arguments after the program's name. Options are "--help", "--version", "--no-window",
// "--user" and "--data-dir DIR" (also "--data-dir=DIR"). `acceptSessionOptions` lets through the
// options a session manager gives a restored desktop program ("-session ID", as the window's toolkit
// reads them); they change nothing here. "--help" and "--version" win over running; any error wins
// over everything, so a mistyped line never starts the program.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments, bool acceptSessionOptions);

// The short usage shown after a refused command line, ending with a line break.
std::string UsageText(std::string_view programName);
// The whole text of "--help": the usage, what the program does, every option.
std::string HelpText(std::string_view programName);

} // namespace pellora
