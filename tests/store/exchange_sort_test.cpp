// Sorting stored lines: the fast exchange sort against the store's exchange procedure run literally,
// on random lists full of ties, short and damaged lines, and through the store itself.
#include "store/exchange_sort.h"

#include "common/text_functions.h"
#include "platform/convert.h"
#include "store/task_line.h"
#include "store/task_store.h"
#include "store_test_support.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace pellora;

namespace {

// What a sort left behind: the lines, and the conversion error's message if one was raised.
struct SortOutcome {
    Lines lines;
    std::optional<std::string> error;
    bool changed = false;
};

void ResetRecord(Task& item)
{
    item.task = "(nothing)";
    item.person = "(none)";
    item.number = 0;
    item.date = "(none)";
}

bool KeyGreater(const Task& b, const Task& a, int32_t code)
{
    switch (code) {
    case 0: return b.person > a.person;
    case 1: return b.task > a.task;
    case 2: return b.number > a.number;
    default: return b.date > a.date;
    }
}

// The procedure as the store describes it: every i, every other j, both lines decoded afresh from
// reset records, exchanged and rewritten when j's key is strictly greater. With cacheDecodes, a
// line is decoded again only after it was written, which saves time on long lists and reads the same.
SortOutcome LiteralSort(Lines lines, int32_t code, bool cacheDecodes)
{
    SortOutcome outcome;
    const Lines original = lines;
    if (code >= 0 && code <= 3) {
        const size_t n = lines.size();
        std::vector<std::optional<Task>> cache(n);
        Task recordA;
        Task recordB;
        auto decode = [&](size_t position, Task& record) -> const Task& {
            if (cacheDecodes && cache[position]) return *cache[position];
            ResetRecord(record);
            LineToTask(lines[position], record);
            if (cacheDecodes) cache[position] = record;
            return record;
        };
        try {
            for (size_t i = 0; i < n; ++i) {
                for (size_t j = 0; j < n; ++j) {
                    if (j == i) continue;
                    const Task& a = decode(i, recordA);
                    const Task& b = decode(j, recordB);
                    if (!KeyGreater(b, a, code)) continue;
                    lines[j] = TaskToLine(a);
                    lines[i] = TaskToLine(b);
                    cache[i].reset();
                    cache[j].reset();
                }
            }
        } catch (const ConvertError& error) {
            outcome.error = error.what();
        }
    }
    // A change is what a reader of the lines can see, not whether anything was exchanged.
    outcome.changed = lines != original;
    outcome.lines = std::move(lines);
    return outcome;
}

SortOutcome FastSort(Lines lines, int32_t code)
{
    SortOutcome outcome;
    const ExchangeSortResult result = SortLinesByExchange(lines, code);
    outcome.changed = result.changed;
    if (result.error) {
        try {
            std::rethrow_exception(result.error);
        } catch (const ConvertError& error) {
            outcome.error = error.what();
        }
    }
    outcome.lines = std::move(lines);
    return outcome;
}

std::string Describe(const Lines& lines, int32_t code)
{
    std::string text = "code " + std::to_string(code) + ", lines:";
    for (const std::string& line : lines) text += "\n  \"" + line + "\"";
    return text;
}

void ExpectSameAsLiteral(const Lines& lines, int32_t code, bool cacheDecodes)
{
    const SortOutcome expected = LiteralSort(lines, code, cacheDecodes);
    const SortOutcome actual = FastSort(lines, code);
    ASSERT_EQ(actual.lines, expected.lines) << Describe(lines, code);
    ASSERT_EQ(actual.error, expected.error) << Describe(lines, code);
    ASSERT_EQ(actual.changed, expected.changed) << Describe(lines, code);
}

// Random stored lines from small pools, so that keys tie often. Lines come whole, short, with
// trailing text, with characters outside the alphabet, with numbers in every accepted spelling, and
// now and then with a number field that does not convert.
class LineMaker {
public:
    explicit LineMaker(uint32_t seed) : random_(seed) {}

    std::string Line(double damagedChance)
    {
        static const std::vector<std::string> tasks = {"",  "apple", "Zebra",     "Mango",
                                                       "a", "ab",    "(nothing)", "x;y\r\n"};
        static const std::vector<std::string> persons = {"", "Ann", "ann", "Zoe", "(none)", "Ann ", "\xe9t\xe9"};
        static const std::vector<std::string> numbers = {"0",   "-1", "7",           "$1F",        "x10",       "0X10",
                                                         " 31", "+5", "-2147483648", "2147483647", "$FFFFFFFF", "31"};
        static const std::vector<std::string> dates = {"", "1.2.2008", "10.1.2008", "9.1.2008", "(none)"};
        static const std::vector<std::string> damaged = {"a", "12x", "99999999999", "$", "--1"};

        const uint32_t shape = Pick(20);
        if (shape == 0) return "";
        if (shape == 1) return "X";
        std::string line = EncodeText64(tasks[Pick(tasks.size())]) + ";";
        if (shape == 2) return line;
        line += EncodeText64(persons[Pick(persons.size())]) + ";";
        if (shape == 3) return line + "OG";
        if (Chance(damagedChance)) {
            // "O" decodes to empty text, which does not convert either.
            line += (Pick(4) == 0 ? std::string("O") : EncodeText64(damaged[Pick(damaged.size())])) + ";";
        } else if (Pick(8) == 0) {
            line += ";"; // an empty number field reads as 0
        } else {
            line += EncodeText64(numbers[Pick(numbers.size())]) + ";";
        }
        if (shape == 4) return line;
        line += (shape == 5 ? std::string("OG=OG") : EncodeText64(dates[Pick(dates.size())])) + ";";
        if (shape == 6) line += "GMvk;trailing";
        return line;
    }

