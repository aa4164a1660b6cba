#pragma once
// The file-system calls that the durable file writer makes, behind an interface, so that a test can
// watch them in order or make one of them fail as a full disk or a failing device would.
// SystemFileOperations() gives the real calls; it has no state and serves every thread. Each call
// reports failure by its result and leaves errno telling why.
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

namespace pellora {

class FileOperations {
public:
    virtual ~FileOperations() = default;

    // The entry itself (lstat): a symbolic link is not followed.
    virtual bool EntryStatus(const std::string& path, struct stat& info) = 0;
    // The text a symbolic link holds.
    virtual bool ReadLink(const std::string& path, std::string& target) = 0;
    // Creates a file that did not exist (EEXIST when the name is taken) and opens it for writing; the
    // new file's permission bits are `mode` less the umask. The descriptor, or -1.
    virtual int CreateNew(const std::string& path, mode_t mode) = 0;
    // fchown; -1 leaves the owner or the group as it is.
    virtual bool SetOwner(int fd, uid_t owner, gid_t group) = 0;
    // fchmod: exactly these bits, whatever the umask.
    virtual bool SetMode(int fd, mode_t mode) = 0;
    // Writes every byte, going on after interruptions and partial writes.
    virtual bool Write(int fd, std::string_view bytes) = 0;
    // fsync: the file's bytes and size are on the disk.
    virtual bool SyncFile(int fd) = 0;
    virtual bool Close(int fd) = 0;
    // rename: `to` is replaced when it exists.
    virtual bool Rename(const std::string& from, const std::string& to) = 0;
    // Puts the folder's entries (a rename into it) on the disk. A file system that cannot sync a
    // folder (EINVAL) has nothing to put there: that counts as done.
    virtual bool SyncFolder(const std::string& folder) = 0;
    virtual bool Remove(const std::string& path) = 0;
};

// The real calls.
FileOperations& SystemFileOperations();

} // namespace pellora
