// The request handler wired to the real task store, pages, activity log and HTTP server, spoken to
// over a loopback socket.
#include "app/activity_log.h"
#include "app/request_handler.h"
#include "platform/clock_text.h"
#include "platform/http/http_server.h"
#include "store/task.h"
#include "store/task_store.h"
#include "tests/support/loopback_client.h"
#include "web/page_renderer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace pellora;

namespace {

// The plain form type; the charset test shows that with a parameter appended, the body is no
// longer read as fields.
const std::string kForm = "application/x-www-form-urlencoded";

// A task as the store gives it back (an empty person or date reads back as "(none)").
struct StoredTask {
    std::string person, task, date;
    int32_t number = 0;
    // Compares all four fields, so a difference in any of them fails the test.
    bool operator==(const StoredTask&) const = default;
};

// Lets gtest print tasks as {person|task|number|date} in failure messages.
std::ostream& operator<<(std::ostream& out, const StoredTask& t)
{
    return out << "{" << t.person << "|" << t.task << "|" << t.number << "|" << t.date << "}";
}

// Everything after the first blank line; empty when the reply has no blank line.
std::string BodyOf(const std::string& reply)
{
    const auto end = reply.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : reply.substr(end + 4);
}

// The status line and headers up to and including the blank line, or the whole reply when there is
// no blank line.
std::string HeadOf(const std::string& reply)
{
    const auto end = reply.find("\r\n\r\n");
    return end == std::string::npos ? reply : reply.substr(0, end + 4);
}

// Pages carry the current date and time under their title; cut it out so that pages built a moment
// apart compare equal.
std::string WithoutMoment(std::string page)
{
    // The tag that opens the date-and-time text. Only the text between this tag and the next
    // "<br><hr>" is erased; both markers stay. For example, ">12:00<br><hr>" becomes "><br><hr>".
    const std::string before = "</b><br><font face=\"Verdana\" size=1 color=#000000>";
    const auto start = page.find(before);
    // Pages without the tag, such as plain error bodies, come back unchanged.
    if (start == std::string::npos) return page;
    const auto end = page.find("<br><hr>", start);
    if (end != std::string::npos) page.erase(start + before.size(), end - start - before.size());
    return page;
}

class RequestHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server_.defaultPort = 0;
        server_.bindings = {"127.0.0.1"};
        server_.serverSoftware = "Pellora";
        // Each request goes straight to the handler, which uses the fixture's store, log and
        // renderer.
        server_.onCommand = [this](const ConnectionInfo& context, const HttpRequest& request, HttpResponse& response) {
            handler_.HandleRequest(context, request, response);
        };
        server_.SetActive(true);
        port_ = server_.BoundPort();
    }

    // Stops the server before the store, log and handler it calls into are destroyed.
    void TearDown() override { server_.SetActive(false); }

    // Records the clock text just before and just after the exchange; the time on each log line
    // must equal one of the two, which allows for one tick of the clock during the request.
    std::string Send(const std::string& request)
    {
        const std::string timeBefore = CurrentLongTime();
        std::string reply = Exchange(port_, request);
        times_ = {timeBefore, CurrentLongTime()};
        return reply;
    }
    // A minimal request with a Host header and no body.
    std::string Get(const std::string& target) { return Send("GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\n"); }
    // Content-Length is the body's size in bytes, as the server reads exactly that many.
    std::string Post(const std::string& target, const std::string& body, const std::string& type = kForm)
    {
        return Send("POST " + target + " HTTP/1.1\r\nContent-Type: " + type +
                    "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    }

    // The queued activity lines, each checked for its time and client address and given as its message.
    std::vector<std::string> Messages()
    {
        std::vector<std::string> messages;
        // Drains the queue, so a call with its result ignored simply discards the lines of the
        // last request.
        while (log_.LineCount() > 0) {
            const std::string line = log_.TakeLine();
            const auto separator = line.find("; 127.0.0.1> ");
            EXPECT_NE(separator, std::string::npos) << line;
            // A line without the separator is reported above and then skipped.
            if (separator == std::string::npos) continue;
            const std::string time = line.substr(0, separator);
            EXPECT_TRUE(time == times_[0] || time == times_[1]) << line;
            messages.push_back(line.substr(separator + 11));
        }
        return messages;
    }

    std::vector<StoredTask> Tasks()
    {
        std::vector<StoredTask> tasks;
        // Reads the tasks by index in the store's current order, so a sort shows in the result.
        for (int32_t i = 0; i < store_.TaskCount(); ++i) {
            pellora::Task item;
            store_.GetTask(i, item);
            // The braces follow StoredTask's order: person, task, date, number.
            tasks.push_back({item.person, item.task, item.date, item.number});
        }
        return tasks;
    }

    void Seed(std::initializer_list<StoredTask> tasks)
    {
        // Task's fields are in a different order from StoredTask's: person, task, number, date.
        for (const StoredTask& t : tasks) store_.AddTask(pellora::Task{t.person, t.task, t.number, t.date});
    }

    // Each page is rendered from the store's current state, so it is compared against the state
    // after the request.
    std::string ListPage() { return WithoutMoment(renderer_.TaskListPage()); }
    std::string AddPage() { return WithoutMoment(renderer_.AddTaskPage()); }
    std::string AboutPage() { return WithoutMoment(renderer_.AboutPage()); }

    // A small list limit, so that a full list is quick to reach.
    static constexpr int32_t kMaxTasks = 10;
    // Ten tasks and 1 << 20 bytes, that is 1 MiB: the two limits that the 507 reply text quotes.
    TaskStore store_{StoreLimits{kMaxTasks, 1 << 20}};
    ActivityLog log_;
    PageRenderer renderer_{store_};
    // The renderer and the handler refer to the members declared above them, which are built first
    // because members are built in the order they are declared.
    RequestHandler handler_{store_, log_, renderer_};
    HttpServer server_;
    uint16_t port_ = 0;
    // Two empty times until the first Send replaces them.
    std::vector<std::string> times_{"", ""};
};

TEST_F(RequestHandlerTest, GetOnEmptyStoreServesTheEmptyListAndOneLine)
{
    const std::string reply = Get("/");
    const std::string body = BodyOf(reply);
    // The exact headers in their order (Connection, Content-Length, Server), with a length equal
    // to the body's size.
    EXPECT_EQ(HeadOf(reply), "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) +
                                 "\r\nServer: Pellora\r\n\r\n");
    EXPECT_EQ(WithoutMoment(body), ListPage());
    EXPECT_EQ(body.rfind("<html>", 0), 0u);
    // One line for one request: the count of tasks served.
    EXPECT_EQ(Messages(), std::vector<std::string>{"> main view served (0 tasks)."});
    EXPECT_TRUE(Tasks().empty());
}

TEST_F(RequestHandlerTest, PathChoosesThePage)
{
    struct Case {
        std::string target;
        std::string page; // "list", "add" or "about"
    };
    // Only exact, case-sensitive "/add" and "/about" choose a page other than the list; the path
    // is percent-decoded first, so "/ab%6Fut" counts as "/about". "/add" stays the add page only
    // when nothing follows the "?"; any query text, even "x", "&" or an empty task, turns it into
    // the list. "/about" stays the about page whatever its query.
    const Case cases[] = {
        {"/add", "add"},          {"/add?", "add"},        {"/add?x", "list"},    {"/add?&", "list"},
        {"/about", "about"},      {"/about?x=1", "about"}, {"/About", "list"},    {"/about/", "list"},
        {"/favicon.ico", "list"}, {"/", "list"},           {"/ab%6Fut", "about"}, {"/add?task=", "list"},
    };
    for (const auto& c : cases) {
        const std::string page = WithoutMoment(BodyOf(Get(c.target)));
        const auto messages = Messages();
        // Exactly one log line per request in every case.
        ASSERT_EQ(messages.size(), 1u) << c.target;
        if (c.page == "add") {
            EXPECT_EQ(page, AddPage()) << c.target;
            EXPECT_EQ(messages[0], "> add task view served.") << c.target;
        } else if (c.page == "about") {
            EXPECT_EQ(page, AboutPage()) << c.target;
            EXPECT_EQ(messages[0], "> about served.") << c.target;
        } else {
            EXPECT_EQ(page, ListPage()) << c.target;
            EXPECT_EQ(messages[0], "> main view served (0 tasks).") << c.target;
        }
    }
    EXPECT_TRUE(Tasks().empty());
}

TEST_F(RequestHandlerTest, FormPostAddsTheTaskAndAnswersWithTheList)
{
    // The fields can come in any order; "+" becomes a blank, and a task added from a form gets
    // number 0.
    const std::string reply = Post("/add", "date=1.2.2008&person=Ann&task=Buy+milk");
    EXPECT_EQ(Tasks(), (std::vector<StoredTask>{{"Ann", "Buy milk", "1.2.2008", 0}}));
    // The add is logged before the page is served.
    EXPECT_EQ(Messages(), (std::vector<std::string>{"> posted new task (Buy milk).", "> main view served (1 tasks)."}));
    EXPECT_EQ(WithoutMoment(BodyOf(reply)), ListPage());
    EXPECT_NE(reply.find("Buy milk"), std::string::npos);
}

TEST_F(RequestHandlerTest, FormPostWithCharsetIsNotDecoded)
{
    // The body is not read as fields, so the field list is empty: nothing is added, and "/add" with no
    // fields is the add-task page.
    std::string reply = Post("/add", "date=1.2.2008&person=Ann&task=Buy+milk", kForm + "; charset=UTF-8");
    EXPECT_TRUE(Tasks().empty());
    EXPECT_EQ(Messages(), std::vector<std::string>{"> add task view served."});
    EXPECT_EQ(WithoutMoment(BodyOf(reply)), AddPage());

    // The same undecoded body posted to "/" adds nothing and serves the list.
    reply = Post("/", "date=1.2.2008&person=Ann&task=Buy+milk", kForm + "; charset=UTF-8");
    EXPECT_TRUE(Tasks().empty());
    EXPECT_EQ(Messages(), std::vector<std::string>{"> main view served (0 tasks)."});
    EXPECT_EQ(WithoutMoment(BodyOf(reply)), ListPage());
}

TEST_F(RequestHandlerTest, FieldLookupRules)
{
    struct Case {
        std::string query;
        std::vector<StoredTask> added;
    };
    // The sixth case: "%73" decodes inside a name, each "%XX" becomes one byte, and "%u00C5"
    // becomes the single byte 0xC5. A missing person or date reads back as "(none)".
    const Case cases[] = {
        {"task=&person=Ann", {}}, // empty counts as absent
        {"task", {}}, // no "=": never matches
        {"TASK=x", {{"(none)", "x", "(none)", 0}}}, // names ignore case
        {"task=a&task=b", {{"(none)", "a", "(none)", 0}}}, // the first one wins
        {"Person=Bo&x&task=y=z&date=", {{"Bo", "y=z", "(none)", 0}}}, // value is all after the first "="
        {"ta%73k=%e9t%E9&person=%u00C5sa", {{"\xC5sa", "\xE9t\xE9", "(none)", 0}}},
        {"task%3Dq=1", {{"(none)", "q=1", "(none)", 0}}}, // an encoded "=" ends the name
    };
    for (const auto& c : cases) {
        // A GET query adds tasks just as a posted form does.
        Get("/?" + c.query);
        EXPECT_EQ(Tasks(), c.added) << c.query;
        // Discards the lines before the next case; the loop after it empties the store again.
        Messages();
        while (store_.TaskCount() > 0) store_.DeleteTask(0);
    }
}

TEST_F(RequestHandlerTest, BodyComesBeforeQuery)
{
    // The body's task is used and the query's is ignored; only one task is added.
    Post("/?task=b", "task=a");
    EXPECT_EQ(Tasks(), (std::vector<StoredTask>{{"(none)", "a", "(none)", 0}}));
}

TEST_F(RequestHandlerTest, TaskTextIsLoggedAsReceivedLineBreaksIncluded)
{
    // "%0D%0A" is decoded into a CR LF pair, which the log keeps.
    Get("/?task=two%0D%0Alines");
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{"> posted new task (two\r\nlines).", "> main view served (1 tasks)."}));
}

