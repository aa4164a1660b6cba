// The HTTP server on a real loopback socket, spoken to in raw bytes.
#include "platform/http/http_server.h"
#include "tests/support/loopback_client.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace pellora;

namespace {

using namespace std::chrono_literals;

// The page every handled request gets; its 17 bytes become the Content-Length that OkHead puts in
// each expected reply.
const std::string kPage = "<html>page</html>";

// The exact head of a successful reply: the status line and then Connection, Content-Length and
// Server in that order, so any change to the header set or order fails every comparison built on
// it.
std::string OkHead(std::size_t length)
{
    return "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " + std::to_string(length) +
           "\r\nServer: Pellora\r\n\r\n";
}

// Copies the parsed form fields into a plain vector so that gtest can compare them against a
// braced list and print both when they differ.
std::vector<std::string> Lines(const FormFields& fields)
{
    return std::vector<std::string>(fields.begin(), fields.end());
}

// The reply for methods the handler never sees: no Content-Length and no body, only the status
// line, two headers and the empty line.
const std::string kDefaultReply = "HTTP/1.1 200 OK\r\nConnection: close\r\nServer: Pellora\r\n\r\n";

// If the reply has no CRLF, find gives npos and substr(0, npos) returns the whole reply, so an
// empty or cut-short reply still yields something to compare.
std::string StatusLine(const std::string& reply)
{
    return reply.substr(0, reply.find("\r\n"));
}

// Gives an empty body when there is no blank line at all, so a reply without a header end is not
// mistaken for one with a body.
std::string BodyOf(const std::string& reply)
{
    const auto end = reply.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : reply.substr(end + 4);
}

// A gate the handler can be made to wait at, to hold a request inside the handler.
class Gate {
public:
    // The flag is set under the lock before notifying, so a waiter that checks it in between
    // cannot miss the change; once opened, the gate stays open.
    void Open()
    {
        std::lock_guard<std::mutex> guard(lock_);
        open_ = true;
        changed_.notify_all();
    }
    // The predicate form returns at once if Open already ran and also absorbs spurious wake-ups.
    void Wait()
    {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait(guard, [this] { return open_; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool open_ = false;
};

// The handler runs on the server's threads while the test body reads what it recorded, so seen_
// and peers_ are guarded by lock_ and handlerFinished_ is atomic.
class HttpServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server_.defaultPort = 0;
        server_.bindings = {"127.0.0.1"};
        server_.serverSoftware = "Pellora";
        // Records every request before acting on it, so even the /fail and /hold requests show up
        // in Seen().
        server_.onCommand = [this](const ConnectionInfo& context, const HttpRequest& request, HttpResponse& response) {
            {
                std::lock_guard<std::mutex> guard(lock_);
                seen_.push_back(request);
                peers_.push_back(context.peerIp);
            }
            if (request.path == "/fail") throw std::runtime_error("'abc' is not a valid integer value");
            if (request.path == "/hold") {
                // entered_ is a single promise, so a test may send only one /hold request; a
                // second one would set it twice and make set_value throw.
                entered_.set_value();
                gate_.Wait();
                handlerFinished_ = true;
            }
            response.contentText = kPage;
        };
    }

    void Start()
    {
        // defaultPort 0 lets the system pick a free port, and BoundPort reports which one was
        // taken. An ASSERT inside a helper only returns from the helper, not from the test.
        server_.SetActive(true);
        port_ = server_.BoundPort();
        ASSERT_NE(port_, 0);
    }

    std::vector<HttpRequest> Seen()
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Returns a copy taken under the lock, so callers can inspect it while handler threads
        // keep appending.
        return seen_;
    }

    HttpRequest OnlyRequest()
    {
        auto seen = Seen();
        EXPECT_EQ(seen.size(), 1u);
        // Falls back to an empty request rather than calling front() on an empty vector; the
        // failed EXPECT already reports the count.
        return seen.empty() ? HttpRequest{} : seen.front();
    }

