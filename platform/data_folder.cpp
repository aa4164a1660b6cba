#include "platform/data_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pellora {

namespace {

std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
    if (const passwd* account = ::getpwuid(::getuid()); account != nullptr && account->pw_dir != nullptr)
        return account->pw_dir;
    return {};
}

} // namespace

std::string UserDataFolder()
{
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/')
        return std::string(data) + "/pellora";
    const std::string home = HomeFolder();
    if (home.empty()) return {};
    return home + "/.local/share/pellora";
}

std::string MakeDataFolder(const std::string& folder)
{
    // Each step of the path in turn, so that missing parents are made with the same private mode.
    for (size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
        const std::string step = folder.substr(0, end);
        if (!step.empty() && ::mkdir(step.c_str(), 0700) != 0 && errno != EEXIST) return std::strerror(errno);
        if (end == std::string::npos) break;
    }
    return {};
}

std::string DataFolderProblem(const std::string& folder)
{
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        if (errno == ENOENT) return "does not exist";
        return std::strerror(errno);
    }
    if (!S_ISDIR(info.st_mode)) return "is not a folder";
    // Saving writes a temporary file beside the data file and renames it, so the folder itself must
    // be writable, not only the files in it. A read-only file system answers EROFS here.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
    return {};
}

} // namespace pellora
