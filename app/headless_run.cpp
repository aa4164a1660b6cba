#include "app/headless_run.h"

#include "app/app_core.h"
#include "app/headless_view.h"
#include "app/startup_entry.h"
#include "platform/cp1252.h"
#include "platform/exe_path.h"
#include "platform/stop_signals.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>

namespace pellora {

namespace {

// Moves every queued activity line to standard output, oldest first. The lines are windows-1252
// bytes; the terminal or journal gets them as UTF-8.
void WriteActivity(ActivityLog& log)
{
    bool wrote = false;
    while (log.LineCount() > 0) {
        const std::string line = Cp1252ToUtf8(log.TakeLine()) + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
        wrote = true;
    }
    if (wrote) std::fflush(stdout);
}

} // namespace

int RunWithoutDisplay(const LaunchSettings& launch)
{
    IgnoreBrokenPipes();
    // Before any thread starts, so that the server's threads inherit the blocked signals.
    StopSignals stopSignals;

    HeadlessView view(std::cerr, [&launch](bool checked) { ApplyStartupEntry(checked, launch.startArguments); });
    AppCore core(launch.dataFolder, ExecutablePath(), view, std::cerr);
    core.Start();

    using clock = std::chrono::steady_clock;
    constexpr auto kTick = std::chrono::seconds(1);
    auto nextTick = clock::now() + kTick;
    for (;;) {
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - clock::now());
        if (stopSignals.Wait(static_cast<long>(wait.count())) != 0) break;
        const auto now = clock::now();
        if (now < nextTick) continue;
        core.Tick();
        WriteActivity(*core.Log());
        nextTick += kTick;
        if (nextTick <= now) nextTick = now + kTick; // after a stall, no burst of catch-up ticks
    }
    return core.Stop() ? 0 : 1;
}

} // namespace pellora
