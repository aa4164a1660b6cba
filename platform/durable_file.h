#pragma once
// Replaces a file whole and durably: the new bytes go to a temporary file in the same folder, are
// flushed to the disk, the temporary file is renamed over the file and the folder is flushed. A
// reader or a crash sees the old file or the new one, never part of either. The data file, the
// settings file and the autostart entries are written this way. A writer holds no changing state:
// any thread may use its own, or share one.
//
// What a replaced file keeps: a symbolic link stays a link and the file it leads to is replaced
// (also when that file does not exist yet); the old file's permission bits and, where the process may
// set them, its owner and group. Something at the path that is not a regular file (a folder, a pipe, a
// device) is never renamed over.
//
// On failure Write gives false with errno telling the first step that failed. Up to the rename the old
// file is as it was and no temporary file is left; only the folder's flush comes after the rename, so
// when that fails the new file is in place whole but may not survive a crash.
#include "platform/file_operations.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace pellora {

class DurableFileWriter {
public:
    // Whether a new file's permission bits lose what the process's umask takes away.
    enum class Umask : uint8_t { Applies, Ignored };

    // Hands a piece of the new file's bytes to the writer; false when writing it failed.
    using Append = std::function<bool(std::string_view bytes)>;
    // Produces the new file's bytes through `append`, in order; false when an append failed.
    using Content = std::function<bool(const Append& append)>;

    // A file that does not exist yet is created with `newFileMode` (less the umask when it applies).
    DurableFileWriter(mode_t newFileMode, Umask umask, FileOperations& operations = SystemFileOperations());

    bool Write(const std::string& path, std::string_view bytes) const;
    // For content too large to build in one piece first.
    bool Write(const std::string& path, const Content& content) const;

private:
    mode_t newFileMode_;
    Umask umask_;
    FileOperations& operations_;
};

} // namespace pellora
