#pragma once
// Ports for the tests whose server takes its port from a settings file — a copy of the program, or
// the start-up core — and so cannot listen on port 0 and say which port it got. A port found free by
// binding and releasing can be taken by another process before the server binds it again: such a
// test starts its server again with another port when the start fails with "address in use", at most
// kFreePortAttempts times. Called on the test's own thread.
#include <cstdint>

namespace pellora {

inline constexpr int kFreePortAttempts = 5;

// A port from the system's ephemeral range that nothing used a moment ago.
uint16_t FreePort();

// Whether this process could listen on the port on all IPv4 addresses right now.
bool PortIsFree(uint16_t port);

} // namespace pellora
