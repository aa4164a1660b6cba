#include "platform/http/http_session.h"

#include "platform/http/http_service.h"
#include "platform/http/peer_address.h"
#include "platform/http/request_answer.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>

#include <array>
#include <utility>

namespace pellora {

namespace asio = boost::asio;
using boost::system::error_code;

namespace {

constexpr std::string_view kContinueReply = "HTTP/1.1 100 Continue\r\n\r\n";

} // namespace

HttpSession::HttpSession(HttpService& service, asio::ip::tcp::socket socket, asio::ip::tcp::endpoint peer)
    : service_(service), socket_(std::move(socket)), peer_(peer), reader_(service.Settings().limits)
{
}

// Every step that starts from the I/O loop (a readiness wait, the handler's answer, a deadline) goes
// through here. The caller holds a reference to the session, so closing it cannot end it mid-step.
template <class Step>
void HttpSession::Guarded(Step step) noexcept
{
    try {
        step();
    } catch (...) {
        service_.Table().CountFailure();
        Close();
    }
}

void HttpSession::Start()
{
    Guarded([this] {
        error_code ec;
        socket_.non_blocking(true, ec);
        if (ec) return Close();
        // Clients send their request right behind the connection: it is usually here already.
        ReadAvailable();
    });
}

void HttpSession::ReadAvailable()
{
    auto& buffer = service_.ReceiveBuffer();
    ConnectionTable& table = service_.Table();
    for (;;) {
        error_code ec;
        const std::size_t size = socket_.read_some(asio::buffer(buffer), ec);
        if (ec == asio::error::would_block) return WaitReadable();
        RequestReader::Outcome outcome;
        if (ec == asio::error::eof)
            outcome = reader_.ReadEnd();
        else if (ec)
            return Close(); // the client has gone: nobody to answer
        else
            outcome = reader_.Read(std::string_view(buffer.data(), size));

        if (reader_.RequestLineRead()) table.LeaveIdle(*this);
        table.Hold(*this, reader_.HeldBytes());
        switch (outcome) {
        case RequestReader::Outcome::NeedMore:
            if (reader_.HeldBytes() > 0 && table.OverBudget(*this)) {
                table.CountBusyRefusal();
                return Refuse(http_status::ServiceUnavailable, "Server busy: try again later");
            }
            if (reader_.TakeContinueWanted() && !SendContinue()) return; // waits to write it first
            continue;
        case RequestReader::Outcome::Complete: return Dispatch();
        case RequestReader::Outcome::Refused: return Refuse(reader_.RefusalStatus(), reader_.RefusalText());
        case RequestReader::Outcome::Closed: return Close();
        }
    }
}

void HttpSession::WaitReadable()
{
    if (waitingToRead_) return;
    waitingToRead_ = true;
    socket_.async_wait(asio::ip::tcp::socket::wait_read, [self = shared_from_this()](error_code) {
        self->waitingToRead_ = false;
        self->Guarded([&] { self->OnReadable(); });
    });
}

void HttpSession::OnReadable()
{
    if (state_ == State::Reading && continueLeft_.empty())
        ReadAvailable();
    else if (state_ == State::Lingering)
        DiscardAvailable();
    // In any other state the wait is left over from before: what arrived waits, or is discarded later.
}

// Tells a client that waits for permission before sending its body to go on. True when written at
// once; otherwise reading resumes once the rest is written.
bool HttpSession::SendContinue()
{
    continueLeft_ = kContinueReply;
    WriteAvailable();
    return continueLeft_.empty() && state_ == State::Reading;
}

void HttpSession::Dispatch()
{
    ConnectionTable& table = service_.Table();
    lingerAfterReply_ = reader_.HasUnreadBytes();
    if (table.OverBudget(*this)) {
        table.CountBusyRefusal();
        return Refuse(http_status::ServiceUnavailable, "Server busy: try again later");
    }
    state_ = State::Handling;
    table.SetWait(*this, std::nullopt, ConnectionTable::Clock::now());
    // The request's bytes stay counted until the reply takes their place.
    asio::post(service_.HandlerPool(), [self = shared_from_this(), request = reader_.TakeRequest()]() mutable {
        // On a handler thread: only the request, the settings and the peer's address are used here.
        HttpReply reply;
        bool failed = false;
        try {
            reply = AnswerRequest(std::move(request), PeerAddressText(self->peer_), self->service_.Settings());
        } catch (...) {
            failed = true; // a failure outside the handler: the connection is dropped
        }
        try {
            asio::post(self->socket_.get_executor(), [self, reply = std::move(reply), failed]() mutable {
                self->Guarded([&] { self->OnAnswer(std::move(reply), failed); });
            });
        } catch (...) {
            self->service_.CountLostAnswer();
        }
    });
}

void HttpSession::OnAnswer(HttpReply reply, bool failed)
{
    if (state_ != State::Handling) return; // closed meanwhile (the server is stopping)
    if (failed || service_.Stopping()) {
        if (failed) service_.Table().CountFailure();
        return Close();
    }
    Reply(std::move(reply), lingerAfterReply_);
}

void HttpSession::Reply(HttpReply reply, bool linger)
{
    state_ = State::Replying;
    reply_ = std::move(reply);
    replyWritten_ = 0;
    lingerAfterReply_ = linger;
    // The whole reply has writeTimeout, counted from now; one that goes out at once never waits for it.
    const auto now = ConnectionTable::Clock::now();
    service_.Table().SetWait(*this, ConnectionTable::Wait::Reply, now);
    service_.WakeBy(now + service_.Settings().limits.writeTimeout);
    service_.Table().Hold(*this, reply_.head.size() + reply_.body.size());
    WriteAvailable();
}

// Answers a request that cannot be served; the connection closes after the reply.
void HttpSession::Refuse(std::string_view status, std::string text)
{
    reader_.TakeRequest(); // releases what was read of it
    continueLeft_ = {};
    const bool headOnly = reader_.Method() == HttpMethod::Head;
    Reply(TextReply(status, std::move(text), service_.Settings().serverSoftware, headOnly), true);
}

// Writes what the socket takes now: the rest of "100 Continue" while reading, else the reply.
void HttpSession::WriteAvailable()
{
    for (;;) {
        error_code ec;
        std::size_t written;
        if (state_ == State::Reading) {
            written = socket_.write_some(asio::buffer(continueLeft_.data(), continueLeft_.size()), ec);
        } else {
            const std::size_t headDone = std::min(replyWritten_, reply_.head.size());
            const std::array<asio::const_buffer, 2> parts{asio::buffer(reply_.head) + headDone,
                                                          asio::buffer(reply_.body) + (replyWritten_ - headDone)};
            written = socket_.write_some(parts, ec);
        }
        if (ec == asio::error::would_block) return WaitWritable();
        if (ec) return Close(); // the client has gone: drop the connection, nothing more

        if (state_ == State::Reading) {
            continueLeft_.remove_prefix(written);
            if (continueLeft_.empty()) return;
            continue;
        }
        replyWritten_ += written;
        if (replyWritten_ < reply_.head.size() + reply_.body.size()) continue;
        reply_ = HttpReply();
        service_.Table().Hold(*this, 0);
        return lingerAfterReply_ ? Linger() : Close();
    }
}

void HttpSession::WaitWritable()
{
    if (waitingToWrite_) return;
    waitingToWrite_ = true;
    socket_.async_wait(asio::ip::tcp::socket::wait_write, [self = shared_from_this()](error_code) {
        self->waitingToWrite_ = false;
        self->Guarded([&] { self->OnWritable(); });
    });
}

void HttpSession::OnWritable()
{
    if (state_ == State::Replying) return WriteAvailable();
    if (state_ == State::Reading && !continueLeft_.empty()) {
        WriteAvailable();
        if (continueLeft_.empty()) ReadAvailable();
    }
}

// Unread bytes at close would make the system reset the connection, which can destroy the reply before
// the client has read it. So the server ends its sending side and reads on, discarding, until the
// client closes, for at most lingerTime and lingerBytes.
void HttpSession::Linger()
{
    state_ = State::Lingering;
    lingered_ = 0;
    error_code ignored;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
    const auto now = ConnectionTable::Clock::now();
    service_.Table().SetWait(*this, ConnectionTable::Wait::Linger, now);
    service_.WakeBy(now + service_.Settings().limits.lingerTime);
    DiscardAvailable();
}

void HttpSession::DiscardAvailable()
{
    auto& buffer = service_.ReceiveBuffer();
    for (;;) {
        error_code ec;
        lingered_ += socket_.read_some(asio::buffer(buffer), ec);
        if (ec == asio::error::would_block) return WaitReadable();
        if (ec || lingered_ > service_.Settings().limits.lingerBytes) return Close();
    }
}

void HttpSession::OnDeadline()
{
    Guarded([this] {
        switch (state_) {
        case State::Reading:
            if (!reader_.RequestLineRead() || !continueLeft_.empty())
                return Close(); // nothing asked yet (an idle spare connection), or stuck in the interim reply
            return Refuse(http_status::RequestTimeout, "Request not received in time");
        case State::Replying:
        case State::Lingering: return Close();
        case State::Handling:
        case State::Closed: return;
        }
    });
}

void HttpSession::Evict()
{
    Close();
}

void HttpSession::Close() noexcept
{
    if (state_ == State::Closed) return;
    state_ = State::Closed;
    error_code ignored;
    socket_.close(ignored); // pending waits complete as cancelled
    reply_ = HttpReply();
    service_.Table().Remove(*this);
}

} // namespace pellora