TEST_F(RequestHandlerTest, DeleteReportsSuccessAndFailureQuotingTheField)
{
    Seed({{"Ann", "one", "d1"}});
    // Position 0 holds the only task; the second try fails because that position no longer exists,
    // and -1 is never a position.
    Get("/?delete=0");
    EXPECT_EQ(Messages(), (std::vector<std::string>{"> task 0 deleted.", "> main view served (0 tasks)."}));
    Get("/?delete=0");
    EXPECT_EQ(Messages(), (std::vector<std::string>{"> failed to delete task 0.", "> main view served (0 tasks)."}));
    Get("/?delete=-1");
    EXPECT_EQ(Messages(), (std::vector<std::string>{"> failed to delete task -1.", "> main view served (0 tasks)."}));

    Seed({{"A", "a", ""}, {"B", "b", ""}, {"C", "c", ""}});
    // The message quotes the field text as received, "$1", not the number it was read as.
    Get("/?delete=$1");
    EXPECT_EQ(Messages(), (std::vector<std::string>{"> task $1 deleted.", "> main view served (2 tasks)."}));
    Get("/?delete=+1"); // "+" arrives as a blank and is quoted so
    EXPECT_EQ(Messages(), (std::vector<std::string>{"> task  1 deleted.", "> main view served (1 tasks)."}));
    EXPECT_EQ(Tasks(), (std::vector<StoredTask>{{"A", "a", "(none)", 0}}));
}

