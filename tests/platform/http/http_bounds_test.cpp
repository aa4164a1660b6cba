// The HTTP server's bounds under attack, on real loopback sockets: floods of connections from one
// address and from many, clients that do not read a large page, request bodies that add up, a form
// of a megabyte of "&". Each time a normal request is still answered and what the server holds stays
// within its budget. Clients on 127.0.0.2, 127.0.0.3 ... count as other hosts.
#include "platform/http/http_server.h"
#include "tests/support/loopback_client.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace pellora;

namespace {

using namespace std::chrono_literals;

const std::string kPage = "<html>page</html>";
// Longer than what the system's socket buffers take in (a few MB on loopback), so that a client that
// does not read leaves most of it waiting in the server.
const std::string kBigPage(12 * 1024 * 1024, 'p');

std::string OkReply(const std::string& page)
{
    return "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " + std::to_string(page.size()) +
           "\r\nServer: Pellora\r\n\r\n" + page;
}

std::string StatusLine(const std::string& reply)
{
    return reply.substr(0, reply.find("\r\n"));
}

class HttpBoundsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server_.defaultPort = 0;
        server_.bindings = {"127.0.0.1"};
        server_.serverSoftware = "Pellora";
        server_.handlerThreads = 2;
        server_.onCommand = [this](const ConnectionInfo&, const HttpRequest& request, HttpResponse& response) {
            fieldCount_ = request.fields.size();
            response.contentText = request.path == "/big" ? kBigPage : kPage;
        };
    }

    void Start()
    {
        server_.SetActive(true);
        port_ = server_.BoundPort();
        ASSERT_NE(port_, 0);
    }

    std::string Get(const std::string& path, const std::string& from = "")
    {
        LoopbackClient client("127.0.0.1", port_, from);
        client.Send("GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n");
        return client.ReadUntilClosed();
    }

    // Waits, a bounded time, until the server's counters satisfy the condition.
    bool WaitFor(const std::function<bool(const HttpStatistics&)>& condition)
    {
        for (int i = 0; i < 200; ++i) {
            if (condition(server_.Statistics())) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    HttpServer server_;
    uint16_t port_ = 0;
    std::atomic<std::size_t> fieldCount_{0};
};

TEST_F(HttpBoundsTest, FloodFromOneAddressClosesItsOwnIdleConnectionsAndOthersAreServed)
{
    server_.limits.maxConnectionsPerAddress = 8;
    Start();
    std::vector<std::unique_ptr<LoopbackClient>> idle;
    for (int i = 0; i < 30; ++i) idle.push_back(std::make_unique<LoopbackClient>("127.0.0.1", port_));
    ASSERT_TRUE(WaitFor([](const HttpStatistics& s) { return s.evictedConnections >= 22; }));
    EXPECT_LE(server_.Statistics().openConnections, 8u);
    // The longest idle went first, without a reply.
    EXPECT_EQ(idle.front()->ReadUntilClosed(), "");

    // A real request from the same address makes its room too, and another host is not touched.
    EXPECT_EQ(Get("/"), OkReply(kPage));
    EXPECT_EQ(Get("/", "127.0.0.2"), OkReply(kPage));
    EXPECT_EQ(server_.Statistics().refusedConnections, 0u);
}

TEST_F(HttpBoundsTest, FloodFromManyAddressesClosesTheLongestIdleAnywhere)
{
    server_.limits.maxConnectionsPerAddress = 8;
    server_.limits.maxConnections = 24;
    Start();
    EXPECT_EQ(server_.ConnectionCap(), 24u);
    std::vector<std::unique_ptr<LoopbackClient>> idle;
    for (int host = 2; host <= 9; ++host)
        for (int i = 0; i < 6; ++i)
            idle.push_back(std::make_unique<LoopbackClient>("127.0.0.1", port_, "127.0.0." + std::to_string(host)));
    ASSERT_TRUE(WaitFor([](const HttpStatistics& s) { return s.evictedConnections >= 24; }));
    EXPECT_LE(server_.Statistics().openConnections, 24u);
    EXPECT_EQ(idle.front()->ReadUntilClosed(), ""); // 127.0.0.2's first: the longest idle of all

    EXPECT_EQ(Get("/"), OkReply(kPage));
    EXPECT_EQ(Get("/", "127.0.0.9"), OkReply(kPage));
}

TEST_F(HttpBoundsTest, WhenNoConnectionIsIdleANewOneIsClosedAtOnce)
{
    server_.limits.maxConnections = 6;
    server_.limits.requestTimeout = 1500ms;
    Start();
    // Each has sent its request line: none may be closed to make room.
    std::vector<std::unique_ptr<LoopbackClient>> busy;
    for (int i = 0; i < 6; ++i) {
        busy.push_back(std::make_unique<LoopbackClient>("127.0.0.1", port_, "127.0.0." + std::to_string(2 + i)));
        busy.back()->Send("GET / HTTP/1.1\r\nHost: x\r\n");
    }
    ASSERT_TRUE(WaitFor([](const HttpStatistics& s) { return s.openConnections == 6; }));
    LoopbackClient late("127.0.0.1", port_);
    EXPECT_EQ(late.ReadUntilClosed(2s), "");
    EXPECT_GE(server_.Statistics().refusedConnections, 1u);

    // Their requests complete and are answered; the stalled ones time out and make room.
    busy[0]->Send("\r\n");
    EXPECT_EQ(busy[0]->ReadUntilClosed(), OkReply(kPage));
    EXPECT_EQ(StatusLine(busy[1]->ReadUntilClosed()), "HTTP/1.1 408 Request Timeout");
    EXPECT_EQ(Get("/"), OkReply(kPage));
}

TEST_F(HttpBoundsTest, RepliesHeldForClientsThatDoNotReadStayWithinTheBudget)
{
    server_.limits.memoryBudget = 64 * 1024 * 1024;
    server_.limits.memoryPerAddress = 24 * 1024 * 1024;
    server_.limits.writeTimeout = 3s;
    Start();
    // Each asks for a long page and never reads: its reply waits in the server.
    std::vector<std::unique_ptr<LoopbackClient>> stalled;
    for (int i = 0; i < 8; ++i) {
        stalled.push_back(std::make_unique<LoopbackClient>("127.0.0.1", port_, "", 4096));
        stalled.back()->Send("GET /big HTTP/1.1\r\nHost: x\r\n\r\n");
    }
    ASSERT_TRUE(WaitFor([](const HttpStatistics& s) { return s.busyRefusals >= 1; }));
    const HttpStatistics during = server_.Statistics();
    EXPECT_GE(during.heldBytes, kBigPage.size());
    // The address's share, plus at most one page for each handler thread admitted just before.
    EXPECT_LE(during.peakHeldBytes, server_.limits.memoryPerAddress + 2 * (kBigPage.size() + 4096));
    EXPECT_LE(during.peakHeldBytes, server_.limits.memoryBudget);

    // That address is told to wait, in the usual reply form; another host gets its page.
    const std::string busy = Get("/");
    EXPECT_EQ(StatusLine(busy), "HTTP/1.1 503 Service Unavailable");
    EXPECT_NE(busy.find("\r\nConnection: close\r\nContent-Length: "), std::string::npos);
    EXPECT_EQ(Get("/big", "127.0.0.2"), OkReply(kBigPage));

    // The replies are dropped at their time-out, and with them what they held.
    ASSERT_TRUE(WaitFor([](const HttpStatistics& s) { return s.heldBytes == 0; }));
    EXPECT_EQ(Get("/"), OkReply(kPage));
}

TEST_F(HttpBoundsTest, RequestBodiesBeingReadCountAgainstTheBudget)
{
    server_.limits.memoryBudget = 8 * 1024 * 1024;
    server_.limits.memoryPerAddress = 2 * 1024 * 1024 + 512 * 1024;
    server_.limits.requestTimeout = 2s;
    Start();
    const std::string head = "POST / HTTP/1.1\r\nContent-Length: 1048576\r\n\r\n";
    LoopbackClient first("127.0.0.1", port_);
    first.Send(head + "abc");
    LoopbackClient second("127.0.0.1", port_);
    second.Send(head + "abc");
    ASSERT_TRUE(WaitFor([](const HttpStatistics& s) { return s.heldBytes >= 2 * 1048576u; }));
    // A third megabyte from the same address is more than its share.
    LoopbackClient third("127.0.0.1", port_);
    third.Send(head + "abc");
    EXPECT_EQ(StatusLine(third.ReadUntilClosed()), "HTTP/1.1 503 Service Unavailable");
    EXPECT_EQ(Get("/", "127.0.0.2"), OkReply(kPage));
    EXPECT_LE(server_.Statistics().peakHeldBytes, server_.limits.memoryPerAddress + 4096);
    // A body that does arrive is served.
    first.Send(std::string(1048576 - 3, 'x'));
    EXPECT_EQ(first.ReadUntilClosed(), OkReply(kPage));
}

TEST_F(HttpBoundsTest, AFormOfAMegabyteOfAmpersandsIsServed)
{
    Start();
    const std::string body(1024 * 1024, '&');
    LoopbackClient client("127.0.0.1", port_);
    client.Send("POST / HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n\r\n" + body);
    EXPECT_EQ(client.ReadUntilClosed(), OkReply(kPage));
    EXPECT_EQ(fieldCount_.load(), body.size()); // one empty line per "&"
    EXPECT_LE(server_.Statistics().peakHeldBytes, 2 * body.size());
    EXPECT_EQ(Get("/"), OkReply(kPage));
}

// A process that starts with a low soft limit (as under many service managers) gets the hard one,
// and the connection cap stays below it. Run in a child, so that this process keeps its own limit.
TEST(HttpDescriptorLimit, ActivationRaisesTheSoftLimitToTheHardOne)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max < 200) _exit(3);
        limit.rlim_cur = 128;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(3);
        HttpServer server;
        server.bindings = {"127.0.0.1"};
        server.defaultPort = 0;
        server.limits.maxConnections = 1'000'000;
        server.SetActive(true);
        rlimit raised{};
        getrlimit(RLIMIT_NOFILE, &raised);
        const bool ok = raised.rlim_cur == raised.rlim_max &&
                        server.ConnectionCap() == raised.rlim_cur - server.limits.spareDescriptors;
        server.SetActive(false);
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "the hard limit cannot be tried here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
