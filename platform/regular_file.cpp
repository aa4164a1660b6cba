/*
 * Opens a path read-only without waiting and keeps the descriptor only when fstat shows a regular
 * file, recording its size at that moment. Reads then use pread at explicit offsets, so they never
 * move or depend on a shared file position. ReadAt is bounded by the size recorded at open, while
 * ReadAll reads until pread reports the end. Close resets both fields, so Open and the destructor
 * can call it whatever the state.
 */
#include "platform/regular_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pellora {

RegularFile::~RegularFile()
{
    Close();
}

bool RegularFile::Open(const std::string& path)
{
    Close();
    // Without O_NONBLOCK, opening a pipe waits for a writer; with it, the check below can refuse one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    int error = 0;
    if (::fstat(fd, &info) != 0)
        error = errno;
    else if (!S_ISREG(info.st_mode) || info.st_size < 0)
        error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    else if (const int flags = ::fcntl(fd, F_GETFL); flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        error = errno; // reads of a regular file then block as usual, as on a file opened plainly
    if (error != 0) {
        ::close(fd);
        // close may overwrite errno, so the saved code is put back after it.
        errno = error;
        return false;
    }
    fd_ = fd;
    size_ = static_cast<uint64_t>(info.st_size);
    return true;
}

void RegularFile::Close()
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    size_ = 0;
}

bool RegularFile::ReadAt(uint64_t offset, void* buffer, uint64_t length) const
{
    // The bound is written as length > size_ - offset so that no sum can overflow. For example,
    // size 100, offset 90 and length 20 is refused because 20 > 10.
    if (fd_ < 0 || offset > size_ || length > size_ - offset) return false;
    auto* out = static_cast<uint8_t*>(buffer);
    while (length > 0) {
        const ssize_t got = ::pread(fd_, out, static_cast<size_t>(length), static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        // A zero read means the file ended before the range did, because it shrank; retrying would
        // loop forever.
        if (got <= 0) return false;
        out += got;
        offset += static_cast<uint64_t>(got);
        length -= static_cast<uint64_t>(got);
    }
    return true;
}

bool RegularFile::ReadAll(std::string& bytes) const
{
    bytes.clear();
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    // The size from open is only a hint; the loop below also takes bytes added since then.
    bytes.reserve(static_cast<size_t>(size_));
    char buffer[65536];
    for (uint64_t offset = 0;;) {
        const ssize_t got = ::pread(fd_, buffer, sizeof buffer, static_cast<off_t>(offset));
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) return true;
        bytes.append(buffer, static_cast<size_t>(got));
        offset += static_cast<uint64_t>(got);
    }
}

} // namespace pellora
