#pragma once
// Recognises a request that a page of another web site made the user's browser send: a form posted to
// us from elsewhere, or an image whose address is "/?delete=0". Such a request carries the user's
// access to the server but not the user's intent, so the request handler refuses any that would change
// the list. What is checked, in order:
// - Sec-Fetch-Site, when present, must be "same-origin" or "none" (typed, bookmarked);
// - Origin, when present, must not be "null" and must name this server: scheme http, and the host and
//   port of the request's Host header (host letters compared without regard to case, IPv6 literals in
//   brackets, a missing port meaning the scheme's default);
// - without Origin, a Referer, when present, must name this server in the same way.
// A request with none of these headers (curl, scripts, older browsers) passes: nothing shows where it
// came from. Pure function of the headers; called on the handler threads.
#include "platform/http/http_headers.h"

#include <optional>
#include <string>

namespace pellora {

// Nothing when the request may come from this server's own pages or from a client of its own; else
// the header that shows another site, as "Name: value" (the value cut to a readable length).
std::optional<std::string> CrossSiteSender(const HttpHeaders& headers);

} // namespace pellora