    HttpServer server_;
    uint16_t port_ = 0;
    std::mutex lock_;
    std::vector<HttpRequest> seen_;
    std::vector<std::string> peers_;
    std::promise<void> entered_;
    Gate gate_;
    std::atomic<bool> handlerFinished_{false};
};

TEST_F(HttpServerTest, GetReplyIsExactlyStatusThreeHeadersAndPage)
{
    Start();
    // %20 is decoded in the path but '+' stays literal there. The query stays raw and doubles as
    // formText, while fields turn '+' into a space and keep the bare "x" as it is.
    const std::string reply = Exchange(port_, "GET /a%20b+c?task=Buy+milk&x HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(reply, OkHead(kPage.size()) + kPage);

    const auto request = OnlyRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/a b+c");
    EXPECT_EQ(request.query, "task=Buy+milk&x");
    EXPECT_EQ(request.formText, "task=Buy+milk&x");
    EXPECT_EQ(Lines(request.fields), (std::vector<std::string>{"task=Buy milk", "x"}));
    EXPECT_EQ(request.remoteIp, "127.0.0.1");
    EXPECT_EQ(peers_.at(0), "127.0.0.1");
}

TEST_F(HttpServerTest, HeadGivesThePageHeadersWithoutBody)
{
    Start();
    EXPECT_EQ(Exchange(port_, "HEAD / HTTP/1.1\r\n\r\n"), OkHead(kPage.size()));
    // A lowercase HEAD to the failing path: the 500 keeps Content-Length 34, the length of the
    // handler's message, but the body is left off.
    EXPECT_EQ(
        Exchange(port_, "head /fail HTTP/1.1\r\n\r\n"),
        "HTTP/1.1 500 Internal Server Error\r\nConnection: close\r\nContent-Length: 34\r\nServer: Pellora\r\n\r\n");
    EXPECT_EQ(Seen().size(), 2u);
}

TEST_F(HttpServerTest, HandlerErrorBecomes500WithItsMessage)
{
    Start();
    const std::string message = "'abc' is not a valid integer value";
    EXPECT_EQ(Exchange(port_, "GET /fail HTTP/1.1\r\n\r\n"),
              "HTTP/1.1 500 Internal Server Error\r\nConnection: close\r\nContent-Length: " +
                  std::to_string(message.size()) + "\r\nServer: Pellora\r\n\r\n" + message);
}

TEST_F(HttpServerTest, OtherMethodsGetTheDefaultReplyAndNeverReachTheHandler)
{
    Start();
    // Each literal is copied into a std::string so it can be joined with the line ending; unknown,
    // lowercase and versionless methods all get the same default reply.
    for (const std::string line : {"DELETE / HTTP/1.1", "OPTIONS * HTTP/1.1", "PUT /x HTTP/1.1", "TRACE / HTTP/1.1",
                                   "delete /", "BREW /pot HTTP/1.1", "PATCH /add?task=x HTTP/1.1"})
        EXPECT_EQ(Exchange(port_, line + "\r\n\r\n"), kDefaultReply) << line;
    // A body announced with such a request is read and ignored.
    EXPECT_EQ(Exchange(port_, "PUT /x HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello"), kDefaultReply);
    // No request of these methods reached onCommand, including the PUT whose body was read.
    EXPECT_TRUE(Seen().empty());
}

TEST_F(HttpServerTest, MethodsAreMatchedWithoutRegardToCase)
{
    Start();
    // The method is compared case-insensitively for dispatch, but the following checks show it
    // reaches the handler with its case unchanged.
    EXPECT_EQ(Exchange(port_, "get / HTTP/1.1\r\n\r\n"), OkHead(kPage.size()) + kPage);
    EXPECT_EQ(Exchange(port_, "Post / HTTP/1.1\r\nContent-Length: 0\r\n\r\n"), OkHead(kPage.size()) + kPage);
    EXPECT_EQ(Exchange(port_, "hEaD / HTTP/1.1\r\n\r\n"), OkHead(kPage.size()));
    const auto seen = Seen();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].method, "get");
    EXPECT_EQ(seen[1].method, "Post");
    EXPECT_EQ(seen[2].method, "hEaD");
}

TEST_F(HttpServerTest, OneRequestPerConnectionWhateverTheClientAsks)
{
    Start();
    // The server closes after the reply; ReadUntilClosed would fail on a connection kept open.
    EXPECT_EQ(Exchange(port_, "GET / HTTP/1.1\r\nConnection: keep-alive\r\n\r\n"), OkHead(kPage.size()) + kPage);
    EXPECT_EQ(Exchange(port_, "GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n"), OkHead(kPage.size()) + kPage);
    // A second request sent right behind the first is not served, and the first reply still arrives.
    EXPECT_EQ(Exchange(port_, "GET /1 HTTP/1.1\r\n\r\nGET /2 HTTP/1.1\r\n\r\n"), OkHead(kPage.size()) + kPage);
    EXPECT_EQ(Seen().size(), 3u);
    EXPECT_EQ(Seen().back().path, "/1");
}

TEST_F(HttpServerTest, VersionlessAndOddlySpacedRequestLinesAreServed)
{
    Start();
    EXPECT_EQ(Exchange(port_, "GET /x\r\n\r\n"), OkHead(kPage.size()) + kPage);
    // A leading empty line, doubled spaces and bare LF line ends are all accepted.
    EXPECT_EQ(Exchange(port_, "\r\nGET  /y  HTTP/1.1\n\n"), OkHead(kPage.size()) + kPage);
    const auto seen = Seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].path, "/x");
    EXPECT_EQ(seen[1].path, "/y");
}

