#include "platform/http/http_listeners.h"

#include <boost/asio/strand.hpp>
#include <boost/asio/ip/v6_only.hpp>

#include <cerrno>
#include <system_error>

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

namespace {

// Backlog of every listening socket.
constexpr int kListenQueue = 15;
// Connections taken from the queue in one go before other work gets its turn.
constexpr int kAcceptBatch = 64;
// Pause before accepting again when the process or system has run out of descriptors or memory.
constexpr std::chrono::milliseconds kAcceptRetryPause{100};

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

    handlers_.emplace(listen.HandlerThreads);
    session_.Handlers = &*handlers_;
    work_.emplace(io_.get_executor());
    for (auto& listener : listeners_)
        AwaitConnections(*listener);
    for (unsigned i = 0; i < listen.IOThreads; ++i)
        ioThreads_.emplace_back([this] { io_.run(); });
}

THTTPListeners::~THTTPListeners()
{
    // No more I/O: listening and every connection stop where they are.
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
    listeners_.clear();
    // The io_context's destruction destroys every pending operation, and with them the connections,
    // whose sockets close.
}

bool THTTPListeners::Listen(const asio::ip::address& address, bool optional)
{
    const tcp::endpoint endpoint(address, port_);
    auto listener = std::make_unique<TListener>(io_);
    tcp::acceptor& acceptor = listener->acceptor;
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

void THTTPListeners::AwaitConnections(TListener& listener)
{
    listener.acceptor.async_wait(tcp::acceptor::wait_read, [this, &listener](error_code ec) {
        if (!ec)
            AcceptPending(listener);
    });
}

void THTTPListeners::AcceptPending(TListener& listener)
{
    for (int i = 0; i < kAcceptBatch; ++i) {
        tcp::socket socket(asio::make_strand(io_));
        error_code ec;
        listener.acceptor.accept(socket, ec);
        if (ec == asio::error::would_block || ec == asio::error::try_again)
            break;
        if (OutOfResources(ec)) {
            listener.retry.expires_after(kAcceptRetryPause);
            listener.retry.async_wait([this, &listener](error_code waitError) {
                if (!waitError)
                    AwaitConnections(listener);
            });
            return;
        }
        if (ec)
            continue; // the client gave up before it was accepted
        const auto peer = socket.remote_endpoint(ec);
        if (ec)
            continue;
        std::make_shared<THTTPSession>(std::move(socket), AddressText(peer.address()), session_)->Start();
    }
    AwaitConnections(listener);
}
