#pragma once
// Our registry accessor. On this system the only key it knows is the startup list: the key
// "Software\Microsoft\Windows\CurrentVersion\Run" under a root is the XDG autostart folder of that
// root, and a string value named N in it is the desktop entry file N.desktop in that folder.
//   HKEY_LOCAL_MACHINE: the first entry of $XDG_CONFIG_DIRS (default /etc/xdg) + "/autostart"
//   HKEY_CURRENT_USER:  $XDG_CONFIG_HOME (default ~/.config) + "/autostart"
// Every other key and root cannot be opened.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pellora {

enum class RegistryRoot : uint8_t { ClassesRoot, CurrentUser, LocalMachine, Users, CurrentConfig };

inline constexpr RegistryRoot HKEY_CLASSES_ROOT = RegistryRoot::ClassesRoot;
inline constexpr RegistryRoot HKEY_CURRENT_USER = RegistryRoot::CurrentUser;
inline constexpr RegistryRoot HKEY_LOCAL_MACHINE = RegistryRoot::LocalMachine;
inline constexpr RegistryRoot HKEY_USERS = RegistryRoot::Users;
inline constexpr RegistryRoot HKEY_CURRENT_CONFIG = RegistryRoot::CurrentConfig;

// Access rights an accessor is created with.
inline constexpr uint32_t KEY_QUERY_VALUE = 0x0001;
inline constexpr uint32_t KEY_SET_VALUE = 0x0002;
inline constexpr uint32_t KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr uint32_t KEY_READ = 0x20019;
inline constexpr uint32_t KEY_WRITE = 0x20006;
inline constexpr uint32_t KEY_ALL_ACCESS = 0xF003F;

// The key that lists the programs started when a user logs on.
inline constexpr std::string_view kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Raised when a value cannot be written; the message is "Failed to set data for '<name>'".
class RegistryError : public std::runtime_error {
public:
    explicit RegistryError(const std::string& message) : std::runtime_error(message) {}
};

class Registry {
public:
    explicit Registry(uint32_t access = KEY_ALL_ACCESS);
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    RegistryRoot rootKey = HKEY_CURRENT_USER;

    // Opens `key` (relative to the root; a leading "\" is allowed, letter case does not matter),
    // creating its folder when `canCreate`. False when the key is unknown, its folder is missing
    // (and not to be created) or cannot be created, or it cannot be written although the access
    // asks for writing. Closes a key that was open before.
    bool OpenKey(std::string_view key, bool canCreate);
    void CloseKey();
    bool KeyIsOpen() const { return folder_.has_value(); }

    // Writes the string value `name` = `data`, replacing the value of that name; `data` is a program's
    // path, run with `arguments` after it. Raises RegistryError when no key is open, the accessor may
    // not set values, the name cannot name a value file, or the file cannot be written.
    void WriteString(std::string_view name, std::string_view data, const std::vector<std::string>& arguments = {});
    // Deletes the value `name`; true when it existed and was deleted.
    bool DeleteValue(std::string_view name);
    // Whether the value `name` exists in the open key.
    bool ValueExists(std::string_view name) const;
    // Writes the value `name` = `data` marked Hidden=true: the autostart rules take it as the user's
    // wish that an entry of that name in a folder of lower precedence does not start. Raises like
    // WriteString.
    void WriteHiddenString(std::string_view name, std::string_view data,
                           const std::vector<std::string>& arguments = {});

    // The folder a root's startup key lives in; empty for a root that has none.
    static std::filesystem::path RunKeyFolder(RegistryRoot root);
    // The text of the desktop entry file written for a value (name, program path and its arguments,
    // each quoted by the Desktop Entry rules).
    static std::string DesktopEntryText(std::string_view name, std::string_view path,
                                        const std::vector<std::string>& arguments = {});
    // A value name that stays inside the key's folder: not empty, no "/", no NUL, not "." or "..".
    static bool IsSafeValueName(std::string_view name);

private:
    std::filesystem::path ValueFile(std::string_view name) const;

    uint32_t access_;
    std::optional<std::filesystem::path> folder_;
};

} // namespace pellora
