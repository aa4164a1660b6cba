#pragma once
// Writing to a descriptor the process inherited (standard output, standard error) without ever
// waiting on it for longer than the caller allows, and without changing it: the descriptor is shared
// with the user's shell or the service manager, so setting O_NONBLOCK on it would change their view
// of it too. Instead poll() waits for room, and each write is at most PIPE_BUF bytes, which a pipe
// that poll() calls writable always takes whole. A terminal or socket may still take less room than
// that and hold the writer until its reader moves; callers therefore write from a thread of their own.
// Any thread; one writer per descriptor at a time.
#include <chrono>
#include <string_view>

namespace pellora {

enum class WriteOutcome {
    Written, // everything was written
    TimedOut, // the reader took nothing more within the time; bytes holds what is left
    Failed, // the reader has gone or the descriptor cannot be written (EPIPE, EBADF, ...)
};

// Writes bytes to the descriptor, waiting at most `wait` for each piece to find room; removes what
// was written from the front of bytes.
WriteOutcome WriteWithin(int descriptor, std::string_view& bytes, std::chrono::milliseconds wait);

} // namespace pellora
