#pragma once
// One accepted connection: reads one request, hands HEAD, GET and POST to the request handler on the
// handler pool, writes the reply and closes.
//
// The common case costs no waiting: the request is usually there when the connection is accepted, so
// it is read at once; the handler thread writes the reply straight into the socket and closes it.
// Such a connection never enters the I/O threads' polling at all.
// Whatever has to wait (a request that is still arriving, a reply the client is slow to take, the
// time-outs) waits asynchronously on the connection's strand, so idle or slow connections hold up
// nobody, and a handler that waits (for the store's lock, say) blocks one handler thread, never I/O.
#include "platform/http/header_line_ends.h"
#include "platform/http/http_limits.h"
#include "platform/http/http_types.h"
#include "platform/http/request_line.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pellora {

// What all connections of one active server share; it outlives every connection.
struct HttpSessionSettings {
    HttpLimits limits;
    std::string serverSoftware;
    RequestCallback onCommand;
    boost::asio::thread_pool* Handlers = nullptr;
};

class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    using Strand = boost::asio::strand<boost::asio::io_context::executor_type>;

    // Takes over an accepted, non-blocking socket descriptor.
    HttpSession(Strand strand, int descriptor, bool ipv6, std::string peerIP, const HttpSessionSettings& settings);
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    // Called once, on any thread, right after the connection was accepted.
    void Start();

private:
    enum class TStage {
        RequestLine, // waiting for the first line
        Header, // header lines, handed to the parser
        Body, // body bytes as the header announced them
        BodyUntilClose, // a POST without a length: everything until the client closes its side
        Handling, // the handler runs on the handler pool
        Replying, // the reply (or a refusal) is being written
        Lingering, // refusal sent: discarding what the client still sends
        Closed,
    };
    using Parser = boost::beast::http::request_parser<boost::beast::http::string_body>;

    template <class Step>
    void OnStrand(Step step);
    bool Attach();
    void ReadMore();
    void OnRead(boost::system::error_code ec, std::size_t size);
    void Advance();
    bool TakeRequestLine();
    bool FeedParser();
    void OnHeaderComplete();
    void SendContinue();
    void Dispatch();
    void RunHandler();
    void SendReply();
    void WriteRest();
    void AfterReply();
    void Refuse(std::string_view status, std::string text);
    void Linger();
    void Close();
    void ArmTimer(std::chrono::steady_clock::time_point deadline);
    void StopTimer();
    void OnTimeout();

    Strand strand_;
    // The connection is read and written directly through its descriptor while that needs no waiting;
    // only a connection that has to wait is handed to the socket (and so to the I/O threads' polling).
    int descriptor_;
    bool ipv6_;
    boost::asio::ip::tcp::socket socket_;
    boost::asio::steady_timer timer_;
    const HttpSessionSettings& settings_;
    std::chrono::steady_clock::time_point requestDeadline_;
    // Set while a time-out is meant to count; a timer completion that finds it clear is stale and
    // touches nothing else (the session may meanwhile be on a handler thread).
    std::atomic<bool> timing_{false};
    TStage stage_ = TStage::RequestLine;
    bool readPending_ = false;
    bool writePending_ = false;
    bool requestComplete_ = false;
    bool continueWanted_ = false;
    std::size_t lingered_ = 0;

    std::array<char, 8192> readBuffer_;
    std::string pending_; // received and not yet consumed
    RequestLine line_;
    HttpMethod method_ = HttpMethod::Unknown;
    HeaderLineEnds lineEnds_;
    std::optional<Parser> parser_;
    std::string bodyUntilClose_;

    ConnectionInfo context_;
    HttpRequest request_;
    std::string replyHead_;
    std::string replyBody_;
    std::size_t replyWritten_ = 0;
};

} // namespace pellora
