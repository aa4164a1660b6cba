// The program under hostile input, heavy load and faults, as a copy of the built executable in a
// folder of its own, spoken to over loopback only. Not part of the ordinary test run: the reliability
// suite (scripts/reliability.sh) runs it, short or long, and it prints the figures it measured.
//
// Sizes come from the environment, each with a short default:
//   PELLORA_SOAK_SECONDS   how long eight clients load the program (10)
//   PELLORA_KILL_ROUNDS    how often the program is killed during a write load (20)
// Built with sanitizers, the program is slower and its memory figures mean little: crash safety is
// then judged by the saves the program completed (the data file versions seen before the kill), not
// by the clock, and memory is printed but not judged.
#include "store/store_limits.h"
#include "store/task_line.h"
#include "store/task_store.h"
#include "tests/app/pellora_process.h"
#include "tests/support/loopback_client.h"
#include "tests/support/temp_folder.h"
#include "web/page_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <set>
#include <sys/mount.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace pellora;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

#ifdef PELLORA_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

long EnvNumber(const char* name, long fallback)
{
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::atol(text) : fallback;
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The parts one after the other. (Built by appending: g++ 12 at -O3 warns wrongly about
// "literal" + std::string.)
std::string Joined(std::initializer_list<std::string> parts)
{
    std::string text;
    for (const std::string& part : parts) text += part;
    return text;
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// What a data file holds: whether it reads completely (every line ended, every line a task the
// program wrote), and the task texts in order.
struct DataFile {
    bool complete = true;
    std::string problem;
    std::vector<std::string> tasks;
};

DataFile ReadDataFile(const std::string& path)
{
    DataFile file;
    const std::string bytes = ReadBytes(path);
    size_t start = 0;
    for (size_t stop; (stop = bytes.find("\r\n", start)) != std::string::npos; start = stop + 2) {
        const std::string line = bytes.substr(start, stop - start);
        Task item;
        try {
            LineToTask(line, item);
        } catch (const std::exception& error) {
            file.complete = false;
            file.problem = "line " + std::to_string(file.tasks.size()) + ": " + error.what();
            return file;
        }
        if (line != TaskToLine(item) && line != TaskToLine(Task{"", item.task, 0, ""})) {
            file.complete = false;
            file.problem = "line " + std::to_string(file.tasks.size()) + " is not a whole task: " + line;
            return file;
        }
        file.tasks.push_back(item.task);
    }
    if (start != bytes.size()) {
        file.complete = false;
        file.problem = "a partial last line of " + std::to_string(bytes.size() - start) + " bytes";
    }
    return file;
}

// The resident memory of a process in KiB, 0 when it cannot be read.
long ResidentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return 0;
}

// One connection spoken to in raw bytes: everything sent (as far as the server takes it), optionally
// our sending side closed, then everything read until the server closes, all within a time limit.
struct Exchange {
    std::string reply;
    bool reset = false; // the server reset the connection instead of closing it
    bool hung = false; // the server neither answered nor closed within the limit
};

Exchange Talk(uint16_t port, const std::string& bytes, bool closeSending = true,
              milliseconds limit = milliseconds(15000))
{
    Exchange result;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        result.reset = true;
        return result;
    }
    const auto deadline = Clock::now() + limit;
    size_t sent = 0;
    bool sending = true;
    for (;;) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            result.hung = true;
            break;
        }
        pollfd ready{fd, static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0};
        if (::poll(&ready, 1, static_cast<int>(left)) <= 0) continue;
        if (sending && (ready.revents & POLLOUT) != 0) {
            const ssize_t put = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (put > 0) sent += static_cast<size_t>(put);
            if (put < 0 && errno != EAGAIN) sending = false; // the server stopped reading and closed
            if (sent == bytes.size()) {
                sending = false;
                if (closeSending) ::shutdown(fd, SHUT_WR);
            }
        }
        if ((ready.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            char buffer[65536];
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got > 0) {
                result.reply.append(buffer, static_cast<size_t>(got));
            } else if (got == 0) {
                break;
            } else if (errno != EAGAIN) {
                result.reset = errno == ECONNRESET;
                break;
            }
        }
    }
    ::close(fd);
    return result;
}

