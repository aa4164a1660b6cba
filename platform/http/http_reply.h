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
inline constexpr std::string_view RequestTimeout = "408 Request Timeout";
inline constexpr std::string_view PayloadTooLarge = "413 Payload Too Large";
inline constexpr std::string_view UriTooLong = "414 URI Too Long";
inline constexpr std::string_view HeaderFieldsTooLarge = "431 Request Header Fields Too Large";
inline constexpr std::string_view InternalServerError = "500 Internal Server Error";
inline constexpr std::string_view InsufficientStorage = "507 Insufficient Storage";
} // namespace http_status

// status is the code and reason ("200 OK"); without contentLength the head has no Content-Length.
std::string ReplyHead(std::string_view status, std::optional<std::size_t> contentLength,
                      std::string_view serverSoftware);

} // namespace pellora
