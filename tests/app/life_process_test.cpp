// The program as a user meets it: a copy of the built executable in a folder of its own, run without
// a display, spoken to over HTTP on loopback, stopped with a signal, its files read afterwards.
#include "store/task_line.h"
#include "tests/app/pellora_process.h"
#include "tests/support/free_port.h"
#include "tests/support/loopback_client.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace pellora;

namespace {

namespace fs = std::filesystem;

std::string SettingsText(uint16_t port, bool startOnWindows = false, int left = 192, int top = 114, int width = 402,
                         int height = 148)
{
    return "[settings]\nserviceport=" + std::to_string(port) + "\nstartonwindows=" + (startOnWindows ? "1" : "0") +
           "\nleft=" + std::to_string(left) + "\ntop=" + std::to_string(top) + "\nwidth=" + std::to_string(width) +
           "\nheight=" + std::to_string(height) + "\n";
}

std::string PortOnly(uint16_t port)
{
    return "[settings]\nserviceport=" + std::to_string(port) + "\n";
}

// What the pipe brings until one of the texts is among it, or 15 seconds have passed.
std::string ReadUntilOneOf(int fd, const std::vector<std::string>& texts)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    std::string read;
    for (;;) {
        for (const std::string& text : texts)
            if (read.find(text) != std::string::npos) return read;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return read;
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[512];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) return read;
        read.append(buffer, static_cast<size_t>(got));
    }
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

bool RunningAsRoot()
{
    return ::geteuid() == 0;
}

// Whether the unprivileged user may bind ports below 1024 on this machine anyway.
bool LowPortsOpenToAll()
{
    std::ifstream in("/proc/sys/net/ipv4/ip_unprivileged_port_start");
    int start = 1024;
    in >> start;
    return start <= 82;
}

class LifeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::copy_file(PELLORA_EXECUTABLE, executable);
        fs::permissions(executable, fs::perms(0755));
        // The children inherit these: startup entries go to folders of this test, never the real ones.
        ::setenv("XDG_CONFIG_DIRS", (folder / "xdg-system").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (folder / "xdg-user").c_str(), 1);
    }

    std::unique_ptr<PelloraProcess> Launch(bool asNobody = false)
    {
        auto process = std::make_unique<PelloraProcess>(executable, logs / ("run" + std::to_string(++runs_)), asNobody);
        EXPECT_TRUE(process->Start());
        return process;
    }

    // Starts the program with the settings file settings(port) and waits until it serves (on another
    // port when the first one was taken meanwhile). Null when it did not come up.
    std::unique_ptr<PelloraProcess> LaunchServing(uint16_t& port,
                                                  const std::function<std::string(uint16_t)>& settings = PortOnly,
                                                  bool asNobody = false)
    {
        return PelloraProcess::StartServing(port, [&](uint16_t candidate) {
            WriteBytes(settingsPath, settings(candidate));
            return Launch(asNobody);
        });
    }

    // The task texts the data file holds, in order.
    std::vector<std::string> StoredTasks() const
    {
        std::vector<std::string> tasks;
        const std::string bytes = ReadBytes(dataPath);
        for (size_t start = 0, stop; (stop = bytes.find("\r\n", start)) != std::string::npos; start = stop + 2) {
            Task item;
            LineToTask(bytes.substr(start, stop - start), item);
            tasks.push_back(item.task);
        }
        return tasks;
    }

    // Waits until the data file holds `count` tasks.
    bool WaitForStoredTasks(size_t count, int timeoutMs = 5000) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            if (fs::is_regular_file(dataPath) && StoredTasks().size() == count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    static void AddTask(uint16_t port, const std::string& encodedTask)
    {
        const std::string reply = PostForm(port, "/add", "task=" + encodedTask + "&person=Ann&date=1.2.2008");
        EXPECT_NE(reply.find("200"), std::string::npos) << reply;
    }

    TempFolder folder;
    TempFolder logs;
    std::string executable = folder / "pellora";
    std::string dataPath = executable + ".dat";
    std::string settingsPath = executable + ".ini";

private:
    int runs_ = 0;
};

