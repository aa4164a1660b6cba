#pragma once
// One accepted TCP connection's descriptor: non-blocking receive and send, ending the sending side,
// and waiting for readiness through the I/O loop's reactor. Used by one session on the I/O thread.
//
// The descriptor joins the reactor only the first time something has to wait. Most requests arrive
// whole with the connection and are answered at once; for them, adding the descriptor to the reactor
// and taking it out again would be two system calls of six, for nothing.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/system/error_code.hpp>

#include <cstddef>
#include <string_view>
#include <utility>

namespace pellora {

class ConnectionSocket {
public:
    enum class Status {
        Done, // bytes moved
        WouldBlock, // nothing can move now: wait
        End, // the peer has closed its sending side (receiving only)
        Failed, // the connection is broken (reset, gone)
    };
    struct Result {
        Status status;
        std::size_t bytes = 0;
    };

    // Takes over an accepted, non-blocking descriptor.
    ConnectionSocket(boost::asio::io_context& io, int descriptor, bool ipv6);
    ~ConnectionSocket(); // closes
    ConnectionSocket(const ConnectionSocket&) = delete;
    ConnectionSocket& operator=(const ConnectionSocket&) = delete;

    Result Receive(char* data, std::size_t size);
    // Sends from two pieces in order (a reply's head and body). lastBeforeEnd: the connection closes
    // or ends its sending side right after these bytes, so the system may hold back their last short
    // packet and send it with the end of the connection: one packet (and its acknowledgement) fewer.
    Result Send(std::string_view first, std::string_view second, bool lastBeforeEnd);
    void ShutdownSend();
    void Close() noexcept;

    // Calls handler(error_code) once the connection can be read (or written); an error code when the
    // wait was cancelled by Close or the descriptor could not join the reactor.
    template <class Handler>
    void WaitReadable(Handler&& handler)
    {
        Wait(boost::asio::ip::tcp::socket::wait_read, std::forward<Handler>(handler));
    }
    template <class Handler>
    void WaitWritable(Handler&& handler)
    {
        Wait(boost::asio::ip::tcp::socket::wait_write, std::forward<Handler>(handler));
    }

private:
    template <class Handler>
    void Wait(boost::asio::ip::tcp::socket::wait_type type, Handler&& handler)
    {
        boost::system::error_code ec;
        if (descriptor_ >= 0 && !watched_.is_open())
            watched_.assign(ipv6_ ? boost::asio::ip::tcp::v6() : boost::asio::ip::tcp::v4(), descriptor_, ec);
        if (descriptor_ < 0) ec = boost::asio::error::bad_descriptor;
        if (ec)
            return boost::asio::post(watched_.get_executor(),
                                     [handler = std::forward<Handler>(handler), ec]() mutable { handler(ec); });
        watched_.async_wait(type, std::forward<Handler>(handler));
    }

    int descriptor_;
    bool ipv6_;
    boost::asio::ip::tcp::socket watched_; // owns the descriptor once it has joined the reactor
};

} // namespace pellora
