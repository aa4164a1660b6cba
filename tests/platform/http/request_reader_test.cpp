// The request reader on byte sequences alone: every case is fed whole, split in two at every position,
// and one byte at a time, and must come out the same every way.
#include "platform/http/request_reader.h"

#include "platform/http/http_reply.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace pellora;

namespace {

using Outcome = RequestReader::Outcome;

// Small limits let each case cross a limit with short strings. The request line case at its limit
// is "GET /" plus 86 bytes plus " HTTP/1.1", which is 5 + 86 + 9 = 100 bytes before its line end.
// The header block case at its limit is "X: " plus 193 bytes, its CRLF and the blank line's CRLF:
// 3 + 193 + 2 + 2 = 200.
HttpLimits SmallLimits()
{
    HttpLimits limits;
    limits.maxRequestLine = 100;
    limits.maxHeaderBlock = 200;
    limits.maxBody = 50;
    return limits;
}

// What one way of feeding the bytes gave.
struct Result {
    // Starts as NeedMore because a case with no bytes feeds no pieces, so Feed goes straight to
    // ReadEnd.
    Outcome outcome = Outcome::NeedMore;
    std::string status; // of a refusal
    // Filled only for a Complete outcome; for other outcomes they stay empty on every feeding, so
    // they compare equal.
    std::string method, target, version, body;
    std::vector<std::pair<std::string, std::string>> headers;
    // Part of the equality, so a request with bytes left behind it must report them however the
    // bytes were split.
    bool unread = false;
    // The most HeldBytes seen after any Read. It depends on how the bytes were cut, so the test
    // checks it against a bound and copies the whole feeding's value before comparing.
    std::size_t mostHeld = 0;

