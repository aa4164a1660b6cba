/*
 * Reads the /proc/self/exe link on the first call and caches it in a function-local static that is
 * initialised once, even across threads.
 */
#include "platform/exe_path.h"

#include <filesystem>
#include <system_error>

namespace pellora {

namespace {

std::string ReadExecutablePath()
{
    std::error_code error;
    // On failure the error_code overload returns an empty path instead of throwing, and that empty
    // string is cached.
    std::string path = std::filesystem::read_symlink("/proc/self/exe", error).string();
    constexpr std::string_view kDeleted = " (deleted)";
    if (path.size() > kDeleted.size() && path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
        path.resize(path.size() - kDeleted.size());
    return path;
}

} // namespace

const std::string& ExecutablePath()
{
    static const std::string path = ReadExecutablePath();
    return path;
}

} // namespace pellora
