#pragma once
// The head of every reply the server writes: the status line, "Connection: close", the body's length
// when the reply has one, "Server" when a server name is set, and the empty line. Nothing else.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pellora {

namespace http_status {
inline constexpr std::string_view Ok = "200 OK";
inline constexpr std::string_view BadRequest = "400 Bad Request";
inline constexpr std::string_view Forbidden = "403 Forbidden";
inline constexpr std::string_view RequestTimeout = "408 Request Timeout";
inline constexpr std::string_view PayloadTooLarge = "413 Payload Too Large";
inline constexpr std::string_view UriTooLong = "414 URI Too Long";
inline constexpr std::string_view HeaderFieldsTooLarge = "431 Request Header Fields Too Large";
inline constexpr std::string_view InternalServerError = "500 Internal Server Error";
inline constexpr std::string_view ServiceUnavailable = "503 Service Unavailable";
inline constexpr std::string_view InsufficientStorage = "507 Insufficient Storage";
} // namespace http_status

// status is the code and reason ("200 OK"); without contentLength the head has no Content-Length.
std::string ReplyHead(std::string_view status, std::optional<std::size_t> contentLength,
                      std::string_view serverSoftware);

// The bytes of one reply, as the session writes them: the head, then the body.
struct HttpReply {
    std::string head;
    std::string body;
};

// A reply whose body is a text: a page, the message of a failure, the reason of a refusal. For a HEAD
// request (headOnly) the head still gives the text's length, and no body follows.
HttpReply TextReply(std::string_view status, std::string text, std::string_view serverSoftware, bool headOnly);

} // namespace pellora