    Lines List(size_t count, double damagedChance)
    {
        Lines lines;
        for (size_t k = 0; k < count; ++k) lines.push_back(Line(damagedChance));
        return lines;
    }

    uint32_t Pick(size_t count)
    {
        return std::uniform_int_distribution<uint32_t>(0, static_cast<uint32_t>(count) - 1)(random_);
    }
    bool Chance(double chance) { return std::bernoulli_distribution(chance)(random_); }

private:
    std::mt19937 random_;
};

Task MakeTask(std::string person, std::string task, std::string date = "1.2.2008", int32_t number = 0)
{
    return Item(std::move(person), std::move(task), number, std::move(date));
}

std::vector<std::string> Tasks(const TaskStore& store)
{
    std::vector<std::string> values;
    for (int32_t i = 0; i < store.TaskCount(); ++i) {
        Task item;
        store.GetTask(i, item);
        values.push_back(item.task);
    }
    return values;
}

} // namespace

TEST(ExchangeSort, MatchesTheProcedureOnManySmallLists)
{
    LineMaker maker(1215);
    const std::vector<int32_t> codes = {0, 1, 2, 3, 0, 1, 2, 3, 4, -1};
    for (int round = 0; round < 20000; ++round) {
        const Lines lines = maker.List(maker.Pick(11), 0.04);
        ExpectSameAsLiteral(lines, codes[maker.Pick(codes.size())], false);
        if (HasFatalFailure()) return;
    }
}

TEST(ExchangeSort, MatchesTheProcedureOnLongLists)
{
    LineMaker maker(2008);
    for (int round = 0; round < 200; ++round) {
        const size_t count = 50 + maker.Pick(351);
        Lines lines = maker.List(count, 0.0);
        // Now and then one damaged line somewhere: the first pass stops there.
        if (round % 4 == 0) lines[maker.Pick(count)] = EncodeText64("t") + ";;" + EncodeText64("a") + ";;";
        ExpectSameAsLiteral(lines, static_cast<int32_t>(round % 4), true);
        if (HasFatalFailure()) return;
    }
}

TEST(ExchangeSort, DamagedLinesStopTheFirstPassWhereItMeetsThem)
{
    const std::string bad = EncodeText64("b") + ";;" + EncodeText64("a") + ";;";
    const std::string bad2 = EncodeText64("c") + ";;O;;";
    struct Case {
        Lines lines;
        std::string message;
    };
    const std::vector<Case> cases = {
        // Line 0 itself: raised before any exchange.
        {{bad, TaskToLine(MakeTask("p", "z")), TaskToLine(MakeTask("p", "y"))}, "'a' is not a valid integer value"},
        // Line 1 after line 0: nothing exchanged yet either.
        {{TaskToLine(MakeTask("p", "a")), bad, TaskToLine(MakeTask("p", "z"))}, "'a' is not a valid integer value"},
        // By task, "m" has displaced "a" before the damage is met; the first damaged line decides.
        {{TaskToLine(MakeTask("p", "a")), "Z;", TaskToLine(MakeTask("p", "m")), bad2, bad},
         "'' is not a valid integer value"},
    };
    for (const Case& c : cases) {
        for (int32_t code = 0; code <= 3; ++code) {
            const SortOutcome actual = FastSort(c.lines, code);
            EXPECT_EQ(actual.error, c.message) << Describe(c.lines, code);
            const SortOutcome expected = LiteralSort(c.lines, code, false);
            EXPECT_EQ(actual.lines, expected.lines) << Describe(c.lines, code);
        }
        // Unknown codes decode nothing and so raise nothing.
        EXPECT_FALSE(FastSort(c.lines, 4).error);
        EXPECT_EQ(FastSort(c.lines, 4).lines, c.lines);
    }
    // A single line is never decoded.
    EXPECT_FALSE(FastSort({bad}, 1).error);
}

