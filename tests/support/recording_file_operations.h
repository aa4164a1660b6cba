#pragma once
// A FileOperations that makes the real calls, records each step in order and can make a chosen step
// fail with a chosen error, for tests that watch what the durable file writer does on the disk.
#include "platform/file_operations.h"

#include <cerrno>
#include <string>
#include <unistd.h>
#include <vector>

using namespace pellora;

class RecordingFileOperations final : public FileOperations {
public:
    enum class Step {
        EntryStatus,
        ReadLink,
        CreateNew,
        SetOwner,
        SetMode,
        Write,
        SyncFile,
        Close,
        Rename,
        SyncFolder,
        Remove
    };

    struct Call {
        Step step;
        std::string path; // the file or folder named, for calls that name one
        std::string to; // a rename's new name
        int fd = -1; // the descriptor, for calls on one (CreateNew: the one it gave)
    };

    // The next call of `step` fails with `error` without doing anything (Close still closes).
    void FailAt(Step step, int error)
    {
        failStep_ = step;
        failError_ = error;
        failing_ = true;
    }

    const std::vector<Call>& Calls() const { return calls_; }

    static const char* StepName(Step step)
    {
        switch (step) {
        case Step::EntryStatus: return "entry-status";
        case Step::ReadLink: return "read-link";
        case Step::CreateNew: return "create";
        case Step::SetOwner: return "set-owner";
        case Step::SetMode: return "set-mode";
        case Step::Write: return "write";
        case Step::SyncFile: return "sync";
        case Step::Close: return "close";
        case Step::Rename: return "rename";
        case Step::SyncFolder: return "sync-folder";
        case Step::Remove: return "remove";
        }
        return "?";
    }

    // The steps that change the disk, in order, as words: "create write sync close rename sync-folder".
    std::string Trace() const
    {
        std::string trace;
        for (const Call& call : calls_) {
            if (call.step == Step::EntryStatus || call.step == Step::ReadLink || call.step == Step::SetOwner ||
                call.step == Step::SetMode)
                continue;
            if (!trace.empty()) trace += ' ';
            trace += StepName(call.step);
        }
        return trace;
    }

    // The first recorded call of `step`, or nullptr.
    const Call* First(Step step) const
    {
        for (const Call& call : calls_)
            if (call.step == step) return &call;
        return nullptr;
    }

    bool EntryStatus(const std::string& path, struct stat& info) override
    {
        calls_.push_back({Step::EntryStatus, path, {}, -1});
        return Fails(Step::EntryStatus) ? false : real_.EntryStatus(path, info);
    }
    bool ReadLink(const std::string& path, std::string& target) override
    {
        calls_.push_back({Step::ReadLink, path, {}, -1});
        return Fails(Step::ReadLink) ? false : real_.ReadLink(path, target);
    }
    int CreateNew(const std::string& path, mode_t mode) override
    {
        const int fd = Fails(Step::CreateNew) ? -1 : real_.CreateNew(path, mode);
        calls_.push_back({Step::CreateNew, path, {}, fd});
        return fd;
    }
    bool SetOwner(int fd, uid_t owner, gid_t group) override
    {
        calls_.push_back({Step::SetOwner, {}, {}, fd});
        return Fails(Step::SetOwner) ? false : real_.SetOwner(fd, owner, group);
    }
    bool SetMode(int fd, mode_t mode) override
    {
        calls_.push_back({Step::SetMode, {}, {}, fd});
        return Fails(Step::SetMode) ? false : real_.SetMode(fd, mode);
    }
    bool Write(int fd, std::string_view bytes) override
    {
        calls_.push_back({Step::Write, {}, {}, fd});
        return Fails(Step::Write) ? false : real_.Write(fd, bytes);
    }
    bool SyncFile(int fd) override
    {
        calls_.push_back({Step::SyncFile, {}, {}, fd});
        return Fails(Step::SyncFile) ? false : real_.SyncFile(fd);
    }
    bool Close(int fd) override
    {
        calls_.push_back({Step::Close, {}, {}, fd});
        const bool closed = real_.Close(fd);
        return Fails(Step::Close) ? false : closed;
    }
    bool Rename(const std::string& from, const std::string& to) override
    {
        calls_.push_back({Step::Rename, from, to, -1});
        return Fails(Step::Rename) ? false : real_.Rename(from, to);
    }
    bool SyncFolder(const std::string& folder) override
    {
        calls_.push_back({Step::SyncFolder, folder, {}, -1});
        return Fails(Step::SyncFolder) ? false : real_.SyncFolder(folder);
    }
    bool Remove(const std::string& path) override
    {
        calls_.push_back({Step::Remove, path, {}, -1});
        return Fails(Step::Remove) ? false : real_.Remove(path);
    }

private:
    bool Fails(Step step)
    {
        if (!failing_ || step != failStep_) return false;
        failing_ = false;
        errno = failError_;
        return true;
    }

    FileOperations& real_ = SystemFileOperations();
    std::vector<Call> calls_;
    Step failStep_ = Step::Write;
    int failError_ = 0;
    bool failing_ = false;
};
