#pragma once
// The tests' one client for servers on the loopback address: a blocking TCP connection spoken to in
// raw bytes, and the whole-request shortcuts built on it (one request per connection, the reply read
// until the server closes). Every wait is bounded, so a server that hangs fails the test instead of
// blocking it. Used from any test thread, one object per thread.
#include <chrono>
#include <cstdint>
#include <string>

namespace pellora {

class LoopbackClient {
public:
    // Connects to host ("127.0.0.1" or "::1") at port; throws std::runtime_error when that fails.
    // `from` is the local IPv4 address to connect from (another loopback address, 127.0.0.2 say, is
    // another client to the server); `receiveBuffer`, when not 0, shrinks the socket's receive buffer
    // so that a client that does not read leaves the server's reply waiting.
    LoopbackClient(const std::string& host, uint16_t port, const std::string& from = "", int receiveBuffer = 0);
    ~LoopbackClient();
    LoopbackClient(const LoopbackClient&) = delete;
    LoopbackClient& operator=(const LoopbackClient&) = delete;

    // Sends every byte; throws when the connection is gone.
    void Send(const std::string& bytes);
    // Ends our sending side; the server sees end of file.
    void ShutdownSend();
    // Closes at once with a reset, as a client that goes away does.
    void Abort();
    // Everything the server sends until it closes the connection; throws when that takes longer
    // than limit.
    std::string ReadUntilClosed(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Exactly count bytes (or fewer when the server closes first); throws after limit.
    std::string ReadSome(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10));

private:
    int fd_ = -1;
};

// Connects, sends the request, and gives everything the server sends until it closes.
std::string Exchange(uint16_t port, const std::string& request, const std::string& host = "127.0.0.1");

// A GET of target as a browser without keep-alive sends it, through Exchange.
std::string GetPage(uint16_t port, const std::string& target);

// A form POST of an already encoded body, through Exchange.
std::string PostForm(uint16_t port, const std::string& target, const std::string& body);

// The same exchange for load and soak runs, where a failed connection is counted rather than fatal:
// everything the server sent, or empty text when it could not be reached or did not finish in time.
std::string TryExchange(uint16_t port, const std::string& request,
                        std::chrono::milliseconds limit = std::chrono::seconds(10));
std::string TryGetPage(uint16_t port, const std::string& target);
std::string TryPostForm(uint16_t port, const std::string& target, const std::string& body);

// True when a connection to host at port is refused: nothing listens there.
bool ConnectionRefused(const std::string& host, uint16_t port);

} // namespace pellora
