#include "platform/durable_file.h"

#include <atomic>
#include <cerrno>
#include <unistd.h>

namespace pellora {

namespace {

// Enough for any chain of links a person makes; the kernel gives up at the same count.
constexpr int kMaxLinkHops = 40;
// Names tried for the temporary file before giving up; each try fails only when the name is taken.
constexpr int kTemporaryNameTries = 100;

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A name beside target that no other writer picks: hidden, so that a folder's readers (a session
// scanning its autostart folder, a person listing files) pass over it.
std::string TemporaryName(const std::string& target)
{
    static std::atomic<unsigned> counter{0};
    const size_t slash = target.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    return target.substr(0, nameStart) + "." + target.substr(nameStart) + "." + std::to_string(::getpid()) + "-" +
           std::to_string(counter++) + ".tmp";
}

} // namespace

DurableFileWriter::DurableFileWriter(mode_t newFileMode, Umask umask, FileOperations& operations)
    : newFileMode_(newFileMode), umask_(umask), operations_(operations)
{
}

bool DurableFileWriter::Write(const std::string& path, std::string_view bytes) const
{
    return Write(path, [bytes](const Append& append) { return append(bytes); });
}

bool DurableFileWriter::Write(const std::string& path, const Content& content) const
{
    // Follow symbolic links to the file they lead to, so that the link stays and its target is replaced.
    std::string target = path;
    struct stat old {};
    bool replacing = false;
    for (int hop = 0;; ++hop) {
        if (!operations_.EntryStatus(target, old)) {
            if (errno != ENOENT) return false;
            break;
        }
        if (!S_ISLNK(old.st_mode)) {
            replacing = true;
            break;
        }
        std::string linkText;
        if (hop == kMaxLinkHops) {
            errno = ELOOP;
            return false;
        }
        if (!operations_.ReadLink(target, linkText)) return false;
        target = (!linkText.empty() && linkText.front() == '/') ? linkText : FolderOf(target) + "/" + linkText;
    }
    // Renaming over a folder (or anything else that is not a file) must not be attempted.
    if (replacing && !S_ISREG(old.st_mode)) {
        errno = S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
        return false;
    }

    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < kTemporaryNameTries; ++attempt) {
        temporary = TemporaryName(target);
        fd = operations_.CreateNew(temporary, newFileMode_);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;

    int error = 0;
    const auto check = [&error](bool done) {
        if (!done && error == 0) error = errno != 0 ? errno : EIO;
        return done;
    };
    bool ok = true;
    if (replacing) {
        // The owner first: a change of owner may clear set-user-ID bits that the mode then restores.
        // Only a privileged process may give a file away; the group alone is often still allowed.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
            if (!operations_.SetOwner(fd, old.st_uid, old.st_gid) && old.st_gid != ::getegid())
                (void)operations_.SetOwner(fd, static_cast<uid_t>(-1), old.st_gid);
        }
        ok = check(operations_.SetMode(fd, old.st_mode & 07777));
    } else if (umask_ == Umask::Ignored) {
        ok = check(operations_.SetMode(fd, newFileMode_));
    }
    const Append append = [this, fd, &check](std::string_view bytes) { return check(operations_.Write(fd, bytes)); };
    // A content that goes on after a failed append still fails.
    ok = ok && check(content(append)) && error == 0;
    // The bytes must be on the disk before the rename makes them the file: otherwise a crash soon
    // after could leave the file's name on an empty or partly written file.
    ok = ok && check(operations_.SyncFile(fd));
    if (!check(operations_.Close(fd))) ok = false;
    ok = ok && check(operations_.Rename(temporary, target));
    if (!ok) {
        (void)operations_.Remove(temporary);
        errno = error;
        return false;
    }
    // Make the rename itself durable.
    return operations_.SyncFolder(FolderOf(target));
}

} // namespace pellora