std::string StatusLine(const std::string& reply)
{
    return reply.substr(0, reply.find("\r\n"));
}

class Reliability : public ::testing::Test {
protected:
    void SetUp() override { Place(folder.path()); }

    // Puts a copy of the executable into the folder.
    void Place(const fs::path& where)
    {
        executable = (where / "pellora").string();
        dataPath = executable + ".dat";
        fs::copy_file(PELLORA_EXECUTABLE, executable, fs::copy_options::overwrite_existing);
        fs::permissions(executable, fs::perms(0755));
    }

    // Starts the program with a settings file that names a free port, and waits until it serves (on
    // another port when that one was taken meanwhile). Null, with the test failed, when it did not.
    std::unique_ptr<PelloraProcess> Launch()
    {
        return PelloraProcess::StartServing(port, [&](uint16_t candidate) {
            WriteBytes(executable + ".ini", "[settings]\nserviceport=" + std::to_string(candidate) + "\n");
            auto process =
                std::make_unique<PelloraProcess>(executable, (logs / ("run" + std::to_string(++runs_))).string());
            EXPECT_TRUE(process->Start());
            return process;
        });
    }

    bool WaitFor(const std::function<bool()>& done, milliseconds limit = milliseconds(10000))
    {
        const auto deadline = Clock::now() + limit;
        while (!done()) {
            if (Clock::now() >= deadline) return false;
            std::this_thread::sleep_for(milliseconds(20));
        }
        return true;
    }

    std::string Add(const std::string& task) { return TryPostForm(port, "/add", "task=" + task); }

    TempFolder folder;
    TempFolder logs;
    std::string executable;
    std::string dataPath;
    uint16_t port = 0;

private:
    int runs_ = 0;
};

// ---- Load and soak ----

