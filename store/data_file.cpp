#include "store/data_file.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pellora {

std::vector<std::string> SplitDataLines(std::string_view bytes)
{
    // A NUL byte ends the text; whatever follows it is ignored.
    const size_t nul = bytes.find('\0');
    if (nul != std::string_view::npos) bytes = bytes.substr(0, nul);

    std::vector<std::string> lines;
    size_t start = 0;
    size_t i = 0;
    while (i < bytes.size()) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            lines.emplace_back(bytes.substr(start, i - start));
            // CR LF is one break; a lone CR, a lone LF and LF CR (two breaks) each end one line.
            i += (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    // A last line without a break still counts; a break at the very end adds no empty line.
    if (start < bytes.size()) lines.emplace_back(bytes.substr(start));
    return lines;
}

bool ReadDataFile(const std::string& path, std::vector<std::string>& lines)
{
    lines.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;

    struct stat info {};
    // Only a regular file is a data file: a folder cannot be read and a pipe could block start-up.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }

    std::string bytes;
    bytes.reserve(static_cast<size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return false;
        }
        if (got == 0) break;
        bytes.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    lines = SplitDataLines(bytes);
    return true;
}

namespace {

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

bool WriteLines(int fd, const std::vector<std::string>& lines)
{
    // Lines are gathered into large blocks so that a big list costs few system calls.
    constexpr size_t kBlock = 1 << 20;
    std::string block;
    block.reserve(kBlock + 4096);
    for (const std::string& line : lines) {
        block += line;
        block += "\r\n";
        if (block.size() >= kBlock) {
            if (!WriteAll(fd, block.data(), block.size())) return false;
            block.clear();
        }
    }
    return WriteAll(fd, block.data(), block.size());
}

// The file that a save should replace: the target of a symbolic link, so that the link stays.
std::string ResolveTarget(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) != nullptr) return resolved;
    }
    return path;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Creates a new, exclusively owned temporary file next to target; -1 on failure.
int CreateTemporary(const std::string& target, std::string& tempPath)
{
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = target + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        // A new data file is readable by all and writable by its owner, less what the umask takes away.
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

} // namespace

bool WriteDataFileAtomically(const std::string& path, const std::vector<std::string>& lines)
{
    // On failure errno tells the first step that failed, for callers that report it.
    const std::string target = ResolveTarget(path);

    struct stat old {};
    const bool replacing = ::stat(target.c_str(), &old) == 0;
    // Renaming a file over a folder (or anything else that is not a file) must not be attempted.
    if (replacing && !S_ISREG(old.st_mode)) {
        errno = S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
        return false;
    }

    std::string tempPath;
    const int fd = CreateTemporary(target, tempPath);
    if (fd < 0) return false;

    int error = 0;
    const auto check = [&error](bool done) {
        if (!done && error == 0) error = errno != 0 ? errno : EIO;
        return done;
    };
    bool ok = true;
    if (replacing) {
        // Keep the old file's permissions and, where allowed, its owner.
        ok = check(::fchmod(fd, old.st_mode & 07777) == 0);
        if (ok && (old.st_uid != ::geteuid() || old.st_gid != ::getegid())) (void)::fchown(fd, old.st_uid, old.st_gid);
    }
    ok = ok && check(WriteLines(fd, lines));
    // The content must be on disk before the rename makes it the data file.
    ok = ok && check(::fsync(fd) == 0);
    if (!check(::close(fd) == 0)) ok = false;
    ok = ok && check(::rename(tempPath.c_str(), target.c_str()) == 0);
    if (!ok) {
        ::unlink(tempPath.c_str());
        errno = error;
        return false;
    }

    // Make the rename itself durable. A file system that cannot sync folders (EINVAL) is accepted.
    const int folder = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return false;
    const bool synced = ::fsync(folder) == 0 || errno == EINVAL;
    error = errno;
    ::close(folder);
    errno = error;
    return synced;
}

} // namespace pellora
