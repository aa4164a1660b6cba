#include "platform/http/request_reader.h"

#include "platform/http/http_headers.h"
#include "platform/http/http_reply.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/error.hpp>

#include <algorithm>
#include <utility>

namespace pellora {

namespace http = boost::beast::http;

namespace {

// The parser reads the header lines and the body; the request line is read by us (it must accept
// what the parser would refuse, such as lower-case methods or no version). The parser gets this
// fixed line in its place.
constexpr std::string_view kParserStartLine = "GET / HTTP/1.1\r\n";

constexpr std::size_t kShortestChunkedEnd = 5;

} // namespace

RequestReader::RequestReader(const HttpLimits& limits) : limits_(limits)
{
}

RequestReader::Outcome RequestReader::Read(std::string_view received)
{
    switch (stage_) {
    case Stage::RequestLine: pending_.append(received); return TakeRequestLine();
    case Stage::Header: return TakeHeaderBytes(received);
    case Stage::Body: pending_.append(received); return FeedParser();
    case Stage::BodyUntilClose: pending_.append(received); return TakeBodyUntilClose();
    case Stage::Done: break;
    }
    unread_ = unread_ || !received.empty();
    return outcome_;
}

RequestReader::Outcome RequestReader::ReadEnd()
{
    if (stage_ == Stage::BodyUntilClose) return Finish(Outcome::Complete);
    if (stage_ == Stage::Done) return outcome_;
    return Finish(Outcome::Closed); // the client has gone before its request was complete
}

bool RequestReader::TakeContinueWanted()
{
    const bool wanted = continueWanted_ && outcome_ == Outcome::NeedMore;
    continueWanted_ = false;
    return wanted;
}

std::size_t RequestReader::HeldBytes() const
{
    std::size_t held = pending_.size() + bodyUntilClose_.size();
    if (parser_) {
        // A body of announced length counts in full from its header on: room for it is reserved with
        // its first byte.
        std::size_t announced = 0;
        if (parser_->is_header_done() && parser_->content_length()) announced = *parser_->content_length();
        held += std::max<std::size_t>(parser_->get().body().capacity(), announced);
    }
    return held;
}

ReceivedRequest RequestReader::TakeRequest()
{
    ReceivedRequest request;
    request.line = std::move(line_);
    request.method = method_;
    if (parser_) request.message = parser_->release();
    if (stage_ == Stage::Done && !bodyUntilClose_.empty()) request.message.body() = std::move(bodyUntilClose_);
    parser_.reset();
    std::string().swap(pending_); // assigning an empty string would keep the memory
    std::string().swap(bodyUntilClose_);
    return request;
}

RequestReader::Outcome RequestReader::TakeRequestLine()
{
    // Empty lines before a request are tolerated.
    std::size_t start = 0;
    while (start < pending_.size() && (pending_[start] == '\r' || pending_[start] == '\n')) ++start;
    pending_.erase(0, start);

    const std::size_t lineFeed = pending_.find('\n');
    std::size_t lineEnd = lineFeed == std::string::npos ? pending_.size() : lineFeed;
    // A CR at the end is not counted, also while the LF after it is still to come.
    if (lineEnd > 0 && pending_[lineEnd - 1] == '\r') --lineEnd;
    // Refused as soon as the line is too long, without waiting for its end.
    if (lineEnd > limits_.maxRequestLine)
        return Refuse(http_status::UriTooLong,
                      "Request line longer than " + std::to_string(limits_.maxRequestLine) + " bytes");
    if (lineFeed == std::string::npos) return Outcome::NeedMore;
    auto line = ParseRequestLine(std::string_view(pending_).substr(0, lineEnd));
    if (!line) return Finish(Outcome::Closed); // no blank in the line: not a request, no reply
    line_ = std::move(*line);
    method_ = MethodFromWord(line_.method);

    const std::string afterLine = pending_.substr(lineFeed + 1);
    pending_.assign(kParserStartLine);
    parser_.emplace();
    // The header block's limit is kept here, on the bytes as received: the parser takes complete
    // header lines as they come, so its own limit bounds only what arrives in one piece. Its limit
    // is set where it can never act first (mended line ends make at most twice the bytes).
    parser_->header_limit(static_cast<std::uint32_t>(2 * limits_.maxHeaderBlock + kParserStartLine.size() + 2));
    parser_->body_limit(limits_.maxBody);
    parser_->eager(true);
    stage_ = Stage::Header;
    return TakeHeaderBytes(afterLine);
}

RequestReader::Outcome RequestReader::TakeHeaderBytes(std::string_view received)
{
    headerBytes_ += lineEnds_.Append(pending_, received);
    if (headerBytes_ > limits_.maxHeaderBlock)
        return Refuse(http_status::HeaderFieldsTooLarge,
                      "Header lines longer than " + std::to_string(limits_.maxHeaderBlock) + " bytes in all");
    return FeedParser();
}

RequestReader::Outcome RequestReader::FeedParser()
{
    while (!pending_.empty() && !parser_->is_done()) {
        // The parser re-reads the last chunk's size line until the trailer after it is complete, and
        // requires at least five bytes to do so. A chunked body always ends with at least five more
        // ("0", CR LF, CR LF), so waiting for them never stalls a request that is still coming.
        if (stage_ == Stage::Body && parser_->chunked() && pending_.size() < kShortestChunkedEnd) break;
        boost::system::error_code ec;
        const std::size_t used = parser_->put(boost::asio::buffer(pending_), ec);
        pending_.erase(0, used);
        if (stage_ == Stage::Header && parser_->is_header_done())
            OnHeaderComplete(); // also when the same call then waits for more of the body
        if (ec == http::error::need_more) break;
        if (ec == http::error::header_limit)
            return Refuse(http_status::HeaderFieldsTooLarge,
                          "Header lines longer than " + std::to_string(limits_.maxHeaderBlock) + " bytes in all");
        if (ec == http::error::body_limit)
            return Refuse(http_status::PayloadTooLarge,
                          "Request body longer than " + std::to_string(limits_.maxBody) + " bytes");
        if (ec) return Refuse(http_status::BadRequest, "Malformed request: " + ec.message());
        if (used == 0) break;
    }
    if (stage_ == Stage::BodyUntilClose) return TakeBodyUntilClose();
    if (parser_->is_done()) return Finish(Outcome::Complete);
    if (stage_ == Stage::Body && pending_.size() > limits_.maxHeaderBlock) {
        // The parser keeps a chunk's size line or the trailer lines until they are complete and sets
        // no bound of its own on them: they count against the header limit.
        return Refuse(http_status::BadRequest,
                      "Chunk size line or trailer longer than " + std::to_string(limits_.maxHeaderBlock) + " bytes");
    }
    return Outcome::NeedMore;
}

void RequestReader::OnHeaderComplete()
{
    stage_ = Stage::Body;
    const bool lengthGiven = parser_->content_length().has_value() || parser_->chunked();
    if (method_ == HttpMethod::Post && !lengthGiven) {
        // A POST that announces no length sends its body until it closes its side. What arrived
        // after the header already belongs to it (the parser, seeing no length, took none of it).
        stage_ = Stage::BodyUntilClose;
        return;
    }
    if (!parser_->is_done() && SameAsciiText(line_.version, "HTTP/1.1"))
        continueWanted_ = SameAsciiText(parser_->get()[http::field::expect], "100-continue");
}

RequestReader::Outcome RequestReader::TakeBodyUntilClose()
{
    bodyUntilClose_ += pending_;
    pending_.clear();
    if (bodyUntilClose_.size() > limits_.maxBody)
        return Refuse(http_status::PayloadTooLarge,
                      "Request body longer than " + std::to_string(limits_.maxBody) + " bytes");
    return Outcome::NeedMore;
}

RequestReader::Outcome RequestReader::Finish(Outcome outcome)
{
    stage_ = Stage::Done;
    outcome_ = outcome;
    unread_ = unread_ || !pending_.empty();
    std::string().swap(pending_);
    return outcome;
}

RequestReader::Outcome RequestReader::Refuse(std::string_view status, std::string text)
{
    refusalStatus_ = status;
    refusalText_ = std::move(text);
    parser_.reset();
    std::string().swap(bodyUntilClose_);
    // A refused request is not read to its end: what the client still sends is unread.
    unread_ = true;
    return Finish(Outcome::Refused);
}

} // namespace pellora
