#pragma once
// A regular file opened for reading. Opening never waits: a pipe or a device at the path is refused
// at once instead of blocking its reader (a pipe without a writer would hold start-up forever), and
// so is a folder. Reads of any range outside the file as it was when opened are refused. One thread
// uses an object at a time.
#include <cstdint>
#include <string>

namespace pellora {

class RegularFile {
public:
    RegularFile() = default;
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    // False, with errno set, when the path cannot be opened or is no regular file (EISDIR for a
    // folder, EINVAL for anything else). Closes a file opened before.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    // The size when opened.
    uint64_t Size() const { return size_; }

    // True when the whole range [offset, offset + length) lies inside the file and was read. The file
    // may shrink while we read; a short read then gives false.
    bool ReadAt(uint64_t offset, void* buffer, uint64_t length) const;
    // Everything from the start to the end as it is now (the file may have grown since it was opened).
    bool ReadAll(std::string& bytes) const;

private:
    int fd_ = -1;
    uint64_t size_ = 0;
};

} // namespace pellora
