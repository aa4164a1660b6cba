#include "platform/file_system.h"

#include "platform/regular_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace pellora {

bool ReadRegularFile(const std::string& path, std::string& bytes)
{
    bytes.clear();
    RegularFile file;
    return file.Open(path) && file.ReadAll(bytes);
}

bool FileExists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

EntryState LookUpEntry(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) return EntryState::Present;
    return errno == ENOENT ? EntryState::Missing : EntryState::Unknown;
}

bool RenameNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL) return false;
    // A file system without that flag: look first. Between the look and the rename another process
    // could take the name; callers rename only into folders where nothing else does.
    struct stat info {};
    if (::lstat(to.c_str(), &info) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

} // namespace pellora