TEST_F(Reliability, EightClientsForABoundedTimeLoseNothingAndMemoryStaysFlat)
{
    const long seconds = EnvNumber("PELLORA_SOAK_SECONDS", 10);
    auto pellora = Launch();
    ASSERT_TRUE(pellora);

    constexpr int kClients = 8;
    std::atomic<bool> loading{true};
    std::atomic<long> adds{0}, deletes{0}, sorts{0}, reads{0}, failures{0}, pageBytes{0};
    std::mutex ackedLock;
    std::set<std::string> acked;
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            std::mt19937 random(static_cast<uint32_t>(c) * 7919u + 1);
            for (long n = 0; loading; ++n) {
                const unsigned op = random() % 20;
                std::string reply;
                // A few more deletes than adds, so that the list hovers around the positions deleted
                // and memory shows leaks, not growth.
                if (op < 7) {
                    const std::string task = Joined({"c", std::to_string(c), "-", std::to_string(n)});
                    reply = Add(task);
                    if (Contains(reply, " 200 OK\r\n")) {
                        const std::lock_guard guard(ackedLock);
                        acked.insert(task);
                    }
                    ++adds;
                } else if (op < 15) {
                    reply = TryGetPage(port, "/?delete=" + std::to_string(random() % 25));
                    ++deletes;
                } else if (op < 17) {
                    reply = TryGetPage(port, "/?sort=" + std::to_string(random() % 4));
                    ++sorts;
                } else {
                    reply = TryGetPage(port, "/");
                    pageBytes += static_cast<long>(reply.size());
                    ++reads;
                }
                if (!Contains(reply, " 200 OK\r\n")) ++failures;
            }
        });
    }
    std::vector<long> samples;
    const auto start = Clock::now();
    for (long s = 0; s < seconds; ++s) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        samples.push_back(ResidentKiB(pellora->Pid()));
    }
    loading = false;
    for (std::thread& client : clients) client.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

    // Lines still queued at shutdown are never shown: let a tick move the last ones to the console.
    std::this_thread::sleep_for(milliseconds(1500));
    ASSERT_EQ(pellora->Stop(SIGTERM), 0) << pellora->Stderr();
    const std::string out = pellora->Stdout();
    ASSERT_FALSE(Contains(out, "not written here")) << "the console lost lines; the counts below would be wrong";
    const size_t posted = Count(out, "> posted new task (");
    const size_t deleted = Count(out, " deleted.\n"); // "> task N deleted."; a failed one ends "N."
    const DataFile file = ReadDataFile(dataPath);
    ASSERT_TRUE(file.complete) << file.problem;

    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(posted, acked.size()) << "every acknowledged add, and only those, was made";
    EXPECT_EQ(file.tasks.size(), posted - deleted) << "tasks = adds - successful deletes";
    const std::set<std::string> kept(file.tasks.begin(), file.tasks.end());
    EXPECT_EQ(kept.size(), file.tasks.size()) << "a task twice in the file";
    for (const std::string& task : kept) EXPECT_TRUE(acked.count(task)) << task << " was never acknowledged";

    const long requests = adds + deletes + sorts + reads;
    std::printf("load: %d clients, %.1f s, %ld requests (%.0f/s): %ld adds, %zu deletes done of %ld, %ld sorts, "
                "%ld page reads (%.0f KiB a page); %zu tasks kept, %ld failed replies\n",
                kClients, elapsed, requests, static_cast<double>(requests) / elapsed, adds.load(), deleted,
                deletes.load(), sorts.load(), reads.load(),
                reads > 0 ? static_cast<double>(pageBytes) / static_cast<double>(reads) / 1024.0 : 0.0,
                file.tasks.size(), failures.load());
    // At most about thirty samples, evenly spread, so that a long soak still prints one line.
    const size_t step = std::max<size_t>(1, samples.size() / 30);
    std::printf("load: resident memory every %zu s (MiB):", step);
    for (size_t i = 0; i < samples.size(); i += step) std::printf(" %.1f", static_cast<double>(samples[i]) / 1024.0);
    std::printf("; last %.1f\n", samples.empty() ? 0.0 : static_cast<double>(samples.back()) / 1024.0);

    // Flat: the second half never rises much above the first half's peak. (A sanitizer keeps freed
    // memory in quarantine, so only a build without one is judged.)
    if (!kSanitized && samples.size() >= 6) {
        const auto half = samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2);
        const long firstPeak = *std::max_element(samples.begin(), half);
        const long secondPeak = *std::max_element(half, samples.end());
        EXPECT_LE(secondPeak, firstPeak + firstPeak / 4 + 8 * 1024)
            << "memory grew from " << firstPeak << " KiB to " << secondPeak << " KiB";
    }
}

// ---- The list's limit ----