    // The defaulted comparison includes mostHeld, which is why the test overwrites it before each
    // equality check.
    bool operator==(const Result&) const = default;
};

// Lets gtest print a differing Result. mostHeld is left out because the test copies it over before
// comparing.
std::ostream& operator<<(std::ostream& out, const Result& r)
{
    out << "outcome " << static_cast<int>(r.outcome) << " status '" << r.status << "' method '" << r.method
        << "' target '" << r.target << "' version '" << r.version << "' body '" << r.body << "' unread " << r.unread
        << " headers";
    for (const auto& [name, value] : r.headers) out << " [" << name << ": " << value << "]";
    return out;
}

// Feeds every piece in order, then the end when asked.
Result Feed(const HttpLimits& limits, const std::vector<std::string>& pieces, bool end)
{
    // A fresh reader for each feeding, so one way of cutting the bytes cannot leak state into
    // another.
    RequestReader reader(limits);
    Result result;
    for (const std::string& piece : pieces) {
        // Only the last Read's outcome is kept. Once a request is complete or refused, later Reads
        // return the same outcome, as the lingering test below shows.
        result.outcome = reader.Read(piece);
        result.mostHeld = std::max(result.mostHeld, reader.HeldBytes());
    }
    // The end is fed only while the reader still wants bytes. A close after a complete or refused
    // request must not change the result.
    if (end && result.outcome == Outcome::NeedMore) result.outcome = reader.ReadEnd();
    result.unread = reader.HasUnreadBytes();
    if (result.outcome == Outcome::Refused) result.status = std::string(reader.RefusalStatus());
    if (result.outcome == Outcome::Complete) {
        // TakeRequest is called only on Complete; it also empties the reader's held bytes.
        ReceivedRequest request = reader.TakeRequest();
        result.method = request.line.method;
        result.target = request.line.target;
        result.version = request.line.version;
        result.body = request.message.body();
        // Fields come in the order the message keeps them, so the header order check below relies
        // on this loop.
        for (const auto& field : request.message)
            result.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    }
    return result;
}

struct Case {
    const char* name;
    std::string bytes;
    bool end; // the client closes its sending side after the bytes
    Outcome outcome;
    std::string statusOrTarget; // the refusal's status, or the complete request's target
    // Empty for cases whose request carries no body, and for every case that does not complete.
    std::string body = {};
};

// 5 + 120 + 9 = 134 bytes before the line end, well past the 100-byte limit.
const std::string kLongLine = "GET /" + std::string(120, 'a') + " HTTP/1.1\r\n\r\n";
const std::string kManyHeaders = [] {
    std::string lines;
    // 40 lines of 6 bytes make 240 bytes, more than the 200-byte header limit. The endless trailer
    // case reuses the same lines after a last chunk.
    for (int i = 0; i < 40; ++i) lines += "X: 1\r\n";
    return lines;
}();

// Cases that complete come first, then cases that end Closed with neither a status nor a request,
// then cases that end Refused with the status expected. The second-request case completes at the
// first blank line, and the rest of its bytes count as unread.
const Case kCases[] = {
    {"plain GET", "GET /a?b=1 HTTP/1.1\r\nHost: x\r\n\r\n", false, Outcome::Complete, "/a?b=1"},
    {"empty lines before, bare LF line ends", "\r\n\nGET  /y  HTTP/1.1\nHost: y\n\n", false, Outcome::Complete, "/y"},
    {"no version", "GET /x\r\n\r\n", false, Outcome::Complete, "/x"},
    {"lower-case method", "get / HTTP/1.0\r\n\r\n", false, Outcome::Complete, "/"},
    {"unknown method with a body", "BREW /pot HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", false, Outcome::Complete,
     "/pot", "hello"},
    {"body by Content-Length", "POST /add HTTP/1.1\r\nContent-Length: 6\r\n\r\ntask=x", false, Outcome::Complete,
     "/add", "task=x"},
    {"body bytes after bare LF header lines stay as sent", "POST / HTTP/1.1\nContent-Length: 4\n\na\nb\n", false,
     Outcome::Complete, "/", "a\nb\n"},
    {"chunked body", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n4\r\ntask\r\n6\r\n=Ann+B\r\n0\r\n\r\n",
     false, Outcome::Complete, "/", "task=Ann+B"},
    {"chunk data with bare LF", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n6\r\nx=a\nb\n\r\n0\r\n\r\n",
     false, Outcome::Complete, "/", "x=a\nb\n"},
    {"POST without length: body until the client closes", "POST / HTTP/1.1\r\n\r\ntask=Buy+milk", true,
     Outcome::Complete, "/", "task=Buy+milk"},
    {"POST without length, empty body", "POST / HTTP/1.1\r\n\r\n", true, Outcome::Complete, "/"},
    {"body at the limit", "POST / HTTP/1.1\r\nContent-Length: 50\r\n\r\n" + std::string(50, 'x'), false,
     Outcome::Complete, "/", std::string(50, 'x')},
    {"a second request behind the first is not read", "GET /1 HTTP/1.1\r\n\r\nGET /2 HTTP/1.1\r\n\r\n", false,
     Outcome::Complete, "/1"},

    {"request line without a blank", "GET\r\n\r\n", false, Outcome::Closed, ""},
    {"nothing at all", "", true, Outcome::Closed, ""},
    {"request line cut off", "GET /ab", true, Outcome::Closed, ""},
    {"header cut off", "GET / HTTP/1.1\r\nHost: x\r\n", true, Outcome::Closed, ""},
    {"body cut off", "POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc", true, Outcome::Closed, ""},

    // Each limit holds to the byte: at the limit the request is read, one byte over it is refused.
    {"request line at its limit", "GET /" + std::string(86, 'a') + " HTTP/1.1\r\n\r\n", false, Outcome::Complete,
     "/" + std::string(86, 'a')},
    {"request line one byte over", "GET /" + std::string(87, 'a') + " HTTP/1.1\r\n\r\n", false, Outcome::Refused,
     std::string(http_status::UriTooLong)},
    {"header block at its limit", "GET / HTTP/1.1\r\nX: " + std::string(193, 'h') + "\r\n\r\n", false,
     Outcome::Complete, "/"},
    {"header block one byte over", "GET / HTTP/1.1\r\nX: " + std::string(194, 'h') + "\r\n\r\n", false,
     Outcome::Refused, std::string(http_status::HeaderFieldsTooLarge)},
    {"announced body one byte over", "POST / HTTP/1.1\r\nContent-Length: 51\r\n\r\n" + std::string(51, 'x'), false,
     Outcome::Refused, std::string(http_status::PayloadTooLarge)},
    {"unannounced body at its limit", "POST / HTTP/1.1\r\n\r\n" + std::string(50, 'x'), true, Outcome::Complete, "/",
     std::string(50, 'x')},
    {"unannounced body one byte over", "POST / HTTP/1.1\r\n\r\n" + std::string(51, 'x'), true, Outcome::Refused,
     std::string(http_status::PayloadTooLarge)},
    {"chunked body at its limit",
     "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n32\r\n" + std::string(50, 'x') + "\r\n0\r\n\r\n", false,
     Outcome::Complete, "/", std::string(50, 'x')},
    {"chunked body one byte over",
     "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n32\r\n" + std::string(50, 'x') + "\r\n1\r\ny\r\n0\r\n\r\n",
     false, Outcome::Refused, std::string(http_status::PayloadTooLarge)},
    {"request line too long", kLongLine, false, Outcome::Refused, std::string(http_status::UriTooLong)},
    {"request line too long, no end yet", "GET /" + std::string(120, 'a'), false, Outcome::Refused,
     std::string(http_status::UriTooLong)},
    {"one header line too long", "GET / HTTP/1.1\r\nX-Big: " + std::string(300, 'b') + "\r\n\r\n", false,
     Outcome::Refused, std::string(http_status::HeaderFieldsTooLarge)},
    {"too many header lines", "GET / HTTP/1.1\r\n" + kManyHeaders + "\r\n", false, Outcome::Refused,
     std::string(http_status::HeaderFieldsTooLarge)},
    {"announced body too long", "POST / HTTP/1.1\r\nContent-Length: 1000\r\n\r\n" + std::string(10, 'x'), false,
     Outcome::Refused, std::string(http_status::PayloadTooLarge)},
    {"unannounced body too long", "POST / HTTP/1.1\r\n\r\n" + std::string(60, 'x'), false, Outcome::Refused,
     std::string(http_status::PayloadTooLarge)},
    {"chunked body too long",
     "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n40\r\n" + std::string(64, 'x') + "\r\n0\r\n\r\n", false,
     Outcome::Refused, std::string(http_status::PayloadTooLarge)},
    {"endless chunk size line", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5;" + std::string(300, 'e'),
     false, Outcome::Refused, std::string(http_status::BadRequest)},
    {"endless trailer", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n" + kManyHeaders, false,
     Outcome::Refused, std::string(http_status::BadRequest)},
    {"Content-Length not a number", "GET / HTTP/1.1\r\nContent-Length: x\r\n\r\n", false, Outcome::Refused,
     std::string(http_status::BadRequest)},
    {"Content-Length given twice", "POST / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello!", false,
     Outcome::Refused, std::string(http_status::BadRequest)},
    {"negative Content-Length", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", false, Outcome::Refused,
     std::string(http_status::BadRequest)},
    {"bad chunk size", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzzzz\r\n", false, Outcome::Refused,
     std::string(http_status::BadRequest)},
};

TEST(RequestReader, EveryCaseReadsTheSameHoweverTheBytesArrive)
{
    const HttpLimits limits = SmallLimits();
    // Held bytes never exceed what the limits allow to be kept, with room for a string's growth.
    const std::size_t heldBound = 2 * (limits.maxRequestLine + limits.maxHeaderBlock + limits.maxBody + 64);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Result whole = Feed(limits, {c.bytes}, c.end);
        EXPECT_EQ(whole.outcome, c.outcome);
        if (c.outcome == Outcome::Refused) {
            EXPECT_EQ(whole.status, c.statusOrTarget);
        }
        if (c.outcome == Outcome::Complete) {
            EXPECT_EQ(whole.target, c.statusOrTarget);
            EXPECT_EQ(whole.body, c.body);
        }
        EXPECT_LE(whole.mostHeld, heldBound);

        // Runs through at == 0 and at == size, so an empty piece is fed first or last and must
        // change nothing.
        for (std::size_t at = 0; at <= c.bytes.size(); ++at) {
            Result split = Feed(limits, {c.bytes.substr(0, at), c.bytes.substr(at)}, c.end);
            EXPECT_LE(split.mostHeld, heldBound);
            split.mostHeld = whole.mostHeld;
            // An ASSERT, so the first split that differs ends the test instead of reporting every
            // later split.
            ASSERT_EQ(split, whole) << "split at " << at;
        }
        std::vector<std::string> bytes;
        // One piece per byte. The empty case gives no pieces and only exercises ReadEnd.
        for (char byte : c.bytes) bytes.emplace_back(1, byte);
        Result single = Feed(limits, bytes, c.end);
        single.mostHeld = whole.mostHeld;
        EXPECT_EQ(single, whole) << "one byte at a time";
    }
}

