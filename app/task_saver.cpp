#include "app/task_saver.h"

#include "app/activity_log.h"
#include "platform/clock_text.h"
#include "platform/cp1252.h"
#include "platform/file_system.h"
#include "store/data_file.h"
#include "store/task_store.h"

#include <cerrno>
#include <cstring>

namespace pellora {

namespace {

std::string ErrnoText(int error)
{
    return error != 0 ? std::string(std::strerror(error)) : std::string("unknown error");
}

} // namespace

TaskSaver::TaskSaver(std::string dataPath, TaskStore& store, ActivityLog& log, std::ostream& errors)
    : dataPath_(std::move(dataPath)), store_(store), log_(log), errors_(errors)
{
}

bool TaskSaver::DataFileExists() const
{
    return LookUpEntry(dataPath_) == EntryState::Present;
}

void TaskSaver::Load()
{
    if (!store_.LoadTasks(dataPath_)) {
        // A missing file is a first start. Anything else that fails (no permission, a folder in its
        // place, an I/O error, a folder that cannot be searched) holds tasks we could not read.
        unreadableFile_ = LookUpEntry(dataPath_) != EntryState::Missing;
        if (unreadableFile_)
            errors_ << "pellora: could not read the data file " << dataPath_
                    << "; it is kept and moved aside before the task list is saved" << std::endl;
    }
    savedRevision_ = store_.Revision();
}

bool TaskSaver::MoveUnreadableFileAside(std::string& movedTo, std::string& reason)
{
    movedTo.clear();
    if (!unreadableFile_) return true;
    std::string aside = dataPath_ + ".unreadable";
    for (int attempt = 2;; ++attempt) {
        // Never a rename that replaces: an earlier unreadable file may already have the name.
        if (RenameNoReplace(dataPath_, aside)) {
            unreadableFile_ = false;
            movedTo = aside;
            return true;
        }
        const int error = errno;
        if (error == ENOENT) { // taken away meanwhile: nothing stands in the way any more
            unreadableFile_ = false;
            return true;
        }
        // An earlier unreadable file already has that name: keep it too, and try the next name.
        if ((error != EEXIST && error != ENOTEMPTY) || attempt > 100) {
            reason = ErrnoText(error);
            return false;
        }
        aside = dataPath_ + ".unreadable." + std::to_string(attempt);
    }
}

void TaskSaver::ReportFailure(const std::string& reason)
{
    if (failing_) return;
    failing_ = true;
    errors_ << "pellora: failed to save tasks: " << reason << std::endl;
    log_.AddLine(CurrentLongTime() + "> failed to save tasks.");
}

void TaskSaver::SaveIfChanged()
{
    if (store_.Revision() == savedRevision_) return;
    std::string movedTo, reason;
    if (!MoveUnreadableFileAside(movedTo, reason)) {
        ReportFailure("the unreadable data file " + dataPath_ + " could not be moved aside (" + reason + ")");
        return;
    }
    if (!movedTo.empty()) {
        errors_ << "pellora: moved the unreadable data file to " << movedTo << std::endl;
        log_.AddLine(CurrentLongTime() + "> unreadable data file moved to " + Utf8ToCp1252(movedTo) + ".");
    }
    uint64_t revision = 0;
    const std::vector<std::string> lines = store_.Snapshot(revision);
    errno = 0;
    if (!WriteDataFileAtomically(dataPath_, lines)) {
        ReportFailure("could not write " + dataPath_ + " (" + ErrnoText(errno) + ")");
        return;
    }
    savedRevision_ = revision;
    if (failing_) {
        failing_ = false;
        errors_ << "pellora: tasks saved again to " << dataPath_ << std::endl;
    }
}

bool TaskSaver::SaveAtShutdown()
{
    if (store_.Revision() == savedRevision_ && DataFileExists()) return true;
    // The activity log is gone by now: standard error alone tells.
    std::string movedTo, reason;
    if (!MoveUnreadableFileAside(movedTo, reason)) {
        errors_ << "pellora: failed to save tasks: the unreadable data file " << dataPath_
                << " could not be moved aside (" << reason << ")" << std::endl;
        return false;
    }
    if (!movedTo.empty()) errors_ << "pellora: moved the unreadable data file to " << movedTo << std::endl;
    errno = 0;
    if (!store_.SaveTasks(dataPath_)) {
        errors_ << "pellora: failed to save tasks to " << dataPath_ << " (" << ErrnoText(errno) << ")" << std::endl;
        return false;
    }
    return true;
}

} // namespace pellora
