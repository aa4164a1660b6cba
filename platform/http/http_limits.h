#pragma once
// limits and time-outs of the HTTP layer, all in one place.
//
// The server serves any number of connections at once and reads requests from clients it does not
// trust, so every resource a client can make it hold is bounded here:
// - the request line (method, target, version) is at most maxRequestLine bytes, else the client gets
//   "414 URI Too Long";
// - the header lines after it together are at most maxHeaderBlock bytes, else
//   "431 Request Header Fields Too Large" (a chunked body's size lines and trailer lines are held to
//   the same bound, else "400 Bad Request");
// - the body (as announced by Content-Length, decoded from chunks, or read until the client closes its
//   sending side) is at most maxBody bytes, else "413 Payload Too Large";
// - the whole request must arrive within requestTimeout of the connection being accepted; when the
//   request line has arrived by then the client gets "408 Request Timeout", otherwise (an idle spare
//   connection, say) the connection is simply closed;
// - a reply must be taken by the client within writeTimeout, else the connection is dropped;
// - after a refusal the server stops sending and discards what the client still sends, for at most
//   lingerTime and lingerBytes, so that the client can read the refusal instead of losing it to a
//   connection reset.
// A malformed request (one the parser cannot read) gets "400 Bad Request". Every refusal has the form
// of an ordinary reply (Connection, Content-Length and Server headers, a short text body) and closes
// the connection. Idle and slow connections cost one socket and a small buffer each, and never hold
// up other clients.
#include <chrono>
#include <cstddef>

namespace pellora {

struct HttpLimits {
    std::size_t maxRequestLine = 8 * 1024;
    std::size_t maxHeaderBlock = 32 * 1024;
    std::size_t maxBody = 1024 * 1024;
    std::chrono::milliseconds requestTimeout{60'000};
    std::chrono::milliseconds writeTimeout{60'000};
    std::chrono::milliseconds lingerTime{2'000};
    std::size_t lingerBytes = 256 * 1024;
};

} // namespace pellora
