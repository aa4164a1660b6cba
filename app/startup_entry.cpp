#include "app/startup_entry.h"

#include "platform/exe_path.h"
#include "platform/registry.h"
#include "platform/run_entry.h"

#include <exception>

namespace pellora {

namespace {

constexpr const char* kStartupEntryName = "Pellora";

} // namespace

void ApplyStartupEntry(bool checked, const std::vector<std::string>& arguments)
{
    if (checked)
        AddRunEntry(kStartupEntryName, ExecutablePath(), arguments);
    else
        RemoveRunEntry(kStartupEntryName);
}

void ApplyStartupEntryWithUserFallback(bool checked, const std::vector<std::string>& arguments)
{
    const std::string& path = ExecutablePath();
    if (!checked) {
        RemoveRunEntry(kStartupEntryName);
        RemoveUserRunEntry(kStartupEntryName);
        if (RunEntryExists(kStartupEntryName)) MaskRunEntry(kStartupEntryName, path);
        return;
    }

    std::exception_ptr machineWideError;
    bool written = false;
    try {
        written = AddRunEntry(kStartupEntryName, path, arguments);
    } catch (const RegistryError&) {
        machineWideError = std::current_exception();
    }
    if (written) {
        // A user entry of the same name wins over the machine-wide one: a mask would stop it, and an
        // older fallback entry may name an older path.
        RemoveUserRunEntry(kStartupEntryName);
        return;
    }
    bool userWritten = false;
    try {
        userWritten = AddUserRunEntry(kStartupEntryName, path, arguments);
    } catch (const RegistryError&) {
        if (!machineWideError) throw;
    }
    if (!userWritten && machineWideError) std::rethrow_exception(machineWideError);
}

} // namespace pellora
