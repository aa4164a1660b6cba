#include "app/request_handler.h"

#include "app/logbook.h"
#include "kit/QEL_strings.h"
#include "platform/clock_text.h"
#include "platform/convert.h"
#include "platform/cp1252.h"
#include "store/notebook.h"
#include "store/noteitem.h"
#include "web/virtualhtml.h"

#include <vector>

namespace {

// The value of the first field whose name (the text before its first "=") equals name, letters
// compared without regard to case; empty when no field matches. A field without "=" never matches,
// and a field sent empty reads the same as one not sent.
std::string FieldValue(const std::vector<std::string>& fields, std::string_view name)
{
    for (const std::string& field : fields) {
        const std::size_t equals = field.find('=');
        if (equals != std::string::npos && AnsiSameText(std::string_view(field).substr(0, equals), name))
            return field.substr(equals + 1);
    }
    return {};
}

} // namespace

trequesthandler::trequesthandler(tnotebook& notebook, tlogbook& logbook, const tvirtualhtml& virtualhtml)
    : notebook_(notebook), logbook_(logbook), virtualhtml_(virtualhtml)
{
}

void trequesthandler::IdHTTPServer1CommandGet(TIdContext& /*context*/, TIdHTTPRequestInfo& request,
                                              TIdHTTPResponseInfo& response)
{
    const std::vector<std::string>& fields = request.Params;

    const std::string task = FieldValue(fields, "task");
    if (!task.empty()) {
        tnoteitem item;
        item.person = FieldValue(fields, "person");
        item.task = task;
        item.number = 0;
        item.date = FieldValue(fields, "date");
        notebook_.AddTask(std::move(item));
        LogActivity(request, "> posted new task (" + task + ").");
    }

    // Both lines quote the field as received, not the number it converts to.
    const std::string position = FieldValue(fields, "delete");
    if (!position.empty()) {
        if (notebook_.DeleteTask(StrToInt(position)))
            LogActivity(request, "> task " + position + " deleted.");
        else
            LogActivity(request, "> failed to delete task " + position + ".");
    }

    const std::string sortCode = FieldValue(fields, "sort");
    if (!sortCode.empty()) {
        notebook_.SortTasks(StrToInt(sortCode)); // a code outside 0 to 3 sorts nothing, logged all the same
        LogActivity(request, "> sorted by " + sortCode + ".");
    }

    if (request.Document == "/about") {
        response.ContentText = virtualhtml_.AboutPage();
        LogActivity(request, "> about served.");
        return;
    }
    if (request.Document == "/add" && fields.empty()) {
        response.ContentText = virtualhtml_.AddTaskPage();
        LogActivity(request, "> add task view served.");
        return;
    }
    response.ContentText = virtualhtml_.TaskListPage();
    // Counted after the page was built: other requests may have changed the list in between.
    LogActivity(request, "> main view served (" + NumberToText(notebook_.TaskCount(), 0) + " tasks).");
}

void trequesthandler::LogActivity(const TIdHTTPRequestInfo& request, std::string_view message)
{
    std::string line = CurrentLongTime();
    line += "; ";
    line += request.RemoteIP;
    line += message;
    logbook_.AddLine(std::move(line));
}
