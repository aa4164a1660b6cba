#pragma once
// The shared task list: one encoded line per task, guarded by one lock that every public operation
// holds for its whole run. No operation calls another public one.
#include "store/task.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace pellora {

class TaskStore {
public:
    TaskStore() = default;
    TaskStore(const TaskStore&) = delete;
    TaskStore& operator=(const TaskStore&) = delete;

    void AddTask(Task item);
    // Removes the task at index when 0 <= index < count; false otherwise.
    bool DeleteTask(int32_t index);
    // The task at index, or empty texts and number -1 when there is none.
    void GetTask(int32_t index, Task& item) const;
    int32_t TaskCount() const;
    // 0 person, 1 task, 2 number, 3 date; any other code does nothing.
    void SortTasks(int32_t code);
    bool LoadTasks(const std::string& path);
    bool SaveTasks(const std::string& path);

    // A copy of the stored lines and the revision they belong to, taken under the lock, so that the
    // caller can write them to disk without holding up requests.
    std::vector<std::string> Snapshot(uint64_t& revision) const;
    // Counts changes: every add, delete, load and every sort that moved or rewrote a line.
    uint64_t Revision() const;

private:
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
    uint64_t revision_ = 0;
};

} // namespace pellora
