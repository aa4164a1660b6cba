#pragma once
// The process's limit on open descriptors. Many service managers start programs with a soft limit of
// 1,024 and a far higher hard limit; every connection takes one descriptor, so the HTTP server raises
// the soft limit to the hard one when it is activated, and caps its connections below the result.
// Called on the thread that activates the server.
#include <cstddef>

namespace pellora {

// Raises the soft limit to the hard limit where it is lower, and gives the soft limit then in force.
std::size_t RaiseDescriptorLimit();

} // namespace pellora
