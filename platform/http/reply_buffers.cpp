#include "platform/http/reply_buffers.h"

namespace pellora {

namespace {

// Texts kept at most, whatever their size: room for them is made once, so giving back never allocates.
constexpr std::size_t kKeptTexts = 64;
// Shorter texts are not kept: memory that small comes cheaply from the allocator's own free lists.
constexpr std::size_t kSmallestKept = 64 * 1024;

} // namespace

ReplyBuffers::ReplyBuffers(std::size_t keptLimit) : keptLimit_(keptLimit)
{
    kept_.reserve(kKeptTexts);
}

std::string ReplyBuffers::Take()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (kept_.empty()) return {};
    std::string text = std::move(kept_.back());
    kept_.pop_back();
    keptBytes_ -= text.capacity();
    return text;
}

void ReplyBuffers::GiveBack(std::string&& text) noexcept
{
    std::string released = std::move(text); // freed here, outside the lock, when not kept
    released.clear();
    std::lock_guard<std::mutex> guard(lock_);
    if (released.capacity() < kSmallestKept) return;
    if (kept_.size() == kKeptTexts || keptBytes_ + released.capacity() > keptLimit_) return;
    keptBytes_ += released.capacity();
    kept_.push_back(std::move(released));
}

} // namespace pellora