TEST(RequestReader, RequestLineAndHeadersAreKeptAsSent)
{
    // A lower-case method and version, two Origin lines differing in case, and an empty value. All
    // must come back exactly as sent.
    const Result result = Feed(SmallLimits(),
                               {"post /add?x=1 http/1.0\r\nHost: a:82\r\nOrigin: http://b\r\nX-Empty:\r\n"
                                "origin: second\r\nContent-Length: 0\r\n\r\n"},
                               false);
    ASSERT_EQ(result.outcome, Outcome::Complete);
    EXPECT_EQ(result.method, "post");
    EXPECT_EQ(result.target, "/add?x=1");
    EXPECT_EQ(result.version, "http/1.0");
    // In the order sent, except that lines of one name follow the first line of that name.
    const std::vector<std::pair<std::string, std::string>> headers{
        {"Host", "a:82"}, {"Origin", "http://b"}, {"origin", "second"}, {"X-Empty", ""}, {"Content-Length", "0"}};
    EXPECT_EQ(result.headers, headers);
}

TEST(RequestReader, AfterTheRequestOrARefusalNothingMoreIsReadAndNothingIsHeld)
{
    const HttpLimits limits = SmallLimits();
    RequestReader complete(limits);
    // Read reports Complete at the blank line, with nothing beyond it yet.
    ASSERT_EQ(complete.Read("GET / HTTP/1.1\r\n\r\n"), Outcome::Complete);
    EXPECT_FALSE(complete.HasUnreadBytes());
    // Bytes after a completed request are not read: the outcome stays Complete and only the unread
    // flag turns on.
    EXPECT_EQ(complete.Read("more"), Outcome::Complete);
    EXPECT_TRUE(complete.HasUnreadBytes()); // the connection must linger, not reset
    complete.TakeRequest();
    // Taking the request releases everything the reader held.
    EXPECT_EQ(complete.HeldBytes(), 0u);

    RequestReader tooLong(limits);
    // 6 + 200 bytes with no line end pass the 100-byte limit, so the reader refuses without
    // waiting for the line to end.
    ASSERT_EQ(tooLong.Read("HEAD /" + std::string(200, 'a')), Outcome::Refused);
    EXPECT_EQ(tooLong.Method(), HttpMethod::Unknown); // the line never ended: no method known
    // A refusal drops what was held, although the bytes still count as unread.
    EXPECT_EQ(tooLong.HeldBytes(), 0u);
    EXPECT_TRUE(tooLong.HasUnreadBytes());
    EXPECT_EQ(tooLong.Read("more"), Outcome::Refused);

    RequestReader head(limits);
    // An announced length of 99 exceeds the 50-byte body limit, so the reader refuses after the
    // header, with the method already known.
    ASSERT_EQ(head.Read("HEAD / HTTP/1.1\r\nContent-Length: 99\r\n\r\n"), Outcome::Refused);
    EXPECT_EQ(head.Method(), HttpMethod::Head); // its refusal carries no body
}

