#pragma once
// The activity log: a first-in-first-out queue of text lines written by request threads and drained
// once a second by the window (or, without a display, by the console). Every operation holds the
// log's lock for its whole run.
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace pellora {

class ActivityLog {
public:
    void AddLine(std::string line);
    int32_t LineCount() const;
    // Removes and gives the oldest line; empty text when the queue is empty.
    std::string TakeLine();

private:
    mutable std::mutex lock_;
    std::deque<std::string> lines_;
};

} // namespace pellora
