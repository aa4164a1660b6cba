#pragma once
// The folder that holds the task list and the settings when the command line names one: the user's
// data folder of the XDG base-directory rules, and the check that a folder can take the files before
// anything else starts. Called by the program's entry on the main thread, before any other thread.
#include <string>

namespace pellora {

// $XDG_DATA_HOME/pellora, or ~/.local/share/pellora when XDG_DATA_HOME is unset, empty or relative
// (the rules ignore a relative one). Empty when there is no home folder either.
std::string UserDataFolder();

// Makes `folder` and any missing parents with mode 0700, as the base-directory rules ask of a data
// folder. Gives an empty text on success (also when it was there), else why it could not.
std::string MakeDataFolder(const std::string& folder);

// Whether the program can keep its files in `folder`: it exists, is a folder, and this process may
// create and replace files in it. Gives an empty text when it can, else the reason ("does not exist",
// "is not a folder", or the system's reason such as "Permission denied"). Touches nothing.
std::string DataFolderProblem(const std::string& folder);

} // namespace pellora
