/*
 * Writes in pieces of at most PIPE_BUF bytes, each after poll() reports room. It leaves bytes
 * pointing at what remains, so a caller can resume after TimedOut.
 */
#include "platform/descriptor_write.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <poll.h>
#include <unistd.h>

namespace pellora {

WriteOutcome WriteWithin(int descriptor, std::string_view& bytes, std::chrono::milliseconds wait)
{
    while (!bytes.empty()) {
        pollfd ready{descriptor, POLLOUT, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(wait.count()));
        if (polled < 0) {
            // A signal interrupting the wait retries it with the full `wait` again.
            if (errno == EINTR) continue;
            return WriteOutcome::Failed;
        }
        // The limit applies to each piece, not to the whole write.
        if (polled == 0) return WriteOutcome::TimedOut;
        if ((ready.revents & (POLLERR | POLLNVAL)) != 0) return WriteOutcome::Failed;
        const ssize_t written = ::write(descriptor, bytes.data(), std::min<std::size_t>(bytes.size(), PIPE_BUF));
        if (written < 0) {
            // Retrying goes back to poll(), so a write that was refused waits for room instead of
            // spinning.
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            return WriteOutcome::Failed;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return WriteOutcome::Written;
}

} // namespace pellora
