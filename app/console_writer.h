#pragma once
// Lines for standard output (or standard error), written by a thread of their own through a bounded
// queue, so that a reader who stops reading — a full pipe, a terminal on hold, a stalled journal —
// never holds up the one-second tick, saving or shutdown. Post() only queues and never waits; when
// the queue is full the line is dropped and counted, and the next line that gets through is preceded
// by a note of how many were lost. A reader that has gone for good (a broken pipe) costs every later
// line, counted the same way. The descriptor is never changed (see descriptor_write.h).
//
// Destruction writes what is still queued for at most the flush time, then leaves: a writer thread
// still stuck on a reader is left behind to end with the process, holding nothing the rest of the
// program uses. Post from one thread or many; construct after the stop signals are blocked, so that
// the writer thread inherits the blocked set.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace pellora {

class ConsoleWriter {
public:
    // Bytes of queued text: a second of heavy load (some thousands of lines) fits many times over,
    // a reader who stops reading costs at most this much memory.
    static constexpr std::size_t kDefaultQueuedBytes = 4 * 1024 * 1024;
    static constexpr std::chrono::milliseconds kDefaultFlushTime{300};

    explicit ConsoleWriter(int descriptor, std::size_t maxQueuedBytes = kDefaultQueuedBytes,
                           std::chrono::milliseconds flushTime = kDefaultFlushTime);
    ~ConsoleWriter();
    ConsoleWriter(const ConsoleWriter&) = delete;
    ConsoleWriter& operator=(const ConsoleWriter&) = delete;

    // Queues one line; the writer adds its line break. Never waits.
    void Post(std::string line);
    // Lines dropped so far because the queue was full or the reader had gone.
    uint64_t LostLines() const;

private:
    struct Shared;
    static void Run(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> shared_;
    std::chrono::milliseconds flushTime_;
    std::thread thread_;
};

} // namespace pellora
