#include "web/page_renderer.h"

#include "common/file_version.h"
#include "common/text_functions.h"
#include "platform/clock_text.h"
#include "platform/convert.h"
#include "platform/exe_path.h"
#include "store/line_batch.h"
#include "store/task.h"
#include "store/task_line.h"
#include "store/task_store.h"
#include "web/html_text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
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

// Rows are read from the store this many at a time: one taking of its lock per batch instead of one
// per row, while the store's own byte bound on a batch keeps each taking short.
constexpr int32_t kBatchLines = 128;

// The page grows by at least this much at a time while its rows are written straight into it.
constexpr size_t kPageGrowBytes = 64 * 1024;

// The stored form of the number 0, which every task the program adds carries: EncodeText64("0").
constexpr std::string_view kStoredZero = "C0";

// The most a row can take for a stored line of lineBytes bytes: its fixed fragments, the position's
// digits (11 for any int32_t), and its texts (at most 3 bytes for every 4 stored, or a text for an
// empty field) fully escaped.
constexpr size_t kRowFixedBytes = kOddRowToTask.size() + 2 * kCellToNext.size() + kCellToDeleteValue.size() + 11 +
                                  kDeleteValueToRowEnd.size() + 3 * std::max(kEmptyTask.size(), kEmptyText.size());
size_t MostRowBytes(size_t lineBytes)
{
    return kRowFixedBytes + MostEscapedBytes(lineBytes);
}
// The same for a row written from a record, whose texts may have come from longer lines before.
size_t MostRowBytes(const Task& item)
{
    return kRowFixedBytes + MostEscapedBytes(item.task.size() + item.person.size() + item.date.size());
}

char* Write(char* to, std::string_view text)
{
    std::memcpy(to, text.data(), text.size());
    return to + text.size();
}

char* WriteRowToTask(char* to, int32_t index)
{
    return Write(to, index % 2 == 0 ? kEvenRowToTask : kOddRowToTask);
}

char* WriteRowFromDate(char* to, int32_t index)
{
    to = Write(to, kCellToDeleteValue);
    to = std::to_chars(to, to + 11, index).ptr;
    return Write(to, kDeleteValueToRowEnd);
}

// One row from a decoded record: what the page showed row by row before batches, and still shows for
// damaged lines and for rows that left the store while the page was built.
char* WriteRow(char* to, int32_t index, const Task& item)
{
    to = WriteRowToTask(to, index);
    to = WriteEscapedHtml(to, item.task, true);
    to = Write(to, kCellToNext);
    to = WriteEscapedHtml(to, item.person, false);
    to = Write(to, kCellToNext);
    to = WriteEscapedHtml(to, item.date, false);
    return WriteRowFromDate(to, index);
}

// A text field decoded into scratch (room for the whole line and the decoder's slack) and written
// escaped, as LineToTask and the record path would show it.
char* WriteField(char* to, std::string_view field, std::string_view fallback, bool lineBreaks, char* scratch)
{
    const char* end = DecodeText64To(field, scratch);
    if (end == scratch) return Write(to, fallback); // the texts for empty fields hold no markup
    return WriteEscapedHtml(to, std::string_view(scratch, static_cast<size_t>(end - scratch)), lineBreaks);
}

// One row straight from a whole stored line, without a record. The number is not shown, but one that
// does not convert fails the page as it did when the row was read into a record.
char* WriteRow(char* to, int32_t index, const std::string_view (&fields)[4], char* scratch)
{
    if (!fields[2].empty() && fields[2] != kStoredZero)
        StrToInt(std::string_view(scratch, static_cast<size_t>(DecodeText64To(fields[2], scratch) - scratch)));
    to = WriteRowToTask(to, index);
    to = WriteField(to, fields[0], kEmptyTask, true, scratch);
    to = Write(to, kCellToNext);
    to = WriteField(to, fields[1], kEmptyText, false, scratch);
    to = Write(to, kCellToNext);
    to = WriteField(to, fields[3], kEmptyText, false, scratch);
    return WriteRowFromDate(to, index);
}

// Writes rows straight into the page: the page is grown ahead of the rows (zero-filled, in steps of
// kPageGrowBytes, while it is still in the cache) so that each row is written with plain copies of
// known size rather than string appends, and cut back to what was written at the end.
class RowWriter {
public:
    explicit RowWriter(std::string& page) : page_(page), end_(page.size()) {}
    // Where to write a row of at most `bytes` bytes.
    char* Reserve(size_t bytes)
    {
        if (page_.size() - end_ < bytes) page_.resize(end_ + std::max(bytes, kPageGrowBytes));
        return page_.data() + end_;
    }
    // The row written since Reserve ends at `to`.
    void Commit(const char* to) { end_ = static_cast<size_t>(to - page_.data()); }
    void Finish() { page_.resize(end_); }

private:
    std::string& page_;
    size_t end_;
};

} // namespace

std::string PageRenderer::TaskListPage() const
{
    std::string page;
    TaskListPage(page);
    return page;
}

void PageRenderer::TaskListPage(std::string& page) const
{
    // The store is read a batch of rows at a time, so a long page never holds other requests up for
    // more than one batch's copy. A whole stored line goes straight into the page; a damaged one is
    // read into a record that serves every such row, so it shows the fields its reading does not reach
    // as the previous row had them (that row is read into the record first when it went straight).
    // Rows that left the store while the page was built show empty texts, as GetTask gives them.
    const int32_t count = store_.TaskCount();
    page.clear();
    page.reserve(kPageOverhead + kTaskListHeaderRow.size() + static_cast<size_t>(count > 0 ? count : 0) * kRowEstimate);
    AppendHeading(page, "Pellora");
    page += kTaskListHeaderRow;

    RowWriter rows(page);
    // Per thread, so that page after page copies its lines without allocating: it keeps about one
    // batch's bytes (the store's bound plus one line).
    thread_local LineBatch batch;
    std::string scratch; // decoded texts, one at a time; only grows, so that it is not filled anew
    std::string previousLine; // the last line of the previous batch
    Task item;
    bool itemIsPrevious = true; // whether item holds the previous row, as a damaged line needs it
    for (int32_t i = 0; i < count;) {
        if (!itemIsPrevious && batch.Count() > 0) previousLine.assign(batch.Line(batch.Count() - 1));
        const int32_t copied = store_.CopyLines(i, std::min(kBatchLines, count - i), batch);
        if (copied == 0) { // the list got shorter
            item = Task();
            item.number = -1;
            for (; i < count; ++i) rows.Commit(WriteRow(rows.Reserve(MostRowBytes(item)), i, item));
            break;
        }
        for (int32_t k = 0; k < copied; ++k, ++i) {
            const std::string_view line = batch.Line(static_cast<size_t>(k));
            std::string_view fields[4];
            if (SplitTaskLine(line, fields)) {
                if (scratch.size() < line.size() + kText64DecodeSlack) scratch.resize(line.size() + kText64DecodeSlack);
                rows.Commit(WriteRow(rows.Reserve(MostRowBytes(line.size())), i, fields, scratch.data()));
                itemIsPrevious = false;
                continue;
            }
            if (!itemIsPrevious) LineToTask(k > 0 ? batch.Line(static_cast<size_t>(k) - 1) : previousLine, item);
            LineToTask(line, item);
            itemIsPrevious = true;
            rows.Commit(WriteRow(rows.Reserve(MostRowBytes(item)), i, item));
        }
    }
    rows.Finish();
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
