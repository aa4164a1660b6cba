#pragma once
// The HTTP server component: listens on its bindings, serves every connection concurrently, reads one
// request per connection, hands HEAD, GET and POST to onCommand and answers every other method with
// the default reply, then closes the connection. Created and switched on and off on one thread (the
// program's main thread); the handler runs on the server's own handler threads.
//
// Inside (http_service.h): one I/O thread moves the bytes of every connection and applies the
// deadlines and caps; a pool of handler threads turns complete requests into replies. A connection
// that is idle or slow costs a socket and a few hundred bytes, not a thread, and a handler that waits
// (for the store's lock, say) holds up one handler thread, never the I/O of other connections. Every
// bound (sizes, time-outs, connections, memory) is in http_limits.h.
//
// Settings (defaultPort, bindings, serverSoftware, onCommand, canAnswerOnIoThread, limits,
// handlerThreads) are read when the server is activated; change them while it is inactive.
#include "platform/http/http_limits.h"
#include "platform/http/http_statistics.h"
#include "platform/http/http_types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pellora {

class HttpService;

class HttpServer {
public:
    HttpServer();
    ~HttpServer(); // deactivates
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // The port every binding listens on; 0 lets the system choose one (see BoundPort).
    uint16_t defaultPort = 80;
    // Local IP addresses to listen on ("127.0.0.1", "::1", ...). Empty: all IPv4 addresses and, where
    // the system has IPv6, all IPv6 addresses.
    std::vector<std::string> bindings;
    // The value of the "Server" header; empty sends no such header.
    std::string serverSoftware;
    // Called on a handler thread for every HEAD, GET and POST request.
    RequestCallback onCommand;
    // Asked on the I/O thread before a small request is answered there, instead of on a handler
    // thread (which costs two thread switches, more than a small page): true when onCommand would not
    // wait now (for the store's lock, say). A handler that waits on the I/O thread holds up every
    // connection. Unset: every request is answered on a handler thread.
    std::function<bool()> canAnswerOnIoThread;
    HttpLimits limits;
    // Threads running the handler (0: twice the processors, at least four, so that a few handlers
    // waiting for a lock leave others running).
    unsigned handlerThreads = 0;

    // Activation raises the soft descriptor limit to the hard one, then binds and listens (backlog 15)
    // on every binding, or raises std::system_error naming the address, port and reason (permission
    // denied, address in use, ...) and stays inactive. Deactivation stops listening, ends every open
    // connection and returns once no handler runs any more. Must not be called from inside the handler.
    void SetActive(bool active);
    bool Active() const;
    // The port listened on while active (useful when defaultPort is 0); 0 while inactive.
    uint16_t BoundPort() const;
    // The connection cap in force while active (limits.maxConnections lowered to what the descriptor
    // limit allows); 0 while inactive.
    std::size_t ConnectionCap() const;
    // Counters since activation (open connections, bytes held and their peak, evictions, refusals,
    // failures); all zero while inactive.
    HttpStatistics Statistics() const;

private:
    mutable std::mutex lock_;
    std::unique_ptr<HttpService> running_; // exists while active
    std::size_t connectionCap_ = 0;
};

} // namespace pellora
