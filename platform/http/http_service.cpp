#include "platform/http/http_service.h"

#include "platform/http/http_session.h"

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

[[noreturn]] void RaiseListenError(const error_code& ec, const asio::ip::address& address, uint16_t port)
{
    throw std::system_error(std::error_code(ec.value(), std::system_category()),
                            "Cannot listen on " + address.to_string() + " port " + std::to_string(port));
}

} // namespace

HttpService::HttpService(HttpSettings settings, const HttpListenSettings& listen)
    : settings_(std::move(settings)), io_(1), table_(settings_.limits), deadlineTimer_(io_), port_(listen.port)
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
        for (unsigned i = 0; i < std::max(1u, listen.handlerThreads); ++i)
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
    for (const auto& session : table_.All()) session->Close();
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
    listener.ipv6 = address.is_v6();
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
        TakeConnection(descriptor, peer, listener.ipv6);
    }
}

void HttpService::TakeConnection(int descriptor, const tcp::endpoint& peer, bool ipv6)
{
    try {
        tcp::socket socket(io_);
        error_code ec;
        socket.assign(ipv6 ? tcp::v6() : tcp::v4(), descriptor, ec);
        if (ec) {
            ::close(descriptor);
            table_.CountFailure();
            return;
        }
        // From here the socket owns the descriptor and closes it on every path.
        auto session = std::make_shared<HttpSession>(*this, std::move(socket), peer);
        if (!table_.Open(session, ClientKey::Of(peer), ConnectionTable::Clock::now())) return;
        WakeBy(ConnectionTable::Clock::now() + settings_.limits.requestTimeout);
        session->Start();
    } catch (...) {
        table_.CountFailure(); // the connection, if it was made, closed with its socket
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
