#include "web/page_renderer.h"

#include "common/file_version.h"
#include "common/text_functions.h"
#include "platform/clock_text.h"
#include "platform/exe_path.h"
#include "store/task.h"
#include "store/task_store.h"
#include "web/html_text.h"

#include <cstdint>
#include <string_view>

namespace pellora {

namespace {

constexpr std::string_view kFont = "<font face=\"Verdana\" size=1 color=#000000>";
constexpr std::string_view kHomePageAddress = "https://pellora.example/";

// Every page opens with its name in large type, then the current local date and time, then a rule.
// The moment is read once so that the date and the time belong to the same instant.
void AppendHeading(std::string& page, std::string_view title)
{
    page += "<html><body><font face=\"Verdana\" size=5 color=#777777><b>";
    page += title;
    page += "</b><br>";
    page += kFont;
    const std::tm now = LocalNow();
    page += ShortDateText(now);
    page += " ";
    page += LongTimeText(now);
    page += "<br>";
    page += "<hr>";
    // Close the heading's two fonts once the rule is drawn. Left open, the large heading font wraps
    // the whole page, and browsers in quirks mode let its box on each footer line reach up over the
    // line above: on the task list the "Add New Task" link could not be clicked with the mouse.
    // Every cell and the footer set their own font, so nothing changes in how the page looks.
    page += "</font></font>";
}

// Every page closes with a rule, the page's links and the end of the document.
void AppendFooter(std::string& page, std::string_view links)
{
    page += "<hr>";
    page += kFont;
    page += links;
    page += "</body>";
    page += "</html>";
}

constexpr std::string_view kTaskListHeaderRow =
    "<table width=800><tr>"
    "<form name=sort1 method=post><td bgcolor=#efefef><font face=\"Verdana\" size=1 color=#000000>"
    "<input type=hidden name=sort value=1><input type=submit value=\"Task\"></td></form>"
    "<form name=sort0 method=post><td bgcolor=#efefef><font face=\"Verdana\" size=1 color=#000000>"
    "<input type=hidden name=sort value=0><input type=submit value=\"Person\"></td></form>"
    "<form name=sort3 method=post><td bgcolor=#efefef><font face=\"Verdana\" size=1 color=#000000>"
    "<input type=hidden name=sort value=3><input type=submit value=\"Date\"></td></form>"
    "<form name=sort4 method=post><td bgcolor=#efefef><font face=\"Verdana\" size=1 color=#000000>"
    "Actions</td></form></tr>";

// A row's fixed fragments, joined where nothing comes between them. A row is: its start (even and odd
// rows differ in colour) up to the task text, the task, the end of that cell up to the person, the
// person, the same up to the date, the date, the end of that cell up to the delete button's value, the
// row's position, and the rest of the row.
constexpr std::string_view kEvenRowToTask = "<tr valign=top>"
                                            "<td>"
                                            "<font face=\"Verdana\" size=1 color=#000000>";
constexpr std::string_view kOddRowToTask = "<tr bgcolor=#efefef valign=top>"
                                           "<td>"
                                           "<font face=\"Verdana\" size=1 color=#000000>";
constexpr std::string_view kCellToNext = "</td>"
                                         "<td width=110>"
                                         "<font face=\"Verdana\" size=1 color=#000000>";
constexpr std::string_view kCellToDeleteValue =
    "</td>"
    "<form name=deletetask method=post><td width=90><input type=hidden name=delete value=";
constexpr std::string_view kDeleteValueToRowEnd = "><input type=submit value=\"Delete\"></td></form>"
                                                  "</tr>";

// Sizes used only to reserve the page's buffer up front: the heading and footer, and one row (about
// 330 fixed bytes plus its texts).
constexpr size_t kPageOverhead = 512;
constexpr size_t kRowEstimate = 448;

} // namespace

std::string PageRenderer::TaskListPage() const
{
    std::string page;
    TaskListPage(page);
    return page;
}

void PageRenderer::TaskListPage(std::string& page) const
{
    // The store is read row by row, each call taking its lock by itself, so a long page never holds
    // other requests up for more than one row. One record serves every row: a damaged stored line
    // leaves the fields its reading does not reach as the previous row had them. The rows go straight
    // into the page text, so a long list is not copied once more at the end.
    const int32_t count = store_.TaskCount();
    page.clear();
    page.reserve(kPageOverhead + kTaskListHeaderRow.size() + static_cast<size_t>(count > 0 ? count : 0) * kRowEstimate);
    AppendHeading(page, "Pellora");
    page += kTaskListHeaderRow;
    Task item;
    // The escaped task text, kept between rows so that its buffer is reused.
    std::string escapedTask;
    for (int32_t i = 0; i < count; ++i) {
        store_.GetTask(i, item);
        page += (i % 2 == 0) ? kEvenRowToTask : kOddRowToTask;
        escapedTask.clear();
        AppendEscapedHtml(escapedTask, item.task);
        AppendLineBreaksToHtml(page, escapedTask);
        page += kCellToNext;
        AppendEscapedHtml(page, item.person);
        page += kCellToNext;
        AppendEscapedHtml(page, item.date);
        page += kCellToDeleteValue;
        page += NumberToText(i, 0);
        page += kDeleteValueToRowEnd;
    }
    page += "</table>";
    AppendFooter(page, "<a href=\"/add\">Add New Task</a><br><a href=\"/about\">About Pellora</a><br>");
}

std::string PageRenderer::AddTaskPage() const
{
    std::string page;
    page.reserve(1536);
    AppendHeading(page, "Add New Task");
    page += "<table width=800>";
    page += "<form name=addtask method=post>";
    page += "<tr><td width=20% bgcolor=#efefef><font face=\"Verdana\" size=1 color=#000000>Date</td>"
            "<td><input type=edit name=date></td></tr>";
    page += "<tr><td width=20% bgcolor=#efefef><font face=\"Verdana\" size=1 color=#000000>Person</td>"
            "<td><input type=edit name=person></td></tr>";
    page += "<tr><td width=20% bgcolor=#efefef><font face=\"Verdana\" size=1 color=#000000>Task</td>"
            "<td><textarea name=task cols=50 rows=5></textarea></td></tr>";
    page += "<tr><td bgcolor=#efefef></td><td><input type=submit value=\"Send\"></td></tr>";
    page += "</form>";
    page += "</table>";
    AppendFooter(page, "<a href=\"/\">Back</a><br>");
    return page;
}

std::string PageRenderer::AboutPage() const
{
    // Read on every call, so a replaced executable shows its own version. When the record cannot be
    // read the outputs keep their starting values and the page shows "Revision 0.0.0 (0)".
    int32_t major = 0;
    int32_t minor = 0;
    int32_t release = 0;
    int32_t build = 0;
    GetFileVersion(ExecutablePath(), major, minor, release, build);

    std::string page;
    page.reserve(1024);
    AppendHeading(page, "About Pellora");
    page += "<table width=800>";
    page += "<tr><td>";
    page += kFont;
    page += "Pellora is a web server application that will maintain and";
    page += " ";
    page += "virtually serve task list stored trough the application.<br>";
    page += "All users can both add and delete tasks.<br><br>";
    page += "<br>";
    page += "Revision ";
    page += NumberToText(major, 0);
    page += ".";
    page += NumberToText(minor, 0);
    page += ".";
    page += NumberToText(release, 0);
    page += " (";
    page += NumberToText(build, 0);
    page += ")";
    page += "<br>";
    page += "<a href=\"";
    page += kHomePageAddress;
    page += "\">home page</a><br>";
    page += "</td></tr></table>";
    AppendFooter(page, "<a href=\"/\">Back</a><br>");
    return page;
}

} // namespace pellora
