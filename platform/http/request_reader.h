#pragma once
// Reads one HTTP request from bytes, without any I/O: the session hands it whatever arrives, in pieces
// of any size, and it answers "need more", "complete", "refused" (with the status and text of the
// refusal) or "closed" (no reply at all). It owns the request line (read by us: lower-case methods and
// lines without a version are requests too), the header block (Beast's parser, after bare LF line
// ends are mended), the body by Content-Length, chunked, or until the client closes its sending side
// (a POST without a length), and every limit of http_limits.h on them.
//
// Used by one session on the I/O thread. Its work is linear in the bytes handed to it, and what it
// holds is bounded by the limits; nothing is decoded here (form fields and headers for the handler
// are made on the handler pool from the complete request).
#include "platform/http/header_line_ends.h"
#include "platform/http/http_limits.h"
#include "platform/http/request_line.h"

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pellora {

// A complete request: what its first line said, and its header fields and body as Beast's parser
// gives them (the parser saw a stand-in first line; line holds the real one).
struct ReceivedRequest {
    using Message = boost::beast::http::request<boost::beast::http::string_body>;

    RequestLine line;
    HttpMethod method = HttpMethod::Unknown;
    Message message;
};

class RequestReader {
public:
    enum class Outcome {
        NeedMore, // nothing to do until more bytes (or the end) arrive
        Complete, // TakeRequest gives the request
        Refused, // answer with RefusalStatus and RefusalText, then close
        Closed, // close without any reply (no request line, or the client left halfway)
    };

    explicit RequestReader(const HttpLimits& limits);
    RequestReader(const RequestReader&) = delete;
    RequestReader& operator=(const RequestReader&) = delete;

    // Takes the bytes received next. Once the outcome is no longer NeedMore it stays what it is, and
    // further bytes are counted as unread and otherwise dropped.
    Outcome Read(std::string_view received);
    // The client has closed its sending side: completes a body read until the close, or gives Closed.
    Outcome ReadEnd();
    Outcome Current() const { return outcome_; }

    // Whether the request line has arrived (a request that stalls after it is answered with 408, an
    // idle connection is just closed).
    bool RequestLineRead() const { return stage_ != Stage::RequestLine; }
    // The method of the request line (Unknown before it): a refusal of a HEAD request has no body.
    HttpMethod Method() const { return method_; }
    // True once, when the client waits for "100 Continue" before it sends the body.
    bool TakeContinueWanted();
    // Bytes held for this request (received and kept, and the room reserved for an announced body).
    std::size_t HeldBytes() const;
    // Bytes arrived that the request did not use (sent after it, or after a refusal): closing with
    // them unread would reset the connection, so the session lingers instead.
    bool HasUnreadBytes() const { return unread_; }

    std::string_view RefusalStatus() const { return refusalStatus_; }
    const std::string& RefusalText() const { return refusalText_; }
    // The complete request; once only. Also releases every buffer the reader held.
    ReceivedRequest TakeRequest();

private:
    enum class Stage {
        RequestLine, // waiting for the first line
        Header, // header lines, handed to the parser
        Body, // body bytes as the header announced them
        BodyUntilClose, // a POST without a length: everything until the client closes its side
        Done, // complete, refused or closed: see outcome_
    };
    using Parser = boost::beast::http::request_parser<boost::beast::http::string_body>;

    Outcome TakeRequestLine();
    // Appends header bytes for the parser; refuses a header block over its limit.
    Outcome TakeHeaderBytes(std::string_view received);
    Outcome FeedParser();
    void OnHeaderComplete();
    Outcome TakeBodyUntilClose();
    Outcome Finish(Outcome outcome);
    Outcome Refuse(std::string_view status, std::string text);

    const HttpLimits& limits_;
    Stage stage_ = Stage::RequestLine;
    Outcome outcome_ = Outcome::NeedMore;
    std::string pending_; // received and not yet taken by the parser
    HeaderLineEnds lineEnds_;
    std::size_t headerBytes_ = 0; // of the header block so far, as received
    RequestLine line_;
    HttpMethod method_ = HttpMethod::Unknown;
    std::optional<Parser> parser_;
    std::string bodyUntilClose_;
    bool continueWanted_ = false;
    bool unread_ = false;
    std::string_view refusalStatus_;
    std::string refusalText_;
};

} // namespace pellora
