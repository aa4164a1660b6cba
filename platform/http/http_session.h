#pragma once
// One accepted connection: reads one request, hands HEAD, GET and POST to the request handler on the
// handler pool, writes the reply and closes. All of its I/O runs on the connection's own strand, so
// idle or slow connections hold up nobody, and a handler that waits (for the store's lock, say)
// blocks one handler thread, never the I/O.
#include "platform/http/header_line_ends.h"
#include "platform/http/http_limits.h"
#include "platform/http/http_types.h"
#include "platform/http/request_line.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// What all connections of one active server share; it outlives every connection.
struct THTTPSessionSettings {
    THTTPLimits Limits;
    std::string ServerSoftware;
    TIdHTTPCommandEvent OnCommandGet;
    boost::asio::thread_pool* Handlers = nullptr;
};

class THTTPSession : public std::enable_shared_from_this<THTTPSession> {
public:
    // The socket's executor must be a strand (or the io_context must be run by one thread).
    THTTPSession(boost::asio::ip::tcp::socket socket, std::string peerIP, const THTTPSessionSettings& settings);
    THTTPSession(const THTTPSession&) = delete;
    THTTPSession& operator=(const THTTPSession&) = delete;

    void Start();

private:
    enum class TStage {
        RequestLine,    // waiting for the first line
        Header,         // header lines, handed to the parser
        Body,           // body bytes as the header announced them
        BodyUntilClose, // a POST without a length: everything until the client closes its side
        Handling,       // the handler runs on the handler pool
        Replying,       // the reply (or a refusal) is being written
        Lingering,      // refusal sent: discarding what the client still sends
        Closed,
    };
    using Parser = boost::beast::http::request_parser<boost::beast::http::string_body>;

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
    void Refuse(std::string_view status, std::string text);
    void Linger();
    void Close();
    void ArmTimer(std::chrono::milliseconds duration);
    void OnTimeout();

    boost::asio::ip::tcp::socket socket_;
    boost::asio::steady_timer timer_;
    const THTTPSessionSettings& settings_;
    TStage stage_ = TStage::RequestLine;
    bool readPending_ = false;
    bool writePending_ = false;
    bool requestComplete_ = false;
    bool continueWanted_ = false;
    std::size_t lingered_ = 0;

    std::array<char, 8192> readBuffer_;
    std::string pending_; // received and not yet consumed
    TRequestLine line_;
    THTTPMethod method_ = THTTPMethod::Unknown;
    THeaderLineEnds lineEnds_;
    std::optional<Parser> parser_;
    std::string bodyUntilClose_;

    TIdContext context_;
    TIdHTTPRequestInfo request_;
    std::string replyHead_;
    std::string replyBody_;
};
