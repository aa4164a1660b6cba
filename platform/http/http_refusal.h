#pragma once
// The error a request handler raises to refuse a request with a status of its own (507 when the task
// list is full, say) instead of the 500 that any other error gets. The server answers it in the usual
// reply form: the status, the Connection, Content-Length and Server headers, and the message as a
// short text body. Like any error that leaves the handler, it ends the request there: the handler's
// later steps do not run. Raised on a handler thread, caught by the server on the same thread.
#include <stdexcept>
#include <string>
#include <string_view>

namespace pellora {

class HttpRefusal : public std::runtime_error {
public:
    // status is the code and reason of the reply's status line ("507 Insufficient Storage").
    HttpRefusal(std::string_view status, const std::string& message) : std::runtime_error(message), status_(status) {}

    const std::string& Status() const { return status_; }

private:
    std::string status_;
};

} // namespace pellora
