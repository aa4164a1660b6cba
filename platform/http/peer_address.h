#pragma once
// A client's address in the two forms the server needs: the text the handler sees, and the key that
// connections and held bytes are counted under for one client. Called on the I/O thread (the key) and
// on the handler pool (the text).
#include <boost/asio/ip/tcp.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace pellora {

// The usual text form of a peer's address: dotted decimal for IPv4 (also when it came as an
// IPv4-mapped IPv6 address), the compressed form for IPv6, with its scope where it has one.
std::string PeerAddressText(const boost::asio::ip::tcp::endpoint& peer);

// The client an address belongs to: an IPv4 address, or the /64 network of an IPv6 address (a host
// is given a whole /64 and picks addresses in it at will). IPv4-mapped addresses count as IPv4.
struct ClientKey {
    std::array<std::uint8_t, 9> bytes{}; // a kind byte (4 or 6), then the address or network prefix

    static ClientKey Of(const boost::asio::ip::tcp::endpoint& peer);
    bool operator==(const ClientKey&) const = default;
};

struct ClientKeyHash {
    std::size_t operator()(const ClientKey& key) const;
};

} // namespace pellora
