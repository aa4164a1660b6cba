#include "app/cross_site_check.h"

#include <cstdint>
#include <string_view>

namespace pellora {

namespace {

// Scheme, host and port of a web address: what makes two addresses one origin.
struct Origin {
    std::string scheme; // lower case
    std::string host; // lower case; an IPv6 literal keeps its brackets
    std::uint32_t port = 0;

    bool operator==(const Origin&) const = default;
};

std::string LowerAscii(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

std::optional<std::uint32_t> DefaultPort(std::string_view scheme)
{
    if (scheme == "http") return 80;
    if (scheme == "https") return 443;
    return std::nullopt;
}

// "host", "host:port", "[v6]" or "[v6]:port" with the scheme's default port; nothing when malformed
// (an empty host, a user name, a port that is no number up to 65535).
std::optional<Origin> ParseAuthority(std::string_view scheme, std::string_view authority)
{
    if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
    std::string_view host;
    std::string_view rest;
    if (authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(0, close + 1);
        rest = authority.substr(close + 1);
    } else {
        const std::size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : authority.substr(colon);
    }
    if (host.empty()) return std::nullopt;

    Origin origin{LowerAscii(scheme), LowerAscii(host), 0};
    if (rest.empty()) {
        const std::optional<std::uint32_t> port = DefaultPort(origin.scheme);
        if (!port) return std::nullopt;
        origin.port = *port;
        return origin;
    }
    if (rest.front() != ':' || rest.size() < 2 || rest.size() > 6) return std::nullopt;
    for (const char c : rest.substr(1)) {
        if (c < '0' || c > '9') return std::nullopt;
        origin.port = origin.port * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (origin.port > 65535) return std::nullopt;
    return origin;
}

// The origin of an absolute address ("http://host:82/path?query"); nothing when it has none.
std::optional<Origin> OriginOfAddress(std::string_view address)
{
    const std::size_t separator = address.find("://");
    if (separator == std::string_view::npos || separator == 0) return std::nullopt;
    const std::string_view scheme = address.substr(0, separator);
    std::string_view authority = address.substr(separator + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    return ParseAuthority(scheme, authority);
}

// Whether the address names this server, as the client reached it (its Host header).
bool NamesThisServer(std::string_view address, const HttpHeaders& headers)
{
    const std::optional<std::string_view> host = headers.Find("Host");
    if (!host) return false; // nothing to compare with: it cannot be shown to be ours
    const std::optional<Origin> ours = ParseAuthority("http", *host);
    const std::optional<Origin> theirs = OriginOfAddress(address);
    return ours && theirs && *ours == *theirs;
}

std::string Shown(std::string_view name, std::string_view value)
{
    constexpr std::size_t kMostShown = 100;
    std::string text(name);
    text += ": ";
    if (value.size() > kMostShown) {
        text += value.substr(0, kMostShown);
        text += "...";
    } else {
        text += value;
    }
    return text;
}

} // namespace

std::optional<std::string> CrossSiteSender(const HttpHeaders& headers)
{
    if (const std::optional<std::string_view> site = headers.Find("Sec-Fetch-Site")) {
        if (!SameAsciiText(*site, "same-origin") && !SameAsciiText(*site, "none"))
            return Shown("Sec-Fetch-Site", *site);
    }
    if (const std::optional<std::string_view> origin = headers.Find("Origin")) {
        if (!NamesThisServer(*origin, headers)) return Shown("Origin", *origin);
        return std::nullopt;
    }
    if (const std::optional<std::string_view> referer = headers.Find("Referer")) {
        if (!NamesThisServer(*referer, headers)) return Shown("Referer", *referer);
    }
    return std::nullopt;
}

} // namespace pellora