TEST_F(LifeTest, FirstStartWithoutFilesListensOnPort82AndWritesBothFiles)
{
    if (!RunningAsRoot() || !PortIsFree(82)) GTEST_SKIP() << "port 82 needs root and must be free";
    auto pellora = Launch();
    // Tests of other builds on this machine may take the port after the check above.
    if (pellora->WaitForOneOf({"> server activated.", "> failed to activate server."}) != "> server activated." &&
        pellora->Stderr().find("in use") != std::string::npos)
        GTEST_SKIP() << "port 82 was taken meanwhile";
    ASSERT_TRUE(pellora->WaitForOutput("> server activated.\n")) << pellora->Stdout() << pellora->Stderr();
    const std::string reply = GetPage(82, "/");
    EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply;
    EXPECT_NE(reply.find("Server: Pellora\r\n"), std::string::npos) << reply;
    EXPECT_FALSE(fs::exists(settingsPath)) << "settings are written at shutdown only";

    EXPECT_EQ(pellora->Stop(SIGTERM), 0) << pellora->Stderr();
    EXPECT_EQ(ReadBytes(settingsPath), SettingsText(82));
    EXPECT_TRUE(fs::is_regular_file(dataPath));
    EXPECT_EQ(ReadBytes(dataPath), "");
    // The first line is the time, then the message, nothing in between.
    const std::string out = pellora->Stdout();
    const size_t end = out.find("> server activated.\n");
    EXPECT_GT(end, 0u);
    EXPECT_EQ(out.substr(0, end).find_first_of(";>\n"), std::string::npos) << out;
    EXPECT_EQ(pellora->Stderr(), "");
}

TEST_F(LifeTest, ServicePortIsTakenModulo65536AndWrittenBack)
{
    // Each value names a port that was free a moment ago.
    const std::function<std::string(uint16_t)> values[] = {
        [](uint16_t port) { return std::to_string(port); },
        [](uint16_t port) { return std::to_string(port + 65536); },
        [](uint16_t port) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%X", port);
            return std::string(hex);
        },
    };
    const int signals[] = {SIGTERM, SIGINT, SIGHUP};
    int round = 0;
    for (const auto& value : values) {
        uint16_t port = 0;
        auto pellora = LaunchServing(port, [&](uint16_t p) { return "[settings]\nserviceport=" + value(p) + "\n"; });
        ASSERT_TRUE(pellora);
        SCOPED_TRACE("serviceport=" + value(port));
        EXPECT_NE(GetPage(port, "/about").find("Server: Pellora"), std::string::npos);
        const int signal = signals[round++ % 3];
        EXPECT_EQ(pellora->Stop(signal), 0) << "signal " << signal << "\n" << pellora->Stderr();
        EXPECT_EQ(ReadBytes(settingsPath), SettingsText(port));
        EXPECT_TRUE(ConnectionRefused("127.0.0.1", port)) << "the server still listens after shutdown";
    }
}

// Settings whose port is out of the 16-bit range or no number at all; the port is a fixed one then.
TEST_F(LifeTest, ServicePortOutOfRangeIsCutAndNoNumberMeansPort82)
{
    struct Case {
        std::string value;
        uint16_t port;
    };
    const Case cases[] = {
        {"-1", 65535},
        {"eighty", 82},
        {"", 82},
    };
    const int signals[] = {SIGTERM, SIGINT, SIGHUP};
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("serviceport=" + c.value);
        // Where the port is not ours to take, the value written back still shows the port chosen.
        const bool privileged = c.port >= 1024 || RunningAsRoot();
        WriteBytes(settingsPath, "[settings]\nserviceport=" + c.value + "\n");
        auto pellora = Launch();
        const std::string outcome = pellora->WaitForOneOf({"> server activated.", "> failed to activate server."});
        ASSERT_NE(outcome, "") << pellora->Stdout() << pellora->Stderr();
        const bool listened = outcome == "> server activated.";
        if (listened) {
            EXPECT_TRUE(privileged);
            EXPECT_NE(GetPage(c.port, "/about").find("Server: Pellora"), std::string::npos);
        } else {
            // Only without the privilege, or when another process holds the port.
            EXPECT_TRUE(!privileged || pellora->Stderr().find("in use") != std::string::npos) << pellora->Stderr();
        }
        const int signal = signals[round++ % 3];
        EXPECT_EQ(pellora->Stop(signal), 0) << "signal " << signal << "\n" << pellora->Stderr();
        EXPECT_EQ(ReadBytes(settingsPath), SettingsText(c.port));
        if (listened) {
            EXPECT_TRUE(ConnectionRefused("127.0.0.1", c.port)) << "the server still listens after shutdown";
        }
    }
}

