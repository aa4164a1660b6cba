#pragma once
// Small questions and moves on the file system for the parts above platform/, which make no system
// calls of their own. Each is one call (or two) and safe on any thread; failures leave errno set.
#include <cstdint>
#include <string>

namespace pellora {

// Reads a whole regular file without ever waiting on a pipe or a device in its place (see
// RegularFile). False when it cannot be opened or read, or is no regular file.
bool ReadRegularFile(const std::string& path, std::string& bytes);

// Whether anything (a file, a folder, ...) can be found at the path, symbolic links followed.
bool FileExists(const std::string& path);

// What stands at a path, the path itself looked at (a symbolic link is an entry of its own, even
// when it leads nowhere).
enum class EntryState : uint8_t {
    Missing, // nothing has this name
    Present, // something has this name
    Unknown, // the look-up failed otherwise: a folder on the way cannot be searched, is no folder, ...
};
EntryState LookUpEntry(const std::string& path);

// Renames `from` to `to` only when nothing has the name `to` yet (EEXIST otherwise); a file system
// that cannot promise that in one step is asked first.
bool RenameNoReplace(const std::string& from, const std::string& to);

} // namespace pellora
