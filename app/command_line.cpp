/*
 * A single pass over the arguments sets flags and the folder, and returns a refusal at the first
 * bad word. Help and version become the action only after every word has been checked. The data
 * folder may be chosen once, by --user or --data-dir. The folder comes either after '=' in the
 * same word or as the following word.
 */
#include "app/command_line.h"

namespace pellora {

namespace {

constexpr std::string_view kDataDirOption = "--data-dir";

bool IsSessionOption(std::string_view word)
{
    // The toolkit takes its own options with one dash or two.
    return word == "-session" || word == "--session";
}

CommandLine Refuse(std::string error)
{
    CommandLine refused;
    refused.action = CommandLine::Action::Refuse;
    refused.error = std::move(error);
    return refused;
}

} // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments, bool acceptSessionOptions)
{
    CommandLine result;
    bool help = false;
    bool version = false;
    bool dataDirGiven = false;
    // Gives empty text while no folder has been chosen yet, otherwise the refusal message naming
    // this option.
    const auto chooseFolder = [&](std::string_view option) -> std::string {
        // Two places for the files would leave one of them silently unused.
        if (result.userFolder || dataDirGiven)
            return "the data folder is given more than once ('" + std::string(option) + "')";
        return {};
    };

    for (size_t index = 0; index < arguments.size(); ++index) {
        const std::string& word = arguments[index];
        if (word == "--help") {
            help = true;
        } else if (word == "--version") {
            version = true;
        } else if (word == "--no-window") {
            result.noWindow = true;
        } else if (word == "--user") {
            if (std::string error = chooseFolder(word); !error.empty()) return Refuse(error);
            result.userFolder = true;
        } else if (word == kDataDirOption || word.starts_with(std::string(kDataDirOption) + "=")) {
            if (std::string error = chooseFolder(kDataDirOption); !error.empty()) return Refuse(error);
            std::string folder;
            // Only the '=' form is longer than the option, so the folder is what follows the '=':
            // '--data-dir=/srv' gives '/srv'.
            if (word.size() > kDataDirOption.size()) {
                folder = word.substr(kDataDirOption.size() + 1);
            } else if (index + 1 < arguments.size()) {
                // The separate form takes the next word whatever it looks like, so '--data-dir
                // --user' uses '--user' as the folder.
                folder = arguments[++index];
            } else {
                return Refuse("option '--data-dir' needs a folder");
            }
            // Catches both '--data-dir=' and an empty following argument.
            if (folder.empty()) return Refuse("option '--data-dir' needs a folder");
            result.dataDir = std::move(folder);
            dataDirGiven = true;
        } else if (acceptSessionOptions && IsSessionOption(word)) {
            // Like --data-dir, the session option consumes the following word; without one the
            // line is refused.
            if (index + 1 >= arguments.size()) return Refuse("option '" + word + "' needs a value");
            ++index; // the session's id is the toolkit's business
        } else if (word.starts_with("-") && word != "-") {
            return Refuse("unknown option '" + word + "'");
        } else {
            return Refuse("unexpected argument '" + word + "'");
        }
    }

    // Help wins over version when both are given, so '--version --help' shows the help.
    if (help)
        result.action = CommandLine::Action::ShowHelp;
    else if (version)
        result.action = CommandLine::Action::ShowVersion;
    return result;
}

std::string UsageText(std::string_view programName)
{
    const std::string name(programName);
    return "Usage: " + name + " [--no-window] [--data-dir DIR | --user]\n" + "       " + name + " --help | --version\n";
}

std::string HelpText(std::string_view programName)
{
    return UsageText(programName) +
           "Keeps an office's shared task list and serves it to browsers on port 82, or the port\n"
           "the settings name. The task list and the settings live in NAME.dat and NAME.ini, NAME\n"
           "being the executable's file name, beside the executable unless an option names a folder.\n"
           "\n"
           "  --data-dir DIR  keep the task list and the settings in DIR, which must exist\n"
           "  --user          keep them in $XDG_DATA_HOME/pellora (default ~/.local/share/pellora),\n"
           "                  made when missing\n"
           "  --no-window     run without a window even when a display is reachable\n"
           "  --help          show this text and exit\n"
           "  --version       show the version and exit\n"
           "\n"
           "SIGTERM, SIGINT or SIGHUP end the program in order. Exit status: 0; 1 when the task list\n"
           "could not be saved at the end; 2 for a wrong command line or an unusable data folder.\n";
}

} // namespace pellora
