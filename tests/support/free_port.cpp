/*
 * Finds ports for tests by letting the kernel choose one: a socket bound to port 0 on all IPv4
 * addresses is read back and closed. PortIsFree checks a given port by binding and listening on
 * it, and StartOnFreePort retries a caller's start with fresh ports while it reports Taken.
 */
#include "tests/support/free_port.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace pellora {

uint16_t FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error(std::string("socket failed: ") + std::strerror(errno));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t length = sizeof address;
    // Port 0 in address lets the kernel choose a port, and getsockname writes the chosen port back
    // into the same address.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    // Saved before close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (!bound) throw std::runtime_error(std::string("no free port: ") + std::strerror(error));
    return ntohs(address.sin_port);
}

bool PortIsFree(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Lets the bind succeed while old connections on the port linger in TIME_WAIT, so such a port
    // still counts as free.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 1) == 0;
    ::close(fd);
    return bound;
}

PortStart StartOnFreePort(uint16_t& port, const std::function<PortStart(uint16_t)>& start)
{
    PortStart outcome = PortStart::Failed;
    // Taken, Taken, Listening tries three ports and gives Listening; five Taken results give Taken
    // with the fifth port. A throw from FreePort ends the loop and reaches the caller.
    for (int attempt = 0; attempt < kFreePortAttempts; ++attempt) {
        port = FreePort();
        outcome = start(port);
        if (outcome != PortStart::Taken) break;
    }
    return outcome;
}

} // namespace pellora
