#pragma once
// Counters of one active HTTP server, for tests and benchmarks (HttpServer::Statistics). Kept by the
// I/O thread; a snapshot is handed to whoever asks.
#include <cstddef>

namespace pellora {

struct HttpStatistics {
    std::size_t openConnections = 0;
    std::size_t heldBytes = 0; // request and reply bytes held for clients now
    std::size_t peakHeldBytes = 0; // the most held at any moment since activation
    std::size_t evictedConnections = 0; // idle connections closed to make room
    std::size_t refusedConnections = 0; // new connections closed at once: no room could be made
    std::size_t busyRefusals = 0; // requests answered 503 for want of memory
    std::size_t failures = 0; // connections dropped because of an error outside the handler
};

} // namespace pellora
