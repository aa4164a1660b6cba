#include "app/startup_entry.h"

#include "platform/exe_path.h"
#include "platform/run_entry.h"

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

} // namespace pellora
