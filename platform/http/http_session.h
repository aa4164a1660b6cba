#pragma once
// One accepted connection, from its accept to its close: it moves bytes, applies the deadlines and
// hands the complete request to the handler pool. It reads what arrives into the request reader,
// answers a refusal the reader gives, sends "100 Continue" when the client waits for it, passes the
// complete request to the pool (or answers 503 when the memory budget is spent), writes the reply that
// comes back, lingers when the client still has unread bytes on the way, and closes. A request that
// goes to the handler pool waits in the service's queue until a handler thread is free.
//
// Threads: everything here runs on the server's single I/O thread. A request answered on the handler
// pool travels there and its reply back by value; the session itself is never touched there. It reads
// and writes directly while no waiting is needed and waits for readiness otherwise, never holds a
// receive buffer while idle, and keeps itself alive through shared_from_this() while a wait or the
// handler may still come back to it.
#include "platform/http/connection_socket.h"
#include "platform/http/connection_table.h"
#include "platform/http/http_reply.h"
#include "platform/http/request_reader.h"

#include <boost/asio/ip/tcp.hpp>

#include <memory>
#include <string_view>

namespace pellora {

class HttpService;

class HttpSession : public ConnectionEntry, public std::enable_shared_from_this<HttpSession> {
public:
    // Takes over an accepted, non-blocking descriptor.
    HttpSession(HttpService& service, int descriptor, const boost::asio::ip::tcp::endpoint& peer);
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    // Starts reading, once the connection table has taken the session in.
    void Start();
    // A handler thread is free for the request that waits: false when it was not needed after all
    // (closed meanwhile, or answered 503 because the memory budget is spent now).
    bool StartAnswer() noexcept;
    // The deadline the session waits for has passed.
    void OnDeadline();
    // Closed to make room for a new connection (it has not sent a request line yet).
    void Evict();
    // Ends the connection at once, without a reply; the connection table forgets it.
    void Close() noexcept;

private:
    enum class State {
        Reading, // reading the request (and maybe writing "100 Continue")
        Queued, // complete, waiting for a free handler thread
        Handling, // the request is being answered
        Replying, // writing the reply or a refusal
        Lingering, // reply sent: discarding what the client still sends
        Closed,
    };

    // Runs one step; an error it raises (memory, say) drops just this connection and is counted.
    template <class Step>
    void Guarded(Step step) noexcept;
    void ReadAvailable();
    void WaitReadable();
    void OnReadable();
    bool SendContinue();
    void Dispatch();
    bool PostToHandler();
    void OnAnswer(HttpReply reply, bool failed);
    void Reply(HttpReply reply, bool linger);
    void Refuse(std::string_view status, std::string text);
    void WriteAvailable();
    // Gives the reply's memory back for later pages.
    void ReleaseReply() noexcept;
    void WaitWritable();
    void OnWritable();
    void Linger();
    void DiscardAvailable();

    HttpService& service_;
    ConnectionSocket socket_;
    boost::asio::ip::tcp::endpoint peer_;
    State state_ = State::Reading;
    RequestReader reader_;
    ReceivedRequest request_; // complete, while it waits for a handler thread
    bool waitingToRead_ = false;
    bool waitingToWrite_ = false;
    std::string_view continueLeft_; // of the "100 Continue" reply, still to write
    HttpReply reply_;
    std::size_t replyWritten_ = 0;
    bool lingerAfterReply_ = false;
    std::size_t lingered_ = 0;
};

} // namespace pellora
