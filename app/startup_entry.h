#pragma once
// What the "Start On Windows Startup" check box does when its state changes: a checked box writes
// the program's startup entry "Pellora" with the executable's current full path and the arguments
// that chose this run's data folder (so the next log-on starts it on the same files), an unchecked
// one removes it. Registry results are not acted on: a user without the rights to change the machine-wide
// startup list keeps the box as set, and the settings remember it. Main thread only.

#include <string>
#include <vector>

namespace pellora {

// The machine-wide entry only, as the program has always written it. The display-less run uses it.
void ApplyStartupEntry(bool checked, const std::vector<std::string>& arguments = {});

// The window's check box: the machine-wide entry where it can be changed, and the user's own
// autostart entry where it cannot, so the box never shows a state that nothing on disk carries out.
// Checking writes the machine-wide entry and drops a user entry of ours that would shadow it; when
// the machine-wide folder cannot be written, it writes the user's entry instead. Unchecking removes
// both; a machine-wide entry that stays (the folder is closed to the user) is masked with a user
// entry marked Hidden=true. Raises RegistryError only when neither entry could be written although
// a folder was opened.
void ApplyStartupEntryWithUserFallback(bool checked, const std::vector<std::string>& arguments = {});

} // namespace pellora
