#pragma once
// What a request handler sees of one HTTP request, and the one thing it sets in the reply.
#include <functional>
#include <string>
#include <vector>

// The connection a request arrived on.
struct TIdContext {
    std::string PeerIP; // remote address in its usual text form (dotted decimal for IPv4)
};

struct TIdHTTPRequestInfo {
    std::string Command;        // the method word as sent ("GET", "head", ...)
    std::string Document;       // the target's path: query cut off, %-escapes decoded, "+" kept
    std::string QueryParams;    // what follows the first "?" of the target, undecoded
    std::string UnparsedParams; // the form-field text: urlencoded body, "&", query
    std::vector<std::string> Params; // the decoded form fields, one "name=value" line each
    std::string RemoteIP;       // same as the context's PeerIP
};

struct TIdHTTPResponseInfo {
    std::string ContentText; // the page; the only part of the reply a handler sets
};

// Called on one of the server's handler threads (any number of calls at once) for every HEAD, GET and
// POST. An exception thrown from it becomes a 500 reply whose body is the exception's message.
using TIdHTTPCommandEvent =
    std::function<void(TIdContext& context, TIdHTTPRequestInfo& request, TIdHTTPResponseInfo& response)>;
