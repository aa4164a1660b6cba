/*
 * Adds, checks and removes autostart entries through a short-lived Registry made for each call.
 * Writes use KEY_WRITE, the check uses KEY_READ and deletes use KEY_ALL_ACCESS. Machine-wide calls
 * use HKEY_LOCAL_MACHINE and the user's calls use HKEY_CURRENT_USER. Both add calls refuse a
 * missing path or a folder before touching any key. A RegistryError raised by a write is not
 * caught here and reaches the caller.
 */
#include "platform/run_entry.h"

#include "platform/registry.h"

#include <filesystem>
#include <system_error>

namespace pellora {

namespace {

// A file, not a folder, must be there.
bool IsProgramFile(std::string_view path)
{
    std::error_code error;
    // The error_code form never throws; on failure the status reports no file, so exists gives
    // false.
    const std::filesystem::file_status status = std::filesystem::status(std::filesystem::path(path), error);
    return std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

bool WriteEntry(RegistryRoot root, std::string_view name, std::string_view path,
                const std::vector<std::string>& arguments, bool hidden)
{
    Registry registry(KEY_WRITE); // closes the key on every way out, errors included
    registry.rootKey = root;
    if (!registry.OpenKey(kRunKey, true)) return false;
    if (hidden)
        registry.WriteHiddenString(name, path, arguments);
    else
        registry.WriteString(name, path, arguments);
    registry.CloseKey();
    return true;
}

bool DeleteEntry(RegistryRoot root, std::string_view name)
{
    Registry registry(KEY_ALL_ACCESS);
    registry.rootKey = root;
    // No folder is created for a delete, so a missing folder simply gives false.
    if (!registry.OpenKey(kRunKey, false)) return false;
    const bool deleted = registry.DeleteValue(name);
    registry.CloseKey();
    return deleted;
}

} // namespace

bool AddRunEntry(std::string_view name, std::string_view path, const std::vector<std::string>& arguments)
{
    if (!IsProgramFile(path)) return false;
    return WriteEntry(HKEY_LOCAL_MACHINE, name, path, arguments, false);
}

bool RunEntryExists(std::string_view name)
{
    Registry registry(KEY_READ);
    registry.rootKey = HKEY_LOCAL_MACHINE;
    // KEY_READ holds neither KEY_SET_VALUE nor KEY_CREATE_SUB_KEY, so OpenKey skips the write
    // check and a read-only folder can still be queried.
    return registry.OpenKey(kRunKey, false) && registry.ValueExists(name);
}

bool AddUserRunEntry(std::string_view name, std::string_view path, const std::vector<std::string>& arguments)
{
    if (!IsProgramFile(path)) return false;
    return WriteEntry(HKEY_CURRENT_USER, name, path, arguments, false);
}

bool MaskRunEntry(std::string_view name, std::string_view path)
{
    // Unlike the add calls, the path is not checked to name a file.
    return WriteEntry(HKEY_CURRENT_USER, name, path, {}, true);
}

bool RemoveUserRunEntry(std::string_view name)
{
    return DeleteEntry(HKEY_CURRENT_USER, name);
}

bool RemoveRunEntry(std::string_view name)
{
    return DeleteEntry(HKEY_LOCAL_MACHINE, name);
}

} // namespace pellora
