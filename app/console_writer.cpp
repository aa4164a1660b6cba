#include "app/console_writer.h"

#include "platform/descriptor_write.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string_view>
#include <utility>

namespace pellora {

namespace {

// How long one wait for room lasts, so that the writer sees a stop request while its reader is away.
constexpr std::chrono::milliseconds kWaitStep{100};

std::string LostNote(uint64_t lost)
{
    return "pellora: " + std::to_string(lost) + (lost == 1 ? " line" : " lines") +
           " not written here: the output was not being read";
}

} // namespace

struct ConsoleWriter::Shared {
    struct Entry {
        std::string line;
        uint64_t lostBefore = 0; // lines dropped between the previous entry and this one
    };

    int descriptor = -1;
    std::size_t maxQueuedBytes = 0;
    std::size_t queuedBytes = 0; // the queued lines' bytes, each with its line break
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Entry> queue;
    uint64_t lostSinceLastEntry = 0;
    uint64_t lostInAll = 0;
    bool stopping = false;
    bool finished = false;
    std::chrono::steady_clock::time_point giveUpAt{};

    // Whether the owner has gone and the time it allowed for the last lines has passed.
    bool GivenUp()
    {
        const std::lock_guard guard(lock);
        return stopping && std::chrono::steady_clock::now() >= giveUpAt;
    }
};

ConsoleWriter::ConsoleWriter(int descriptor, std::size_t maxQueuedBytes, std::chrono::milliseconds flushTime)
    : shared_(std::make_shared<Shared>()), flushTime_(flushTime)
{
    shared_->descriptor = descriptor;
    shared_->maxQueuedBytes = maxQueuedBytes;
    shared_->giveUpAt = std::chrono::steady_clock::time_point::max();
    thread_ = std::thread(Run, shared_);
}

ConsoleWriter::~ConsoleWriter()
{
    std::unique_lock guard(shared_->lock);
    shared_->stopping = true;
    shared_->giveUpAt = std::chrono::steady_clock::now() + flushTime_;
    shared_->changed.notify_all();
    const bool finished = shared_->changed.wait_until(guard, shared_->giveUpAt, [this] { return shared_->finished; });
    guard.unlock();
    if (finished)
        thread_.join();
    else
        thread_.detach(); // still waiting on its reader: it ends with the process
}

void ConsoleWriter::Post(std::string line)
{
    const std::lock_guard guard(shared_->lock);
    if (shared_->queuedBytes + line.size() + 1 > shared_->maxQueuedBytes) {
        ++shared_->lostSinceLastEntry;
        ++shared_->lostInAll;
        return;
    }
    shared_->queuedBytes += line.size() + 1;
    shared_->queue.push_back({std::move(line), shared_->lostSinceLastEntry});
    shared_->lostSinceLastEntry = 0;
    shared_->changed.notify_all();
}

uint64_t ConsoleWriter::LostLines() const
{
    const std::lock_guard guard(shared_->lock);
    return shared_->lostInAll;
}

void ConsoleWriter::Run(std::shared_ptr<Shared> shared)
{
    bool readerGone = false;
    std::string text;
    for (;;) {
        std::deque<Shared::Entry> batch;
        uint64_t lostAtEnd = 0;
        {
            std::unique_lock guard(shared->lock);
            shared->changed.wait(guard, [&] { return shared->stopping || !shared->queue.empty(); });
            if (shared->queue.empty()) {
                // Stopping with nothing queued: say what the last lines cost, then end.
                lostAtEnd = std::exchange(shared->lostSinceLastEntry, 0);
                if (lostAtEnd == 0 || readerGone) break;
            }
            batch.swap(shared->queue);
            shared->queuedBytes = 0;
        }
        text.clear();
        for (const Shared::Entry& entry : batch) {
            if (entry.lostBefore > 0) text += LostNote(entry.lostBefore) + "\n";
            text += entry.line;
            text += '\n';
        }
        if (lostAtEnd > 0) text += LostNote(lostAtEnd) + "\n";
        if (readerGone) {
            const std::lock_guard guard(shared->lock);
            shared->lostInAll += batch.size();
            continue;
        }
        std::string_view rest = text;
        for (;;) {
            const WriteOutcome outcome = WriteWithin(shared->descriptor, rest, kWaitStep);
            if (outcome == WriteOutcome::Written) break;
            if (outcome == WriteOutcome::Failed) {
                // Whatever did not get out, every later line too, is lost from now on.
                readerGone = true;
                const std::lock_guard guard(shared->lock);
                shared->lostInAll += static_cast<uint64_t>(std::count(rest.begin(), rest.end(), '\n'));
                break;
            }
            if (shared->GivenUp()) break;
        }
        if (lostAtEnd > 0 || shared->GivenUp()) break;
    }
    const std::lock_guard guard(shared->lock);
    shared->finished = true;
    shared->changed.notify_all();
}

} // namespace pellora
