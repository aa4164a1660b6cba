#include "platform/http/http_session.h"

#include "platform/http/form_fields.h"
#include "platform/http/http_refusal.h"
#include "platform/http/http_reply.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/error.hpp>

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace pellora {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;

namespace {

// The parser reads the header lines and the body; the request line is read by us (it must accept
// what the parser would refuse, such as lower-case methods or no version). The parser gets this
// fixed line in its place.
constexpr std::string_view kParserStartLine = "GET / HTTP/1.1\r\n";

constexpr std::string_view kContinueReply = "HTTP/1.1 100 Continue\r\n\r\n";

constexpr std::string_view kFormContentType = "application/x-www-form-urlencoded";

bool SameAsciiText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool HandedToHandler(HttpMethod method)
{
    return method == HttpMethod::Head || method == HttpMethod::Get || method == HttpMethod::Post;
}

} // namespace

HttpSession::HttpSession(Strand strand, int descriptor, bool ipv6, std::string peerIP,
                         const HttpSessionSettings& settings)
    : strand_(std::move(strand)),
      descriptor_(descriptor),
      ipv6_(ipv6),
      socket_(strand_),
      timer_(strand_),
      settings_(settings)
{
    context_.peerIp = std::move(peerIP);
}

HttpSession::~HttpSession()
{
    if (!socket_.is_open() && descriptor_ >= 0) ::close(descriptor_);
}

// Threads: Start and the steps it leads to run on the accepting thread until the session waits for
// something; the handler and the reply run on a handler thread; everything asynchronous runs on the
// strand. Only one of them owns the session at a time, and each hands it on as its last action.
// Steps that start asynchronous work move themselves onto the strand first.
template <class Step>
void HttpSession::OnStrand(Step step)
{
    asio::post(strand_, [self = shared_from_this(), step] { ((*self).*step)(); });
}

// Hands the descriptor to the socket, for waiting on it; false (and closed) when that fails.
bool HttpSession::Attach()
{
    if (socket_.is_open()) return true;
    error_code ec;
    socket_.assign(ipv6_ ? asio::ip::tcp::v6() : asio::ip::tcp::v4(), descriptor_, ec);
    if (ec) {
        Close();
        return false;
    }
    return true;
}

void HttpSession::Start()
{
    requestDeadline_ = Clock::now() + settings_.limits.requestTimeout;
    // Clients send their request right behind the connection: take what is already there.
    ssize_t size;
    do size = ::recv(descriptor_, readBuffer_.data(), readBuffer_.size(), 0);
    while (size < 0 && errno == EINTR);
    if (size < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        ReadMore();
    else if (size < 0)
        OnRead(error_code(errno, boost::system::system_category()), 0);
    else if (size == 0)
        OnRead(asio::error::eof, 0);
    else
        OnRead({}, static_cast<std::size_t>(size));
}

void HttpSession::ReadMore()
{
    if (!strand_.running_in_this_thread()) return OnStrand(&HttpSession::ReadMore);
    if (!Attach()) return;
    if (!timing_ && stage_ != TStage::Lingering) ArmTimer(requestDeadline_);
    readPending_ = true;
    socket_.async_read_some(asio::buffer(readBuffer_),
                            [self = shared_from_this()](error_code ec, std::size_t size) { self->OnRead(ec, size); });
}

void HttpSession::OnRead(error_code ec, std::size_t size)
{
    readPending_ = false;
    switch (stage_) {
    case TStage::RequestLine:
    case TStage::Header:
    case TStage::Body:
    case TStage::BodyUntilClose:
        if (ec == asio::error::eof && stage_ == TStage::BodyUntilClose) {
            // The client has closed its sending side: the body is complete.
            requestComplete_ = true;
            Dispatch();
        } else if (ec) {
            Close(); // the client has gone before its request was complete: nobody to answer
        } else {
            const std::string_view received(readBuffer_.data(), size);
            if (stage_ == TStage::Header)
                lineEnds_.Append(pending_, received);
            else
                pending_.append(received);
            Advance();
        }
        return;
    case TStage::Lingering:
        lingered_ += size;
        if (ec || lingered_ > settings_.limits.lingerBytes)
            Close();
        else
            ReadMore();
        return;
    case TStage::Handling:
    case TStage::Replying:
    case TStage::Closed: return; // a read left over from before a refusal; what it brought is discarded
    }
}

// Moves the request on by what has arrived; reads more, refuses or dispatches.
void HttpSession::Advance()
{
    if (stage_ == TStage::RequestLine && !TakeRequestLine()) return;
    if ((stage_ == TStage::Header || stage_ == TStage::Body) && !FeedParser()) return;
    if (stage_ == TStage::BodyUntilClose) {
        bodyUntilClose_ += pending_;
        pending_.clear();
        if (bodyUntilClose_.size() > settings_.limits.maxBody) {
            Refuse(http_status::PayloadTooLarge,
                   "Request body longer than " + std::to_string(settings_.limits.maxBody) + " bytes");
            return;
        }
        ReadMore();
        return;
    }
    if (requestComplete_) Dispatch();
}

// True when the request line was taken and the header follows; false when more must be read or the
// connection was refused or closed.
bool HttpSession::TakeRequestLine()
{
    // Empty lines before a request are tolerated.
    std::size_t start = 0;
    while (start < pending_.size() && (pending_[start] == '\r' || pending_[start] == '\n')) ++start;
    pending_.erase(0, start);

    const std::size_t lineFeed = pending_.find('\n');
    std::size_t lineEnd = lineFeed == std::string::npos ? pending_.size() : lineFeed;
    if (lineFeed != std::string::npos && lineEnd > 0 && pending_[lineEnd - 1] == '\r') --lineEnd;
    if (lineEnd > settings_.limits.maxRequestLine) {
        Refuse(http_status::UriTooLong,
               "Request line longer than " + std::to_string(settings_.limits.maxRequestLine) + " bytes");
        return false;
    }
    if (lineFeed == std::string::npos) {
        ReadMore();
        return false;
    }
    auto line = ParseRequestLine(std::string_view(pending_).substr(0, lineEnd));
    if (!line) {
        Close(); // no blank in the line: not a request, no reply
        return false;
    }
    line_ = std::move(*line);
    method_ = MethodFromWord(line_.method);
    const std::string afterLine = pending_.substr(lineFeed + 1);
    pending_.assign(kParserStartLine);
    lineEnds_.Append(pending_, afterLine);

    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(settings_.limits.maxHeaderBlock + kParserStartLine.size()));
    parser_->body_limit(settings_.limits.maxBody);
    parser_->eager(true);
    stage_ = TStage::Header;
    return true;
}

// Hands what has arrived to the parser. True when the header is complete and the body either complete
// or to be read until the client closes; false when more must be read or the request was refused.
bool HttpSession::FeedParser()
{
    while (!pending_.empty() && !parser_->is_done()) {
        error_code ec;
        const std::size_t used = parser_->put(asio::buffer(pending_), ec);
        pending_.erase(0, used);
        if (stage_ == TStage::Header && parser_->is_header_done())
            OnHeaderComplete(); // also when the same call then waits for more of the body
        if (ec == http::error::need_more) break;
        if (ec) {
            if (ec == http::error::header_limit)
                Refuse(http_status::HeaderFieldsTooLarge,
                       "Header lines longer than " + std::to_string(settings_.limits.maxHeaderBlock) + " bytes in all");
            else if (ec == http::error::body_limit)
                Refuse(http_status::PayloadTooLarge,
                       "Request body longer than " + std::to_string(settings_.limits.maxBody) + " bytes");
            else
                Refuse(http_status::BadRequest, "Malformed request: " + ec.message());
            return false;
        }
        if (used == 0) break;
    }
    if (stage_ == TStage::BodyUntilClose) return true;
    if (parser_->is_done()) {
        requestComplete_ = true;
        return true;
    }
    if (stage_ == TStage::Body && pending_.size() > settings_.limits.maxHeaderBlock) {
        // The parser keeps a chunk's size line or the trailer lines until they are complete and sets
        // no bound of its own on them: they count against the header limit.
        Refuse(http_status::BadRequest,
               "Chunk size line or trailer longer than " + std::to_string(settings_.limits.maxHeaderBlock) + " bytes");
        return false;
    }
    if (continueWanted_) {
        continueWanted_ = false;
        SendContinue();
        return false;
    }
    ReadMore();
    return false;
}

void HttpSession::OnHeaderComplete()
{
    stage_ = TStage::Body;
    const bool lengthGiven = parser_->content_length().has_value() || parser_->chunked();
    if (method_ == HttpMethod::Post && !lengthGiven) {
        // A POST that announces no length sends its body until it closes its side. What arrived
        // after the header already belongs to it.
        stage_ = TStage::BodyUntilClose;
        return;
    }
    if (!parser_->is_done() && SameAsciiText(line_.version, "HTTP/1.1")) {
        const auto expect = parser_->get()[http::field::expect];
        continueWanted_ = SameAsciiText(expect, "100-continue");
    }
}

// Tells a client that waits for permission before sending its body to go on.
void HttpSession::SendContinue()
{
    if (!strand_.running_in_this_thread()) return OnStrand(&HttpSession::SendContinue);
    if (!Attach()) return;
    writePending_ = true;
    asio::async_write(socket_, asio::buffer(kContinueReply), [self = shared_from_this()](error_code ec, std::size_t) {
        self->writePending_ = false;
        if (self->stage_ != TStage::Body) return;
        if (ec)
            self->Close();
        else
            self->ReadMore();
    });
}

void HttpSession::Dispatch()
{
    const bool untilClose = stage_ == TStage::BodyUntilClose;
    stage_ = TStage::Handling;
    StopTimer();
    if (!HandedToHandler(method_)) {
        replyHead_ = ReplyHead(http_status::Ok, std::nullopt, settings_.serverSoftware);
        parser_.reset();
        SendReply();
        return;
    }

    request_.method = line_.method;
    SplitTarget(line_.target, request_.path, request_.query);
    const std::string body = untilClose ? std::move(bodyUntilClose_) : std::move(parser_->get().body());
    const bool form = SameAsciiText(parser_->get()[http::field::content_type], kFormContentType);
    parser_.reset();
    if (!form)
        request_.formText = request_.query;
    else if (body.empty() || request_.query.empty())
        request_.formText = body + request_.query;
    else
        request_.formText = body + "&" + request_.query;
    request_.fields = DecodeFormFields(request_.formText);
    request_.remoteIp = context_.peerIp;

    asio::post(*settings_.Handlers, [self = shared_from_this()] { self->RunHandler(); });
}

// Runs on a handler thread.
void HttpSession::RunHandler()
{
    std::string status(http_status::Ok);
    HttpResponse response;
    try {
        if (settings_.onCommand) settings_.onCommand(context_, request_, response);
        replyBody_ = std::move(response.contentText);
    } catch (const HttpRefusal& refusal) {
        status = refusal.Status();
        replyBody_ = refusal.what();
    } catch (const std::exception& error) {
        status = http_status::InternalServerError;
        replyBody_ = error.what();
    } catch (...) {
        status = http_status::InternalServerError;
        replyBody_ = "Unknown error";
    }
    replyHead_ = ReplyHead(status, replyBody_.size(), settings_.serverSoftware);
    if (method_ == HttpMethod::Head) replyBody_.clear(); // the headers of the page, its length included, and no body
    SendReply();
}

// Writes what the socket takes at once; the rest, if any, asynchronously.
void HttpSession::SendReply()
{
    stage_ = TStage::Replying;
    replyWritten_ = 0;
    const std::size_t total = replyHead_.size() + replyBody_.size();
    while (replyWritten_ < total) {
        const std::size_t headDone = std::min(replyWritten_, replyHead_.size());
        const std::size_t bodyDone = replyWritten_ - headDone;
        iovec parts[2] = {{replyHead_.data() + headDone, replyHead_.size() - headDone},
                          {replyBody_.data() + bodyDone, replyBody_.size() - bodyDone}};
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = 2;
        const ssize_t written = ::sendmsg(descriptor_, &message, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return WriteRest();
        if (written < 0) return Close(); // the client has gone: drop the connection, nothing more
        replyWritten_ += static_cast<std::size_t>(written);
    }
    AfterReply();
}

void HttpSession::WriteRest()
{
    if (!strand_.running_in_this_thread()) return OnStrand(&HttpSession::WriteRest);
    if (!Attach()) return;
    ArmTimer(Clock::now() + settings_.limits.writeTimeout);
    writePending_ = true;
    const std::size_t headDone = std::min(replyWritten_, replyHead_.size());
    const std::array<asio::const_buffer, 2> buffers{asio::buffer(replyHead_) + headDone,
                                                    asio::buffer(replyBody_) + (replyWritten_ - headDone)};
    asio::async_write(socket_, buffers, [self = shared_from_this()](error_code ec, std::size_t) {
        self->writePending_ = false;
        if (self->stage_ != TStage::Replying) return;
        if (ec)
            self->Close(); // the client has gone: drop the connection, nothing more
        else
            self->AfterReply();
    });
}

void HttpSession::AfterReply()
{
    // Unread bytes at close would make the system reset the connection, which can destroy the reply
    // before the client has read it; such connections linger instead.
    if (!requestComplete_ || !pending_.empty())
        Linger();
    else
        Close();
}

// Answers a request that cannot be served; the connection closes after the reply.
void HttpSession::Refuse(std::string_view status, std::string text)
{
    parser_.reset();
    pending_.clear();
    bodyUntilClose_.clear();
    requestComplete_ = false;
    replyBody_ = std::move(text);
    replyHead_ = ReplyHead(status, replyBody_.size(), settings_.serverSoftware);
    if (method_ == HttpMethod::Head) replyBody_.clear();
    SendReply();
}

void HttpSession::Linger()
{
    if (!strand_.running_in_this_thread()) return OnStrand(&HttpSession::Linger);
    stage_ = TStage::Lingering;
    ::shutdown(descriptor_, SHUT_WR);
    if (!Attach()) return;
    ArmTimer(Clock::now() + settings_.limits.lingerTime);
    if (!readPending_) ReadMore();
}

void HttpSession::Close()
{
    stage_ = TStage::Closed;
    StopTimer();
    error_code ignored;
    if (socket_.is_open())
        socket_.close(ignored);
    else if (descriptor_ >= 0)
        ::close(descriptor_);
    descriptor_ = -1;
}

// Runs on the strand.
void HttpSession::ArmTimer(Clock::time_point deadline)
{
    timing_ = true;
    timer_.expires_at(deadline);
    timer_.async_wait([self = shared_from_this()](error_code ec) {
        // A cancelled wait, a wait that finds the time-out no longer counting, or one that completed
        // just before the timer was set again is stale.
        if (ec == asio::error::operation_aborted || !self->timing_ || self->timer_.expiry() > Clock::now()) return;
        self->OnTimeout();
    });
}

void HttpSession::StopTimer()
{
    if (timing_.exchange(false)) timer_.cancel();
}

void HttpSession::OnTimeout()
{
    switch (stage_) {
    case TStage::RequestLine:
        Close(); // nothing asked yet (an idle spare connection): no reply
        return;
    case TStage::Header:
    case TStage::Body:
    case TStage::BodyUntilClose:
        timing_ = false;
        if (writePending_)
            Close();
        else
            Refuse(http_status::RequestTimeout, "Request not received in time");
        return;
    case TStage::Replying:
    case TStage::Lingering: Close(); return;
    case TStage::Handling:
    case TStage::Closed: return;
    }
}

} // namespace pellora
