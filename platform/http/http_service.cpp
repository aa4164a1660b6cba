#include "platform/http/http_service.h"

#include "platform/http/http_session.h"
#include "platform/http/peer_address.h"
#include "platform/http/request_answer.h"

#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>

#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <system_error>

namespace pellora {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

namespace {

// Backlog of every listening socket.
constexpr int kListenQueue = 15;
// Pause before accepting again when the process or system has run out of descriptors or memory.
constexpr std::chrono::milliseconds kAcceptRetryPause{100};

// The I/O thread answers a request itself only when the owner says the handler would not wait now
// (HttpServer::canAnswerOnIoThread) and all of these hold, so that it is never held up for long
// whatever the request or the list:
// - the request's body is at most this long (decoding a form of this size takes microseconds);
constexpr std::size_t kAnswerHereBodyLimit = 8 * 1024;
// - the last reply, wherever it was built, was at most this long: building a page takes time in
//   proportion to its length (about 0.1 ms for 256 KB, a list of some 600 tasks), and a list that made
//   a long page makes one again;
constexpr std::size_t kAnswerHereReplyLimit = 256 * 1024;
// - no answer took longer than kSlowAnswer within the last kSlowAnswerPause: an answer that waits for
//   the store's lock (held by a long sort, say) is slow whatever its length. The time is wall time, so
//   a thread that the system merely paused counts too; the bound is set far above that noise.
constexpr std::chrono::milliseconds kSlowAnswer{10};
constexpr std::chrono::milliseconds kSlowAnswerPause{1000};

[[noreturn]] void RaiseListenError(const error_code& ec, const asio::ip::address& address, uint16_t port)
{
    throw std::system_error(std::error_code(ec.value(), std::system_category()),
                            "Cannot listen on " + address.to_string() + " port " + std::to_string(port));
}

} // namespace

HttpService::HttpService(HttpSettings settings, const HttpListenSettings& listen)
    : settings_(std::move(settings)),
      io_(1),
      table_(settings_.limits),
      replyBuffers_(settings_.limits.keptReplyMemory),
      deadlineTimer_(io_),
      port_(listen.port)
{
    try {
        if (listen.bindings.empty()) {
            Listen(asio::ip::address_v4::any(), false);
            Listen(asio::ip::address_v6::any(), true);
        } else {
            for (const std::string& text : listen.bindings) {
                error_code ec;
                const auto address = asio::ip::make_address(text, ec);
                if (ec)
                    throw std::system_error(std::error_code(EINVAL, std::system_category()),
                                            "Cannot listen on \"" + text + "\"");
                Listen(address, false);
            }
        }
        for (Listener& listener : listeners_) WaitToAccept(listener);
        ioWork_.emplace(io_.get_executor());
        handlerWork_.emplace(handlers_.get_executor());
        ioThread_ = std::thread([this] { RunLoop(io_, "http-io"); });
        handlerCount_ = std::max(1u, listen.handlerThreads);
        for (unsigned i = 0; i < handlerCount_; ++i)
            handlerThreads_.emplace_back([this] { RunLoop(handlers_, "http-handler"); });
    } catch (...) {
        Shutdown(); // nothing of a failed start stays behind: no port, no thread
        throw;
    }
}

HttpService::~HttpService()
{
    Shutdown();
}

void HttpService::RunLoop(asio::io_context& loop, const char* threadName)
{
    pthread_setname_np(pthread_self(), threadName);
    for (;;) {
        try {
            loop.run();
            return;
        } catch (...) {
            // Every step catches its own errors; this is the last guard, so that nothing ends the thread.
            ++loopFailures_;
        }
    }
}

// Shutdown order: stop listening and end every connection on the I/O thread (so that idle clients see
// their connection close at once); let the handlers that run finish (requests still queued are
// dropped); stop the I/O thread; end what is left (connections whose handler just finished).
void HttpService::Shutdown()
{
    if (ioThread_.joinable()) {
        std::promise<void> closed;
        asio::post(io_, [this, &closed] {
            CloseEverything();
            closed.set_value();
        });
        closed.get_future().wait();
    }
    handlerWork_.reset();
    handlers_.stop();
    for (auto& thread : handlerThreads_) thread.join();
    handlerThreads_.clear();
    ioWork_.reset();
    io_.stop();
    if (ioThread_.joinable()) ioThread_.join();
    CloseEverything(); // no thread runs now: this thread may touch the table
}

void HttpService::CloseEverything()
{
    stopping_ = true;
    for (Listener& listener : listeners_) {
        error_code ignored;
        listener.acceptor.close(ignored);
        listener.pause.cancel();
    }
    deadlineTimer_.cancel();
    waitingForHandler_.clear();
    for (const auto& session : table_.All()) session->Close();
}

// Answering on the I/O thread saves handing the request to a handler thread and the reply back: two
// thread switches, which cost more than building a small page (measured on a two-core machine with a
// page of 100 tasks: about 80 µs of CPU per request through the pool, 45 µs answered here).
bool HttpService::AnswerHere(const ReceivedRequest& request) const
{
    const auto sinceSlow =
        std::chrono::steady_clock::now().time_since_epoch() - std::chrono::microseconds(lastSlowAnswer_.load());
    return request.message.body().size() <= kAnswerHereBodyLimit && lastReplyBytes_ <= kAnswerHereReplyLimit &&
           sinceSlow > kSlowAnswerPause && settings_.canAnswerOnIoThread && settings_.canAnswerOnIoThread();
}

HttpReply HttpService::Answer(ReceivedRequest request, const tcp::endpoint& peer)
{
    const auto start = std::chrono::steady_clock::now();
    HttpReply reply = AnswerRequest(std::move(request), PeerAddressText(peer), settings_, replyBuffers_.Take());
    const auto end = std::chrono::steady_clock::now();
    lastReplyBytes_ = reply.body.size();
    if (end - start > kSlowAnswer)
        lastSlowAnswer_ = std::chrono::duration_cast<std::chrono::microseconds>(end.time_since_epoch()).count();
    return reply;
}

void HttpService::QueueForHandler(std::shared_ptr<HttpSession> session)
{
    waitingForHandler_.push_back(std::move(session));
    StartWaitingAnswers();
}

void HttpService::HandlerDone()
{
    --handlersBusy_;
    StartWaitingAnswers();
}

void HttpService::StartWaitingAnswers() noexcept
{
    while (handlersBusy_ < handlerCount_ && !waitingForHandler_.empty()) {
        const std::shared_ptr<HttpSession> next = std::move(waitingForHandler_.front());
        waitingForHandler_.pop_front();
        if (next->StartAnswer()) ++handlersBusy_;
    }
}

HttpStatistics HttpService::Statistics()
{
    std::promise<HttpStatistics> snapshot;
    asio::post(io_, [this, &snapshot] {
        HttpStatistics statistics = table_.Statistics();
        statistics.failures += loopFailures_ + lostAnswers_;
        snapshot.set_value(statistics);
    });
    return snapshot.get_future().get();
}

bool HttpService::Listen(const asio::ip::address& address, bool optional)
{
    const tcp::endpoint endpoint(address, port_);
    Listener& listener = listeners_.emplace_back(io_);
    tcp::acceptor& acceptor = listener.acceptor;
    error_code ec;
    acceptor.open(endpoint.protocol(), ec);
    if (ec && optional) {
        listeners_.pop_back();
        return false; // no IPv6 on this system
    }
    if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    // Without this, Linux lets the IPv6 socket take IPv4 connections too, and the IPv4 bind fails.
    if (!ec && address.is_v6()) acceptor.set_option(asio::ip::v6_only(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (ec == boost::system::errc::address_not_available && optional) {
        listeners_.pop_back();
        return false;
    }
    if (!ec) acceptor.listen(kListenQueue, ec);
    if (!ec) acceptor.non_blocking(true, ec);
    if (ec) RaiseListenError(ec, address, port_);
    if (port_ == 0) port_ = acceptor.local_endpoint().port(); // the other bindings take the same port
    return true;
}

void HttpService::WaitToAccept(Listener& listener)
{
    listener.acceptor.async_wait(tcp::acceptor::wait_read, [this, &listener](error_code ec) {
        if (ec || stopping_) return;
        if (AcceptPending(listener)) return WaitToAccept(listener);
        // Out of descriptors or memory: wait a little before trying again.
        listener.pause.expires_after(kAcceptRetryPause);
        listener.pause.async_wait([this, &listener](error_code ec) {
            if (!ec && !stopping_) WaitToAccept(listener);
        });
    });
}

bool HttpService::AcceptPending(Listener& listener)
{
    for (;;) {
        tcp::endpoint peer;
        socklen_t peerSize = static_cast<socklen_t>(peer.capacity());
        // Non-blocking and closed on exec from the start, with the peer's address: no further calls.
        const int descriptor =
            ::accept4(listener.acceptor.native_handle(), peer.data(), &peerSize, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (descriptor < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) return false;
            continue; // the client gave up before it was accepted, or a signal came in between
        }
        peer.resize(peerSize);
        TakeConnection(descriptor, peer);
    }
}

void HttpService::TakeConnection(int descriptor, const tcp::endpoint& peer)
{
    try {
        // The session owns the descriptor from its construction and closes it on every path; until
        // then the descriptor is closed here.
        std::shared_ptr<HttpSession> session;
        try {
            session = std::make_shared<HttpSession>(*this, descriptor, peer);
        } catch (...) {
            ::close(descriptor);
            throw;
        }
        if (!table_.Open(session, ClientKey::Of(peer), ConnectionTable::Clock::now())) return;
        WakeBy(ConnectionTable::Clock::now() + settings_.limits.requestTimeout);
        // Started once the listen queue is empty: answering a request here, at once, would leave the
        // connections behind it waiting in a queue of 15, and the system drops those that find it full
        // (their clients retry a second later).
        asio::post(io_, [session] { session->Start(); });
    } catch (...) {
        table_.CountFailure();
    }
}

void HttpService::WakeBy(ConnectionTable::Clock::time_point deadline)
{
    if (timerSetFor_ && *timerSetFor_ <= deadline) return;
    timerSetFor_ = deadline;
    deadlineTimer_.expires_at(deadline); // a wait set for later completes as cancelled
    deadlineTimer_.async_wait([this](error_code ec) {
        if (ec != asio::error::operation_aborted) OnDeadlineTimer();
    });
}

void HttpService::OnDeadlineTimer()
{
    timerSetFor_.reset();
    if (stopping_) return;
    for (const auto& session : table_.Expired(ConnectionTable::Clock::now())) session->OnDeadline();
    if (const auto next = table_.NextDeadline()) WakeBy(*next);
}

} // namespace pellora
