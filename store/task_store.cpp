#include "store/task_store.h"

#include "store/data_file.h"
#include "store/exchange_sort.h"
#include "store/task_line.h"

#include <algorithm>

namespace pellora {

// Every public operation takes the lock through a scoped guard, so the lock is left on every path,
// errors included; all but GetTask, CopyLines and AddTask hold it for their whole run, GetTask and
// CopyLines hold it while they copy their lines, and AddTask encodes its line before it takes the lock.
// None calls another public operation.

namespace {

// What a line adds to the data file: its bytes and CR LF.
std::size_t StoredSize(const std::string& line)
{
    return line.size() + 2;
}

std::size_t StoredSize(const std::vector<std::string>& lines)
{
    std::size_t bytes = 0;
    for (const std::string& line : lines) bytes += StoredSize(line);
    return bytes;
}

} // namespace

bool TaskStore::AddTask(Task item)
{
    std::string line = TaskToLine(item);
    const std::lock_guard<std::mutex> guard(lock_);
    if (lines_.size() >= static_cast<std::size_t>(limits_.maxTasks) ||
        storedBytes_ + StoredSize(line) > limits_.maxStoredBytes)
        return false;
    storedBytes_ += StoredSize(line);
    lines_.push_back(std::move(line));
    ++revision_;
    return true;
}

bool TaskStore::DeleteTask(int32_t index)
{
    const std::lock_guard<std::mutex> guard(lock_);
    if (index < 0 || static_cast<size_t>(index) >= lines_.size()) return false;
    storedBytes_ -= StoredSize(lines_[static_cast<size_t>(index)]);
    lines_.erase(lines_.begin() + index);
    ++revision_;
    return true;
}

void TaskStore::GetTask(int32_t index, Task& item) const
{
    // The row is read under the lock as a copy of its stored line, and decoded after the lock is left:
    // page requests that read rows at the same time then wait for each other no longer than one copy.
    // The copy lives per thread and keeps its buffer, so reading row after row allocates nothing.
    thread_local std::string line;
    bool found = false;
    {
        const std::lock_guard<std::mutex> guard(lock_);
        if (index >= 0 && static_cast<size_t>(index) < lines_.size()) {
            line.assign(lines_[static_cast<size_t>(index)]);
            found = true;
        }
    }
    if (!found) {
        item.person.clear();
        item.task.clear();
        item.number = -1;
        item.date.clear();
        return;
    }
    // The record is not cleared: a damaged line shows the caller's previous values where it ends early.
    // A number that does not convert raises here, with the lock already left.
    LineToTask(line, item);
}

int32_t TaskStore::CopyLines(int32_t first, int32_t maxLines, LineBatch& batch) const
{
    batch.bytes.clear();
    batch.ends.clear();
    const std::lock_guard<std::mutex> guard(lock_);
    if (first < 0 || maxLines <= 0 || static_cast<size_t>(first) >= lines_.size()) return 0;
    const size_t end = std::min(lines_.size(), static_cast<size_t>(first) + static_cast<size_t>(maxLines));
    for (size_t at = static_cast<size_t>(first); at < end && batch.bytes.size() < kCopyLinesBytes; ++at) {
        batch.bytes += lines_[at];
        batch.ends.push_back(batch.bytes.size());
    }
    return static_cast<int32_t>(batch.ends.size());
}

int32_t TaskStore::TaskCount() const
{
    const std::lock_guard<std::mutex> guard(lock_);
    return static_cast<int32_t>(lines_.size());
}

void TaskStore::SortTasks(int32_t code)
{
    const std::lock_guard<std::mutex> guard(lock_);
    // Same result as exchanging lines pairwise for every i and j, in O(n log n). A damaged number
    // stops the sort; the exchanges made until then stay and count as a change, then the conversion
    // error leaves this operation (the guard leaves the lock).
    const ExchangeSortResult result = SortLinesByExchange(lines_, code);
    if (result.changed) {
        ++revision_;
        storedBytes_ = StoredSize(lines_); // rewritten lines may have changed their length
    }
    if (result.error) std::rethrow_exception(result.error);
}

bool TaskStore::LoadTasks(const std::string& path)
{
    const std::lock_guard<std::mutex> guard(lock_);
    lines_.clear();
    storedBytes_ = 0;
    ++revision_;
    std::vector<std::string> loaded;
    if (!ReadDataFile(path, loaded)) return false;
    // Whatever the limits: they bound what is added, never what is already kept.
    lines_ = std::move(loaded);
    storedBytes_ = StoredSize(lines_);
    return true;
}

bool TaskStore::SaveTasks(const std::string& path)
{
    const std::lock_guard<std::mutex> guard(lock_);
    return WriteDataFileAtomically(path, lines_);
}

std::vector<std::string> TaskStore::Snapshot(uint64_t& revision) const
{
    const std::lock_guard<std::mutex> guard(lock_);
    revision = revision_;
    return lines_;
}

uint64_t TaskStore::Revision() const
{
    const std::lock_guard<std::mutex> guard(lock_);
    return revision_;
}

bool TaskStore::Busy() const
{
    const std::unique_lock<std::mutex> guard(lock_, std::try_to_lock);
    return !guard.owns_lock();
}

} // namespace pellora
