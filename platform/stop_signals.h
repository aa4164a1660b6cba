#pragma once
// SIGTERM, SIGINT and SIGHUP as ordinary events of the main loop: the constructor blocks them in the
// calling thread (and so in every thread started after it), and Wait takes one when it arrives. No
// work ever runs in a signal handler. Construct it before any other thread starts. The signals stay
// blocked for the rest of the process, so one that comes during shutdown cannot cut it short.
#include <csignal>

namespace pellora {

class StopSignals {
public:
    StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    ~StopSignals();

    // Waits up to the given time for a stop signal; its number, or 0 when none came in time.
    int Wait(long milliseconds);

    // A descriptor that becomes readable when a stop signal is pending, for an event loop that
    // watches descriptors (the window's); made on the first call. Take() then takes the signal.
    int Descriptor();
    // Takes a pending stop signal without waiting; its number, or 0 when none is pending.
    int Take();

private:
    sigset_t stopSet_;
    int descriptor_ = -1;
};

// A reader of standard output that goes away must not end the program before it saves: a write to a
// closed pipe then fails with EPIPE instead of raising SIGPIPE.
void IgnoreBrokenPipes();

} // namespace pellora
