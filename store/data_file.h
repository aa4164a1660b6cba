#pragma once
// Reading and writing the data file: one line per task, each ended by CR LF.
#include "platform/file_operations.h"

#include <string>
#include <string_view>
#include <vector>

namespace pellora {

// Splits file bytes into lines: CR LF, a lone LF or a lone CR ends a line; a NUL ends the text.
std::vector<std::string> SplitDataLines(std::string_view bytes);

// Reads the whole file into lines; false when it cannot be opened or read, or is no regular file.
bool ReadDataFile(const std::string& path, std::vector<std::string>& lines);

// Replaces the file with every line followed by CR LF, durably and whole (see DurableFileWriter: a
// symbolic link stays, an existing file keeps its mode and owner, a new one gets 0644 less the umask).
// On failure the old file stays as it was, no temporary file is left, and errno tells the step that
// failed. `operations` lets a test watch or fail the writer's steps.
bool WriteDataFileAtomically(const std::string& path, const std::vector<std::string>& lines,
                             FileOperations& operations = SystemFileOperations());

} // namespace pellora