TEST_F(RequestHandlerTest, AddDeleteAndSortApplyInThatOrder)
{
    // The position names the task the same request has just added.
    Get("/?delete=0&task=new");
    // Add, then delete, then sort: the delete at 0 removes the task this request just added, and
    // the log lines follow the same order.
    EXPECT_TRUE(Tasks().empty());
    EXPECT_EQ(Messages(), (std::vector<std::string>{"> posted new task (new).", "> task 0 deleted.",
                                                    "> main view served (0 tasks)."}));
}

TEST_F(RequestHandlerTest, BadNumberGives500AfterEarlierStepsWereDoneAndLogged)
{
    std::string reply = Get("/?task=x&delete=abc");
    // The body is the error text and nothing else: 5 characters for "'abc'" plus 29 for the rest
    // gives the 34 of Content-Length. The add before it has already been done and logged, and no
    // page is served.
    EXPECT_EQ(reply, "HTTP/1.1 500 Internal Server Error\r\nConnection: close\r\nContent-Length: 34\r\nServer: "
                     "Pellora\r\n\r\n'abc' is not a valid integer value");
    EXPECT_EQ(Tasks(), (std::vector<StoredTask>{{"(none)", "x", "(none)", 0}}));
    EXPECT_EQ(Messages(), std::vector<std::string>{"> posted new task (x)."});

    // 99999999999 does not fit in a 32-bit integer, whose maximum is 2147483647, and the sort runs
    // last: "y" is added (x, y), position 0 is deleted (y), and only then does the request fail.
    reply = Get("/?sort=99999999999&delete=0&task=y");
    EXPECT_EQ(BodyOf(reply), "'99999999999' is not a valid integer value");
    EXPECT_EQ(Tasks(), (std::vector<StoredTask>{{"(none)", "y", "(none)", 0}}));
    EXPECT_EQ(Messages(), (std::vector<std::string>{"> posted new task (y).", "> task 0 deleted."}));
}

