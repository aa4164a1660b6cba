#include "app/headless_run.h"

#include "app/app_core.h"
#include "app/console_escape.h"
#include "app/console_stream_buffer.h"
#include "app/console_writer.h"
#include "app/headless_view.h"
#include "app/startup_entry.h"
#include "platform/exe_path.h"
#include "platform/stop_signals.h"

#include <chrono>
#include <csignal>
#include <ostream>
#include <unistd.h>

namespace pellora {

namespace {

// Moves every queued activity line to the console, oldest first. The lines are windows-1252 bytes as
// clients sent them; the console gets them as UTF-8 with their control characters escaped.
void WriteActivity(ActivityLog& log, ConsoleWriter& console)
{
    while (log.LineCount() > 0) console.Post(EscapeForConsole(log.TakeLine()));
}

} // namespace

int RunWithoutDisplay(const LaunchSettings& launch)
{
    IgnoreBrokenPipes();
    // Before any thread starts, so that the server's threads inherit the blocked signals.
    StopSignals stopSignals;
    // Neither output may hold up the ticks, saving or shutdown when nobody reads it.
    ConsoleWriter console(STDOUT_FILENO);
    ConsoleWriter errorConsole(STDERR_FILENO);
    ConsoleStreamBuffer errorBuffer(errorConsole);
    std::ostream errors(&errorBuffer);

    HeadlessView view(errors, [&launch](bool checked) { ApplyStartupEntry(checked, launch.startArguments); });
    AppCore core(launch.dataFolder, ExecutablePath(), view, errors);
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
        WriteActivity(*core.Log(), console);
        nextTick += kTick;
        if (nextTick <= now) nextTick = now + kTick; // after a stall, no burst of catch-up ticks
    }
    return core.Stop() ? 0 : 1;
}

} // namespace pellora
