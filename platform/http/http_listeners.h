#pragma once
// The running part of the HTTP server: the listening sockets, the I/O threads and the handler pool.
// It exists exactly while the server is active: the constructor binds and starts everything (or
// raises and leaves nothing behind), the destructor stops listening, waits for running handlers and
// closes every open connection.
#include "platform/http/http_session.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct THTTPListenSettings {
    uint16_t Port = 0;
    std::vector<std::string> Bindings; // empty: all IPv4 and, where available, all IPv6 addresses
    unsigned IOThreads = 1;
    unsigned HandlerThreads = 1;
};

class THTTPListeners {
public:
    THTTPListeners(const THTTPListenSettings& listen, THTTPSessionSettings session);
    ~THTTPListeners();
    THTTPListeners(const THTTPListeners&) = delete;
    THTTPListeners& operator=(const THTTPListeners&) = delete;

    uint16_t Port() const { return port_; }

private:
    struct TListener {
        explicit TListener(boost::asio::io_context& io) : acceptor(io), retry(io) {}
        boost::asio::ip::tcp::acceptor acceptor;
        boost::asio::steady_timer retry;
    };

    // Binds and listens; false when an optional binding is not available on this system.
    bool Listen(const boost::asio::ip::address& address, bool optional);
    void AwaitConnections(TListener& listener);
    void AcceptPending(TListener& listener);

    // Declared first, so destroyed last: connections, timers and listeners all belong to it.
    boost::asio::io_context io_;
    THTTPSessionSettings session_;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
    std::optional<boost::asio::thread_pool> handlers_;
    std::vector<std::unique_ptr<TListener>> listeners_;
    std::vector<std::thread> ioThreads_;
    uint16_t port_ = 0;
};
