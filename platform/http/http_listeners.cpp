#include "platform/http/http_listeners.h"

#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/strand.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace pellora {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

namespace {

// Backlog of every listening socket.
constexpr int kListenQueue = 15;
// Pause before accepting again when the process or system has run out of descriptors or memory.
constexpr int kAcceptRetryPauseMs = 100;

[[noreturn]] void RaiseListenError(const error_code& ec, const asio::ip::address& address, uint16_t port)
{
    throw std::system_error(std::error_code(ec.value(), std::system_category()),
                            "Cannot listen on " + address.to_string() + " port " + std::to_string(port));
}

// The usual text form of a peer's address: dotted decimal for IPv4 (also when it came as an
// IPv4-mapped IPv6 address), the compressed form for IPv6, with its scope where it has one.
std::string PeerAddressText(const sockaddr_storage& peer)
{
    if (peer.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(peer);
        return asio::ip::address_v4(ntohl(v4.sin_addr.s_addr)).to_string();
    }
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(peer);
    asio::ip::address_v6::bytes_type bytes;
    std::memcpy(bytes.data(), &v6.sin6_addr, bytes.size());
    const asio::ip::address_v6 address(bytes, v6.sin6_scope_id);
    if (address.is_v4_mapped()) return asio::ip::make_address_v4(asio::ip::v4_mapped, address).to_string();
    return address.to_string();
}

} // namespace

HttpListeners::HttpListeners(const HttpListenSettings& listen, HttpSessionSettings session)
    : io_(static_cast<int>(listen.ioThreads)), session_(std::move(session)), port_(listen.Port)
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
        stopSignal_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (stopSignal_ < 0) throw std::system_error(errno, std::system_category(), "Cannot start the HTTP server");

        handlers_.emplace(listen.handlerThreads);
        session_.Handlers = &*handlers_;
        work_.emplace(io_.get_executor());
        for (unsigned i = 0; i < listen.ioThreads; ++i) ioThreads_.emplace_back([this] { io_.run(); });
        acceptThread_ = std::thread([this] { AcceptLoop(); });
    } catch (...) {
        Shutdown(); // nothing of a failed start stays behind: no port, no thread
        throw;
    }
}

HttpListeners::~HttpListeners()
{
    Shutdown();
}

void HttpListeners::Shutdown()
{
    // Stop listening first, so no new connection arrives.
    if (acceptThread_.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(stopSignal_, &one, sizeof one);
        acceptThread_.join();
    }
    if (stopSignal_ >= 0) close(stopSignal_);
    stopSignal_ = -1;
    for (const int listener : listeners_) ::close(listener);
    listeners_.clear();
    // No more I/O: every connection stops where it is.
    work_.reset();
    io_.stop();
    for (auto& thread : ioThreads_) thread.join();
    // Let running handlers finish; requests still queued for a handler are dropped.
    if (handlers_) {
        handlers_->stop();
        handlers_->join();
        handlers_.reset();
    }
    // The io_context's destruction destroys every pending operation, and with them the connections,
    // whose sockets close.
}

bool HttpListeners::Listen(const asio::ip::address& address, bool optional)
{
    const tcp::endpoint endpoint(address, port_);
    tcp::acceptor acceptor(io_);
    error_code ec;
    acceptor.open(endpoint.protocol(), ec);
    if (ec && optional) return false; // no IPv6 on this system
    if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    // Without this, Linux lets the IPv6 socket take IPv4 connections too, and the IPv4 bind fails.
    if (!ec && address.is_v6()) acceptor.set_option(asio::ip::v6_only(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (ec == boost::system::errc::address_not_available && optional) return false;
    if (!ec) acceptor.listen(kListenQueue, ec);
    if (!ec) acceptor.non_blocking(true, ec);
    if (ec) RaiseListenError(ec, address, port_);
    if (port_ == 0) port_ = acceptor.local_endpoint().port(); // the other bindings take the same port
    const int listener = acceptor.release(ec);
    if (ec) RaiseListenError(ec, address, port_);
    listeners_.push_back(listener);
    return true;
}

void HttpListeners::AcceptLoop()
{
    std::vector<pollfd> waiting;
    for (const int listener : listeners_) waiting.push_back({listener, POLLIN, 0});
    waiting.push_back({stopSignal_, POLLIN, 0});
    int pauseMs = -1;
    for (;;) {
        if (pauseMs >= 0) {
            // Out of resources: wait (for the stop signal only) before trying again.
            pollfd stop{stopSignal_, POLLIN, 0};
            if (poll(&stop, 1, pauseMs) > 0) return;
            pauseMs = -1;
        }
        for (auto& entry : waiting) entry.revents = 0;
        if (poll(waiting.data(), waiting.size(), -1) < 0) {
            if (errno == EINTR) continue;
            pauseMs = kAcceptRetryPauseMs;
            continue;
        }
        if (waiting.back().revents != 0) return;
        for (std::size_t i = 0; i < listeners_.size(); ++i)
            if (waiting[i].revents != 0 && !AcceptPending(listeners_[i])) pauseMs = kAcceptRetryPauseMs;
    }
}

bool HttpListeners::AcceptPending(int listener)
{
    for (;;) {
        sockaddr_storage peer{};
        socklen_t peerSize = sizeof peer;
        // Non-blocking from the start, and the peer's address with it: no further system calls.
        const int descriptor =
            ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &peerSize, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (descriptor < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) return false;
            continue; // the client gave up before it was accepted, or a signal came in between
        }
        const bool ipv6 = peer.ss_family == AF_INET6;
        std::make_shared<HttpSession>(asio::make_strand(io_), descriptor, ipv6, PeerAddressText(peer), session_)
            ->Start();
    }
}

} // namespace pellora
