/*
 * Implements LoopbackClient over one blocking socket opened by ConnectTo, which ConnectionRefused
 * also uses to learn why a connection failed. Exchange and the Try variants send a whole request
 * on a fresh connection and read until the server closes. The Try variants turn every exception
 * into empty text.
 */
#include "tests/support/loopback_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace pellora {

namespace {

// Gives a connected socket, or -1 with the errno of the failed step in error; a socket already
// opened is closed on each failure path.
int ConnectTo(const std::string& host, uint16_t port, const std::string& from, int receiveBuffer, int& error)
{
    sockaddr_storage address{};
    socklen_t length = 0;
    if (host.find(':') != std::string::npos) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr);
        length = sizeof(sockaddr_in6);
    } else {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        inet_pton(AF_INET, host.c_str(), &v4->sin_addr);
        length = sizeof(sockaddr_in);
    }
    const int fd = socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    // Set before connect, since TCP settles the receive window when the connection is made.
    if (receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    // Binding the local address before connect fixes the source address; port 0 leaves the local
    // port to the kernel.
    if (!from.empty()) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from.c_str(), &local.sin_addr);
        if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            error = errno;
            close(fd);
            return -1;
        }
    }
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        error = errno;
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

LoopbackClient::LoopbackClient(const std::string& host, uint16_t port, const std::string& from, int receiveBuffer)
{
    int error = 0;
    fd_ = ConnectTo(host, port, from, receiveBuffer, error);
    if (fd_ < 0)
        throw std::runtime_error("connect to " + host + ":" + std::to_string(port) +
                                 " failed: " + std::strerror(error));
}

LoopbackClient::~LoopbackClient()
{
    // Abort sets fd_ to -1, so the socket is not closed twice.
    if (fd_ >= 0) close(fd_);
}

void LoopbackClient::Send(const std::string& bytes)
{
    std::size_t sent = 0;
    // send may write fewer bytes than asked, so the loop resumes at the offset. MSG_NOSIGNAL turns
    // a write to a closed peer into an error instead of SIGPIPE ending the test process.
    while (sent < bytes.size()) {
        const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error(std::string("send failed: ") + std::strerror(errno));
        }
        sent += static_cast<std::size_t>(n);
    }
}

void LoopbackClient::ShutdownSend()
{
    shutdown(fd_, SHUT_WR);
}

void LoopbackClient::Abort()
{
    // Linger on with a zero timeout makes close send a reset instead of an orderly end of file,
    // dropping unsent data.
    linger option{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &option, sizeof option);
    close(fd_);
    fd_ = -1;
}

std::string LoopbackClient::ReadSome(std::size_t count, std::chrono::milliseconds limit)
{
    // One deadline covers the whole read; each poll waits only for the time still left.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string received;
    char buffer[16384];
    while (received.size() < count) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            throw std::runtime_error("the server did not answer in time; received so far: " + received);
        pollfd waiting{fd_, POLLIN, 0};
        const int ready = poll(&waiting, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        // A timed-out poll goes back to the deadline check, which ends the loop.
        if (ready <= 0) continue;
        // Never asks for more than count minus what has arrived, so bytes past count stay in the
        // socket for the next read; with npos as count the buffer size is the limit.
        const ssize_t n = recv(fd_, buffer, std::min(sizeof buffer, count - received.size()), 0);
        if (n < 0 && errno == EINTR) continue;
        // End of file or an error returns what arrived, which may be fewer than count, without
        // throwing.
        if (n <= 0) break; // closed (or reset)
        received.append(buffer, static_cast<std::size_t>(n));
    }
    return received;
}

std::string LoopbackClient::ReadUntilClosed(std::chrono::milliseconds limit)
{
    // With npos as count, the loop ends only when the server closes or the deadline passes.
    return ReadSome(std::string::npos, limit);
}

std::string Exchange(uint16_t port, const std::string& request, const std::string& host)
{
    // The destructor closes the socket whether the read returns or throws.
    LoopbackClient client(host, port);
    client.Send(request);
    return client.ReadUntilClosed();
}

std::string GetPage(uint16_t port, const std::string& target)
{
    // HTTP/1.0 without keep-alive has the server close after its reply, which ReadUntilClosed
    // needs to finish.
    return Exchange(port, "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
}

std::string PostForm(uint16_t port, const std::string& target, const std::string& body)
{
    // Content-Length is the body's byte count: "a=1&b=2" gives 7.
    return Exchange(port, "POST " + target +
                              " HTTP/1.0\r\nHost: 127.0.0.1\r\n"
                              "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body);
}

bool ConnectionRefused(const std::string& host, uint16_t port)
{
    int error = 0;
    const int fd = ConnectTo(host, port, "", 0, error);
    if (fd >= 0) {
        close(fd);
        return false;
    }
    // Only refusal counts; any other failure, such as unreachable, gives false too.
    return error == ECONNREFUSED;
}

std::string TryExchange(uint16_t port, const std::string& request, std::chrono::milliseconds limit)
{
    try {
        LoopbackClient client("127.0.0.1", port);
        client.Send(request);
        return client.ReadUntilClosed(limit);
    } catch (const std::exception&) {
        return {};
    }
}

std::string TryGetPage(uint16_t port, const std::string& target)
{
    return TryExchange(port, "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
}

std::string TryPostForm(uint16_t port, const std::string& target, const std::string& body)
{
    return TryExchange(port, "POST " + target +
                                 " HTTP/1.0\r\nHost: 127.0.0.1\r\n"
                                 "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\n\r\n" + body);
}

} // namespace pellora
