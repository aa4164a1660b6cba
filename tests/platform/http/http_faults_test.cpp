// Failures on the server's own threads: an allocation that fails (std::bad_alloc) on the I/O thread or
// on a handler thread outside the handler drops just that connection, is counted, and the server goes
// on serving. The failure is real: this program's operator new fails once, on the named thread, when
// told to.
#include "platform/http/http_server.h"
#include "tests/support/loopback_client.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

// While armed, the allocation on the named thread (the server names its threads) after gPassing more
// allocations there fails, once.
std::atomic<bool> gArmed{false};
std::atomic<int> gPassing{0};
char gFailingThread[16] = {};

bool FailHere()
{
    if (!gArmed.load(std::memory_order_acquire)) return false;
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    if (std::strcmp(name, gFailingThread) != 0) return false;
    if (gPassing.fetch_sub(1) > 0) return false;
    return gArmed.exchange(false);
}

void FailAllocationOn(const char* threadName, int passing)
{
    std::strncpy(gFailingThread, threadName, sizeof gFailingThread - 1);
    gPassing = passing;
    gArmed.store(true, std::memory_order_release);
}

void FailNextAllocationOn(const char* threadName)
{
    FailAllocationOn(threadName, 0);
}

} // namespace

void* operator new(std::size_t size)
{
    if (FailHere()) throw std::bad_alloc();
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

// The replaced operator new takes its memory from malloc, so free is the matching release. An
// optimising GCC, inlining these into code that called new, sees free meet memory from "operator new"
// and warns; the pair is consistent, so that warning is off here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
#pragma GCC diagnostic pop

using namespace pellora;

namespace {

const std::string kPage = "<html>page</html>";
const std::string kReply =
    "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 17\r\nServer: Pellora\r\n\r\n<html>page</html>";

class HttpFaultsTest : public ::testing::Test {
protected:
    void Start(bool answerOnIoThread)
    {
        server_.defaultPort = 0;
        server_.bindings = {"127.0.0.1"};
        server_.serverSoftware = "Pellora";
        server_.onCommand = [](const ConnectionInfo&, const HttpRequest&, HttpResponse& response) {
            response.contentText = kPage;
        };
        if (answerOnIoThread) server_.canAnswerOnIoThread = [] { return true; };
        server_.SetActive(true);
        port_ = server_.BoundPort();
    }

    HttpServer server_;
    uint16_t port_ = 0;
};

TEST_F(HttpFaultsTest, AFailureOnTheIoThreadDropsOneConnectionAndTheServerGoesOn)
{
    Start(true);
    ASSERT_EQ(Exchange(port_, "GET / HTTP/1.1\r\nHost: x\r\n\r\n"), kReply);
    FailNextAllocationOn("http-io");
    EXPECT_EQ(Exchange(port_, "GET / HTTP/1.1\r\nHost: x\r\n\r\n"), ""); // closed, no reply
    EXPECT_FALSE(gArmed.load());
    EXPECT_EQ(server_.Statistics().failures, 1u);
    EXPECT_EQ(Exchange(port_, "GET / HTTP/1.1\r\nHost: x\r\n\r\n"), kReply);
    EXPECT_EQ(server_.Statistics().openConnections, 0u);
}

// The request is answered on the I/O thread here, so every allocation for it is made there: making each
// one fail in turn passes a failure through every step (accept, reading, answering, writing).
TEST_F(HttpFaultsTest, AFailureAtAnyStepOnTheIoThreadEndsOnlyThatRequest)
{
    Start(true);
    const std::string request =
        "POST /add?x=1 HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
        "Content-Length: 6\r\n\r\ntask=y";
    const std::string error = "HTTP/1.1 500 Internal Server Error\r\n";
    std::size_t dropped = 0;
    bool passedEveryStep = false;
    for (int passing = 0; passing < 200 && !passedEveryStep; ++passing) {
        FailAllocationOn("http-io", passing);
        const std::string reply = Exchange(port_, request);
        passedEveryStep = gArmed.exchange(false); // the request needed fewer allocations than that
        if (reply.empty()) {
            ++dropped;
        } else if (reply.rfind(error, 0) != 0) { // a failure inside the handler gets its 500 reply
            EXPECT_EQ(reply, kReply) << "failing allocation " << passing;
        }
        EXPECT_EQ(Exchange(port_, "GET / HTTP/1.1\r\n\r\n"), kReply) << "after failing allocation " << passing;
    }
    EXPECT_TRUE(passedEveryStep);
    EXPECT_GT(dropped, 10u); // accept, reading and writing all allocate
    const HttpStatistics statistics = server_.Statistics();
    EXPECT_EQ(statistics.failures, dropped);
    EXPECT_EQ(statistics.openConnections, 0u);
    EXPECT_EQ(statistics.heldBytes, 0u);
}

TEST_F(HttpFaultsTest, AFailureOnAHandlerThreadOutsideTheHandlerDropsOneConnection)
{
    Start(false);
    ASSERT_EQ(Exchange(port_, "GET / HTTP/1.1\r\nHost: x\r\n\r\n"), kReply);
    // The handler thread's first allocation for a request is its view of the headers: before the
    // handler runs, so no 500 reply but a dropped connection.
    FailNextAllocationOn("http-handler");
    EXPECT_EQ(Exchange(port_, "GET /?a=1 HTTP/1.1\r\nHost: x\r\n\r\n"), "");
    EXPECT_FALSE(gArmed.load());
    EXPECT_EQ(server_.Statistics().failures, 1u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Exchange(port_, "GET / HTTP/1.1\r\nHost: x\r\n\r\n"), kReply);
}

TEST_F(HttpFaultsTest, AFailureInsideTheHandlerStillGetsItsErrorReply)
{
    server_.defaultPort = 0;
    server_.bindings = {"127.0.0.1"};
    server_.serverSoftware = "Pellora";
    server_.onCommand = [](const ConnectionInfo&, const HttpRequest&, HttpResponse& response) {
        FailNextAllocationOn("http-handler");
        response.contentText = std::string(100, 'x'); // the allocation fails here
    };
    server_.SetActive(true);
    const std::string message = std::bad_alloc().what();
    EXPECT_EQ(Exchange(server_.BoundPort(), "GET / HTTP/1.1\r\n\r\n"),
              "HTTP/1.1 500 Internal Server Error\r\nConnection: close\r\nContent-Length: " +
                  std::to_string(message.size()) + "\r\nServer: Pellora\r\n\r\n" + message);
    EXPECT_EQ(server_.Statistics().failures, 0u);
}

} // namespace
