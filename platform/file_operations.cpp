/*
 * Carries out each FileOperations step with one POSIX call, reporting failure as false or -1 with
 * errno left from that call. SystemFileOperations shares a single stateless instance.
 */
#include "platform/file_operations.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace pellora {

namespace {

class SystemCalls final : public FileOperations {
public:
    // lstat does not follow links, so the writer sees the link itself and can walk the chain.
    bool EntryStatus(const std::string& path, struct stat& info) override { return ::lstat(path.c_str(), &info) == 0; }

    bool ReadLink(const std::string& path, std::string& target) override
    {
        char text[PATH_MAX];
        // readlink adds no terminating NUL, so only `length` bytes are copied.
        const ssize_t length = ::readlink(path.c_str(), text, sizeof text);
        if (length < 0) return false;
        // A link text that fills the buffer may have been cut short.
        if (static_cast<size_t>(length) == sizeof text) {
            errno = ENAMETOOLONG;
            return false;
        }
        target.assign(text, static_cast<size_t>(length));
        return true;
    }

    int CreateNew(const std::string& path, mode_t mode) override
    {
        // With O_EXCL a taken name fails with EEXIST, which the writer treats as a reason to try
        // another name.
        return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    }

    bool SetOwner(int fd, uid_t owner, gid_t group) override { return ::fchown(fd, owner, group) == 0; }

    bool SetMode(int fd, mode_t mode) override { return ::fchmod(fd, mode) == 0; }

    bool Write(int fd, std::string_view bytes) override
    {
        while (!bytes.empty()) {
            // A short write only advances the view, and the loop sends the rest; EINTR retries the
            // same bytes.
            const ssize_t put = ::write(fd, bytes.data(), bytes.size());
            if (put < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            bytes.remove_prefix(static_cast<size_t>(put));
        }
        return true;
    }

    bool SyncFile(int fd) override { return ::fsync(fd) == 0; }

    bool Close(int fd) override { return ::close(fd) == 0; }

    bool Rename(const std::string& from, const std::string& to) override
    {
        return ::rename(from.c_str(), to.c_str()) == 0;
    }

    bool SyncFolder(const std::string& folder) override
    {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return false;
        // EINVAL counts as success because some file systems cannot fsync a folder.
        const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
        // errno is saved because close may overwrite it.
        const int error = errno;
        ::close(fd);
        errno = error;
        return synced;
    }

    bool Remove(const std::string& path) override { return ::unlink(path.c_str()) == 0; }
};

} // namespace

FileOperations& SystemFileOperations()
{
    static SystemCalls calls;
    return calls;
}

} // namespace pellora
