#pragma once
// The running part of the HTTP server: listening sockets, the I/O thread, the handler pool and the book
// of open connections. It exists exactly while the server is active: the constructor binds, listens and
// starts the threads (or raises and leaves nothing behind); the destructor stops listening, ends every
// connection and returns once no handler runs any more.
//
// Threads. One I/O thread does all socket work of every connection: it accepts (at once, whatever else
// is going on: the listen queue holds only 15), reads requests, writes replies, applies the deadlines
// and the caps. The handler pool (several threads, so that handlers waiting for the store's lock leave
// others running) turns complete requests into replies. A small request is answered on the I/O thread
// itself when the owner says the handler would not wait and answers have lately been short and quick
// (a short list): two thread switches would then cost more than the page (see AnswerHere). Anything
// whose cost grows with the request or the page goes to the pool. Both loops catch whatever escapes a
// step, so no error ends a thread.
#include "platform/http/connection_table.h"
#include "platform/http/http_reply.h"
#include "platform/http/http_settings.h"
#include "platform/http/reply_buffers.h"
#include "platform/http/request_reader.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pellora {

class HttpSession;

struct HttpListenSettings {
    uint16_t port = 0; // 0: the system chooses; every binding then takes the port the first one got
    std::vector<std::string> bindings; // empty: all IPv4 and, where available, all IPv6 addresses
    unsigned handlerThreads = 4;
};

class HttpService {
public:
    HttpService(HttpSettings settings, const HttpListenSettings& listen);
    ~HttpService();
    HttpService(const HttpService&) = delete;
    HttpService& operator=(const HttpService&) = delete;

    uint16_t Port() const { return port_; }
    // A snapshot of the counters, taken on the I/O thread (any thread may ask).
    HttpStatistics Statistics();

    // For the sessions, on the I/O thread.
    const HttpSettings& Settings() const { return settings_; }
    boost::asio::io_context& IoContext() { return io_; }
    ConnectionTable& Table() { return table_; }
    boost::asio::io_context& HandlerPool() { return handlers_; }
    // Whether the I/O thread answers this complete request itself instead of the handler pool.
    bool AnswerHere(const ReceivedRequest& request) const;
    // Queues a complete request for the handler pool; it starts once a handler thread is free, so that
    // no more pages are being built at once than there are handler threads.
    void QueueForHandler(std::shared_ptr<HttpSession> session);
    // A handler thread has brought its answer back.
    void HandlerDone();
    // Answers a complete request (AnswerRequest) and notes how long that took; on either thread.
    HttpReply Answer(ReceivedRequest request, const boost::asio::ip::tcp::endpoint& peer);
    // Scratch space to receive into: the I/O thread reads for one session at a time, so no session
    // keeps a receive buffer of its own while it waits.
    std::array<char, 64 * 1024>& ReceiveBuffer() { return receiveBuffer_; }
    bool Stopping() const { return stopping_; }
    // A session waits for a deadline no later than this: make sure the deadline timer fires by then.
    void WakeBy(ConnectionTable::Clock::time_point deadline);
    ReplyBuffers& Buffers() { return replyBuffers_; }
    // An answer could not be brought back from the handler pool (no memory to post it).
    void CountLostAnswer() { ++lostAnswers_; }

private:
    struct Listener {
        explicit Listener(boost::asio::io_context& io) : acceptor(io), pause(io) {}
        boost::asio::ip::tcp::acceptor acceptor;
        boost::asio::steady_timer pause; // after the process ran out of descriptors or memory
    };

    // Binds and listens; false when an optional binding is not available on this system.
    bool Listen(const boost::asio::ip::address& address, bool optional);
    void WaitToAccept(Listener& listener);
    // Takes every connection waiting on the listener; false when out of descriptors or memory.
    bool AcceptPending(Listener& listener);
    void TakeConnection(int descriptor, const boost::asio::ip::tcp::endpoint& peer);
    void OnDeadlineTimer();
    void StartWaitingAnswers() noexcept;
    // Runs a loop until it is stopped; an error escaping a step is counted and the loop goes on.
    void RunLoop(boost::asio::io_context& loop, const char* threadName);
    void Shutdown();
    void CloseEverything();

    HttpSettings settings_;
    // Declared before everything that uses them, so destroyed after.
    boost::asio::io_context io_;
    boost::asio::io_context handlers_;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> ioWork_;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> handlerWork_;
    ConnectionTable table_;
    ReplyBuffers replyBuffers_;
    std::list<Listener> listeners_;
    boost::asio::steady_timer deadlineTimer_;
    std::optional<ConnectionTable::Clock::time_point> timerSetFor_;
    std::array<char, 64 * 1024> receiveBuffer_;
    bool stopping_ = false;
    std::deque<std::shared_ptr<HttpSession>> waitingForHandler_; // oldest first
    unsigned handlerCount_ = 1;
    unsigned handlersBusy_ = 0;
    std::atomic<std::size_t> lostAnswers_{0};
    // What AnswerHere goes by: the length of the last reply's body, and when an answer last took long
    // (microseconds of the steady clock; its start at first). Written by whichever thread answered.
    std::atomic<std::size_t> lastReplyBytes_{0};
    std::atomic<std::int64_t> lastSlowAnswer_{0};
    std::atomic<std::size_t> loopFailures_{0};
    std::thread ioThread_;
    std::vector<std::thread> handlerThreads_;
    uint16_t port_ = 0;
};

} // namespace pellora
