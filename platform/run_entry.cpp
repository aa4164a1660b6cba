#include "platform/run_entry.h"

#include "platform/registry.h"

#include <filesystem>
#include <system_error>

namespace pellora {

bool AddRunEntry(std::string_view name, std::string_view path, const std::vector<std::string>& arguments)
{
    // A file, not a folder, must be there.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(std::filesystem::path(path), error);
    if (!std::filesystem::exists(status) || std::filesystem::is_directory(status)) return false;
    Registry registry(KEY_WRITE); // closes the key on every way out, errors included
    registry.rootKey = HKEY_LOCAL_MACHINE;
    if (!registry.OpenKey(kRunKey, true)) return false;
    registry.WriteString(name, path, arguments);
    registry.CloseKey();
    return true;
}

bool RemoveRunEntry(std::string_view name)
{
    Registry registry(KEY_ALL_ACCESS);
    registry.rootKey = HKEY_LOCAL_MACHINE;
    if (!registry.OpenKey(kRunKey, false)) return false;
    const bool deleted = registry.DeleteValue(name);
    registry.CloseKey();
    return deleted;
}

} // namespace pellora