TEST(TaskStoreSort, FollowsTheExamplesAndKeepsEqualKeysInTheProceduresOrder)
{
    TaskStore byTask;
    for (const char* task : {"apple", "Zebra", "Mango"}) byTask.AddTask(MakeTask("", task));
    byTask.SortTasks(1);
    EXPECT_EQ(Tasks(byTask), (std::vector<std::string>{"Mango", "Zebra", "apple"}));

    TaskStore byPerson;
    byPerson.AddTask(MakeTask("Ann", "P"));
    byPerson.AddTask(MakeTask("Ann", "Q"));
    byPerson.AddTask(MakeTask("Zoe", "R"));
    byPerson.SortTasks(0);
    EXPECT_EQ(Tasks(byPerson), (std::vector<std::string>{"Q", "P", "R"}));
    byPerson.SortTasks(0);
    EXPECT_EQ(Tasks(byPerson), (std::vector<std::string>{"P", "Q", "R"}));
}

TEST(TaskStoreSort, RevisionRisesExactlyWhenTheStoredLinesChanged)
{
    TaskStore store;
    for (const char* task : {"b", "a", "c"}) store.AddTask(MakeTask("same", task));
    const Lines before = StoredLines(store);
    uint64_t revision = store.Revision();

    store.SortTasks(0); // equal keys everywhere: no exchange
    store.SortTasks(7);
    EXPECT_EQ(store.Revision(), revision);
    EXPECT_EQ(StoredLines(store), before);

    store.SortTasks(1);
    EXPECT_GT(store.Revision(), revision);
    EXPECT_EQ(Tasks(store), (std::vector<std::string>{"a", "b", "c"}));
    // Already in order: the procedure still exchanges its way through the list, but every line ends
    // where it was with its own text, so nothing is left to write to disk.
    revision = store.Revision();
    for (int32_t code : {1, 1, 2, 0}) store.SortTasks(code);
    EXPECT_EQ(store.Revision(), revision);

    // Equal keys that trade places are a change, and so is a line rewritten with the defaults.
    TaskStore ties;
    for (const char* task : {"P", "Q", "R"}) ties.AddTask(MakeTask(task[0] == 'R' ? "Zoe" : "Ann", task));
    revision = ties.Revision();
    ties.SortTasks(0);
    EXPECT_EQ(Tasks(ties), (std::vector<std::string>{"Q", "P", "R"}));
    EXPECT_GT(ties.Revision(), revision);

    TaskStore rewritten;
    rewritten.AddTask(MakeTask("", "t1", ""));
    rewritten.AddTask(MakeTask("Bob", "t2"));
    revision = rewritten.Revision();
    rewritten.SortTasks(0); // in order already, but the empty person's line now stores "(none)"
    EXPECT_EQ(Tasks(rewritten), (std::vector<std::string>{"t1", "t2"}));
    EXPECT_GT(rewritten.Revision(), revision);
    revision = rewritten.Revision();
    rewritten.SortTasks(0);
    EXPECT_EQ(rewritten.Revision(), revision);
}

TEST(TaskStoreSort, ExchangedLinesAreRewrittenWithTheDefaultsOthersKeepTheirText)
{
    TaskStore store;
    store.AddTask(MakeTask("Bob", "t1"));
    store.AddTask(MakeTask("", "t2", "")); // stored with empty person and date fields
    store.AddTask(MakeTask("Bob", "t3"));
    const Lines before = StoredLines(store);
    store.SortTasks(0);
    // "(none)" sorts before "Bob"; the empty-person task took part in an exchange and now stores the
    // defaults in its line.
    const Lines after = StoredLines(store);
    EXPECT_EQ(after[0], EncodeText64("t2") + ";" + EncodeText64("(none)") + ";C0;" + EncodeText64("(none)") + ";");
    EXPECT_EQ(Tasks(store), (std::vector<std::string>{"t2", "t1", "t3"}));

    TaskStore untouched;
    untouched.AddTask(MakeTask("", "only", ""));
    untouched.AddTask(MakeTask("", "other", ""));
    untouched.SortTasks(0); // both persons read "(none)": no exchange, texts stay
    EXPECT_EQ(StoredLines(untouched)[0], EncodeText64("only") + ";;C0;;");
}

TEST(TaskStoreSort, ADamagedNumberRaisesAfterTheFirstPassesExchangesAndLeavesTheLock)
{
    const std::string bad = EncodeText64("bad") + ";;" + EncodeText64("a") + ";;";
    const Lines lines = {TaskToLine(MakeTask("p", "a")), TaskToLine(MakeTask("p", "m")), bad,
                         TaskToLine(MakeTask("p", "z"))};
    TaskStore store;
    LoadLines(store, lines);
    const uint64_t revision = store.Revision();
    try {
        store.SortTasks(1);
        FAIL() << "no error raised";
    } catch (const ConvertError& error) {
        EXPECT_STREQ(error.what(), "'a' is not a valid integer value");
    }
    // "m" displaced "a" at position 0 before the damaged line was read; the rest is untouched.
    EXPECT_EQ(StoredLines(store), (Lines{lines[1], lines[0], bad, lines[3]}));
    EXPECT_GT(store.Revision(), revision);
    EXPECT_EQ(store.TaskCount(), 4); // the lock was left
}
