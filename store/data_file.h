#pragma once
// Reading and writing the data file: one line per task, each ended by CR LF.
#include <string>
#include <string_view>
#include <vector>

namespace pellora {

// Splits file bytes into lines: CR LF, a lone LF or a lone CR ends a line; a NUL ends the text.
std::vector<std::string> SplitDataLines(std::string_view bytes);

// Reads the whole file into lines; false when it cannot be opened or read.
bool ReadDataFile(const std::string& path, std::vector<std::string>& lines);

// Writes every line followed by CR LF to a temporary file in the same folder, flushes it to disk and
// renames it over path, keeping an existing file's mode. On failure the old file stays as it was, no
// temporary file is left, and errno tells the step that failed.
bool WriteDataFileAtomically(const std::string& path, const std::vector<std::string>& lines);

} // namespace pellora
