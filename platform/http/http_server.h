#pragma once
// The HTTP server component: listens on its bindings, serves every connection concurrently, reads one
// request per connection, hands HEAD, GET and POST to onCommand and answers every other method with
// the default reply, then closes the connection.
//
// Threads: one thread only accepts connections (the listen queue holds just 15, so it must be drained
// at once) and reads the request that has usually arrived with the connection; a pool of handler
// threads runs the request handler and writes the reply straight into the socket; a small I/O pool
// runs whatever has to wait (requests still arriving, replies the client is slow to take, time-outs)
// asynchronously. A connection that is idle or slow costs a socket and a small buffer, not a thread,
// and a handler that waits (for the store's lock, say) holds up one handler thread, never the
// accepting or the I/O of other connections. limits and time-outs are in http_limits.h.
//
// Settings (defaultPort, bindings, serverSoftware, onCommand, limits and the pool sizes) are read
// when the server is activated; change them while it is inactive.
#include "platform/http/http_limits.h"
#include "platform/http/http_types.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pellora {

class HttpListeners;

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
    HttpLimits limits;
    // Threads for waiting I/O (0: one) and for running the handler (0: twice the processors, at least
    // four, so that a few handlers waiting for a lock leave others running).
    unsigned ioThreads = 0;
    unsigned handlerThreads = 0;

    // Activation binds and listens (backlog 15) on every binding, or raises std::system_error naming
    // the address, port and reason (permission denied, address in use, ...) and stays inactive.
    // Deactivation stops listening, ends every open connection and returns once no handler runs any
    // more. Must not be called from inside the handler.
    void SetActive(bool active);
    bool Active() const;
    // The port listened on while active (useful when defaultPort is 0); 0 while inactive.
    uint16_t BoundPort() const;

private:
    mutable std::mutex lock_;
    std::unique_ptr<HttpListeners> running_; // exists while active
};

} // namespace pellora
