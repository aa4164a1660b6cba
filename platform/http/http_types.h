#pragma once
// What a request handler sees of one HTTP request, and the one thing it sets in the reply.
#include "platform/http/form_fields.h"
#include "platform/http/http_headers.h"

#include <functional>
#include <string>

namespace pellora {

// The connection a request arrived on.
struct ConnectionInfo {
    std::string peerIp; // remote address in its usual text form (dotted decimal for IPv4)
};

struct HttpRequest {
    std::string method; // the method word as sent ("GET", "head", ...)
    std::string path; // the target's path: query cut off, %-escapes decoded, "+" kept
    std::string query; // what follows the first "?" of the target, undecoded
    std::string formText; // the form-field text: urlencoded body, "&", query
    FormFields fields; // the decoded form fields, one "name=value" line each
    HttpHeaders headers; // the header lines as sent (Host, Origin, Referer, ...)
    std::string remoteIp; // same as the context's peerIp
};

struct HttpResponse {
    // The page; the only part of the reply a handler sets. It arrives empty, often with the memory of
    // an earlier reply reserved: a page built into it (appended, not assigned) reuses that memory.
    std::string contentText;
};

// Called on one of the server's handler threads (any number of calls at once) for every HEAD, GET and
// POST. An exception thrown from it becomes a 500 reply whose body is the exception's message; an
// HttpRefusal (http_refusal.h) becomes a reply with the refusal's own status.
using RequestCallback =
    std::function<void(const ConnectionInfo& context, const HttpRequest& request, HttpResponse& response)>;

} // namespace pellora