TEST_F(HttpServerTest, RequestLineWithoutBlankIsClosedWithoutReply)
{
    Start();
    // A request line with no space after the method, or one ended by the connection closing, gets
    // no reply at all, not even a 400.
    EXPECT_EQ(Exchange(port_, "GET\r\n\r\n"), "");
    EXPECT_EQ(Exchange(port_, "nonsense\r\n"), "");
    EXPECT_TRUE(Seen().empty());
}

TEST_F(HttpServerTest, FormBodyComesBeforeQueryOnlyForTheExactFormType)
{
    Start();
    struct Case {
        std::string contentType, body, target, unparsed;
    };
    // Body fields come first and are joined to the query with '&' only when the type is exactly
    // the form type, compared without regard to case. With a charset parameter the body is not
    // used, an empty body leaves just the query, and text/plain with no query gives empty
    // formText.
    const Case cases[] = {
        {"application/x-www-form-urlencoded", "task=a", "/?task=b", "task=a&task=b"},
        {"Application/X-WWW-Form-Urlencoded", "task=a", "/", "task=a"},
        {"application/x-www-form-urlencoded", "", "/?task=b", "task=b"},
        {"application/x-www-form-urlencoded; charset=UTF-8", "task=a", "/?task=b", "task=b"},
        {"text/plain", "task=a", "/", ""},
    };
    for (const auto& c : cases) {
        const std::string reply =
            Exchange(port_, "POST " + c.target + " HTTP/1.1\r\nContent-Type: " + c.contentType +
                                "\r\nContent-Length: " + std::to_string(c.body.size()) + "\r\n\r\n" + c.body);
        EXPECT_EQ(reply, OkHead(kPage.size()) + kPage);
        EXPECT_EQ(Seen().back().formText, c.unparsed) << c.contentType << " " << c.target;
    }
    // A GET's body is read as Content-Length says and used like a POST's.
    Exchange(port_,
             "GET /?q=1 HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 3\r\n\r\nb=2");
    // Body field b=2 comes before query field q=1, the same order as for a POST.
    EXPECT_EQ(Lines(Seen().back().fields), (std::vector<std::string>{"b=2", "q=1"}));
}

TEST_F(HttpServerTest, PostBodySplitOverSeveralPacketsIsReadWhole)
{
    Start();
    const std::string body = "date=1.2.2008&person=Ann&task=Buy+milk";
    LoopbackClient client("127.0.0.1", port_);
    client.Send("POST /add HTTP/1.1\r\nContent-Type: application/x-www-form-");
    std::this_thread::sleep_for(20ms);
    client.Send("urlencoded\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n");
    // The 38-byte body goes out in 7-byte pieces at offsets 0, 7, ..., 35, so six sends with a
    // last piece of 3 bytes, each after a pause so that it tends to arrive as its own read.
    for (std::size_t at = 0; at < body.size(); at += 7) {
        std::this_thread::sleep_for(10ms);
        client.Send(body.substr(at, 7));
    }
    EXPECT_EQ(client.ReadUntilClosed(), OkHead(kPage.size()) + kPage);
    const auto request = OnlyRequest();
    EXPECT_EQ(request.path, "/add");
    EXPECT_EQ(Lines(request.fields), (std::vector<std::string>{"date=1.2.2008", "person=Ann", "task=Buy milk"}));
}

TEST_F(HttpServerTest, PostWithoutLengthIsReadUntilTheClientClosesItsSide)
{
    Start();
    LoopbackClient client("127.0.0.1", port_);
    client.Send("POST /add HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\ntask=Buy");
    std::this_thread::sleep_for(30ms);
    client.Send("+milk&person=Ann");
    std::this_thread::sleep_for(30ms);
    // With no Content-Length and no chunking the body ends only at the client's half-close, so the
    // handler has not run yet.
    EXPECT_TRUE(Seen().empty()); // still reading
    client.ShutdownSend();
    EXPECT_EQ(client.ReadUntilClosed(), OkHead(kPage.size()) + kPage);
    // The fields keep the order in which they appear in the body.
    EXPECT_EQ(Lines(OnlyRequest().fields), (std::vector<std::string>{"task=Buy milk", "person=Ann"}));
}

