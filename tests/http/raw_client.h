#pragma once
// A plain blocking TCP client for talking to the server in raw bytes over loopback.
#include <chrono>
#include <cstdint>
#include <string>

class RawClient {
public:
    // Connects to host ("127.0.0.1" or "::1") at port; throws std::runtime_error when that fails.
    RawClient(const std::string& host, uint16_t port);
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    void Send(const std::string& bytes);
    // Ends our sending side; the server sees end of file.
    void ShutdownSend();
    // Closes at once with a reset, as a client that goes away does.
    void Abort();
    // Everything the server sends until it closes the connection; throws when that takes longer
    // than limit (so a hanging server fails the test instead of blocking it).
    std::string ReadUntilClosed(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Exactly count bytes (or fewer when the server closes first); throws after limit.
    std::string ReadSome(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10));

private:
    int fd_ = -1;
};

// Connects, sends the request, and gives everything the server sends until it closes.
std::string Exchange(uint16_t port, const std::string& request, const std::string& host = "127.0.0.1");

// True when a connection to host at port is refused.
bool ConnectionRefused(const std::string& host, uint16_t port);
