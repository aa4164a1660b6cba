#include "app/startup_entry.h"

#include "kit/QEL_registry.h"
#include "platform/exe_path.h"

namespace {

constexpr const char* kStartupEntryName = "Pellora";

} // namespace

void ApplyStartupEntry(TQEL_registry& registry, bool checked)
{
    if (checked)
        registry.AddRunEntry(kStartupEntryName, ExecutablePath());
    else
        registry.RemoveRunEntry(kStartupEntryName);
}