TEST_F(LifeTest, StoredPositionWithoutSizeKeepsDefaultSizeAndOtherLines)
{
    uint16_t port = 0;
    auto pellora = LaunchServing(port, [](uint16_t p) {
        return "; my notes\n[other]\nx=1\n[settings]\nserviceport=" + std::to_string(p) +
               "\nstartonwindows=2\nleft=5\ntop=-7\n";
    });
    ASSERT_TRUE(pellora);
    EXPECT_EQ(pellora->Stop(), 0) << pellora->Stderr();
    EXPECT_EQ(ReadBytes(settingsPath), "; my notes\n[other]\nx=1\n" + SettingsText(port, true, 5, -7));
}

TEST_F(LifeTest, StartWithSessionFlagRewritesTheStartupEntryAndAClearedFlagLeavesIt)
{
    const std::string entryPath = (fs::path(folder / "xdg-system") / "autostart" / "Pellora.desktop").string();
    // Set: every start writes the entry again with the executable's current path.
    uint16_t port = 0;
    auto first = LaunchServing(port, [](uint16_t p) { return SettingsText(p, true); });
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Stop(), 0) << first->Stderr();
    const std::string entry = ReadBytes(entryPath);
    EXPECT_NE(entry.find("Name=Pellora\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("Exec=\"" + executable + "\"\n"), std::string::npos) << entry;

    // Cleared: the box starts unchecked, no handler runs, and the existing entry stays.
    auto second = LaunchServing(port, [](uint16_t p) { return SettingsText(p, false); });
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Stop(), 0) << second->Stderr();
    EXPECT_EQ(ReadBytes(entryPath), entry);
    EXPECT_EQ(ReadBytes(settingsPath), SettingsText(port, false));
}

TEST_F(LifeTest, SecondInstanceOnAPortInUseNeverOverwritesTheFirstOnesTasks)
{
    uint16_t port = 0;
    auto first = LaunchServing(port);
    ASSERT_TRUE(first);
    AddTask(port, "Caf%E9");
    AddTask(port, "two");
    ASSERT_TRUE(WaitForStoredTasks(2)) << first->Stderr();

    auto second = Launch();
    ASSERT_TRUE(second->WaitForOutput("> failed to activate server.")) << second->Stdout() << second->Stderr();
    EXPECT_NE(second->Stderr().find("in use"), std::string::npos) << second->Stderr();
    EXPECT_EQ(second->Stdout().find("in use"), std::string::npos) << "the reason belongs on standard error only";

    AddTask(port, "three");
    ASSERT_TRUE(WaitForStoredTasks(3));
    EXPECT_EQ(second->Stop(), 0) << second->Stderr();
    EXPECT_EQ(ReadBytes(settingsPath), SettingsText(port));
    EXPECT_EQ(StoredTasks(), (std::vector<std::string>{"Caf\xE9", "two", "three"}));

    EXPECT_EQ(first->Stop(), 0) << first->Stderr();
    EXPECT_EQ(StoredTasks(), (std::vector<std::string>{"Caf\xE9", "two", "three"}));
    // Activity lines reach standard output as UTF-8.
    EXPECT_NE(first->Stdout().find("> posted new task (Caf\xC3\xA9)."), std::string::npos) << first->Stdout();
}

TEST_F(LifeTest, TasksSurviveAKillOnceASecondHasPassed)
{
    uint16_t port = 0;
    auto pellora = LaunchServing(port);
    ASSERT_TRUE(pellora);
    // The timer saves a change at its next one-second tick; the rest of the deadline is slack for a
    // loaded machine. The second task is added just after the first one's save, so that its save
    // takes a whole timer period: a slower timer cannot pass by luck.
    using Clock = std::chrono::steady_clock;
    for (const auto& [task, count] : {std::pair{"keep+me", 1u}, std::pair{"me+too", 2u}}) {
        AddTask(port, task);
        const auto added = Clock::now();
        bool stored = false;
        while (!stored && Clock::now() < added + std::chrono::milliseconds(1600)) {
            stored = fs::is_regular_file(dataPath) && StoredTasks().size() == count;
            if (!stored) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - added).count();
        EXPECT_TRUE(stored) << "task " << count << " was not in the data file " << waited
                            << " ms after it was added: the one-second timer does not save changes";
    }
    // A kill leaves no chance to save at shutdown: what survives is what the timer wrote.
    EXPECT_EQ(pellora->Stop(SIGKILL), 128 + SIGKILL);
    EXPECT_EQ(StoredTasks(), (std::vector<std::string>{"keep me", "me too"}));

    auto again = LaunchServing(port);
    ASSERT_TRUE(again);
    const std::string page = GetPage(port, "/");
    EXPECT_NE(page.find("keep me"), std::string::npos) << page;
    EXPECT_NE(page.find("me too"), std::string::npos) << page;
    EXPECT_EQ(again->Stop(), 0) << again->Stderr();
}

