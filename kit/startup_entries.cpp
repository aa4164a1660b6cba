/*
 * Keeps the component's root, key and access settings and hands both startup-entry operations to
 * the platform's run-entry functions, which receive none of those settings.
 */
#include "kit/startup_entries.h"

#include "kit/contact.h"
#include "platform/run_entry.h"

#include <filesystem>

namespace pellora {

StartupEntries::StartupEntries(QObject* owner) : KitComponent(owner)
{
    version = QStringLiteral("r1.10/") + QString::fromLatin1(kKitContactAddress);
}

void StartupEntries::SetKey(std::string_view value)
{
    if (value != key_) key_ = value;
}

bool StartupEntries::AddRunEntry(std::string_view name, std::string_view path)
{
    // The namespace qualification picks the platform free function, not this member of the same
    // name.
    return pellora::AddRunEntry(name, path);
}

bool StartupEntries::RemoveRunEntry(std::string_view name)
{
    return pellora::RemoveRunEntry(name);
}

} // namespace pellora
