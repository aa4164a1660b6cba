/*
 * Builds the head of each reply as one string in a fixed order: status line, Connection, optional
 * Content-Length, optional Server, then the blank line; TextReply puts a text body behind it.
 */
#include "platform/http/http_reply.h"

namespace pellora {

std::string ReplyHead(std::string_view status, std::optional<std::size_t> contentLength,
                      std::string_view serverSoftware)
{
    std::string head;
    head.reserve(96 + serverSoftware.size());
    head += "HTTP/1.1 ";
    head += status;
    head += "\r\nConnection: close\r\n";
    // Without a length, the reply's end is marked only by the connection closing.
    if (contentLength) {
        head += "Content-Length: ";
        head += std::to_string(*contentLength);
        head += "\r\n";
    }
    if (!serverSoftware.empty()) {
        head += "Server: ";
        head += serverSoftware;
        head += "\r\n";
    }
    head += "\r\n";
    return head;
}

HttpReply TextReply(std::string_view status, std::string text, std::string_view serverSoftware, bool headOnly)
{
    HttpReply reply;
    reply.head = ReplyHead(status, text.size(), serverSoftware);
    if (!headOnly) reply.body = std::move(text); // a HEAD request gets the headers of the text, its length too
    return reply;
}

} // namespace pellora
