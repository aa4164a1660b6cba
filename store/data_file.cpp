#include "store/data_file.h"

#include "platform/durable_file.h"
#include "platform/file_system.h"

namespace pellora {

std::vector<std::string> SplitDataLines(std::string_view bytes)
{
    // A NUL byte ends the text; whatever follows it is ignored.
    const size_t nul = bytes.find('\0');
    if (nul != std::string_view::npos) bytes = bytes.substr(0, nul);

    std::vector<std::string> lines;
    size_t start = 0;
    size_t i = 0;
    while (i < bytes.size()) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            lines.emplace_back(bytes.substr(start, i - start));
            // CR LF is one break; a lone CR, a lone LF and LF CR (two breaks) each end one line.
            i += (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    // A last line without a break still counts; a break at the very end adds no empty line.
    if (start < bytes.size()) lines.emplace_back(bytes.substr(start));
    return lines;
}

bool ReadDataFile(const std::string& path, std::vector<std::string>& lines)
{
    lines.clear();
    std::string bytes;
    // Only a regular file is a data file: a folder cannot be read and a pipe must not hold up start-up.
    if (!ReadRegularFile(path, bytes)) return false;
    lines = SplitDataLines(bytes);
    return true;
}

bool WriteDataFileAtomically(const std::string& path, const std::vector<std::string>& lines, FileOperations& operations)
{
    // A new data file is readable by all and writable by its owner, less what the umask takes away.
    const DurableFileWriter writer(0644, DurableFileWriter::Umask::Applies, operations);
    return writer.Write(path, [&lines](const DurableFileWriter::Append& append) {
        // Lines are gathered into large blocks so that a big list costs few system calls.
        constexpr size_t kBlock = 1 << 20;
        std::string block;
        block.reserve(kBlock + 4096);
        for (const std::string& line : lines) {
            block += line;
            block += "\r\n";
            if (block.size() >= kBlock) {
                if (!append(block)) return false;
                block.clear();
            }
        }
        return append(block);
    });
}

} // namespace pellora