TEST_F(Reliability, AListBeyondItsLimitIsLoadedWholeRefusesAddsAndIsStillServed)
{
    // One task more than the limit, as a data file written under a larger limit would hold.
    const StoreLimits limits;
    const auto typical = [](int i) {
        return TaskToLine(Task{"Margaret", "Call the printer service about the toner for room " + std::to_string(i), 0,
                               "12.11.2024"});
    };
    std::string bytes;
    for (int i = 0; i <= limits.maxTasks; ++i) bytes += typical(i) + "\r\n";
    WriteBytes(dataPath, bytes);

    auto pellora = Launch();
    ASSERT_TRUE(pellora);
    const std::string refused = Add("one+more");
    EXPECT_EQ(StatusLine(refused), "HTTP/1.1 507 Insufficient Storage") << refused.substr(0, 200);
    EXPECT_TRUE(Contains(refused, "The task list is full")) << refused;
    const auto pageStart = Clock::now();
    const std::string page = TryExchange(port, "GET / HTTP/1.0\r\n\r\n", std::chrono::milliseconds(120'000));
    const double pageSeconds = std::chrono::duration<double>(Clock::now() - pageStart).count();
    EXPECT_EQ(StatusLine(page), "HTTP/1.1 200 OK");
    EXPECT_TRUE(Contains(page, "toner for room " + std::to_string(limits.maxTasks) + "<")) << "the last task is shown";

    // Deletes make room again, one task at a time.
    EXPECT_EQ(StatusLine(TryGetPage(port, "/about?delete=0")), "HTTP/1.1 200 OK");
    EXPECT_EQ(StatusLine(Add("still+full")), "HTTP/1.1 507 Insufficient Storage");
    EXPECT_EQ(StatusLine(TryGetPage(port, "/about?delete=0")), "HTTP/1.1 200 OK");
    EXPECT_EQ(StatusLine(TryExchange(port, "POST /about HTTP/1.0\r\nContent-Type: "
                                           "application/x-www-form-urlencoded\r\nContent-Length: "
                                           "9\r\n\r\ntask=fits")),
              "HTTP/1.1 200 OK");
    EXPECT_EQ(pellora->Stop(SIGTERM), 0) << pellora->Stderr();
    EXPECT_TRUE(Contains(pellora->Stdout(), "> refused new task: the task list is full.\n"));
    const DataFile file = ReadDataFile(dataPath);
    ASSERT_TRUE(file.complete) << file.problem;
    ASSERT_EQ(file.tasks.size(), static_cast<size_t>(limits.maxTasks));
    EXPECT_EQ(file.tasks.back(), "fits");

    // The largest page the limits allow, for the HTTP layer's memory budget: every row at the limit's
    // average size, its text all quotation marks (each escaped to six bytes).
    const size_t lineBudget = limits.maxStoredBytes / static_cast<size_t>(limits.maxTasks) - 2;
    std::string quotes;
    while (TaskToLine(Task{"", quotes + "\"", 0, ""}).size() <= lineBudget) quotes += '"';
    const auto pageBytes = [](const std::vector<Task>& tasks) {
        TaskStore store;
        for (const Task& task : tasks) store.AddTask(task);
        return PageRenderer(store).TaskListPage().size();
    };
    const size_t empty = pageBytes({});
    const double worst = static_cast<double>(empty) +
                         static_cast<double>(pageBytes({Task{"", quotes, 0, ""}}) - empty) * limits.maxTasks;
    std::printf("limit: %d typical tasks (%.1f MiB data file) loaded whole; their page %.1f MB, served in %.2f s; "
                "largest page the limits allow (every text byte escaped): %.0f MB\n",
                limits.maxTasks + 1, static_cast<double>(bytes.size()) / (1 << 20),
                static_cast<double>(page.size()) / 1e6, pageSeconds, worst / 1e6);
}

// ---- Crash safety ----

TEST_F(Reliability, KilledAtRandomMomentsItNeverLosesASavedOrLongAcknowledgedTask)
{
    const long rounds = EnvNumber("PELLORA_KILL_ROUNDS", 20);
    std::mt19937 random(20240611);
    std::map<std::string, Clock::time_point> ackedAt; // every task acknowledged so far
    std::set<std::string> sent; // every task sent
    std::set<std::string> seenSaved; // every task seen in a data file version the program saved
    size_t versionsSeen = 0;
    double longestUnsaved = 0;
    size_t lostYoung = 0;
    for (long round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto pellora = Launch();
        ASSERT_TRUE(pellora);

        std::atomic<bool> loading{true};
        std::mutex lock;
        std::vector<std::thread> writers;
        for (int c = 0; c < 4; ++c) {
            writers.emplace_back([&, c] {
                for (int n = 0; loading; ++n) {
                    const std::string task =
                        Joined({"r", std::to_string(round), "-", std::to_string(c), "-", std::to_string(n)});
                    {
                        const std::lock_guard guard(lock);
                        sent.insert(task);
                    }
                    const std::string reply = Add(task);
                    if (!Contains(reply, " 200 OK\r\n")) continue;
                    const std::lock_guard guard(lock);
                    ackedAt.emplace(task, Clock::now());
                }
            });
        }
        // Watches the data file as it is replaced: every version read must be complete, and what it
        // holds the program has saved for good.
        std::atomic<bool> watching{true};
        std::string torn;
        std::thread watcher([&] {
            while (watching) {
                const DataFile file = ReadDataFile(dataPath);
                const std::lock_guard guard(lock);
                if (!file.complete) torn = file.problem;
                const size_t before = seenSaved.size();
                seenSaved.insert(file.tasks.begin(), file.tasks.end());
                if (seenSaved.size() != before) ++versionsSeen;
                std::this_thread::sleep_for(milliseconds(25));
            }
        });

        std::this_thread::sleep_for(milliseconds(300 + random() % 2200));
        const auto killedAt = Clock::now();
        EXPECT_EQ(pellora->Stop(SIGKILL), 128 + SIGKILL);
        loading = false;
        for (std::thread& writer : writers) writer.join();
        watching = false;
        watcher.join();
        EXPECT_EQ(torn, "") << "a data file version was visible half written";

        const DataFile file = ReadDataFile(dataPath);
        ASSERT_TRUE(file.complete) << file.problem;
        const std::set<std::string> kept(file.tasks.begin(), file.tasks.end());
        EXPECT_EQ(kept.size(), file.tasks.size()) << "a task twice in the file";
        for (const std::string& task : seenSaved) ASSERT_TRUE(kept.count(task)) << task << " was saved, then lost";
        for (auto at = ackedAt.begin(); at != ackedAt.end();) {
            const double age = std::chrono::duration<double>(killedAt - at->second).count();
            if (kept.count(at->first)) {
                ++at;
                continue;
            }
            longestUnsaved = std::max(longestUnsaved, age);
            if (!kSanitized) {
                ASSERT_LE(age, 1.5) << at->first << " was acknowledged long before the kill, and lost";
            }
            // Acknowledged too shortly before the kill to be saved: lost, as allowed, and not
            // counted again at the next kill.
            at = ackedAt.erase(at);
            ++lostYoung;
        }
        // Only what was sent: a task whose reply the kill cut off may or may not be there.
        for (const std::string& task : kept) ASSERT_TRUE(sent.count(task)) << task;
    }
    const DataFile last = ReadDataFile(dataPath);
    std::printf("kills: %ld survived; %zu tasks acknowledged and kept, %zu in the last file, %zu lost to a kill "
                "within %.2f s of their acknowledgement (%s); %zu data file versions seen, none torn\n",
                rounds, ackedAt.size(), last.tasks.size(), lostYoung, longestUnsaved,
                kSanitized ? "sanitizer build: judged by the saves seen" : "allowed: 1.5 s", versionsSeen);
}

// ---- A full disk and a read-only folder ----

class SmallDisk : public Reliability {
protected:
    void SetUp() override
    {
        mountPoint = folder / "disk";
        fs::create_directory(mountPoint);
        const auto executableSize = fs::file_size(PELLORA_EXECUTABLE);
        const std::string options = "size=" + std::to_string(executableSize + 256 * 1024);
        if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, options.c_str()) != 0)
            GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
        mounted = true;
        Place(mountPoint);
    }
    void TearDown() override
    {
        if (mounted) ::umount2(mountPoint.c_str(), MNT_DETACH);
    }

    // Takes every byte left on the small disk.
    void Fill()
    {
        const int fd = ::open((mountPoint / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'f');
        while (::write(fd, block.data(), block.size()) > 0) {}
        const std::string byte = "f";
        while (::write(fd, byte.data(), 1) > 0) {}
        ::close(fd);
    }

    bool Remount(unsigned long flags)
    {
        return ::mount(nullptr, mountPoint.c_str(), nullptr, MS_REMOUNT | flags, nullptr) == 0;
    }

    fs::path mountPoint;
    bool mounted = false;
};

TEST_F(SmallDisk, AFullDiskAndAReadOnlyFolderKeepTheOldFileAndSavingResumes)
{
    auto pellora = Launch();
    ASSERT_TRUE(pellora);
    for (const char* task : {"one", "two", "three"}) ASSERT_TRUE(Contains(Add(task), " 200 OK")) << task;
    ASSERT_TRUE(WaitFor([&] { return ReadDataFile(dataPath).tasks.size() == 3; }));
    const std::string saved = ReadBytes(dataPath);

    // The disk fills up: the save fails, says so once, and leaves the old file and no temporary file.
    Fill();
    ASSERT_TRUE(Contains(Add("while+full"), " 200 OK"));
    ASSERT_TRUE(pellora->WaitForOutput("> failed to save tasks.")) << pellora->Stderr();
    EXPECT_TRUE(Contains(pellora->Stderr(), "No space left on device")) << pellora->Stderr();
    EXPECT_EQ(ReadBytes(dataPath), saved);
    std::this_thread::sleep_for(milliseconds(1500));
    EXPECT_EQ(Count(pellora->Stdout(), "> failed to save tasks."), 1u);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(mountPoint)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"filler", "pellora", "pellora.dat", "pellora.ini"}));

    // Space returns: the next tick saves everything.
    fs::remove(mountPoint / "filler");
    ASSERT_TRUE(WaitFor([&] { return ReadDataFile(dataPath).tasks.size() == 4; })) << pellora->Stderr();
    EXPECT_TRUE(pellora->WaitForOutput("> failed to save tasks.") &&
                WaitFor([&] { return Contains(pellora->Stderr(), "tasks saved again"); }))
        << pellora->Stderr();
    const std::string savedAgain = ReadBytes(dataPath);

    // The folder turns read-only: the same, and saving resumes once it is writable again.
    ASSERT_TRUE(Remount(MS_RDONLY)) << std::strerror(errno);
    ASSERT_TRUE(Contains(Add("while+read-only"), " 200 OK"));
    ASSERT_TRUE(WaitFor([&] { return Count(pellora->Stdout(), "> failed to save tasks.") == 2; })) << pellora->Stdout();
    EXPECT_TRUE(Contains(pellora->Stderr(), "Read-only file system")) << pellora->Stderr();
    EXPECT_EQ(ReadBytes(dataPath), savedAgain);
    ASSERT_TRUE(Remount(0)) << std::strerror(errno);
    ASSERT_TRUE(WaitFor([&] { return ReadDataFile(dataPath).tasks.size() == 5; })) << pellora->Stderr();

    EXPECT_EQ(pellora->Stop(SIGTERM), 0) << pellora->Stderr();
    EXPECT_EQ(ReadDataFile(dataPath).tasks,
              (std::vector<std::string>{"one", "two", "three", "while full", "while read-only"}));
    std::printf("disk: full disk and read-only folder at save time: old file intact, failure reported, saving "
                "resumed\n");
}