TEST_F(HttpServerTest, ChunkedBodyIsDecoded)
{
    Start();
    const std::string reply =
        Exchange(port_, "POST / HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                        "Transfer-Encoding: chunked\r\n\r\n4\r\ntask\r\n6\r\n=Ann+B\r\n0\r\n\r\n");
    EXPECT_EQ(reply, OkHead(kPage.size()) + kPage);
    EXPECT_EQ(Lines(OnlyRequest().fields), (std::vector<std::string>{"task=Ann B"}));

    // Split after a chunk's size line: the chunk's bytes arrive unchanged, a bare LF included.
    LoopbackClient client("127.0.0.1", port_);
    client.Send("POST / HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                "Transfer-Encoding: chunked\r\n\r\n6\r\n");
    std::this_thread::sleep_for(30ms);
    // The 6 chunk bytes are "x=a\nb\n"; the bare LFs count as data, so the field keeps them.
    client.Send("x=a\nb\n\r\n0\r\n\r\n");
    EXPECT_EQ(client.ReadUntilClosed(), OkHead(kPage.size()) + kPage);
    EXPECT_EQ(Lines(Seen().back().fields), (std::vector<std::string>{"x=a\nb\n"}));
}

TEST_F(HttpServerTest, ExpectContinueIsAnsweredBeforeTheBody)
{
    Start();
    LoopbackClient client("127.0.0.1", port_);
    client.Send("POST / HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 6\r\n"
                "Expect: 100-continue\r\n\r\n");
    const std::string interim = "HTTP/1.1 100 Continue\r\n\r\n";
    // Reads exactly the interim reply's length, so the body is sent only after 100 Continue has
    // arrived, as a waiting client would do.
    EXPECT_EQ(client.ReadSome(interim.size()), interim);
    client.Send("task=x");
    EXPECT_EQ(client.ReadUntilClosed(), OkHead(kPage.size()) + kPage);
    EXPECT_EQ(Lines(OnlyRequest().fields), (std::vector<std::string>{"task=x"}));
}

TEST_F(HttpServerTest, MalformedHeaderIsRefusedWith400)
{
    Start();
    // A Content-Length that is not a number is refused before the handler is called.
    const std::string reply = Exchange(port_, "GET / HTTP/1.1\r\nContent-Length: x\r\n\r\n");
    EXPECT_EQ(StatusLine(reply), "HTTP/1.1 400 Bad Request");
    EXPECT_TRUE(Seen().empty());
}

class HttpLimitsTest : public HttpServerTest {
protected:
    void SetUp() override
    {
        HttpServerTest::SetUp();
        // Small limits make each bound cheap to cross. They are set before Start activates the
        // server.
        server_.limits.maxRequestLine = 100;
        server_.limits.maxHeaderBlock = 200;
        server_.limits.maxBody = 50;
        Start();
    }

    // A refusal has the form of any reply: the three headers and a text body that says why.
    void ExpectRefusal(const std::string& reply, const std::string& status)
    {
        EXPECT_EQ(StatusLine(reply), "HTTP/1.1 " + status);
        const std::string body = BodyOf(reply);
        EXPECT_FALSE(body.empty());
        // Everything after the status line must be exactly the three headers in order with a
        // Content-Length that matches the body.
        EXPECT_EQ(reply.substr(reply.find("\r\n") + 2),
                  "Connection: close\r\nContent-Length: " + std::to_string(body.size()) +
                      "\r\nServer: Pellora\r\n\r\n" + body);
    }
};

TEST_F(HttpLimitsTest, OverlongRequestLineGets414)
{
    // A 200-byte path makes a request line far over the 100-byte limit.
    ExpectRefusal(Exchange(port_, "GET /" + std::string(200, 'a') + " HTTP/1.1\r\n\r\n"), "414 URI Too Long");
    // Refused as soon as the line is too long, without waiting for its end.
    LoopbackClient client("127.0.0.1", port_);
    // No line end is ever sent: 155 bytes already pass the limit, and ReadUntilClosed gets the
    // refusal anyway.
    client.Send("GET /" + std::string(150, 'a'));
    ExpectRefusal(client.ReadUntilClosed(), "414 URI Too Long");
    // 80 bytes of path plus the 14 of "GET /" and " HTTP/1.1" gives 94, under the limit, so the
    // same server still serves.
    EXPECT_EQ(Exchange(port_, "GET /" + std::string(80, 'a') + " HTTP/1.1\r\n\r\n"), OkHead(kPage.size()) + kPage);
}

TEST_F(HttpLimitsTest, OverlongHeaderBlockGets431)
{
    ExpectRefusal(Exchange(port_, "GET / HTTP/1.1\r\nX-Big: " + std::string(300, 'b') + "\r\n\r\n"),
                  "431 Request Header Fields Too Large");
    std::string many;
    // Forty lines of 6 bytes each make 240 bytes: every header is small, but together they pass
    // the 200-byte block limit.
    for (int i = 0; i < 40; ++i) many += "X: 1\r\n";
    ExpectRefusal(Exchange(port_, "GET / HTTP/1.1\r\n" + many + "\r\n"), "431 Request Header Fields Too Large");
    // Chunk size lines and trailers are held to the same bound.
    LoopbackClient endlessChunkLine("127.0.0.1", port_);
    // The chunk size line never ends and passes 200 bytes; this is refused as 400, not 431.
    endlessChunkLine.Send("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5;" + std::string(300, 'e'));
    ExpectRefusal(endlessChunkLine.ReadUntilClosed(), "400 Bad Request");
    LoopbackClient endlessTrailer("127.0.0.1", port_);
    // A zero chunk followed by 240 bytes of unfinished trailer lines.
    endlessTrailer.Send("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n" + many);
    ExpectRefusal(endlessTrailer.ReadUntilClosed(), "400 Bad Request");
    EXPECT_TRUE(Seen().empty());
}

TEST_F(HttpLimitsTest, OverlongBodyGets413)
{
    // Announced too long: refused at once, while the client may still be sending.
    LoopbackClient announced("127.0.0.1", port_);
    // Only 1000 of the announced 1,000,000 bytes are sent; the refusal comes from the header
    // alone.
    announced.Send("POST / HTTP/1.1\r\nContent-Length: 1000000\r\n\r\n" + std::string(1000, 'x'));
    ExpectRefusal(announced.ReadUntilClosed(), "413 Payload Too Large");
    // Grown too long without a length.
    LoopbackClient unannounced("127.0.0.1", port_);
    // Sixty bytes with no length and no half-close pass the 50-byte limit while still arriving.
    unannounced.Send("POST / HTTP/1.1\r\n\r\n" + std::string(60, 'x'));
    ExpectRefusal(unannounced.ReadUntilClosed(), "413 Payload Too Large");
    // Chunked, too long in all.
    ExpectRefusal(Exchange(port_, "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n40\r\n" + std::string(64, 'x') +
                                      "\r\n0\r\n\r\n"),
                  "413 Payload Too Large");
    EXPECT_TRUE(Seen().empty());
    // A body at the limit is fine.
    EXPECT_EQ(Exchange(port_, "POST / HTTP/1.1\r\nContent-Length: 50\r\n\r\n" + std::string(50, 'x')),
              OkHead(kPage.size()) + kPage);
}

// The limits the program ships with, held to the byte on the real server: raising one (a body limit of
// gigabytes, say) must not go unnoticed.
TEST_F(HttpServerTest, ShippedLimitsHoldToTheByte)
{
    // A default-constructed HttpLimits holds the shipped values, and SetUp leaves server_.limits
    // untouched, so the server runs with the same values.
    const HttpLimits shipped;
    Start();
    const auto Status = [this](const std::string& request) { return StatusLine(Exchange(port_, request)); };
    // "GET /" takes 5 bytes and " HTTP/1.1" 9, so 8178 path bytes make a request line of exactly
    // 8192.
    const std::string line = "GET /" + std::string(8192 - 14, 'a') + " HTTP/1.1";
    ASSERT_EQ(line.size(), shipped.maxRequestLine);
    EXPECT_EQ(Status(line + "\r\n\r\n"), "HTTP/1.1 200 OK");
    // line.substr(5) drops "GET /", so prefixing "GET /a" makes the line one byte longer, 8193.
    EXPECT_EQ(Status("GET /a" + line.substr(5) + "\r\n\r\n"), "HTTP/1.1 414 URI Too Long");

    // The header block counts every header line and the empty line that ends it.
    const std::size_t value = 32 * 1024 - 7;
    // The block counts "X: " (3), the value, its CRLF (2) and the ending CRLF (2): value + 7 =
    // 32768 exactly, and one more byte crosses the limit.
    EXPECT_EQ(Status("GET / HTTP/1.1\r\nX: " + std::string(value, 'h') + "\r\n\r\n"), "HTTP/1.1 200 OK");
    EXPECT_EQ(Status("GET / HTTP/1.1\r\nX: " + std::string(value + 1, 'h') + "\r\n\r\n"),
              "HTTP/1.1 431 Request Header Fields Too Large");

    const std::size_t body = 1024 * 1024;
    // Each size is tried both with Content-Length and read until half-close, so both ways of
    // ending a body meet the same 1 MiB bound.
    for (const auto& [size, status] :
         {std::pair{body, "HTTP/1.1 200 OK"}, {body + 1, "HTTP/1.1 413 Payload Too Large"}}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(
            Status("POST / HTTP/1.1\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n" + std::string(size, 'x')),
            status);
        LoopbackClient untilClose("127.0.0.1", port_);
        untilClose.Send("POST / HTTP/1.1\r\n\r\n" + std::string(size, 'x'));
        untilClose.ShutdownSend();
        EXPECT_EQ(StatusLine(untilClose.ReadUntilClosed()), status);
    }

    // Times cannot be waited out here; they are what the manual page promises.
    EXPECT_EQ(shipped.requestTimeout, 60s);
    EXPECT_EQ(shipped.writeTimeout, 60s);
    EXPECT_EQ(shipped.lingerTime, 2s);
    EXPECT_EQ(shipped.lingerBytes, 256u * 1024);
}

// A short time-out of its own, kept away from the requests that must succeed: on a slow machine (the
// sanitizers, a busy CI runner) those could miss it.
class HttpTimeoutTest : public HttpLimitsTest {
protected:
    // Calls HttpServerTest::SetUp rather than HttpLimitsTest's, so the default limits apply and
    // only ExpectRefusal is inherited; just the time-out is shortened.
    void SetUp() override
    {
        HttpServerTest::SetUp();
        server_.limits.requestTimeout = 300ms;
        Start();
    }
};

TEST_F(HttpTimeoutTest, StalledRequestGets408AndSilentConnectionIsClosed)
{
    LoopbackClient stalled("127.0.0.1", port_);
    // Three of ten announced body bytes, then nothing: the wait runs out and a 408 is sent.
    stalled.Send("POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc");
    ExpectRefusal(stalled.ReadUntilClosed(), "408 Request Timeout");

    LoopbackClient headerOnly("127.0.0.1", port_);
    headerOnly.Send("GET / HTTP/1.1\r\nHost: x\r\n");
    ExpectRefusal(headerOnly.ReadUntilClosed(), "408 Request Timeout");

    LoopbackClient silent("127.0.0.1", port_);
    // A connection that never sends anything, and one whose request line is unfinished, are closed
    // after the time-out without any reply.
    EXPECT_EQ(silent.ReadUntilClosed(), "");
    LoopbackClient partLine("127.0.0.1", port_);
    partLine.Send("GET /ab");
    EXPECT_EQ(partLine.ReadUntilClosed(), "");
    EXPECT_TRUE(Seen().empty());
}

// After a refusal the server lingers so that the client can read it, but only so long and so much: a
// client that goes on sending and never closes is dropped at either bound.
TEST_F(HttpTimeoutTest, LingeringAfterARefusalEndsAtItsTimeAndAtItsBytes)
{
    // The server is stopped before its limits change and started again afterwards.
    server_.SetActive(false);
    server_.limits.maxRequestLine = 100;
    server_.limits.lingerTime = 300ms;
    server_.limits.lingerBytes = 64 * 1024;
    Start();
    // A client that sends a byte now and then after its refusal: far fewer than lingerBytes, so only
    // the time ends it. Once the server has closed, a send meets the reset.
    LoopbackClient slow("127.0.0.1", port_);
    slow.Send("GET /" + std::string(150, 'a') + " HTTP/1.1\r\n\r\n");
    ExpectRefusal(slow.ReadUntilClosed(), "414 URI Too Long");
    // Sends repeatedly with a pause between sends; a throwing Send means the server has closed and
    // the connection was reset, which counts as dropped.
    const auto Dropped = [](LoopbackClient& client, const std::string& bytes, int times, auto pause) {
        for (int i = 0; i < times; ++i) {
            try {
                client.Send(bytes);
            } catch (const std::exception&) {
                return true;
            }
            std::this_thread::sleep_for(pause);
        }
        return false;
    };
    // 200 sends 50 ms apart last at least 10 s, far beyond the 300 ms linger time, and carry only
    // 200 bytes.
    EXPECT_TRUE(Dropped(slow, "z", 200, 50ms)) << "still lingering after 10 s";

    server_.SetActive(false);
    // With a minute of linger time, only the byte bound can end the wait within the 10 s this test
    // allows.
    server_.limits.lingerTime = 60s;
    Start();
    LoopbackClient talker("127.0.0.1", port_);
    talker.Send("GET /" + std::string(150, 'a') + " HTTP/1.1\r\n\r\n");
    const std::string text = "Request line longer than 100 bytes";
    const std::string refusal =
        "HTTP/1.1 414 URI Too Long\r\nConnection: close\r\nContent-Length: " + std::to_string(text.size()) +
        "\r\nServer: Pellora\r\n\r\n" + text;
    // Reads just the refusal and leaves the connection open, so the server is still lingering when
    // the flood starts.
    EXPECT_EQ(talker.ReadSome(refusal.size()), refusal);
    // Far more than lingerBytes, at once: the server closes long before its linger time.
    EXPECT_TRUE(Dropped(talker, std::string(16 * 1024, 'z'), 200, 50ms)) << "still lingering after 3 MiB";
    // The server goes on serving after dropping the lingering client.
    EXPECT_EQ(Exchange(port_, "GET / HTTP/1.1\r\n\r\n"), OkHead(kPage.size()) + kPage);
}

TEST_F(HttpServerTest, IdleConnectionsAndHeldHandlersDoNotDelayOthers)
{
    // With two handler threads and one held at the gate, the five requests below succeed only if
    // the 20 idle connections take up no handler thread.
    server_.handlerThreads = 2;
    Start();
    // Spare connections that say nothing (as browsers keep them), and a half-sent request.
    std::vector<std::unique_ptr<LoopbackClient>> idle;
    for (int i = 0; i < 20; ++i) idle.push_back(std::make_unique<LoopbackClient>("127.0.0.1", port_));
    idle.back()->Send("GET / HT");
    // A request held inside the handler, as one waiting for the store's lock would be.
    LoopbackClient held("127.0.0.1", port_);
    held.Send("GET /hold HTTP/1.1\r\n\r\n");
    // Waits until the held request is inside the handler, so it is surely taking up a handler
    // thread during the checks below.
    entered_.get_future().wait();

    for (int i = 0; i < 5; ++i) EXPECT_EQ(Exchange(port_, "GET / HTTP/1.1\r\n\r\n"), OkHead(kPage.size()) + kPage);
    gate_.Open();
    EXPECT_EQ(held.ReadUntilClosed(), OkHead(kPage.size()) + kPage);
}

TEST_F(HttpServerTest, ServesConcurrentClients)
{
    Start();
    constexpr int kClients = 8, kRequests = 25;
    std::atomic<int> good{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&, c] {
            for (int r = 0; r < kRequests; ++r) {
                const std::string target = "/c" + std::to_string(c) + "?r=" + std::to_string(r);
                // Counts only exact replies. A failed Exchange is not counted and so shows up in
                // the total below.
                if (Exchange(port_, "GET " + target + " HTTP/1.1\r\n\r\n") == OkHead(kPage.size()) + kPage) ++good;
            }
        });
    for (auto& client : clients) client.join();
    EXPECT_EQ(good.load(), kClients * kRequests);
    // 8 clients times 25 requests: every one of the 200 must reach the handler.
    EXPECT_EQ(Seen().size(), static_cast<std::size_t>(kClients * kRequests));
}

TEST_F(HttpServerTest, ClientGoneWhileHandlingIsDropped)
{
    Start();
    auto held = std::make_unique<LoopbackClient>("127.0.0.1", port_);
    held->Send("GET /hold HTTP/1.1\r\n\r\n");
    entered_.get_future().wait();
    // The client disappears while its request is still in the handler; the reply that follows has
    // nowhere to go.
    held->Abort();
    gate_.Open();
    // The server drops that connection and keeps serving others.
    EXPECT_EQ(Exchange(port_, "GET / HTTP/1.1\r\n\r\n"), OkHead(kPage.size()) + kPage);
}

TEST_F(HttpServerTest, DeactivationEndsOpenConnectionsAndWaitsForHandlers)
{
    Start();
    LoopbackClient idle("127.0.0.1", port_);
    LoopbackClient halfSent("127.0.0.1", port_);
    halfSent.Send("POST / HTTP/1.1\r\nContent-Length: 100\r\n\r\nabc");
    LoopbackClient held("127.0.0.1", port_);
    held.Send("GET /hold HTTP/1.1\r\n\r\n");
    entered_.get_future().wait();

    std::atomic<bool> returned{false};
    bool finishedWhenReturned = false;
    std::thread stopper([&] {
        // SetActive(false) must block until the held handler returns; handlerFinished_ is read
        // right after it returns to prove that order.
        server_.SetActive(false);
        finishedWhenReturned = handlerFinished_.load();
        returned = true;
    });
    // Gives the stopper time to return early if deactivation did not wait for the handler.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(returned.load()); // a handler still runs
    gate_.Open();
    stopper.join();
    EXPECT_TRUE(finishedWhenReturned);
    EXPECT_FALSE(server_.Active());
    // Once inactive, BoundPort reports 0.
    EXPECT_EQ(server_.BoundPort(), 0);

    // Neither the idle connection nor the half-sent one gets a reply; both are just closed.
    EXPECT_EQ(idle.ReadUntilClosed(), "");
    EXPECT_EQ(halfSent.ReadUntilClosed(), "");
    EXPECT_TRUE(ConnectionRefused("127.0.0.1", port_));

    // It can be activated again.
    server_.defaultPort = port_;
    server_.SetActive(true);
    EXPECT_EQ(Exchange(port_, "GET / HTTP/1.1\r\n\r\n"), OkHead(kPage.size()) + kPage);
}

TEST_F(HttpServerTest, DeactivationWithIdleConnectionsReturns)
{
    Start();
    std::vector<std::unique_ptr<LoopbackClient>> idle;
    for (int i = 0; i < 10; ++i) idle.push_back(std::make_unique<LoopbackClient>("127.0.0.1", port_));
    // Ten idle connections must not keep deactivation from returning; each is closed without a
    // reply.
    server_.SetActive(false);
    for (auto& client : idle) EXPECT_EQ(client->ReadUntilClosed(), "");
}

TEST_F(HttpServerTest, ActivationFailureIsReportedAndLeavesTheServerInactive)
{
    Start();
    HttpServer second;
    second.bindings = {"127.0.0.1"};
    second.defaultPort = port_;
    try {
        second.SetActive(true);
        FAIL() << "a second server took a port in use";
    } catch (const std::system_error& error) {
        // The error carries errno's code and names the address and port that failed.
        EXPECT_EQ(error.code(), std::errc::address_in_use);
        EXPECT_NE(std::string(error.what()).find("127.0.0.1 port " + std::to_string(port_)), std::string::npos)
            << error.what();
    }
    EXPECT_FALSE(second.Active());

    // An address that cannot be parsed is also reported as a system_error, and the server stays
    // inactive.
    second.bindings = {"not an address"};
    EXPECT_THROW(second.SetActive(true), std::system_error);
    EXPECT_FALSE(second.Active());

    // A start that fails on its second binding leaves the first one's port free again.
    HttpServer third;
    third.defaultPort = 0;
    // Port 0 binds both addresses to one port chosen by the system; it is remembered and released
    // so the blocker can take the IPv4 side.
    third.bindings = {"::1", "127.0.0.1"};
    third.SetActive(true);
    const uint16_t thirdPort = third.BoundPort();
    third.SetActive(false);
    HttpServer blocker;
    blocker.bindings = {"127.0.0.1"};
    blocker.defaultPort = thirdPort;
    blocker.SetActive(true);
    third.defaultPort = thirdPort;
    EXPECT_THROW(third.SetActive(true), std::system_error);
    EXPECT_FALSE(third.Active());
    // The ::1 socket opened before the failure has been closed again.
    EXPECT_TRUE(ConnectionRefused("::1", thirdPort));
    // The first server is unharmed.
    EXPECT_EQ(Exchange(port_, "GET / HTTP/1.1\r\n\r\n"), OkHead(kPage.size()) + kPage);
}

// A port below the system's unprivileged range, bound by a process without privileges (a child that
// gives up root, when the tests run as root).
TEST(HttpServerActivation, PrivilegedPortWithoutPrivilegeIsPermissionDenied)
{
    int firstFreePort = 1024;
    // If the file cannot be read, firstFreePort stays at 1024.
    std::ifstream("/proc/sys/net/ipv4/ip_unprivileged_port_start") >> firstFreePort;
    // Port 82 is bindable by anyone when the unprivileged range starts at or below it, so there is
    // nothing to test.
    if (firstFreePort <= 82) GTEST_SKIP() << "every port is open to everyone on this system";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child ends with _exit so that it does not run the test framework's exit handlers or
    // flush buffers copied from the parent.
    if (child == 0) {
        // When running as root, the child gives up its groups, group and user first; exit code 3
        // reports that this failed.
        if (getuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        HttpServer server;
        server.bindings = {"127.0.0.1"};
        server.defaultPort = 82;
        try {
            server.SetActive(true);
            _exit(1);
        } catch (const std::system_error& error) {
            // Both the error code and the exact message format are checked.
            const bool expected = error.code() == std::errc::permission_denied &&
                                  std::string(error.what()) == "Cannot listen on 127.0.0.1 port 82: Permission denied";
            // Exit code 0 only when the expected error came and the server is left inactive.
            _exit(expected && !server.Active() ? 0 : 2);
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal fails here rather than being read as an exit code.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: activated, 2: other error, 3: could not drop root";
}

TEST_F(HttpServerTest, ListensOnIPv6Loopback)
{
    server_.bindings = {"::1"};
    Start();
    // Exchange's third argument picks the address to connect to.
    EXPECT_EQ(Exchange(port_, "GET / HTTP/1.1\r\n\r\n", "::1"), OkHead(kPage.size()) + kPage);
    // The peer address reaches the handler in its IPv6 form.
    EXPECT_EQ(OnlyRequest().remoteIp, "::1");
}

TEST_F(HttpServerTest, NoBindingsListensOnAllIPv4AndIPv6Addresses)
{
    // With no bindings, the server answers on both IPv4 and IPv6 loopback at the one port it
    // reports.
    server_.bindings.clear();
    Start();
    EXPECT_EQ(Exchange(port_, "GET / HTTP/1.1\r\n\r\n", "127.0.0.1"), OkHead(kPage.size()) + kPage);
    EXPECT_EQ(Exchange(port_, "GET / HTTP/1.1\r\n\r\n", "::1"), OkHead(kPage.size()) + kPage);
    const auto seen = Seen();
    ASSERT_EQ(seen.size(), 2u);
    // The exchanges run one after another, so the recorded order matches the order in which they
    // were sent.
    EXPECT_EQ(seen[0].remoteIp, "127.0.0.1");
    EXPECT_EQ(seen[1].remoteIp, "::1");
}

} // namespace
