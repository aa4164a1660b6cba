/*
 * Turns a peer's endpoint into the handler's address text and into the per-client counting key;
 * both unwrap IPv4-mapped IPv6 addresses first, so an IPv4 client looks alike on either listener.
 */
#include "platform/http/peer_address.h"

#include <cstring>
#include <string_view>

namespace pellora {

namespace asio = boost::asio;

std::string PeerAddressText(const asio::ip::tcp::endpoint& peer)
{
    const asio::ip::address address = peer.address();
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
    return address.to_string();
}

ClientKey ClientKey::Of(const asio::ip::tcp::endpoint& peer)
{
    ClientKey key;
    asio::ip::address address = peer.address();
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    if (address.is_v4()) {
        const auto bytes = address.to_v4().to_bytes();
        key.bytes[0] = 4;
        // Four address bytes fill bytes 1 to 4; bytes 5 to 8 stay zero from the key's initializer,
        // so equal addresses give equal keys.
        std::memcpy(&key.bytes[1], bytes.data(), bytes.size());
    } else {
        const auto bytes = address.to_v6().to_bytes();
        key.bytes[0] = 6;
        std::memcpy(&key.bytes[1], bytes.data(), 8); // the /64 network
    }
    return key;
}

std::size_t ClientKeyHash::operator()(const ClientKey& key) const
{
    // Hashes all nine bytes, zero padding included.
    return std::hash<std::string_view>()(
        std::string_view(reinterpret_cast<const char*>(key.bytes.data()), key.bytes.size()));
}

} // namespace pellora
