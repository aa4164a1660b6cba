#pragma once
// Keeps the data file in step with the task list, so that no exit but a clean shutdown loses more
// than the last second of changes, and a save that fails is said out loud.
//
// - Load() fills the list from the data file. A file that exists but cannot be read is never written
//   over: before the first save it is moved aside (its name + ".unreadable"); while it cannot be
//   moved, nothing is saved.
// - SaveIfChanged(), once a second, writes the list when it changed since it was read or last
//   written. The copy is taken under the store's lock and written outside it, so no request waits for
//   the disk.
// - SaveAtShutdown(), after the server has stopped, writes the list when it changed or when the file
//   does not exist yet, so an instance that served nothing never replaces the file with a stale copy.
// Only the thread that runs start-up, the timer and shutdown calls these.
#include <cstdint>
#include <ostream>
#include <string>

namespace pellora {

class ActivityLog;
class TaskStore;

class TaskSaver {
public:
    TaskSaver(std::string dataPath, TaskStore& store, ActivityLog& log, std::ostream& errors);

    void Load();
    void SaveIfChanged();
    // False when the list needed writing and could not be written.
    bool SaveAtShutdown();

    // Whether the last attempt to write failed (and was reported).
    bool Failing() const { return failing_; }

private:
    // Moves an unreadable data file out of the way without replacing anything; true when none stands
    // at the path any more (movedTo names where it went, empty when there was nothing to move).
    bool MoveUnreadableFileAside(std::string& movedTo, std::string& reason);
    void ReportFailure(const std::string& reason);
    bool DataFileExists() const;

    std::string dataPath_;
    TaskStore& store_;
    ActivityLog& log_;
    std::ostream& errors_;
    uint64_t savedRevision_ = 0;
    bool unreadableFile_ = false; // an existing file that could not be read still sits at the path
    bool failing_ = false;
};

} // namespace pellora
