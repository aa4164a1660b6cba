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
// Whether the machine-wide value `name` exists.
bool RunEntryExists(std::string_view name);

// The user's own entries, in the user's autostart folder, which win over a machine-wide entry of the
// same name. The window falls back to them where the machine-wide folder is closed to the user.
//
// Writes the user's value `name` holding `path` and its `arguments`; false as AddRunEntry.
bool AddUserRunEntry(std::string_view name, std::string_view path, const std::vector<std::string>& arguments = {});
// Writes the user's value `name` marked Hidden=true, so a machine-wide entry of that name does not
// start for this user; false when the user's folder cannot be opened for writing.
bool MaskRunEntry(std::string_view name, std::string_view path);
// Deletes the user's value `name`, masking or not; false when none was deleted.
bool RemoveUserRunEntry(std::string_view name);

} // namespace pellora