// ---- Malformed requests ----

TEST_F(Reliability, MalformedRequestsGetTheirAnswerOrAreClosedAndTheNextRequestIsServed)
{
    auto pellora = Launch();
    ASSERT_TRUE(pellora);

    const std::string form = "Content-Type: application/x-www-form-urlencoded\r\n";
    std::string manyHeaders;
    for (int i = 0; i < 500; ++i) manyHeaders += "X-" + std::to_string(i) + ": y\r\n";
    struct Case {
        std::string name;
        std::string bytes;
        // Acceptable status lines; "" stands for a clean close without any reply.
        std::vector<std::string> answers;
        bool closeSending = true;
    };
    const std::vector<Case> cases = {
        {"huge request line",
         "GET /?" + std::string(100'000, 'a') + " HTTP/1.1\r\n\r\n",
         {"HTTP/1.1 414 URI Too Long"}},
        {"huge header block",
         "GET / HTTP/1.1\r\nX-Big: " + std::string(100'000, 'h') + "\r\n\r\n",
         {"HTTP/1.1 431 Request Header Fields Too Large"}},
        {"huge body by length",
         "POST / HTTP/1.1\r\nContent-Length: 3000000\r\n\r\n" + std::string(3'000'000, 'b'),
         {"HTTP/1.1 413 Payload Too Large"}},
        {"huge body until close",
         "POST / HTTP/1.1\r\n\r\n" + std::string(3'000'000, 'b'),
         {"HTTP/1.1 413 Payload Too Large"}},
        {"huge chunked body",
         "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n100000\r\n" + std::string(0x100000, 'c') +
             "\r\n100000\r\n" + std::string(0x100000, 'c') + "\r\n0\r\n\r\n",
         {"HTTP/1.1 413 Payload Too Large"}},
        {"length larger than the body",
         "POST / HTTP/1.1\r\n" + form + "Content-Length: 100\r\n\r\ntask=short",
         {"HTTP/1.1 400 Bad Request", ""}},
        {"length smaller than the body",
         "POST / HTTP/1.1\r\n" + form + "Content-Length: 8\r\n\r\ntask=cutand more",
         {"HTTP/1.1 200 OK"}},
        {"negative length",
         "POST / HTTP/1.1\r\n" + form + "Content-Length: -5\r\n\r\ntask=neg",
         {"HTTP/1.1 400 Bad Request"}},
        {"length no number", "POST / HTTP/1.1\r\nContent-Length: ten\r\n\r\n", {"HTTP/1.1 400 Bad Request"}},
        {"length twice, differing",
         "POST / HTTP/1.1\r\n" + form + "Content-Length: 8\r\nContent-Length: 9\r\n\r\ntask=dup",
         {"HTTP/1.1 400 Bad Request"}},
        {"length twice, the same",
         "POST / HTTP/1.1\r\n" + form + "Content-Length: 8\r\nContent-Length: 8\r\n\r\ntask=two",
         {"HTTP/1.1 400 Bad Request", "HTTP/1.1 200 OK"}},
        {"chunked body",
         "POST / HTTP/1.1\r\n" + form + "Transfer-Encoding: chunked\r\n\r\n5\r\ntask=\r\n7\r\nchunked\r\n0\r\n\r\n",
         {"HTTP/1.1 200 OK"}},
        {"chunked, bad size",
         "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n",
         {"HTTP/1.1 400 Bad Request"}},
        {"chunked and a length",
         "POST / HTTP/1.1\r\n" + form + "Content-Length: 4\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
         {"HTTP/1.1 400 Bad Request", "HTTP/1.1 200 OK"}},
        {"chunked, cut off",
         "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc",
         {"HTTP/1.1 400 Bad Request", ""}},
        {"pipelined", "GET /?task=first HTTP/1.1\r\n\r\nGET /?task=second HTTP/1.1\r\n\r\n", {"HTTP/1.1 200 OK"}},
        {"unknown method", "BREW /?task=coffee HTTP/1.1\r\n\r\n", {"HTTP/1.1 200 OK"}},
        {"known method not served", "DELETE /?task=gone HTTP/1.1\r\n\r\n", {"HTTP/1.1 200 OK"}},
        {"lower-case method", "get /?task=lower HTTP/1.1\r\n\r\n", {"HTTP/1.1 200 OK"}},
        {"method of 1000 letters",
         std::string(1000, 'G') + " / HTTP/1.1\r\n\r\n",
         {"HTTP/1.1 200 OK", "HTTP/1.1 400 Bad Request"}},
        {"NUL in the target",
         std::string("GET /?task=a\0b HTTP/1.1\r\n\r\n", 27),
         {"HTTP/1.1 400 Bad Request", "", "HTTP/1.1 200 OK"}},
        {"NUL in a header", std::string("GET / HTTP/1.1\r\nX: a\0b\r\n\r\n", 27), {"HTTP/1.1 400 Bad Request", ""}},
        {"non-ASCII target", "GET /?task=caf\xE9\xFF\x80 HTTP/1.1\r\n\r\n", {"HTTP/1.1 200 OK"}},
        {"non-ASCII header name", "GET / HTTP/1.1\r\nX-\xE9: a\r\n\r\n", {"HTTP/1.1 400 Bad Request"}},
        {"many small headers", "GET / HTTP/1.1\r\n" + manyHeaders + "\r\n", {"HTTP/1.1 200 OK"}},
        {"bare line feeds", "GET /?task=lf HTTP/1.1\n\n", {"HTTP/1.1 200 OK", "HTTP/1.1 400 Bad Request", ""}},
        {"HTTP/2 preface", "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", {"HTTP/1.1 200 OK", "HTTP/1.1 400 Bad Request"}},
        {"expect continue",
         "POST / HTTP/1.1\r\n" + form + "Expect: 100-continue\r\nContent-Length: 9\r\n\r\ntask=cont",
         {"HTTP/1.1 100 Continue", "HTTP/1.1 200 OK"}},
        {"no blank in the request line", "GARBAGE\r\n\r\n", {""}},
        {"cut off in the request line", "GET /?task=nev", {"", "HTTP/1.1 400 Bad Request"}},
        {"cut off in the headers", "GET /?task=never HTTP/1.1\r\nHost: x\r\n", {"", "HTTP/1.1 400 Bad Request"}},
        {"only line breaks", "\r\n\r\n\r\n", {"", "HTTP/1.1 400 Bad Request"}},
        {"nothing at all", "", {""}},
    };
    int answered = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Exchange exchange = Talk(port, c.bytes, c.closeSending);
        EXPECT_FALSE(exchange.hung);
        const std::string status = StatusLine(exchange.reply);
        EXPECT_NE(std::find(c.answers.begin(), c.answers.end(), status), c.answers.end())
            << "answered \"" << status << "\"" << (exchange.reset ? " and reset" : "");
        std::printf("malformed: %-30s %s\n", c.name.c_str(),
                    status.empty() ? "closed without an answer" : status.c_str());
        if (!status.empty()) {
            ++answered;
            EXPECT_FALSE(exchange.reset) << "the answer may be lost to a reset";
        }
        const std::string next = TryGetPage(port, "/about");
        EXPECT_EQ(StatusLine(next), "HTTP/1.1 200 OK") << "the next request after it";
    }
    EXPECT_EQ(pellora->Stop(SIGTERM), 0) << pellora->Stderr();
    // What was stored: the form and query tasks of the requests that were served, the first request
    // of a pipelined pair only, and nothing of a request that never arrived whole.
    const std::vector<std::string> tasks = ReadDataFile(dataPath).tasks;
    for (const char* task : {"cut", "chunked", "first", "lower", "caf\xE9\xFF\x80", "cont"})
        EXPECT_NE(std::find(tasks.begin(), tasks.end(), task), tasks.end()) << task;
    for (const char* task : {"second", "coffee", "gone", "never", "nev", "neg", "dup", "short"})
        EXPECT_EQ(std::find(tasks.begin(), tasks.end(), task), tasks.end()) << task;
    std::printf("malformed: %zu bad requests tried, %d answered, %zu closed without an answer; the next request "
                "served after each\n",
                cases.size(), answered, cases.size() - static_cast<size_t>(answered));
}

} // namespace
