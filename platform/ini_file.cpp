#include "platform/ini_file.h"

#include "platform/convert.h"
#include "platform/durable_file.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace pellora {

namespace {

// One line of the file as it stands on disk, its own line break included (the last line may have none).
struct IniLine {
    std::string text; // without the break
    std::string ending; // "\r\n", "\n", "\r" or empty
};

std::string_view Trim(std::string_view text)
{
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The section name of a "[name]" line, or nothing for any other line.
std::optional<std::string_view> SectionName(std::string_view line)
{
    line = Trim(line);
    if (line.empty() || line.front() != '[') return std::nullopt;
    const size_t close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return Trim(line.substr(1, close - 1));
}

// The key of a "key=value" line, or nothing for comments, blank lines and lines without "=".
std::optional<std::string_view> KeyName(std::string_view line)
{
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') return std::nullopt;
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    return Trim(line.substr(0, equals));
}

std::string_view ValueText(std::string_view line)
{
    std::string_view value = Trim(line.substr(line.find('=') + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return value;
}

std::vector<IniLine> SplitLines(const std::string& bytes)
{
    std::vector<IniLine> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t stop = bytes.find_first_of("\r\n", start);
        if (stop == std::string::npos) {
            lines.push_back({bytes.substr(start), ""});
            break;
        }
        const size_t breakLength = (bytes[stop] == '\r' && stop + 1 < bytes.size() && bytes[stop + 1] == '\n') ? 2 : 1;
        lines.push_back({bytes.substr(start, stop - start), bytes.substr(stop, breakLength)});
        start = stop + breakLength;
    }
    return lines;
}

enum class ReadOutcome { Read, Missing, Failed };

ReadOutcome ReadWholeFile(const std::string& path, std::string& bytes)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? ReadOutcome::Missing : ReadOutcome::Failed;
    bytes.clear();
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            close(fd);
            return ReadOutcome::Failed;
        }
        if (got == 0) break;
        bytes.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return ReadOutcome::Read;
}

// Index of the section's header line, or the line count when the file has no such section.
size_t FindSection(const std::vector<IniLine>& lines, std::string_view section)
{
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto name = SectionName(lines[i].text);
        if (name && SameName(*name, section)) return i;
    }
    return lines.size();
}

// The first key line of the section, or nothing.
std::optional<size_t> FindKey(const std::vector<IniLine>& lines, std::string_view section, std::string_view key)
{
    for (size_t i = FindSection(lines, section) + 1; i < lines.size() && !SectionName(lines[i].text); ++i) {
        const auto name = KeyName(lines[i].text);
        if (name && SameName(*name, key)) return i;
    }
    return std::nullopt;
}

} // namespace

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const
{
    std::string bytes;
    if (ReadWholeFile(fileName_, bytes) != ReadOutcome::Read) return defaultValue;
    const std::vector<IniLine> lines = SplitLines(bytes);
    const auto index = FindKey(lines, section, key);
    if (!index) return defaultValue;
    return std::string(ValueText(lines[*index].text));
}

int32_t IniFile::ReadInteger(const std::string& section, const std::string& key, int32_t defaultValue) const
{
    const std::string text = ReadString(section, key, "");
    int32_t value = 0;
    return TryStrToInt(text, value) ? value : defaultValue;
}

bool IniFile::ReadBool(const std::string& section, const std::string& key, bool defaultValue) const
{
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    std::string bytes;
    // A file that exists but cannot be read is not replaced: that would lose whatever else it holds.
    if (ReadWholeFile(fileName_, bytes) == ReadOutcome::Failed) throw IniFileError("Unable to write to " + fileName_);
    std::vector<IniLine> lines = SplitLines(bytes);

    // New lines take the break the file already uses; a new file gets the Linux one.
    const std::string newline = (!lines.empty() && !lines.front().ending.empty()) ? lines.front().ending : "\n";
    const std::string entry = key + "=" + value;

    if (const auto index = FindKey(lines, section, key)) {
        lines[*index].text = entry;
    } else {
        size_t sectionLine = FindSection(lines, section);
        if (sectionLine == lines.size()) {
            if (!lines.empty() && lines.back().ending.empty()) lines.back().ending = newline;
            lines.push_back({"[" + section + "]", newline});
        }
        sectionLine = FindSection(lines, section);
        // After the section's last entry, before any blank lines or comments that lead to the next one.
        size_t insertAt = sectionLine + 1;
        for (size_t i = sectionLine + 1; i < lines.size() && !SectionName(lines[i].text); ++i)
            if (KeyName(lines[i].text)) insertAt = i + 1;
        if (insertAt == lines.size() && lines.back().ending.empty()) lines.back().ending = newline;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), IniLine{entry, newline});
    }

    std::string output;
    for (const IniLine& line : lines) output += line.text + line.ending;
    // A new settings file may be read and written by all, less what the umask takes away.
    const DurableFileWriter writer(0666, DurableFileWriter::Umask::Applies);
    if (!writer.Write(fileName_, output)) throw IniFileError("Unable to write to " + fileName_);
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value)
{
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(const std::string& section, const std::string& key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

} // namespace pellora
