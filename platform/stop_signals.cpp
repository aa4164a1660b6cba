/*
 * Blocks SIGTERM, SIGINT and SIGHUP at construction so that they stay pending instead of being
 * delivered. They are then collected either by a timed sigtimedwait or, for a loop that watches
 * descriptors, through a signalfd made on first use followed by Take.
 */
#include "platform/stop_signals.h"

#include <cerrno>
#include <ctime>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace pellora {

StopSignals::StopSignals()
{
    sigemptyset(&stopSet_);
    sigaddset(&stopSet_, SIGTERM);
    sigaddset(&stopSet_, SIGINT);
    sigaddset(&stopSet_, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSet_, nullptr);
}

StopSignals::~StopSignals()
{
    if (descriptor_ >= 0) ::close(descriptor_);
}

int StopSignals::Descriptor()
{
    if (descriptor_ < 0) descriptor_ = ::signalfd(-1, &stopSet_, SFD_NONBLOCK | SFD_CLOEXEC);
    return descriptor_;
}

int StopSignals::Take()
{
    const timespec now{0, 0};
    const int signal = sigtimedwait(&stopSet_, nullptr, &now);
    // With a zero timeout, sigtimedwait returns -1 when nothing is pending, and this becomes 0.
    return signal > 0 ? signal : 0;
}

int StopSignals::Wait(long milliseconds)
{
    if (milliseconds < 0) milliseconds = 0;
    // For example, 1500 ms becomes 1 s and 500000000 ns.
    timespec timeout{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    for (;;) {
        const int signal = sigtimedwait(&stopSet_, nullptr, &timeout);
        if (signal > 0) return signal;
        if (errno != EINTR) return 0; // EAGAIN: the time is up
    }
}

void IgnoreBrokenPipes()
{
    std::signal(SIGPIPE, SIG_IGN);
}

} // namespace pellora
