#pragma once
// Memory of sent replies, kept for the pages built next. Obtaining megabytes of fresh memory for every
// long page costs more than building the page: each new page of memory faults on first touch, and
// giving it back unmaps it in every thread of the process. So a page is built into the memory of an
// earlier reply. Bounded by HttpLimits::keptReplyMemory. Any thread may take and give back.
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace pellora {

class ReplyBuffers {
public:
    explicit ReplyBuffers(std::size_t keptLimit);
    ReplyBuffers(const ReplyBuffers&) = delete;
    ReplyBuffers& operator=(const ReplyBuffers&) = delete;

    // An empty text, with the capacity of the reply given back last when there is one.
    std::string Take();
    // Keeps the text's memory for a later Take, unless that would keep more than the limit.
    void GiveBack(std::string&& text) noexcept;

private:
    const std::size_t keptLimit_;
    std::mutex lock_;
    std::vector<std::string> kept_; // the last given back on top
    std::size_t keptBytes_ = 0;
};

} // namespace pellora
