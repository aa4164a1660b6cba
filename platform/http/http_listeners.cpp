#include "platform/http/http_listeners.h"

#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/strand.hpp>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

namespace {

// Backlog of every listening socket.
constexpr int kListenQueue = 15;
// Pause before accepting again when the process or system has run out of descriptors or memory.
constexpr int kAcceptRetryPauseMs = 100;

std::string AddressText(const asio::ip::address& address)
{
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
    return address.to_string();
}

[[noreturn]] void RaiseListenError(const error_code& ec, const asio::ip::address& address, uint16_t port)
{
    throw std::system_error(std::error_code(ec.value(), std::system_category()),
                            "Cannot listen on " + address.to_string() + " port " + std::to_string(port));
}

bool OutOfResources(const error_code& ec)
{
    if (ec.category() != boost::system::system_category())
        return false;
    const int value = ec.value();
    return value == EMFILE || value == ENFILE || value == ENOBUFS || value == ENOMEM;
}

} // namespace

THTTPListeners::THTTPListeners(const THTTPListenSettings& listen, THTTPSessionSettings session)
    : io_(static_cast<int>(listen.IOThreads)), session_(std::move(session)), port_(listen.Port)
{
    if (listen.Bindings.empty()) {
        Listen(asio::ip::address_v4::any(), false);
        Listen(asio::ip::address_v6::any(), true);
    } else {
        for (const std::string& text : listen.Bindings) {
            error_code ec;
            const auto address = asio::ip::make_address(text, ec);
            if (ec)
                throw std::system_error(std::error_code(EINVAL, std::system_category()),
                                        "Cannot listen on \"" + text + "\"");
            Listen(address, false);
        }
    }
    stopSignal_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopSignal_ < 0)
        throw std::system_error(errno, std::system_category(), "Cannot start the HTTP server");

    try {
        handlers_.emplace(listen.HandlerThreads);
        session_.Handlers = &*handlers_;
        work_.emplace(io_.get_executor());
        for (unsigned i = 0; i < listen.IOThreads; ++i)
            ioThreads_.emplace_back([this] { io_.run(); });
        acceptThread_ = std::thread([this] { AcceptLoop(); });
    } catch (...) {
        Shutdown(); // no thread may outlive a failed start
        throw;
    }
}

THTTPListeners::~THTTPListeners()
{
    Shutdown();
}

void THTTPListeners::Shutdown()
{
    // Stop listening first, so no new connection arrives.
    if (acceptThread_.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(stopSignal_, &one, sizeof one);
        acceptThread_.join();
    }
    if (stopSignal_ >= 0)
        close(stopSignal_);
    stopSignal_ = -1;
    listeners_.clear();
    // No more I/O: every connection stops where it is.
    work_.reset();
    io_.stop();
    for (auto& thread : ioThreads_)
        thread.join();
    // Let running handlers finish; requests still queued for a handler are dropped.
    if (handlers_) {
        handlers_->stop();
        handlers_->join();
        handlers_.reset();
    }
    // The io_context's destruction destroys every pending operation, and with them the connections,
    // whose sockets close.
}

bool THTTPListeners::Listen(const asio::ip::address& address, bool optional)
{
    const tcp::endpoint endpoint(address, port_);
    auto listener = std::make_unique<tcp::acceptor>(io_);
    tcp::acceptor& acceptor = *listener;
    error_code ec;
    acceptor.open(endpoint.protocol(), ec);
    if (ec && optional)
        return false; // no IPv6 on this system
    if (!ec)
        acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    // Without this, Linux lets the IPv6 socket take IPv4 connections too, and the IPv4 bind fails.
    if (!ec && address.is_v6())
        acceptor.set_option(asio::ip::v6_only(true), ec);
    if (!ec)
        acceptor.bind(endpoint, ec);
    if (ec == boost::system::errc::address_not_available && optional)
        return false;
    if (!ec)
        acceptor.listen(kListenQueue, ec);
    if (!ec)
        acceptor.non_blocking(true, ec);
    if (ec)
        RaiseListenError(ec, address, port_);
    if (port_ == 0)
        port_ = acceptor.local_endpoint().port(); // the other bindings take the same port
    listeners_.push_back(std::move(listener));
    return true;
}

void THTTPListeners::AcceptLoop()
{
    std::vector<pollfd> waiting;
    for (const auto& listener : listeners_)
        waiting.push_back({listener->native_handle(), POLLIN, 0});
    waiting.push_back({stopSignal_, POLLIN, 0});
    int pauseMs = -1;
    for (;;) {
        if (pauseMs >= 0) {
            // Out of resources: wait (for the stop signal only) before trying again.
            pollfd stop{stopSignal_, POLLIN, 0};
            if (poll(&stop, 1, pauseMs) > 0)
                return;
            pauseMs = -1;
        }
        for (auto& entry : waiting)
            entry.revents = 0;
        if (poll(waiting.data(), waiting.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            pauseMs = kAcceptRetryPauseMs;
            continue;
        }
        if (waiting.back().revents != 0)
            return;
        for (std::size_t i = 0; i < listeners_.size(); ++i)
            if (waiting[i].revents != 0 && !AcceptPending(*listeners_[i]))
                pauseMs = kAcceptRetryPauseMs;
    }
}

bool THTTPListeners::AcceptPending(tcp::acceptor& acceptor)
{
    for (;;) {
        auto strand = asio::make_strand(io_);
        tcp::socket socket(strand);
        error_code ec;
        acceptor.accept(socket, ec);
        if (ec == asio::error::would_block || ec == asio::error::try_again)
            return true;
        if (OutOfResources(ec))
            return false;
        if (ec)
            continue; // the client gave up before it was accepted
        const auto peer = socket.remote_endpoint(ec);
        if (ec)
            continue;
        std::make_shared<THTTPSession>(std::move(strand), std::move(socket), AddressText(peer.address()), session_)
            ->Start();
    }
}
