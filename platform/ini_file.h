#pragma once
// Our settings-file class: a plain INI text file ("[section]" lines and "key=value" lines) read and
// written one value at a time, with the private-profile rules people expect of such files:
// - opening only remembers the path; every read and write goes to the disk anew;
// - reading a missing file, section or key gives the caller's default; names compare without regard
//   to ASCII letter case; blanks around keys and values and one pair of quotes around a value are
//   not part of it;
// - writing changes the one value in place and keeps every other section, key, comment and line as
//   it was; a key new to its section goes after the section's last entry, a new section at the end,
//   so a new file holds its sections and keys in the order they were written;
// - each write replaces the file whole and durably (DurableFileWriter), so a crash leaves either the
//   old or the new file, never half of one; a symbolic link stays a link, the file keeps its mode.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace pellora {

// Raised when the settings file cannot be written; the message is "Unable to write to <path>".
class IniFileError : public std::runtime_error {
public:
    explicit IniFileError(const std::string& message) : std::runtime_error(message) {}
};

class IniFile {
public:
    explicit IniFile(std::string fileName) : fileName_(std::move(fileName)) {}

    const std::string& FileName() const { return fileName_; }

    // The value as an integer (TryStrToInt rules); the default when the file or key is missing or the
    // text is no integer.
    int32_t ReadInteger(const std::string& section, const std::string& key, int32_t defaultValue) const;
    // An integer with default 0 when `defaultValue` is false (1 when true); true when not 0.
    bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;
    // The value's text, or the default when the file or key is missing.
    std::string ReadString(const std::string& section, const std::string& key, const std::string& defaultValue) const;

    // Decimal text, "-" before negative values. Raises IniFileError when the file cannot be written.
    void WriteInteger(const std::string& section, const std::string& key, int32_t value);
    // "1" or "0". Raises IniFileError when the file cannot be written.
    void WriteBool(const std::string& section, const std::string& key, bool value);
    // Raises IniFileError when the file cannot be written.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);

private:
    std::string fileName_;
};

} // namespace pellora