TEST_F(RequestHandlerTest, AnAddToAFullListIsRefusedAndEndsTheRequest)
{
    // Fills the store to exactly kMaxTasks, so the next add hits the limit.
    for (int32_t i = 0; i < kMaxTasks; ++i) store_.AddTask(pellora::Task{"Ann", "t" + std::to_string(i), 0, ""});
    const std::vector<StoredTask> full = Tasks();
    const std::string refusal = "HTTP/1.1 507 Insufficient Storage\r\nConnection: close\r\nContent-Length: 84\r\n"
                                "Server: Pellora\r\n\r\nThe task list is full (at most 10 tasks and 1 MiB). Delete "
                                "tasks before adding more.";
    // Neither the delete nor the sort of the same request runs, and no page is built.
    for (const char* request : {"/?task=one+more&delete=0&sort=1", "/about?task=x"}) {
        SCOPED_TRACE(request);
        EXPECT_EQ(Get(request), refusal);
        EXPECT_EQ(Tasks(), full);
        EXPECT_EQ(Messages(), std::vector<std::string>{"> refused new task: the task list is full."});
    }
    EXPECT_EQ(Post("/add", "task=posted&person=Bo"), refusal);
    // HEAD gets the same refusal head, without a body.
    EXPECT_EQ(Send("HEAD /?task=h HTTP/1.1\r\n\r\n"), refusal.substr(0, refusal.find("\r\n\r\n") + 4));
    Messages();

    // Requests that add nothing go on as before, and a delete makes room for the next add.
    EXPECT_EQ(HeadOf(Get("/?delete=0")).rfind("HTTP/1.1 200 OK", 0), 0u);
    EXPECT_EQ(HeadOf(Get("/?task=fits")).rfind("HTTP/1.1 200 OK", 0), 0u);
    EXPECT_EQ(Tasks().back().task, "fits");
    EXPECT_EQ(Messages(), (std::vector<std::string>{"> task 0 deleted.", "> main view served (9 tasks).",
                                                    "> posted new task (fits).", "> main view served (10 tasks)."}));
}