TEST(RequestReader, AnAnnouncedBodyCountsInFullAsSoonAsItsHeaderArrives)
{
    HttpLimits limits = SmallLimits();
    // Raising maxBody to 1 MiB (1048576 bytes) lets the announced 1000000 bytes pass the limit, so
    // the reader waits for the body.
    limits.maxBody = 1024 * 1024;
    RequestReader reader(limits);
    ASSERT_EQ(reader.Read("POST / HTTP/1.1\r\nContent-Length: 1000000\r\n\r\n"), Outcome::NeedMore);
    // HeldBytes already counts the whole announced length before any body byte has come.
    EXPECT_GE(reader.HeldBytes(), 1000000u);
}

TEST(RequestReader, ContinueIsWantedOnlyByAnHttp11ClientWaitingForItsBody)
{
    const HttpLimits limits = SmallLimits();
    const std::string head = "POST / HTTP/1.1\r\nContent-Length: 6\r\nExpect: 100-continue\r\n\r\n";
    RequestReader waiting(limits);
    ASSERT_EQ(waiting.Read(head), Outcome::NeedMore);
    // Set once the header of an HTTP/1.1 request with "Expect: 100-continue" has been read and no
    // body byte has arrived.
    EXPECT_TRUE(waiting.TakeContinueWanted());
    EXPECT_FALSE(waiting.TakeContinueWanted()); // once
    EXPECT_EQ(waiting.Read("task=x"), Outcome::Complete);

    RequestReader bodySentAlready(limits);
    // The body arrives with the header, so the request completes and no continue is wanted.
    EXPECT_EQ(bodySentAlready.Read(head + "task=x"), Outcome::Complete);
    EXPECT_FALSE(bodySentAlready.TakeContinueWanted());

    RequestReader oldClient(limits);
    ASSERT_EQ(oldClient.Read("POST / HTTP/1.0\r\nContent-Length: 6\r\nExpect: 100-continue\r\n\r\n"),
              Outcome::NeedMore);
    // The same header from an HTTP/1.0 client never sets the flag.
    EXPECT_FALSE(oldClient.TakeContinueWanted());
}

TEST(RequestReader, TellsWhetherTheRequestLineHasArrived)
{
    const HttpLimits limits = SmallLimits();
    RequestReader reader(limits);
    EXPECT_FALSE(reader.RequestLineRead());
    // Part of the request line, with no line end yet.
    reader.Read("GET / HT");
    EXPECT_FALSE(reader.RequestLineRead()); // a time-out now closes without a reply
    // The line end has now arrived, but the header block is still unfinished.
    reader.Read("TP/1.1\r\nHost");
    EXPECT_TRUE(reader.RequestLineRead()); // a time-out now gets 408
}

} // namespace
