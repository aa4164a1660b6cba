#pragma once
// The running part of the HTTP server: the listening sockets, the accepting thread, the I/O threads
// and the handler pool. It exists exactly while the server is active: the constructor binds and
// starts everything (or raises and leaves nothing behind), the destructor stops listening, waits for
// running handlers and closes every open connection.
//
// Accepting has a thread of its own that does nothing else, because the listen queue is short (15):
// connections must be taken from it the moment they complete, whatever the other threads are busy
// with, or the system drops new connections and clients wait a second or more to retry.
#include "platform/http/http_session.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/thread_pool.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pellora {

struct HttpListenSettings {
    uint16_t Port = 0;
    std::vector<std::string> bindings; // empty: all IPv4 and, where available, all IPv6 addresses
    unsigned ioThreads = 1;
    unsigned handlerThreads = 1;
};

class HttpListeners {
public:
    HttpListeners(const HttpListenSettings& listen, HttpSessionSettings session);
    ~HttpListeners();
    HttpListeners(const HttpListeners&) = delete;
    HttpListeners& operator=(const HttpListeners&) = delete;

    uint16_t Port() const { return port_; }

private:
    // Binds and listens; false when an optional binding is not available on this system.
    bool Listen(const boost::asio::ip::address& address, bool optional);
    void AcceptLoop();
    // Stops accepting, all I/O and the handler pool; the connections close when io_ goes.
    void Shutdown();
    // Takes every connection waiting on one listener; false when out of descriptors or memory.
    bool AcceptPending(int listener);

    // Declared first, so destroyed last: connections, timers and listeners all belong to it.
    boost::asio::io_context io_;
    HttpSessionSettings session_;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
    std::optional<boost::asio::thread_pool> handlers_;
    // Listening descriptors, owned here and polled only by the accepting thread (not by the I/O
    // threads, whom every new connection would otherwise wake for nothing).
    std::vector<int> listeners_;
    std::vector<std::thread> ioThreads_;
    int stopSignal_ = -1; // eventfd that ends the accepting thread
    std::thread acceptThread_;
    uint16_t port_ = 0;
};

} // namespace pellora
