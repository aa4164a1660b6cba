/*
 * Checks the HTML that PageRenderer builds from a TaskStore against whole pages spelled out here
 * from fixed fragments. BuildWithClockMasked cuts each page's date and time out after checking
 * them, so the rest can be compared byte for byte with ListPage and Row. Stores are filled through
 * AddTask or loaded from RawDataFile files of raw stored lines, which reach rows that the
 * program's own writes never produce. Further checks compare rows read in batches against a
 * row-by-row reading, expect a failure for a number field that does not convert, and build pages
 * while another thread changes the store.
 */
#include "web/page_renderer.h"

#include "common/text_functions.h"
#include "platform/clock_text.h"
#include "platform/convert.h"
#include "store/task.h"
#include "store/task_line.h"
#include "store/task_store.h"
#include "web/html_text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace pellora;

namespace {

// The fixed fragments of the pages, written out as a browser receives them.
const std::string kFont = R"(<font face="Verdana" size=1 color=#000000>)";
// Every page opens with a heading like this, then the clock text, then "<br><hr>";
// BuildWithClockMasked relies on that order.
const std::string kListHeading =
    R"(<html><body><font face="Verdana" size=5 color=#777777><b>Pellora</b><br><font face="Verdana" size=1 color=#000000>)";
const std::string kAddHeading =
    R"(<html><body><font face="Verdana" size=5 color=#777777><b>Add New Task</b><br><font face="Verdana" size=1 color=#000000>)";
const std::string kAboutHeading =
    R"(<html><body><font face="Verdana" size=5 color=#777777><b>About Pellora</b><br><font face="Verdana" size=1 color=#000000>)";
// The sort buttons post the values 1, 0 and 3 for Task, Person and Date. The Actions cell sits in
// a form but has no button.
const std::string kHeaderRow =
    R"(<table width=800><tr><form name=sort1 method=post><td bgcolor=#efefef><font face="Verdana" size=1 color=#000000><input type=hidden name=sort value=1><input type=submit value="Task"></td></form><form name=sort0 method=post><td bgcolor=#efefef><font face="Verdana" size=1 color=#000000><input type=hidden name=sort value=0><input type=submit value="Person"></td></form><form name=sort3 method=post><td bgcolor=#efefef><font face="Verdana" size=1 color=#000000><input type=hidden name=sort value=3><input type=submit value="Date"></td></form><form name=sort4 method=post><td bgcolor=#efefef><font face="Verdana" size=1 color=#000000>Actions</td></form></tr>)";
const std::string kListFooter =
    R"(<hr><font face="Verdana" size=1 color=#000000><a href="/add">Add New Task</a><br><a href="/about">About Pellora</a><br></body></html>)";
const std::string kBackFooter =
    R"(<hr><font face="Verdana" size=1 color=#000000><a href="/">Back</a><br></body></html>)";
const std::string kClock = "{CLOCK}";

// Joins the short date and long time with one space so it can be compared directly with the text
// cut from the page.
std::string ClockText(const std::tm& moment)
{
    return ShortDateText(moment) + " " + LongTimeText(moment);
}

// Builds a page and replaces its date and time with kClock, after checking that they are the local
// date and time of the moment the page was built (read before and after, to span a second change).
template <typename Build>
std::string BuildWithClockMasked(Build build, const std::string& heading)
{
    // If the second changes while build() runs, before and after differ, and the page may rightly
    // show either one.
    const std::string before = ClockText(LocalNow());
    const std::string page = build();
    const std::string after = ClockText(LocalNow());
    if (page.compare(0, heading.size(), heading) != 0) {
        ADD_FAILURE() << "page does not start with its heading: " << page.substr(0, 200);
        return page;
    }
    // The clock ends at the first "<br><hr>" after the heading; that separator and everything
    // after it are kept in the returned page.
    const size_t end = page.find("<br><hr>", heading.size());
    if (end == std::string::npos) {
        ADD_FAILURE() << "no end of heading";
        return page;
    }
    const std::string clock = page.substr(heading.size(), end - heading.size());
    EXPECT_TRUE(clock == before || clock == after)
        << "clock text " << clock << " is neither " << before << " nor " << after;
    return heading + kClock + page.substr(end);
}

std::string Row(int index, const std::string& task, const std::string& person, const std::string& date)
{
    // Even positions get a plain row and odd ones the grey background, so index 0 is plain and 1
    // is grey. The delete button posts the row's position as shown, which is why positions are
    // renumbered after a delete.
    return std::string(index % 2 == 0 ? "<tr valign=top>" : "<tr bgcolor=#efefef valign=top>") + "<td>" + kFont + task +
           "</td>" + "<td width=110>" + kFont + person + "</td>" + "<td width=110>" + kFont + date + "</td>" +
           "<form name=deletetask method=post><td width=90><input type=hidden name=delete value=" +
           std::to_string(index) + R"(><input type=submit value="Delete"></td></form>)" + "</tr>";
}

std::string ListPage(const std::string& rows)
{
    // The two closing font tags close the two font tags that the heading opens.
    return kListHeading + kClock + "<br><hr></font></font>" + kHeaderRow + rows + "</table>" + kListFooter;
}

Task MakeTask(std::string person, std::string task, std::string date)
{
    Task item;
    item.person = std::move(person);
    item.task = std::move(task);
    item.date = std::move(date);
    return item;
}

// A data file of raw stored lines, for rows that the program's own writes never produce.
class RawDataFile {
public:
    explicit RawDataFile(const std::vector<std::string>& lines)
    {
        // The process id and a running counter give each file its own name, both within one run
        // and across runs happening at the same time.
        path_ = (std::filesystem::temp_directory_path() /
                 ("pellora_web_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++) + ".dat"))
                    .string();
        std::ofstream out(path_, std::ios::binary);
        for (const auto& line : lines) out << line << "\r\n";
    }
    ~RawDataFile() { std::filesystem::remove(path_); }
    const std::string& Path() const { return path_; }

private:
    static inline int counter_ = 0;
    std::string path_;
};

// One stored field is the text through EncodeText64 followed by the ';' separator, so Field("Ann")
// + Field("Bob") makes two fields.
std::string Field(const std::string& text)
{
    return EncodeText64(text) + ";";
}

TEST(TaskListPage, EmptyStoreHasOnlyTheHeaderRow)
{
    TaskStore store;
    const PageRenderer html(store);
    EXPECT_EQ(BuildWithClockMasked([&] { return html.TaskListPage(); }, kListHeading), ListPage(""));
}

TEST(TaskListPage, WholePageWithRowsThatAlternateAndCarryTheirPositions)
{
    TaskStore store;
    // The task gets CR LF turned into <br> after escaping, while person and date are only escaped;
    // a lone LF stays as it is.
    store.AddTask(MakeTask("Ann", "Buy milk\r\nand bread", "1.2.2008"));
    store.AddTask(MakeTask("Ann & <Bob>", "line\nfeed", "\"soon\""));
    store.AddTask(MakeTask("Caf\xE9", "type <br> here", "9.1.2008"));
    const PageRenderer html(store);

    const std::string expected = ListPage(Row(0, "Buy milk<br>and bread", "Ann", "1.2.2008") +
                                          Row(1, "line\nfeed", "Ann &amp; &lt;Bob&gt;", "&quot;soon&quot;") +
                                          Row(2, "type &lt;br&gt; here", "Caf\xE9", "9.1.2008"));
    EXPECT_EQ(BuildWithClockMasked([&] { return html.TaskListPage(); }, kListHeading), expected);

    // Nothing is cached: the next page shows the store as it is then, with positions renumbered.
    ASSERT_TRUE(store.DeleteTask(0));
    EXPECT_EQ(BuildWithClockMasked([&] { return html.TaskListPage(); }, kListHeading),
              ListPage(Row(0, "line\nfeed", "Ann &amp; &lt;Bob&gt;", "&quot;soon&quot;") +
                       Row(1, "type &lt;br&gt; here", "Caf\xE9", "9.1.2008")));
}

TEST(TaskListPage, EmptyFieldsShowTheStoresDefaults)
{
    TaskStore store;
    // The expected rows show an empty person or date as "(none)" and an empty task as "(nothing)".
    store.AddTask(MakeTask("", "Nobody's task", ""));
    store.AddTask(MakeTask("Ann", "", "today"));
    const PageRenderer html(store);
    EXPECT_EQ(BuildWithClockMasked([&] { return html.TaskListPage(); }, kListHeading),
              ListPage(Row(0, "Nobody's task", "(none)", "(none)") + Row(1, "(nothing)", "Ann", "today")));
}

TEST(TaskListPage, DamagedRowsShowThePreviousRowsValuesWhereReadingStopped)
{
    TaskStore store;
    const RawDataFile file({
        "no separators at all", // first row: task only, rest empty
        Field("Buy milk") + Field("Ann") + Field("0") + Field("1.2.2008"),
        Field("Short"), // ends after the task field
        Field("Shorter") + Field("Bob"), // ends after the person field
        "", // an empty line: task only
        Field("Whole") + Field("Cy") + ";" + Field("3.3.2008"), // an empty number field is 0
    });
    ASSERT_TRUE(store.LoadTasks(file.Path()));
    const PageRenderer html(store);
    // As the expected rows show: "Short;" reads the task and an empty person, shown as "(none)",
    // and keeps the date 1.2.2008 from row 1. The empty line reads only an empty task and keeps
    // Bob and 1.2.2008 from row 3. Row 0 has no row before it, so its person and date are empty
    // text rather than the defaults.
    EXPECT_EQ(BuildWithClockMasked([&] { return html.TaskListPage(); }, kListHeading),
              ListPage(Row(0, "(nothing)", "", "") + Row(1, "Buy milk", "Ann", "1.2.2008") +
                       Row(2, "Short", "(none)", "1.2.2008") + Row(3, "Shorter", "Bob", "1.2.2008") +
                       Row(4, "(nothing)", "Bob", "1.2.2008") + Row(5, "Whole", "Cy", "3.3.2008")));
}

// The rows as the page showed them when it read the store row by row into one record.
std::string RowsReadOneByOne(const TaskStore& store)
{
    std::string rows;
    // One Task record is reused for every GetTask call, so the fields that a damaged row leaves
    // unread keep the previous row's values. The batched page has to reproduce exactly this.
    Task item;
    for (int32_t i = 0; i < store.TaskCount(); ++i) {
        store.GetTask(i, item);
        rows += Row(i, LineBreaksToHtml(EscapeHtml(item.task)), EscapeHtml(item.person), EscapeHtml(item.date));
    }
    return rows;
}

TEST(TaskListPage, RowsReadInBatchesShowWhatRowsReadOneByOneShowed)
{
    // Whole lines go straight into the page, damaged ones through a record that must hold the previous
    // row, also when that row was the last of the previous batch (batches hold 128 rows).
    const std::string awkward[] = {
        "Ann & <Bob> say \"hi\"",
        "two\r\nlines\r\n",
        "lone\r and lone\n",
        "\r\r\n\n",
        "Caf\xE9 \x80\x9F\xFF",
        std::string("nul\0byte", 8),
        "semi;colons;;",
        "",
        "<br>",
        std::string(70, '&'),
    };
    std::vector<std::string> lines;
    for (int i = 0; i < 300; ++i) {
        // Offsets 3 and 7 pick different awkward texts for person and date, and the index added to
        // the task makes every task distinct. Numbers run from -149 to 149, with every third one
        // 0.
        Task item = MakeTask(awkward[(i + 3) % 10], awkward[i % 10] + std::to_string(i), awkward[(i + 7) % 10]);
        item.number = i % 3 == 0 ? 0 : i - 150;
        lines.push_back(TaskToLine(item));
    }
    // A task far longer than the page grows by at a time.
    lines[5] = TaskToLine(MakeTask("Long", std::string(100000, 'x') + "<\r\n>", "1.1.2008"));
    const std::string damaged[] = {"no separators", Field("Short"), Field("Shorter") + Field("Bob"),
                                   Field("Three") + Field("Cy") + Field("0"), ""};
    // Damaged lines sit at the start, on both sides of the 128 and 256 batch edges, and at the
    // last row, so a value carried from the row before may come from the previous batch.
    for (const size_t at : {size_t{0}, size_t{6}, size_t{7}, size_t{127}, size_t{128}, size_t{200}, size_t{256},
                            size_t{257}, size_t{258}, size_t{299}})
        lines[at] = damaged[at % 5];
    // Whole lines with fields that stop decoding early or are empty.
    lines[10] = "OG=OG;=GMvk;;CIuoBZ8mC3W;";
    // This splits into task x, an empty person, the number -1, an empty date and an extra field
    // "trailing".
    lines[11] = Field("x") + ";" + Field("-1") + ";trailing;";
    const RawDataFile file(lines);

    TaskStore store;
    ASSERT_TRUE(store.LoadTasks(file.Path()));
    const PageRenderer html(store);
    // The expected rows come from the loaded store itself, so this compares the two ways of
    // reading it rather than fixed text.
    const std::string expected = ListPage(RowsReadOneByOne(store));
    EXPECT_EQ(BuildWithClockMasked([&] { return html.TaskListPage(); }, kListHeading), expected);
    // Into a text that held a longer page before, as the server reuses its reply memory.
    std::string reused(expected.size() * 2, '#');
    EXPECT_EQ(BuildWithClockMasked(
                  [&] {
                      html.TaskListPage(reused);
                      return reused;
                  },
                  kListHeading),
              expected);
}

TEST(TaskListPage, AStoredNumberThatDoesNotConvertFailsThePage)
{
    // The request handler's server answers such a failure with status 500 and the message.
    TaskStore store;
    const RawDataFile file({Field("Task") + Field("Ann") + Field("twelve") + Field("1.2.2008")});
    // Loading succeeds because the number is only converted while the page is built; the
    // ConvertError comes from TaskListPage, and its message quotes the stored text.
    ASSERT_TRUE(store.LoadTasks(file.Path()));
    const PageRenderer html(store);
    try {
        html.TaskListPage();
        FAIL() << "expected ConvertError";
    } catch (const ConvertError& error) {
        EXPECT_STREQ(error.what(), "'twelve' is not a valid integer value");
    }
}

TEST(TaskListPage, PagesBuiltWhileOtherThreadsChangeTheStoreStayWellFormed)
{
    TaskStore store;
    for (int i = 0; i < 50; ++i) store.AddTask(MakeTask("P" + std::to_string(i), "T", "D"));
    const PageRenderer html(store);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; i < 2000 && !stop; ++i) {
            store.AddTask(MakeTask("W", "w", "w"));
            store.DeleteTask(0);
            store.SortTasks(i % 4);
        }
    });
    // Rows are counted by their opening tag. The writer adds one task and then deletes one, so a
    // page sees 50 rows, or 51 between the two steps.
    const std::regex rowStart("<tr (bgcolor=#efefef )?valign=top>");
    for (int round = 0; round < 40; ++round) {
        const std::string page = html.TaskListPage();
        // Each page must end with the complete footer, so no build stops partway.
        ASSERT_EQ(page.compare(page.size() - kListFooter.size(), kListFooter.size(), kListFooter), 0);
        const auto rows =
            std::distance(std::sregex_iterator(page.begin(), page.end(), rowStart), std::sregex_iterator());
        EXPECT_GE(rows, 50);
        EXPECT_LE(rows, 51);
        // The last row carries position rows - 1, so the positions on one page match the rows
        // counted on that same page.
        EXPECT_NE(page.find("name=delete value=" + std::to_string(rows - 1) + ">"), std::string::npos);
    }
    // stop ends the writer early if the pages finish before its 2000 rounds. The join has to
    // happen before store and stop go out of scope, since the thread uses both by reference.
    stop = true;
    writer.join();
}

