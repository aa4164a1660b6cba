#pragma once
// Turns the command line into what the run needs: whether a window may be shown, the folder of the
// data and settings files, and the arguments that the autostart entry repeats so that the program
// started at the next log-on uses the same files. Handles the command lines that end the program
// at once (--help, --version, a mistake, an unusable folder) before anything is started or written.
// Called by main on the main thread, before any other thread exists.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace pellora {

struct LaunchSettings {
    // Run without a window even when a display is reachable.
    bool noWindow = false;
    // The folder of the data and settings files; empty for the executable's own folder.
    std::string dataFolder;
    // The options that chose the folder, to be repeated after the program's path.
    std::vector<std::string> startArguments;
};

// Exit status of a command line that was refused or a data folder that cannot be used.
inline constexpr int kUsageExitStatus = 2;

// Reads the arguments after the program's name (`programName` is the name the usage shows). Gives an
// exit status when the program should end now: 0 after printing the usage or the version to `out`,
// kUsageExitStatus after printing one line naming the fault (and, for a mistaken option, the usage)
// to `errors`. Otherwise fills `settings` and gives nothing. Only --user makes a folder.
std::optional<int> PrepareLaunch(const std::string& programName, const std::vector<std::string>& arguments,
                                 LaunchSettings& settings, std::ostream& out, std::ostream& errors);

// The "Revision a.b.c (d)" text of the about page, from the running executable's version record.
std::string RevisionText();

} // namespace pellora
