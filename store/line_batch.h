#pragma once
// Stored lines copied out of the task store in one taking of its lock (TaskStore::CopyLines), kept
// one after another in one text so that a reader going through a long list reuses one buffer instead
// of one string per line. Owned by one reader on one thread.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pellora {

struct LineBatch {
    std::string bytes; // the lines' bytes, without line breaks
    std::vector<std::size_t> ends; // where each line ends in bytes

    std::size_t Count() const { return ends.size(); }
    std::string_view Line(std::size_t i) const
    {
        const std::size_t begin = i == 0 ? 0 : ends[i - 1];
        return std::string_view(bytes).substr(begin, ends[i] - begin);
    }
};

} // namespace pellora
