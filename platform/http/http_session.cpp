#include "platform/http/http_session.h"

#include "platform/http/http_service.h"

#include <boost/asio/post.hpp>

#include <array>
#include <utility>

namespace pellora {

namespace asio = boost::asio;
using boost::system::error_code;

namespace {

constexpr std::string_view kContinueReply = "HTTP/1.1 100 Continue\r\n\r\n";

} // namespace

HttpSession::HttpSession(HttpService& service, int descriptor, const asio::ip::tcp::endpoint& peer)
    : service_(service),
      socket_(service.IoContext(), descriptor, peer.address().is_v6()),
      peer_(peer),
      reader_(service.Settings().limits)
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
    // Clients send their request right behind the connection: it is usually here already.
    Guarded([this] { ReadAvailable(); });
}

void HttpSession::ReadAvailable()
{
    auto& buffer = service_.ReceiveBuffer();
    ConnectionTable& table = service_.Table();
    for (;;) {
        const ConnectionSocket::Result received = socket_.Receive(buffer.data(), buffer.size());
        if (received.status == ConnectionSocket::Status::WouldBlock) return WaitReadable();
        if (received.status == ConnectionSocket::Status::Failed) return Close(); // the client has gone
        const RequestReader::Outcome outcome = received.status == ConnectionSocket::Status::End
                                                   ? reader_.ReadEnd()
                                                   : reader_.Read(std::string_view(buffer.data(), received.bytes));

        if (reader_.RequestLineRead()) table.LeaveIdle(*this);
        // A request is refused when its bytes would overrun the budget, or when the budget is spent
        // already (by replies waiting for clients that do not read, say) and it would add to it.
        const std::size_t held = reader_.HeldBytes();
        const bool asking =
            (outcome == RequestReader::Outcome::NeedMore && held > 0) || outcome == RequestReader::Outcome::Complete;
        if (asking && table.WouldExceedBudget(*this, held)) {
            table.CountBusyRefusal();
            return Refuse(http_status::ServiceUnavailable, "Server busy: try again later");
        }
        table.Hold(*this, held);
        switch (outcome) {
        case RequestReader::Outcome::NeedMore:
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
    socket_.WaitReadable([self = shared_from_this()](error_code ec) {
        self->waitingToRead_ = false;
        if (ec) return self->Close(); // closed meanwhile, or the wait could not be set up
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
    lingerAfterReply_ = reader_.HasUnreadBytes();
    service_.Table().SetWait(*this, std::nullopt, ConnectionTable::Clock::now());
    request_ = reader_.TakeRequest(); // its bytes stay counted until the reply takes their place
    if (service_.AnswerHere(request_)) {
        state_ = State::Handling;
        return OnAnswer(service_.Answer(std::move(request_), peer_), false);
    }
    state_ = State::Queued;
    service_.QueueForHandler(shared_from_this());
}

bool HttpSession::StartAnswer() noexcept
{
    if (state_ != State::Queued) return false; // closed while it waited
    bool started = false;
    Guarded([&] { started = PostToHandler(); });
    return started;
}

bool HttpSession::PostToHandler()
{
    state_ = State::Handling;
    // Checked now, not when the request arrived: pages built since then count, and at most one page
    // per handler thread is built beyond the budget.
    ConnectionTable& table = service_.Table();
    if (table.OverBudget(*this)) {
        table.CountBusyRefusal();
        Refuse(http_status::ServiceUnavailable, "Server busy: try again later");
        return false;
    }
    asio::post(service_.HandlerPool(), [self = shared_from_this(), request = std::move(request_)]() mutable {
        // On a handler thread: only the request, the settings and the peer's address are used here.
        HttpReply reply;
        bool failed = false;
        try {
            reply = self->service_.Answer(std::move(request), self->peer_);
        } catch (...) {
            failed = true; // a failure outside the handler: the connection is dropped
        }
        try {
            asio::post(self->service_.IoContext(), [self, reply = std::move(reply), failed]() mutable {
                self->service_.HandlerDone();
                self->Guarded([&] { self->OnAnswer(std::move(reply), failed); });
            });
        } catch (...) {
            self->service_.CountLostAnswer();
        }
    });
    return true;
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
    // What the reply holds is its memory, which may be that of an earlier, longer reply.
    service_.Table().Hold(*this, reply_.head.capacity() + reply_.body.capacity());
    WriteAvailable();
}

// Answers a request that cannot be served; the connection closes after the reply.
void HttpSession::Refuse(std::string_view status, std::string text)
{
    reader_.TakeRequest(); // releases what was read of it
    request_ = ReceivedRequest();
    continueLeft_ = {};
    const bool headOnly = reader_.Method() == HttpMethod::Head;
    Reply(TextReply(status, std::move(text), service_.Settings().serverSoftware, headOnly), true);
}

// Writes what the socket takes now: the rest of "100 Continue" while reading, else the reply.
void HttpSession::WriteAvailable()
{
    for (;;) {
        // The interim reply goes out at once (the client waits for it); the reply is the last thing
        // sent before the connection ends.
        const std::size_t headWritten = std::min(replyWritten_, reply_.head.size());
        const ConnectionSocket::Result sent =
            state_ == State::Reading
                ? socket_.Send(continueLeft_, {}, false)
                : socket_.Send(std::string_view(reply_.head).substr(headWritten),
                               std::string_view(reply_.body).substr(replyWritten_ - headWritten), true);
        if (sent.status == ConnectionSocket::Status::WouldBlock) return WaitWritable();
        if (sent.status != ConnectionSocket::Status::Done) return Close(); // the client has gone: nothing more

        if (state_ == State::Reading) {
            continueLeft_.remove_prefix(sent.bytes);
            if (continueLeft_.empty()) return;
            continue;
        }
        replyWritten_ += sent.bytes;
        if (replyWritten_ < reply_.head.size() + reply_.body.size()) continue;
        ReleaseReply();
        return lingerAfterReply_ ? Linger() : Close();
    }
}

void HttpSession::ReleaseReply() noexcept
{
    service_.Buffers().GiveBack(std::move(reply_.body));
    std::string().swap(reply_.head);
    service_.Table().Hold(*this, 0);
}

void HttpSession::WaitWritable()
{
    if (waitingToWrite_) return;
    waitingToWrite_ = true;
    socket_.WaitWritable([self = shared_from_this()](error_code ec) {
        self->waitingToWrite_ = false;
        if (ec) return self->Close();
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
    socket_.ShutdownSend();
    const auto now = ConnectionTable::Clock::now();
    service_.Table().SetWait(*this, ConnectionTable::Wait::Linger, now);
    service_.WakeBy(now + service_.Settings().limits.lingerTime);
    DiscardAvailable();
}

void HttpSession::DiscardAvailable()
{
    auto& buffer = service_.ReceiveBuffer();
    for (;;) {
        const ConnectionSocket::Result received = socket_.Receive(buffer.data(), buffer.size());
        if (received.status == ConnectionSocket::Status::WouldBlock) return WaitReadable();
        lingered_ += received.bytes;
        if (received.status != ConnectionSocket::Status::Done || lingered_ > service_.Settings().limits.lingerBytes)
            return Close();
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
        case State::Queued:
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
    socket_.Close(); // pending waits complete as cancelled
    ReleaseReply();
    service_.Table().Remove(*this);
}

} // namespace pellora
