#pragma once
// The request handler: turns one HTTP request into changes to the task store, lines in the activity
// log and one HTML page. It keeps no state between requests, takes no lock of its own, and runs on any
// number of the HTTP server's threads at once.
#include "platform/http/http_types.h"

#include <string>
#include <string_view>

class tnotebook;
class tlogbook;
class tvirtualhtml;

class trequesthandler {
public:
    trequesthandler(tnotebook& notebook, tlogbook& logbook, const tvirtualhtml& virtualhtml);

    // Applies the request's fields in a fixed order (add, then delete, then sort), then sets the page
    // chosen by the path as the response text. A "delete" or "sort" text that is no integer raises
    // EConvertError after the earlier steps took effect; the server answers it with status 500.
    void IdHTTPServer1CommandGet(TIdContext& context, TIdHTTPRequestInfo& request, TIdHTTPResponseInfo& response);

private:
    // Queues the time, "; ", the client's address and the message.
    void LogActivity(const TIdHTTPRequestInfo& request, std::string_view message);

    tnotebook& notebook_;
    tlogbook& logbook_;
    const tvirtualhtml& virtualhtml_;
};
