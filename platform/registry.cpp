#include "platform/registry.h"

#include "platform/cp1252.h"
#include "platform/durable_file.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pellora {

namespace fs = std::filesystem;

namespace {

std::string EnvText(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr ? value : "";
}

// The first absolute folder of a colon-separated list; relative entries are not valid there.
fs::path FirstAbsoluteEntry(const std::string& list)
{
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        const std::string entry = list.substr(start, end - start);
        if (!entry.empty() && entry.front() == '/') return entry;
        start = end + 1;
    }
    return {};
}

fs::path HomeFolder()
{
    const std::string home = EnvText("HOME");
    if (!home.empty()) return home;
    if (const passwd* account = getpwuid(getuid()); account != nullptr && account->pw_dir != nullptr)
        return account->pw_dir;
    return {};
}

// A string value of a desktop entry file: backslash and the control characters get their escapes.
std::string EscapeEntryValue(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 8);
    for (const char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    // A leading blank would be taken as the space after "=".
    if (!out.empty() && out.front() == ' ') out.replace(0, 1, "\\s");
    return out;
}

// One argument of an Exec line: in double quotes, with the characters that keep a meaning inside
// quotes escaped by a backslash, and "%" (the field-code marker) doubled.
std::string QuoteExecArgument(std::string_view argument)
{
    std::string out = "\"";
    for (const char c : argument) {
        switch (c) {
        case '"':
        case '`':
        case '$':
        case '\\':
            out += '\\';
            out += c;
            break;
        case '%': out += "%%"; break;
        default: out += c;
        }
    }
    out += '"';
    return out;
}

std::string SetDataError(std::string_view name)
{
    return "Failed to set data for '" + std::string(name) + "'";
}

} // namespace

Registry::Registry(uint32_t access) : access_(access)
{
}

Registry::~Registry()
{
    CloseKey();
}

fs::path Registry::RunKeyFolder(RegistryRoot root)
{
    switch (root) {
    case RegistryRoot::LocalMachine: {
        fs::path base = FirstAbsoluteEntry(EnvText("XDG_CONFIG_DIRS"));
        if (base.empty()) base = "/etc/xdg";
        return base / "autostart";
    }
    case RegistryRoot::CurrentUser: {
        fs::path base = EnvText("XDG_CONFIG_HOME");
        if (base.empty() || !base.is_absolute()) {
            const fs::path home = HomeFolder();
            if (home.empty()) return {};
            base = home / ".config";
        }
        return base / "autostart";
    }
    default: return {};
    }
}

bool Registry::OpenKey(std::string_view key, bool canCreate)
{
    CloseKey();
    while (!key.empty() && key.front() == '\\') key.remove_prefix(1);
    while (!key.empty() && key.back() == '\\') key.remove_suffix(1);
    if (!AnsiSameText(key, kRunKey)) return false;

    const fs::path folder = RunKeyFolder(rootKey);
    if (folder.empty()) return false;
    std::error_code error;
    if (canCreate && !fs::exists(folder, error)) fs::create_directories(folder, error);
    if (!fs::is_directory(folder, error)) return false;
    // A folder this process may not change is a key it may not open for writing.
    if ((access_ & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) != 0 && ::access(folder.c_str(), W_OK | X_OK) != 0)
        return false;
    folder_ = folder;
    return true;
}

void Registry::CloseKey()
{
    folder_.reset();
}

bool Registry::IsSafeValueName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

fs::path Registry::ValueFile(std::string_view name) const
{
    return *folder_ / (std::string(name) + ".desktop");
}

std::string Registry::DesktopEntryText(std::string_view name, std::string_view path,
                                       const std::vector<std::string>& arguments)
{
    std::string command = QuoteExecArgument(path);
    for (const std::string& argument : arguments) {
        command += ' ';
        command += QuoteExecArgument(argument);
    }
    std::string text = "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Name=" + EscapeEntryValue(name) + "\n";
    text += "Exec=" + EscapeEntryValue(command) + "\n";
    text += "X-GNOME-Autostart-enabled=true\n";
    return text;
}

void Registry::WriteString(std::string_view name, std::string_view data, const std::vector<std::string>& arguments)
{
    // Readable by every user whatever the umask: the session of each user who logs on reads the
    // machine-wide folder. Written whole, so that the session never reads half an entry.
    const DurableFileWriter writer(0644, DurableFileWriter::Umask::Ignored);
    if (!folder_ || (access_ & KEY_SET_VALUE) == 0 || !IsSafeValueName(name) ||
        !writer.Write(ValueFile(name), DesktopEntryText(name, data, arguments)))
        throw RegistryError(SetDataError(name));
}

bool Registry::DeleteValue(std::string_view name)
{
    if (!folder_ || (access_ & KEY_SET_VALUE) == 0 || !IsSafeValueName(name)) return false;
    const fs::path file = ValueFile(name);
    std::error_code error;
    if (fs::is_directory(fs::symlink_status(file, error))) return false;
    return ::unlink(file.c_str()) == 0;
}

bool Registry::ValueExists(std::string_view name) const
{
    if (!folder_ || !IsSafeValueName(name)) return false;
    std::error_code error;
    return fs::is_regular_file(ValueFile(name), error);
}

void Registry::WriteHiddenString(std::string_view name, std::string_view data,
                                 const std::vector<std::string>& arguments)
{
    const DurableFileWriter writer(0644, DurableFileWriter::Umask::Ignored);
    if (!folder_ || (access_ & KEY_SET_VALUE) == 0 || !IsSafeValueName(name) ||
        !writer.Write(ValueFile(name), DesktopEntryText(name, data, arguments) + "Hidden=true\n"))
        throw RegistryError(SetDataError(name));
}

} // namespace pellora
