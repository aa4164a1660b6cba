#pragma once
// What the "Start On Windows Startup" check box does when its state changes: a checked box writes
// the program's startup entry "Pellora" with the executable's current full path and the arguments
// that chose this run's data folder (so the next log-on starts it on the same files), an unchecked
// one removes it. Registry results are not acted on: a user without the rights to change the machine-wide
// startup list keeps the box as set, and the settings remember it. Main thread only.

#include <string>
#include <vector>

namespace pellora {

void ApplyStartupEntry(bool checked, const std::vector<std::string>& arguments = {});

} // namespace pellora
