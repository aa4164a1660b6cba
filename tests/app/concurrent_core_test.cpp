// The whole core at once under concurrent clients: the HTTP server's threads, the task store, the
// activity log, the page renderer and the saver ticking on this thread, the console writer taking
// the drained lines. Run in every test build, and under ThreadSanitizer by scripts/tsan.sh;
// PELLORA_CONCURRENCY_SECONDS makes it run longer (3 seconds by default).
#include "app/app_core.h"
#include "app/console_escape.h"
#include "app/console_writer.h"
#include "app/headless_view.h"
#include "store/task_line.h"
#include "tests/support/free_port.h"
#include "tests/support/loopback_client.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace pellora;

namespace {

using Clock = std::chrono::steady_clock;

std::chrono::milliseconds RunTime()
{
    const char* seconds = std::getenv("PELLORA_CONCURRENCY_SECONDS");
    return std::chrono::milliseconds(seconds != nullptr ? std::atol(seconds) * 1000 : 3000);
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(ConcurrentCore, EightClientsAddDeleteSortAndReadWhileTheSaverTicks)
{
    TempFolder folder;
    const std::string exe = folder / "pellora";
    std::ostringstream errors;
    HeadlessView view(errors);
    std::unique_ptr<AppCore> started;
    uint16_t port = 0;
    // When another process takes the free port before the core does, the core starts on another.
    StartOnFreePort(port, [&](uint16_t candidate) {
        WriteBytes(exe + ".ini", "[settings]\nserviceport=" + std::to_string(candidate) + "\n");
        errors.str("");
        started = std::make_unique<AppCore>(exe, view, errors);
        started->Start();
        if (started->ServerActive()) return PortStart::Listening;
        if (errors.str().find("in use") == std::string::npos) return PortStart::Failed;
        started.reset();
        return PortStart::Taken;
    });
    AppCore& core = *started;
    ASSERT_TRUE(core.ServerActive()) << errors.str();

    const int nullOutput = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    auto console = std::make_unique<ConsoleWriter>(nullOutput);
    constexpr int kClients = 8;
    const auto deadline = Clock::now() + RunTime();
    std::atomic<int> acknowledgedAdds{0};
    std::atomic<int> failedReplies{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            std::mt19937 random(static_cast<uint32_t>(c) + 1);
            for (int n = 0; Clock::now() < deadline; ++n) {
                const unsigned op = random() % 10;
                std::string reply;
                if (op < 4) {
                    reply =
                        TryPostForm(port, "/add", "task=c" + std::to_string(c) + "-" + std::to_string(n) + "&person=P");
                    if (Contains(reply, " 200 OK")) ++acknowledgedAdds;
                } else if (op < 7) {
                    reply = TryGetPage(port, "/?delete=" + std::to_string(random() % 12));
                } else if (op < 8) {
                    reply = TryGetPage(port, "/?sort=" + std::to_string(random() % 4));
                } else {
                    reply = TryGetPage(port, op == 8 ? "/" : "/about");
                }
                if (!Contains(reply, " 200 OK")) ++failedReplies;
            }
        });
    }

    // This thread is the program's main thread: ticks (the saver) and the console.
    int posted = 0;
    int deleted = 0;
    const auto drain = [&] {
        while (core.Log()->LineCount() > 0) {
            const std::string line = core.Log()->TakeLine();
            if (Contains(line, "> posted new task (")) ++posted;
            if (Contains(line, "> task ") && Contains(line, " deleted.")) ++deleted;
            console->Post(EscapeForConsole(line));
        }
    };
    while (Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        core.Tick();
        drain();
    }
    for (std::thread& client : clients) client.join();
    drain();
    console.reset(); // its thread writes to the descriptor until then
    ::close(nullOutput);

    EXPECT_EQ(failedReplies.load(), 0);
    EXPECT_EQ(posted, acknowledgedAdds.load());
    EXPECT_GT(posted, 0);
    EXPECT_TRUE(core.Stop()) << errors.str();
    EXPECT_EQ(errors.str(), "");

    // The data file holds exactly the tasks that were added and not deleted, each once.
    const std::string bytes = ReadBytes(exe + ".dat");
    std::set<std::string> tasks;
    size_t lines = 0;
    for (size_t start = 0, stop; (stop = bytes.find("\r\n", start)) != std::string::npos; start = stop + 2) {
        Task item;
        LineToTask(bytes.substr(start, stop - start), item);
        tasks.insert(item.task);
        ++lines;
    }
    EXPECT_EQ(lines, static_cast<size_t>(posted - deleted));
    EXPECT_EQ(tasks.size(), lines) << "a task twice in the file";
    std::printf("%d clients, %lld ms: %d adds, %d deletes, %zu tasks kept\n", kClients,
                static_cast<long long>(RunTime().count()), posted, deleted, lines);
}

} // namespace
