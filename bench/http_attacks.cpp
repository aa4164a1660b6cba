// The running program under the attacks its HTTP layer is bounded against, on loopback: idle
// connections from many addresses, floods of connections from one address and from many, clients that
// ask for the long task list and never read it, and forms of a megabyte of "&". For each it prints the
// program's peak memory (resident set, sampled every 5 ms) and how long a normal request from another
// address takes meanwhile. Clients on 127.0.0.2, 127.0.0.3 ... count as other hosts.
//
// Usage: http_attacks <path/to/pellora> [tasks]   (default 10,000 tasks: a task list page of ~4 MB)
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// One client socket, connected from a loopback address of our choice.
class Client {
public:
    Client(uint16_t port, int host, int receiveBuffer = 0)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) return;
        if (receiveBuffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        const timeval limit{2, 0}; // a connect the server's listen queue drops gives up after this
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        // The local port is chosen at connect, by the whole address pair: binding first would search
        // for a port free on its own, which grows slow with thousands of connections.
        const int late = 1;
        ::setsockopt(fd_, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &late, sizeof late);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(0x7F000000u | static_cast<uint32_t>(host));
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(port);
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            ::connect(fd_, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~Client()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool Connected() const { return fd_ >= 0; }
    bool Send(const std::string& bytes)
    {
        std::size_t sent = 0;
        while (fd_ >= 0 && sent < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return fd_ >= 0;
    }
    // Everything until the server closes, within the limit.
    std::string ReadAll(std::chrono::milliseconds limit = 20s)
    {
        std::string reply;
        const auto deadline = Clock::now() + limit;
        std::vector<char> buffer(256 * 1024);
        while (fd_ >= 0 && Clock::now() < deadline) {
            pollfd ready{fd_, POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (::poll(&ready, 1, static_cast<int>(std::max<long>(1, left.count()))) <= 0) continue;
            const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
            if (n <= 0) break;
            reply.append(buffer.data(), static_cast<std::size_t>(n));
        }
        return reply;
    }

private:
    int fd_ = -1;
};

std::string Status(const std::string& reply)
{
    return reply.empty() ? "(closed)" : reply.substr(9, 3);
}

long ResidentKilobytes(pid_t pid, const char* field = "VmRSS:")
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return 0;
}

// Samples the program's resident memory while an attack runs.
class MemoryWatch {
public:
    explicit MemoryWatch(pid_t pid)
        : pid_(pid), thread_([this] {
              while (!stop_) {
                  peak_ = std::max(peak_.load(), ResidentKilobytes(pid_));
                  std::this_thread::sleep_for(5ms);
              }
          })
    {
    }
    ~MemoryWatch() { Stop(); }
    long Stop()
    {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return peak_;
    }

private:
    pid_t pid_;
    std::atomic<bool> stop_{false};
    std::atomic<long> peak_{0};
    std::thread thread_;
};

std::size_t OpenDescriptors(pid_t pid)
{
    std::size_t count = 0;
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    if (DIR* directory = ::opendir(folder.c_str())) {
        while (::readdir(directory) != nullptr) ++count;
        ::closedir(directory);
    }
    return count;
}

// Waits until the program's open descriptors stop changing (for half a second; at most 15 s): the
// connections of a flood that the listen queue could not take at once arrive again after a second or
// two, and a normal request should be timed in the steady state, not against the system's queue.
void WaitUntilSettled(pid_t pid)
{
    std::size_t last = OpenDescriptors(pid);
    int steady = 0;
    for (int i = 0; i < 150 && steady < 5; ++i) {
        std::this_thread::sleep_for(100ms);
        const std::size_t now = OpenDescriptors(pid);
        steady = now == last ? steady + 1 : 0;
        last = now;
    }
}

// Opens connections at a pace the listen queue (15) can follow on a busy machine: a flood faster than
// that is dropped by the system before the program sees it.
void OpenConnections(std::vector<std::unique_ptr<Client>>& held, uint16_t port, int count,
                     const std::function<int(int)>& host)
{
    for (int i = 0; i < count; ++i) {
        held.push_back(std::make_unique<Client>(port, host(i)));
        if (i % 10 == 9) std::this_thread::sleep_for(1ms);
    }
}

struct Timing {
    double medianMs = 0, worstMs = 0;
    std::string statuses;
};

// A normal request, several times, from an address of its own; how long each took to be answered.
Timing NormalRequests(uint16_t port, const std::string& path, int host, int count = 20)
{
    std::vector<double> times;
    std::string statuses;
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        Client client(port, host);
        client.Send("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        const std::string status = Status(client.ReadAll());
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (statuses.find(status) == std::string::npos) statuses += (statuses.empty() ? "" : ",") + status;
        std::this_thread::sleep_for(10ms);
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back(), statuses};
}

void Report(const std::string& attack, long restKb, long peakKb, const Timing& small, const Timing& list)
{
    std::printf("%-46s %7.1f MB %+7.1f MB   /add %6.2f / %7.2f ms %-8s   / %7.2f / %7.2f ms %s\n", attack.c_str(),
                peakKb / 1024.0, (peakKb - restKb) / 1024.0, small.medianMs, small.worstMs, small.statuses.c_str(),
                list.medianMs, list.worstMs, list.statuses.c_str());
    std::fflush(stdout);
}

uint16_t FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

// The program in a folder of its own, without a display, on a port of its own; its data file stays in
// the folder from one start to the next.
class Program {
public:
    explicit Program(const std::string& executable)
    {
        char folderTemplate[] = "/tmp/pellora-attacks.XXXXXX";
        folder_ = ::mkdtemp(folderTemplate);
        exe_ = folder_ + "/pellora";
        if (std::system(("cp '" + executable + "' '" + exe_ + "'").c_str()) != 0)
            throw std::runtime_error("cannot copy " + executable);
    }
    ~Program()
    {
        Stop();
        std::system(("rm -rf '" + folder_ + "'").c_str());
    }

    void Start()
    {
        port_ = FreePort();
        std::ofstream(folder_ + "/pellora.ini") << "[settings]\nserviceport=" << port_ << "\n";
        pid_ = ::fork();
        if (pid_ == 0) {
            const int out = ::open((folder_ + "/pellora.out").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            ::dup2(out, 1);
            ::dup2(out, 2);
            ::unsetenv("DISPLAY");
            ::unsetenv("WAYLAND_DISPLAY");
            ::execl(exe_.c_str(), exe_.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int i = 0; i < 100; ++i) {
            std::this_thread::sleep_for(100ms);
            if (Client(port_, 1).Connected()) return;
        }
        throw std::runtime_error("pellora did not start");
    }
    // Shuts the program down in order (it saves its tasks).
    void Stop()
    {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    pid_t Pid() const { return pid_; }
    uint16_t Port() const { return port_; }

private:
    std::string folder_, exe_;
    pid_t pid_ = -1;
    uint16_t port_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: http_attacks <path/to/pellora> [tasks]\n");
        return 2;
    }
    const int tasks = argc > 2 ? std::atoi(argv[2]) : 10000;
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);

    // The tasks, added once the way browsers add them; every attack then meets a fresh program that
    // loads them, so that what one attack left in memory does not count for the next.
    Program program(argv[1]);
    program.Start();
    for (int i = 1; i <= tasks; ++i) {
        const std::string body = "date=" + std::to_string(i % 28 + 1) + ".3.2024&person=Person+" + std::to_string(i) +
                                 "&task=Task+number+" + std::to_string(i) +
                                 "%3A+buy+milk%2C+call+back+%26+file+the+report";
        Client client(program.Port(), 1);
        client.Send("POST /add HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n" + body);
        client.ReadAll();
    }
    Client probe(program.Port(), 1);
    probe.Send("GET / HTTP/1.1\r\n\r\n");
    const std::size_t pageBytes = probe.ReadAll().size();
    program.Stop();

    std::printf("pellora with %d tasks (task list page %zu bytes); a fresh program for each attack; attacks from "
                "127.0.0.2 and up, normal requests from 127.0.0.1\n",
                tasks, pageBytes);
    std::printf("%-46s %10s %10s   %-33s   %s\n", "attack", "peak RSS", "over rest", "normal GET /add: median / worst",
                "GET / (task list)");
    std::vector<std::unique_ptr<Client>> held;
    const auto run = [&](const std::string& name, const std::function<void(uint16_t port)>& attack) {
        program.Start();
        const pid_t pid = program.Pid();
        const long restKb = ResidentKilobytes(pid);
        MemoryWatch watch(pid);
        attack(program.Port());
        WaitUntilSettled(pid);
        const Timing small = NormalRequests(program.Port(), "/add", 1);
        const Timing list = NormalRequests(program.Port(), "/", 1, 5);
        Report(name, restKb, watch.Stop(), small, list);
        held.clear();
        program.Stop();
    };

    run("none (at rest)", [](uint16_t) {});

    run("1,000 idle connections from 8 addresses",
        [&](uint16_t port) { OpenConnections(held, port, 1000, [](int i) { return 2 + i % 8; }); });

    run("3,000 connections from one address",
        [&](uint16_t port) { OpenConnections(held, port, 3000, [](int) { return 2; }); });

    run("10,000 connections from 40 addresses",
        [&](uint16_t port) { OpenConnections(held, port, 10000, [](int i) { return 2 + i % 40; }); });

    run("300 clients not reading the task list page", [&](uint16_t port) {
        for (int i = 0; i < 300; ++i) {
            held.push_back(std::make_unique<Client>(port, 2 + i % 30, 4096));
            held.back()->Send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        }
        std::this_thread::sleep_for(2s); // the pages are built and wait to be taken
    });

    run("100 forms of 1 MiB of \"&\", 20 a second", [&](uint16_t port) {
        const std::string body(1024 * 1024, '&');
        const std::string request = "POST / HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                    "Content-Length: " +
                                    std::to_string(body.size()) + "\r\n\r\n" + body;
        std::vector<std::thread> senders;
        for (int i = 0; i < 100; ++i) {
            senders.emplace_back([&, i] {
                Client client(port, 2 + i % 10);
                client.Send(request);
                client.ReadAll();
            });
            std::this_thread::sleep_for(50ms);
        }
        for (auto& sender : senders) sender.join();
    });

    run("200 bodies of 1 MiB announced, half sent", [&](uint16_t port) {
        for (int i = 0; i < 200; ++i) {
            held.push_back(std::make_unique<Client>(port, 2 + i % 20));
            held.back()->Send("POST / HTTP/1.1\r\nContent-Length: 1048576\r\n\r\n" + std::string(512 * 1024, '&'));
        }
    });
    return 0;
}
