#pragma once
// Ports for the tests whose server takes its port from a settings file — a copy of the program, or
// the start-up core — and so cannot listen on port 0 and say which port it got. A port found free by
// binding and releasing can be taken by another process before the server binds it again: such a
// test starts its server again with another port when the start fails with "address in use", at most
// kFreePortAttempts times (StartOnFreePort). Called on the test's own thread.
#include <cstdint>
#include <functional>

namespace pellora {

inline constexpr int kFreePortAttempts = 5;

// A port from the system's ephemeral range that nothing used a moment ago.
uint16_t FreePort();

// Whether this process could listen on the port on all IPv4 addresses right now.
bool PortIsFree(uint16_t port);

// What a server's start on a port came to: it listens, another process had taken the port (the
// start is undone), or it failed for another reason.
enum class PortStart { Listening, Taken, Failed };

// Calls start with ports that were free a moment ago for as long as it reports Taken, at most
// kFreePortAttempts times; gives what the last call reported, its port in `port`.
PortStart StartOnFreePort(uint16_t& port, const std::function<PortStart(uint16_t)>& start);

} // namespace pellora
