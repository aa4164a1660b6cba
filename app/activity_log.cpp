/*
 * A mutex-guarded deque: AddLine pushes at the back and TakeLine pops from the front, so lines
 * leave in the order they arrived.
 */
#include "app/activity_log.h"

namespace pellora {

void ActivityLog::AddLine(std::string line)
{
    std::lock_guard guard(lock_);
    lines_.push_back(std::move(line));
}

int32_t ActivityLog::LineCount() const
{
    std::lock_guard guard(lock_);
    return static_cast<int32_t>(lines_.size());
}

std::string ActivityLog::TakeLine()
{
    std::lock_guard guard(lock_);
    if (lines_.empty()) return {};
    std::string line = std::move(lines_.front());
    lines_.pop_front();
    return line;
}

} // namespace pellora