TEST(AddTaskPage, WholePage)
{
    TaskStore store;
    const PageRenderer html(store);
    // In this form, Date comes before Person and Task, unlike the column order of the list.
    const std::string expected =
        kAddHeading + kClock + "<br><hr></font></font>" + "<table width=800>" + "<form name=addtask method=post>" +
        R"(<tr><td width=20% bgcolor=#efefef><font face="Verdana" size=1 color=#000000>Date</td><td><input type=edit name=date></td></tr>)" +
        R"(<tr><td width=20% bgcolor=#efefef><font face="Verdana" size=1 color=#000000>Person</td><td><input type=edit name=person></td></tr>)" +
        R"(<tr><td width=20% bgcolor=#efefef><font face="Verdana" size=1 color=#000000>Task</td><td><textarea name=task cols=50 rows=5></textarea></td></tr>)" +
        R"(<tr><td bgcolor=#efefef></td><td><input type=submit value="Send"></td></tr>)" + "</form>" + "</table>" +
        kBackFooter;
    EXPECT_EQ(BuildWithClockMasked([&] { return html.AddTaskPage(); }, kAddHeading), expected);
}

TEST(AboutPage, WholePageWithTheRevisionEmbeddedInThisExecutable)
{
    // This test program is built with the project's version record, 0.1.0.1.
    TaskStore store;
    const PageRenderer html(store);
    const std::string expected =
        kAboutHeading + kClock + "<br><hr></font></font>" + "<table width=800>" + "<tr><td>" + kFont +
        "Pellora is a web server application that will maintain and virtually serve task list stored trough the "
        "application.<br>" +
        "All users can both add and delete tasks.<br><br>" + "<br>" + "Revision 0.1.0 (1)" + "<br>" +
        R"(<a href="https://pellora.example/">home page</a><br>)" + "</td></tr></table>" + kBackFooter;
    const std::string page = BuildWithClockMasked([&] { return html.AboutPage(); }, kAboutHeading);
    EXPECT_EQ(page, expected);
    EXPECT_NE(page.find("maintain and virtually serve"), std::string::npos);
}

} // namespace
