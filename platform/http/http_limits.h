#pragma once
// Every bound of the HTTP layer, each with its reason. The server reads requests from anyone on the
// network, so everything a client can make it hold (bytes, descriptors, time) is bounded here. Read
// once when the server is activated; the defaults are what the program uses, tests set smaller ones.
//
// What a client meets at each bound:
// - request line longer than maxRequestLine: "414 URI Too Long", as soon as the line is that long;
// - header lines together longer than maxHeaderBlock: "431 Request Header Fields Too Large" (a chunked
//   body's size lines and trailer lines are held to the same bound: "400 Bad Request");
// - body longer than maxBody (announced by Content-Length, decoded from chunks, or read until the
//   client closes its sending side): "413 Payload Too Large";
// - request not complete within requestTimeout of the connection being accepted: "408 Request
//   Timeout" when its request line had arrived, otherwise (an idle spare connection) a silent close;
// - reply not taken within writeTimeout: the connection is dropped;
// - memory budget exhausted: "503 Service Unavailable", the handler is not called;
// - a connection cap reached: the connection that has waited longest without sending a complete
//   request line is closed to make room; when there is none, the new connection is closed.
// Every refusal has the form of an ordinary reply (Connection, Content-Length, Server, a short text
// body) and closes the connection; after it the server lingers (below) so the client can read it.
#include <chrono>
#include <cstddef>

namespace pellora {

struct HttpLimits {
    // Our own pages make request lines of a few hundred bytes; browsers send at most a few KB.
    std::size_t maxRequestLine = 8 * 1024;
    // Browsers send well under 8 KB of headers, cookies included; four times that leaves room.
    std::size_t maxHeaderBlock = 32 * 1024;
    // The add form posts a date, a person and a task text: a megabyte is far more than anyone types.
    std::size_t maxBody = 1024 * 1024;

    // Whole request, counted from the accept: browsers keep spare connections open for about a minute
    // before they use or close them, so a shorter time would only make them reconnect.
    std::chrono::milliseconds requestTimeout{60'000};
    // Whole reply, counted from its first write: a slow reader on a large list still gets its page.
    std::chrono::milliseconds writeTimeout{60'000};
    // After a refusal (or a request with bytes after it) the server stops sending and discards what
    // the client still sends, for this long and this many bytes. Closing with unread bytes would make
    // the system reset the connection and destroy the refusal before the client has read it.
    std::chrono::milliseconds lingerTime{2'000};
    std::size_t lingerBytes = 256 * 1024;

    // Open connections in all. Activation raises the soft descriptor limit to the hard one (many
    // service managers start programs with a soft limit of 1,024); the cap is this or that limit less
    // spareDescriptors, whichever is lower. An idle connection costs a few KB in the kernel and a few
    // hundred bytes here, so the default costs at most a few tens of MB.
    std::size_t maxConnections = 8192;
    // Descriptors kept free whatever the clients do: the data file and its temporary copy, the
    // settings file, standard streams, the server's own event descriptors, the window's connection.
    std::size_t spareDescriptors = 64;
    // Open connections from one address (IPv6: one /64, which one host may fill at will). An office
    // behind one shared address has each browser keep up to six connections and a few spares, so
    // 512 serves some fifty people there while one host alone can never take every connection.
    std::size_t maxConnectionsPerAddress = 512;

    // Bytes held for clients: request bytes being read (line, header, body; a body announced by
    // Content-Length counts in full when its header arrives) and reply bytes waiting for a client to
    // take them. A request whose own bytes would overrun the budget, or that arrives while it is spent,
    // gets 503. A page is admitted before it is built (a handler thread takes the next request only
    // while the budget is not spent), and kept whole once built: so any one page, however long, is
    // always admitted, and what is held never exceeds the budget by more than one page per handler
    // thread. The store's limits (store_limits.h) allow a page of some 105 MB for typical tasks and
    // 225 MB at the very most (every text byte escaped); the budget exceeds even that, so that one
    // client holding the longest page leaves room for others.
    std::size_t memoryBudget = 256 * 1024 * 1024;
    // What the clients of one address (IPv6: one /64) may hold of the budget, so that one host that
    // does not read its replies leaves the others served.
    std::size_t memoryPerAddress = 128 * 1024 * 1024;
    // Memory of sent replies kept to build the next pages in (see reply_buffers.h): room for sixteen
    // pages of 10,000 tasks at once, a quarter of the budget.
    std::size_t keptReplyMemory = 64 * 1024 * 1024;
};

} // namespace pellora