TEST_F(RequestHandlerTest, AChangeSentByAnotherSiteIsRefusedBeforeAnythingChanges)
{
    Seed({{"Ann", "keep me", "", 0}, {"Bob", "and me", "", 0}});
    const std::vector<StoredTask> before = Tasks();
    const std::string body = "This change was sent from a page of another web site and was refused. Open the task "
                             "list itself to change it.";
    const std::string refusal =
        "HTTP/1.1 403 Forbidden\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nServer: Pellora\r\n\r\n" + body;

    // An image of "/?delete=0" on another site's page, a form posted from there, a link followed from
    // there: each is refused with its own line, and the list stays as it was.
    const std::string form = "task=spam&delete=0";
    // Three ways a request can show it came from another site: Sec-Fetch-Site cross-site, an
    // Origin, or a Referer whose host differs from the Host header "office:82". Each refusal log
    // line quotes the header line that gave it away.
    const std::pair<std::string, std::string> refused[] = {
        {"GET /?delete=0&sort=1 HTTP/1.1\r\nHost: office:82\r\nSec-Fetch-Site: cross-site\r\n\r\n",
         "Sec-Fetch-Site: cross-site"},
        {"POST / HTTP/1.1\r\nHost: office:82\r\nOrigin: http://evil.example\r\nContent-Type: " + kForm +
             "\r\nContent-Length: " + std::to_string(form.size()) + "\r\n\r\n" + form,
         "Origin: http://evil.example"},
        {"GET /?sort=2 HTTP/1.1\r\nHost: office:82\r\nReferer: http://evil.example/\r\n\r\n",
         "Referer: http://evil.example/"},
    };
    for (const auto& [request, sender] : refused) {
        SCOPED_TRACE(sender);
        EXPECT_EQ(Send(request), refusal);
        EXPECT_EQ(Tasks(), before);
        EXPECT_EQ(Messages(), std::vector<std::string>{"> refused a change sent from another site (" + sender + ")."});
    }

    // Another site may still link to the pages, and the server's own pages change the list.
    EXPECT_EQ(HeadOf(Send("GET /about HTTP/1.1\r\nHost: office:82\r\nSec-Fetch-Site: cross-site\r\n\r\n"))
                  .rfind("HTTP/1.1 200 OK", 0),
              0u);
    EXPECT_EQ(Messages(), std::vector<std::string>{"> about served."});
    // An Origin that matches the Host, together with same-origin, lets the change through.
    EXPECT_EQ(HeadOf(Send("POST / HTTP/1.1\r\nHost: office:82\r\nOrigin: http://office:82\r\nSec-Fetch-Site: "
                          "same-origin\r\nContent-Type: " +
                          kForm + "\r\nContent-Length: 6\r\n\r\ntask=x"))
                  .rfind("HTTP/1.1 200 OK", 0),
              0u);
    EXPECT_EQ(Tasks().back().task, "x");
    EXPECT_EQ(Messages(), (std::vector<std::string>{"> posted new task (x).", "> main view served (3 tasks)."}));
}

