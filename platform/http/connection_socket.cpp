/*
 * Receive and Send retry when a signal interrupts them and turn errno into a Status, so a socket
 * that is merely not ready reads as WouldBlock rather than a failure. Close releases the
 * descriptor through whichever owner holds it: the reactor socket once Wait has assigned it,
 * otherwise a plain close. The destructor calls Close.
 */
#include "platform/http/connection_socket.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

namespace pellora {

ConnectionSocket::ConnectionSocket(boost::asio::io_context& io, int descriptor, bool ipv6)
    : descriptor_(descriptor), ipv6_(ipv6), watched_(io)
{
}

ConnectionSocket::~ConnectionSocket()
{
    Close();
}

ConnectionSocket::Result ConnectionSocket::Receive(char* data, std::size_t size)
{
    for (;;) {
        const ssize_t received = ::recv(descriptor_, data, size, 0);
        if (received > 0) return {Status::Done, static_cast<std::size_t>(received)};
        // A zero result is the peer's orderly close of its sending side, reported as End.
        if (received == 0) return {Status::End};
        if (errno == EINTR) continue;
        return {errno == EAGAIN || errno == EWOULDBLOCK ? Status::WouldBlock : Status::Failed};
    }
}

ConnectionSocket::Result ConnectionSocket::Send(std::string_view first, std::string_view second, bool lastBeforeEnd)
{
    // MSG_NOSIGNAL: a client that has gone gives an error here, not SIGPIPE to the process.
    const int flags = MSG_NOSIGNAL | (lastBeforeEnd ? MSG_MORE : 0);
    // iovec holds non-const pointers, but sendmsg only reads from them; two parts send head and
    // body in one call without copying them together.
    iovec parts[2] = {{const_cast<char*>(first.data()), first.size()},
                      {const_cast<char*>(second.data()), second.size()}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    for (;;) {
        const ssize_t sent = ::sendmsg(descriptor_, &message, flags);
        // Done may carry fewer bytes than the two pieces together: a partial write.
        if (sent >= 0) return {Status::Done, static_cast<std::size_t>(sent)};
        if (errno == EINTR) continue;
        return {errno == EAGAIN || errno == EWOULDBLOCK ? Status::WouldBlock : Status::Failed};
    }
}

void ConnectionSocket::ShutdownSend()
{
    ::shutdown(descriptor_, SHUT_WR);
}

void ConnectionSocket::Close() noexcept
{
    // Repeated calls are harmless: the first sets the descriptor to -1, so the destructor's later
    // call does nothing.
    if (descriptor_ < 0) return;
    boost::system::error_code ignored;
    if (watched_.is_open())
        watched_.close(ignored); // takes the descriptor out of the reactor, cancels the waits, closes it
    else
        ::close(descriptor_);
    descriptor_ = -1;
}

} // namespace pellora
