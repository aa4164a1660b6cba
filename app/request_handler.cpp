#include "app/request_handler.h"

#include "app/activity_log.h"
#include "app/cross_site_check.h"
#include "common/text_functions.h"
#include "platform/clock_text.h"
#include "platform/convert.h"
#include "platform/cp1252.h"
#include "platform/http/http_refusal.h"
#include "platform/http/http_reply.h"
#include "store/task.h"
#include "store/task_store.h"
#include "web/page_renderer.h"

#include <optional>
#include <vector>

namespace pellora {

namespace {

// The value of the first field whose name (the text before its first "=") equals name, letters
// compared without regard to case; empty when no field matches. A field without "=" never matches,
// and a field sent empty reads the same as one not sent.
std::string FieldValue(const FormFields& fields, std::string_view name)
{
    for (const std::string_view field : fields) {
        const std::size_t equals = field.find('=');
        if (equals != std::string_view::npos && AnsiSameText(field.substr(0, equals), name))
            return std::string(field.substr(equals + 1));
    }
    return {};
}

} // namespace

RequestHandler::RequestHandler(TaskStore& store, ActivityLog& log, const PageRenderer& renderer)
    : store_(store), log_(log), renderer_(renderer)
{
}

void RequestHandler::HandleRequest(const ConnectionInfo& /*context*/, const HttpRequest& request,
                                   HttpResponse& response)
{
    const FormFields& fields = request.fields;

    const std::string task = FieldValue(fields, "task");
    const std::string position = FieldValue(fields, "delete");
    const std::string sortCode = FieldValue(fields, "sort");
    // A change that another web site made the browser send is refused before anything happens; reading
    // pages stays open to links from anywhere.
    if (!task.empty() || !position.empty() || !sortCode.empty()) {
        if (const std::optional<std::string> sender = CrossSiteSender(request.headers)) {
            LogActivity(request, "> refused a change sent from another site (" + *sender + ").");
            throw HttpRefusal(http_status::Forbidden, "This change was sent from a page of another web site and "
                                                      "was refused. Open the task list itself to change it.");
        }
    }

    if (!task.empty()) {
        Task item;
        item.person = FieldValue(fields, "person");
        item.task = task;
        item.number = 0;
        item.date = FieldValue(fields, "date");
        if (!store_.AddTask(std::move(item))) {
            // Like the 500 path: what follows in this request (delete, sort, the page) does not run.
            LogActivity(request, "> refused new task: the task list is full.");
            const StoreLimits& limits = store_.Limits();
            throw HttpRefusal(http_status::InsufficientStorage,
                              "The task list is full (at most " + std::to_string(limits.maxTasks) + " tasks and " +
                                  std::to_string(limits.maxStoredBytes / (1024 * 1024)) +
                                  " MiB). Delete tasks before adding more.");
        }
        LogActivity(request, "> posted new task (" + task + ").");
    }

    // Both lines quote the field as received, not the number it converts to.
    if (!position.empty()) {
        if (store_.DeleteTask(StrToInt(position)))
            LogActivity(request, "> task " + position + " deleted.");
        else
            LogActivity(request, "> failed to delete task " + position + ".");
    }

    if (!sortCode.empty()) {
        store_.SortTasks(StrToInt(sortCode)); // a code outside 0 to 3 sorts nothing, logged all the same
        LogActivity(request, "> sorted by " + sortCode + ".");
    }

    if (request.path == "/about") {
        response.contentText = renderer_.AboutPage();
        LogActivity(request, "> about served.");
        return;
    }
    if (request.path == "/add" && fields.empty()) {
        response.contentText = renderer_.AddTaskPage();
        LogActivity(request, "> add task view served.");
        return;
    }
    renderer_.TaskListPage(response.contentText); // into the server's reused reply memory
    // Counted after the page was built: other requests may have changed the list in between.
    LogActivity(request, "> main view served (" + NumberToText(store_.TaskCount(), 0) + " tasks).");
}

void RequestHandler::LogActivity(const HttpRequest& request, std::string_view message)
{
    std::string line = CurrentLongTime();
    line += "; ";
    line += request.remoteIp;
    line += message;
    log_.AddLine(std::move(line));
}

} // namespace pellora
