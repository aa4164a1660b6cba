#pragma once
// The shared task list: one encoded line per task, guarded by one lock that every public operation
// holds for its whole run. No operation calls another public one. Its size is bounded by the limits of
// store_limits.h: an add beyond them is refused, a load reads everything.
#include "store/line_batch.h"
#include "store/store_limits.h"
#include "store/task.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace pellora {

class TaskStore {
public:
    explicit TaskStore(StoreLimits limits = {}) : limits_(limits) {}
    TaskStore(const TaskStore&) = delete;
    TaskStore& operator=(const TaskStore&) = delete;

    // Appends the task's line; false, changing nothing, when the list is at its limits.
    bool AddTask(Task item);
    // Removes the task at index when 0 <= index < count; false otherwise.
    bool DeleteTask(int32_t index);
    // The task at index, or empty texts and number -1 when there is none.
    void GetTask(int32_t index, Task& item) const;
    int32_t TaskCount() const;
    // Copies the stored lines from index first on into batch (replacing what it held, keeping its
    // buffers) under one taking of the lock, for a reader of many rows (the task list page) that would
    // otherwise take it once a row. It stops after maxLines lines, at the end of the list, or after the
    // line that brings the bytes copied to kCopyLinesBytes: the lock is held for at most that many bytes
    // plus one line, whatever maxLines a caller asks for. Returns how many lines it copied, 0 when
    // first is not an index of the list.
    int32_t CopyLines(int32_t first, int32_t maxLines, LineBatch& batch) const;
    static constexpr std::size_t kCopyLinesBytes = 64 * 1024;
    // 0 person, 1 task, 2 number, 3 date; any other code does nothing.
    void SortTasks(int32_t code);
    bool LoadTasks(const std::string& path);
    bool SaveTasks(const std::string& path);

    // A copy of the stored lines and the revision they belong to, taken under the lock, so that the
    // caller can write them to disk without holding up requests.
    std::vector<std::string> Snapshot(uint64_t& revision) const;
    // Counts changes: every add, delete and load, and every sort that left the lines other than they
    // were (a sort of a list already in order changes nothing and leaves the revision alone).
    uint64_t Revision() const;
    // Whether another thread holds the lock at this moment (a long sort, say). A hint only, for a
    // caller deciding where to run work that will take the lock: it may change right after.
    bool Busy() const;

    const StoreLimits& Limits() const { return limits_; }

private:
    const StoreLimits limits_;
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
    std::size_t storedBytes_ = 0; // the lines' bytes with their line breaks: the data file's size
    uint64_t revision_ = 0;
};

} // namespace pellora
