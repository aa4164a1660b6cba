#pragma once
// The program's startup entry: the "Run" value of the machine-wide root, which on Linux is a desktop
// entry file in the system-wide autostart folder. Qt-free, so the display-less program can keep its
// entry current; the kit's registry component wraps the same two calls for the window. Called on the
// main thread only.
#include <string>
#include <string_view>
#include <vector>

namespace pellora {

// Writes the value `name` holding `path`, run with `arguments` after it. False when `path` names no
// file (a folder is no program) or the folder cannot be opened for writing; a value that cannot be
// written raises RegistryError.
bool AddRunEntry(std::string_view name, std::string_view path, const std::vector<std::string>& arguments = {});
// Deletes the value `name`; false when the folder cannot be opened or there is no such value.
bool RemoveRunEntry(std::string_view name);

} // namespace pellora
