#pragma once
// The request handler: turns one HTTP request into changes to the task store, lines in the activity
// log and one HTML page. It keeps no state between requests, takes no lock of its own, and runs on any
// number of the HTTP server's threads at once.
#include "platform/http/http_types.h"

#include <string>
#include <string_view>

namespace pellora {

class TaskStore;
class ActivityLog;
class PageRenderer;

class RequestHandler {
public:
    RequestHandler(TaskStore& store, ActivityLog& log, const PageRenderer& renderer);

    // Applies the request's fields in a fixed order (add, then delete, then sort), then sets the page
    // chosen by the path as the response text. A "delete" or "sort" text that is no integer raises
    // ConvertError after the earlier steps took effect; the server answers it with status 500. An add
    // that the store refuses because the list is at its limits raises HttpRefusal (507) before the
    // delete and the sort, with an activity line. A request that would change the list and shows that
    // another web site sent it (cross_site_check.h) raises HttpRefusal (403) before any change.
    void HandleRequest(const ConnectionInfo& context, const HttpRequest& request, HttpResponse& response);

private:
    // Queues the time, "; ", the client's address and the message.
    void LogActivity(const HttpRequest& request, std::string_view message);

    TaskStore& store_;
    ActivityLog& log_;
    const PageRenderer& renderer_;
};

} // namespace pellora
