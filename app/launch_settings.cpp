/*
 * Parses the command line and ends the program at once for a refusal, help or version. Otherwise
 * it fills the launch settings with the folder and the arguments the autostart entry repeats. The
 * folder comes from --user, which makes the user data folder, or from --data-dir, which is made
 * absolute. Any chosen folder is then checked, and a failure prints one line and gives
 * kUsageExitStatus.
 */
#include "app/launch_settings.h"

#include "app/command_line.h"
#include "common/file_version.h"
#include "common/text_functions.h"
#include "platform/data_folder.h"
#include "platform/exe_path.h"

#include <filesystem>

namespace pellora {

namespace {

#ifdef PELLORA_WITH_GUI
// The window's toolkit reads the session manager's options itself.
constexpr bool kSessionOptions = true;
#else
constexpr bool kSessionOptions = false;
#endif

// The folder as an absolute path without "." or ".." steps: the autostart entry runs the program from
// another working folder, and messages should name the folder the user can find.
std::string AbsoluteFolder(const std::string& folder)
{
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(folder, error);
    // A folder that cannot be made absolute is kept as given.
    if (error) return folder;
    std::string text = absolute.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

} // namespace

std::string RevisionText()
{
    // As the about page: a record that cannot be read shows as "Revision 0.0.0 (0)".
    int32_t major = 0;
    int32_t minor = 0;
    int32_t release = 0;
    int32_t build = 0;
    GetFileVersion(ExecutablePath(), major, minor, release, build);
    // For example, parts 1, 2, 3 and 45 give "Revision 1.2.3 (45)".
    return "Revision " + NumberToText(major, 0) + "." + NumberToText(minor, 0) + "." + NumberToText(release, 0) + " (" +
           NumberToText(build, 0) + ")";
}

std::optional<int> PrepareLaunch(const std::string& programName, const std::vector<std::string>& arguments,
                                 LaunchSettings& settings, std::ostream& out, std::ostream& errors)
{
    const CommandLine line = ParseCommandLine(arguments, kSessionOptions);
    switch (line.action) {
    case CommandLine::Action::Refuse:
        // The usage follows the fault's line, flushed before the exit status returns.
        errors << programName << ": " << line.error << "\n" << UsageText(programName) << std::flush;
        return kUsageExitStatus;
    case CommandLine::Action::ShowHelp: out << HelpText(programName) << std::flush; return 0;
    case CommandLine::Action::ShowVersion: out << "Pellora " << RevisionText() << std::endl; return 0;
    case CommandLine::Action::Run: break;
    }

    settings.noWindow = line.noWindow;
    // --user is tested first, so it wins when --data-dir is also given.
    if (line.userFolder) {
        const std::string folder = UserDataFolder();
        if (folder.empty()) {
            errors << programName << ": --user: no home folder to keep the files in" << std::endl;
            return kUsageExitStatus;
        }
        if (const std::string problem = MakeDataFolder(folder); !problem.empty()) {
            errors << programName << ": cannot make the data folder '" << folder << "': " << problem << std::endl;
            return kUsageExitStatus;
        }
        settings.dataFolder = folder;
        // Only the option is repeated, so the next log-on looks up the user's folder again.
        settings.startArguments = {"--user"};
    } else if (!line.dataDir.empty()) {
        // Made absolute so that the autostart entry, run from another working folder, names the
        // same folder.
        settings.dataFolder = AbsoluteFolder(line.dataDir);
        settings.startArguments = {"--data-dir", settings.dataFolder};
    }
    // An empty folder means the executable's own folder and is not checked here.
    if (!settings.dataFolder.empty()) {
        if (const std::string problem = DataFolderProblem(settings.dataFolder); !problem.empty()) {
            errors << programName << ": data folder '" << settings.dataFolder << "' cannot be used: " << problem
                   << std::endl;
            return kUsageExitStatus;
        }
    }
    // Nothing tells main to go on with the filled settings.
    return std::nullopt;
}

} // namespace pellora