TEST_F(RequestHandlerTest, SortIsLoggedWhateverTheCode)
{
    Seed({{"Bo", "b", "2"}, {"Al", "c", "1"}, {"Cy", "a", "3"}});
    // Code 9 is logged like any other code but leaves the order as it was.
    Get("/?sort=9");
    EXPECT_EQ(Messages(), (std::vector<std::string>{"> sorted by 9.", "> main view served (3 tasks)."}));
    EXPECT_EQ(Tasks()[0].task, "b");
    Get("/?sort=1");
    EXPECT_EQ(Messages(), (std::vector<std::string>{"> sorted by 1.", "> main view served (3 tasks)."}));
    // Code 1 gives the order Cy, Bo, Al.
    EXPECT_EQ(Tasks(), (std::vector<StoredTask>{{"Cy", "a", "3", 0}, {"Bo", "b", "2", 0}, {"Al", "c", "1", 0}}));
}

TEST_F(RequestHandlerTest, AboutWithTaskAddsAndStillServesAbout)
{
    const std::string reply = Get("/about?task=x");
    // The add runs and the about page is still served for this path.
    EXPECT_EQ(WithoutMoment(BodyOf(reply)), AboutPage());
    EXPECT_EQ(Tasks(), (std::vector<StoredTask>{{"(none)", "x", "(none)", 0}}));
    EXPECT_EQ(Messages(), (std::vector<std::string>{"> posted new task (x).", "> about served."}));
}

TEST_F(RequestHandlerTest, HeadHasTheSameEffectsAndTheHeadersOfThePage)
{
    const std::string reply = Send("HEAD /?task=h HTTP/1.1\r\n\r\n");
    EXPECT_EQ(Tasks(), (std::vector<StoredTask>{{"(none)", "h", "(none)", 0}}));
    EXPECT_EQ(Messages(), (std::vector<std::string>{"> posted new task (h).", "> main view served (1 tasks)."}));
    EXPECT_EQ(BodyOf(reply), "");
    // The headers carry the Content-Length of the list page that a GET would have sent, but the
    // body stays empty; the add and its log lines happen as for GET.
    EXPECT_EQ(reply, "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " +
                         std::to_string(renderer_.TaskListPage().size()) + "\r\nServer: Pellora\r\n\r\n");
}

TEST_F(RequestHandlerTest, OtherMethodsChangeAndLogNothing)
{
    // Other methods get a bare 200 with no Content-Length and no body; even "?task=x" adds no task
    // and writes no log line.
    const std::string defaultReply = "HTTP/1.1 200 OK\r\nConnection: close\r\nServer: Pellora\r\n\r\n";
    EXPECT_EQ(Send("DELETE /?task=x HTTP/1.1\r\n\r\n"), defaultReply);
    EXPECT_EQ(Send("OPTIONS * HTTP/1.1\r\n\r\n"), defaultReply);
    EXPECT_TRUE(Tasks().empty());
    EXPECT_EQ(log_.LineCount(), 0);
}

} // namespace
