#pragma once
// The kit's registry component: writes and deletes the machine-wide startup entry of a program.
#include "kit/kit_component.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace pellora {

enum RootType : uint8_t {
    _HKEY_CLASSES_ROOT,
    _HKEY_CURRENT_USER,
    _HKEY_LOCAL_MACHINE,
    _HKEY_USERS,
    _HKEY_CURRENT_CONFIG,
};

enum AccessType : uint8_t { as_all, as_write, as_read, as_query };

class StartupEntries : public KitComponent {
    Q_OBJECT

public:
    explicit StartupEntries(QObject* owner = nullptr);

    // Stored settings; the startup-entry operations do not consult them.
    RootType Root() const { return root_; }
    void SetRoot(RootType value) { root_ = value; }
    const std::string& Key() const { return key_; }
    void SetKey(std::string_view value);
    AccessType Access() const { return access_; }
    void SetAccess(AccessType value) { access_ = value; }

    // Writes the startup entry `name` = `path` (the path stored as passed) under the machine-wide
    // startup key, replacing an entry of that name. False when no file exists at `path` (nothing is
    // touched) or the key cannot be opened or created. A value that cannot be written although the
    // key was opened raises RegistryError "Failed to set data for '<name>'".
    bool AddRunEntry(std::string_view name, std::string_view path);
    // Deletes the machine-wide startup entry `name`; true when an entry was deleted.
    bool RemoveRunEntry(std::string_view name);

private:
    RootType root_ = _HKEY_CURRENT_USER;
    std::string key_;
    AccessType access_ = as_all;
};

} // namespace pellora