TEST_F(LifeTest, UnreadableDataFileIsMovedAsideNotOverwritten)
{
    // A folder where the data file should be cannot be read, root or not.
    fs::create_directory(dataPath);
    WriteBytes(dataPath + "/precious", "tasks of another kind");

    uint16_t port = 0;
    auto pellora = LaunchServing(port);
    ASSERT_TRUE(pellora);
    EXPECT_NE(pellora->Stderr().find("could not read the data file " + dataPath), std::string::npos)
        << pellora->Stderr();
    AddTask(port, "new");
    ASSERT_TRUE(pellora->WaitForOutput("> unreadable data file moved to " + dataPath + ".unreadable."))
        << pellora->Stdout();
    EXPECT_EQ(pellora->Stop(), 0) << pellora->Stderr();
    EXPECT_EQ(ReadBytes(dataPath + ".unreadable/precious"), "tasks of another kind");
    EXPECT_EQ(StoredTasks(), std::vector<std::string>{"new"});
}

TEST_F(LifeTest, APipeInTheDataFilesPlaceNeitherHoldsUpStartUpNorIsSavedOver)
{
    // Opening a pipe that nobody writes to waits for a writer: start-up must not.
    ASSERT_EQ(::mkfifo(dataPath.c_str(), 0600), 0);

    uint16_t port = 0;
    auto pellora = LaunchServing(port);
    ASSERT_TRUE(pellora) << "start-up waited on the pipe in the data file's place";
    EXPECT_NE(pellora->Stderr().find("could not read the data file " + dataPath), std::string::npos)
        << pellora->Stderr();
    AddTask(port, "new");
    ASSERT_TRUE(pellora->WaitForOutput("> unreadable data file moved to " + dataPath + ".unreadable."))
        << pellora->Stdout();
    EXPECT_EQ(pellora->Stop(), 0) << pellora->Stderr();
    EXPECT_TRUE(fs::is_fifo(dataPath + ".unreadable"));
    EXPECT_EQ(StoredTasks(), std::vector<std::string>{"new"});
}

TEST_F(LifeTest, AnOutputNobodyReadsHoldsUpNeitherSavingNorShutdown)
{
    // Only the first activity line is read, to learn whether the server listens or its free port was
    // taken meanwhile (then the program is started again on another).
    int ends[2] = {-1, -1};
    std::unique_ptr<PelloraProcess> process;
    std::string said;
    uint16_t port = 0;
    const PortStart outcome = StartOnFreePort(port, [&](uint16_t candidate) {
        WriteBytes(settingsPath, PortOnly(candidate));
        if (ends[0] >= 0) ::close(ends[0]);
        if (::pipe2(ends, O_CLOEXEC) != 0) return PortStart::Failed;
        ::fcntl(ends[1], F_SETPIPE_SZ, 16384); // four pages: room for the first activity lines, then full
        process = std::make_unique<PelloraProcess>(executable, logs / ("unread" + std::to_string(candidate)));
        process->SendStdoutTo(ends[1]);
        const bool started = process->Start();
        ::close(ends[1]);
        if (!started) return PortStart::Failed;
        said = ReadUntilOneOf(ends[0], {"> server activated.", "> failed to activate server."});
        if (said.find("> server activated.") != std::string::npos) return PortStart::Listening;
        if (said.empty() || process->Stderr().find("in use") == std::string::npos) return PortStart::Failed;
        process->Stop(SIGKILL);
        return PortStart::Taken;
    });
    ASSERT_EQ(outcome, PortStart::Listening) << said << process->Stderr();
    PelloraProcess& pellora = *process;

    // Two activity lines a request, each cut near 1,000 bytes: the pipe and the console's queue fill
    // many times over, and nobody reads.
    std::string hostile;
    for (int i = 0; i < 300; ++i) hostile += "%1B%5B2J";
    constexpr size_t kTasks = 700;
    for (size_t i = 0; i < kTasks; ++i) {
        // The about page: small, whatever the list holds.
        const std::string reply = TryGetPage(port, "/about?task=" + hostile + std::to_string(i));
        ASSERT_NE(reply.find(" 200 OK"), std::string::npos) << reply;
    }
    AddTask(port, "last");
    EXPECT_TRUE(WaitForStoredTasks(kTasks + 1)) << "the ticks stopped: nothing saved since the pipe filled";

    const auto stopStart = std::chrono::steady_clock::now();
    EXPECT_EQ(pellora.Stop(SIGTERM, 10000), 0) << pellora.Stderr();
    EXPECT_LT(std::chrono::steady_clock::now() - stopStart, std::chrono::seconds(5));
    ASSERT_EQ(StoredTasks().size(), kTasks + 1);
    EXPECT_EQ(StoredTasks().back(), "last");

    // What did reach the pipe is escaped, whole lines.
    ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
    std::string out = said;
    char buffer[4096];
    for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(got));
    ::close(ends[0]);
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
    EXPECT_NE(out.find("> posted new task (\\x1b[2J\\x1b[2J"), std::string::npos) << out.substr(0, 300);
}

