#pragma once
// What every part of one active server reads: copied from HttpServer's settings when it is activated
// and never changed while it runs, so any thread may read it without a lock.
#include "platform/http/http_limits.h"
#include "platform/http/http_types.h"

#include <functional>
#include <string>

namespace pellora {

struct HttpSettings {
    HttpLimits limits; // maxConnections already lowered to what the descriptor limit allows
    std::string serverSoftware; // the "Server" header's value; empty sends none
    RequestCallback onCommand; // the request handler
    std::function<bool()> canAnswerOnIoThread; // see HttpServer
};

} // namespace pellora