// The rest run the program as the unprivileged user 65534 in a shared folder (sticky, like /tmp), so
// that files owned by root there can be read but neither replaced nor moved.
class NobodyTest : public LifeTest {
protected:
    void SetUp() override
    {
        if (!RunningAsRoot()) GTEST_SKIP() << "needs root to run the program as another user";
        LifeTest::SetUp();
        fs::permissions(folder.path(), fs::perms(01777));
    }
};

TEST_F(NobodyTest, DataFileThatCanNeitherBeReadNorMovedIsNeverSavedOver)
{
    WriteBytes(dataPath, TaskToLine(Task{"Ann", "root's task", 0, "1.1.2000"}) + "\r\n");
    fs::permissions(dataPath, fs::perms(0600));

    uint16_t port = 0;
    auto pellora = LaunchServing(port, PortOnly, true);
    ASSERT_TRUE(pellora);
    AddTask(port, "mine");
    ASSERT_TRUE(pellora->WaitForOutput("> failed to save tasks.")) << pellora->Stdout() << pellora->Stderr();
    AddTask(port, "more");
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    EXPECT_EQ(Count(pellora->Stdout(), "> failed to save tasks."), 1u)
        << "reported when saving starts to fail, not every second";

    // Shutdown: the settings cannot be replaced either; that is reported and the other steps still run.
    EXPECT_EQ(pellora->Stop(), 1) << pellora->Stderr();
    const std::string errors = pellora->Stderr();
    EXPECT_NE(errors.find("pellora: Unable to write to " + settingsPath + "\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find("failed to save tasks"), std::string::npos) << errors;
    EXPECT_EQ(StoredTasks(), std::vector<std::string>{"root's task"});
    EXPECT_TRUE(ConnectionRefused("127.0.0.1", port));
}

TEST_F(NobodyTest, UnwritableSettingsFileStillLeavesServerRunningAndTasksSaved)
{
    uint16_t port = 0;
    auto pellora = LaunchServing(port, PortOnly, true);
    ASSERT_TRUE(pellora);
    AddTask(port, "saved+anyway");
    EXPECT_EQ(pellora->Stop(), 0) << pellora->Stderr();
    EXPECT_NE(pellora->Stderr().find("pellora: Unable to write to " + settingsPath), std::string::npos)
        << pellora->Stderr();
    EXPECT_EQ(ReadBytes(settingsPath), PortOnly(port));
    EXPECT_EQ(StoredTasks(), std::vector<std::string>{"saved anyway"});
}

TEST_F(NobodyTest, Port82WithoutPrivilegeFailsWithTheReasonOnStandardError)
{
    if (LowPortsOpenToAll() || !PortIsFree(82)) GTEST_SKIP() << "port 82 is open to all users here, or taken";
    auto pellora = Launch(true);
    ASSERT_TRUE(pellora->WaitForOutput("> failed to activate server.\n")) << pellora->Stdout() << pellora->Stderr();
    EXPECT_EQ(pellora->Stop(), 0) << pellora->Stderr();
    EXPECT_NE(pellora->Stderr().find("ermission denied"), std::string::npos) << pellora->Stderr();
    EXPECT_EQ(pellora->Stdout().find("ermission"), std::string::npos);
    EXPECT_EQ(ReadBytes(settingsPath), SettingsText(82));
    EXPECT_EQ(ReadBytes(dataPath), "");
}

} // namespace
