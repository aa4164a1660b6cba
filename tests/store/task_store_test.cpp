/*
 * Tests TaskStore through its public calls: records go in through AddTask, are kept as encoded
 * lines, and come out through GetTask, CopyLines, Snapshot and the file calls. Besides reading,
 * deleting, saving, loading and the revision counter, it checks that CopyLines copies whole lines
 * in bounded batches, that StoreLimits caps adds by task count and by stored bytes while a load
 * may exceed them and a sort's rewrite counts toward them, and that sorts and many threads keep
 * each line whole.
 */
#include "store/task_store.h"

#include "common/text_functions.h"
#include "platform/convert.h"
#include "store/task_line.h"
#include "store_test_support.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace pellora;

namespace {

// Decodes every row through GetTask and keeps one text field picked by member pointer, giving a
// whole column to compare in one expectation.
std::vector<std::string> Field(const TaskStore& store, std::string Task::*field)
{
    std::vector<std::string> values;
    for (int32_t i = 0; i < store.TaskCount(); ++i) {
        Task item;
        store.GetTask(i, item);
        values.push_back(item.*field);
    }
    return values;
}

TEST(TaskStore, ANewStoreIsEmptyAndOutOfRangeIndexesDoNotRaise)
{
    TaskStore store;
    EXPECT_EQ(store.TaskCount(), 0);
    // The pre-filled values show that an index past the end clears the record to empty texts and
    // number -1 instead of leaving it alone.
    Task item = Item("p", "t", 5, "d");
    store.GetTask(0, item);
    EXPECT_EQ(item.person, "");
    EXPECT_EQ(item.task, "");
    EXPECT_EQ(item.number, -1);
    EXPECT_EQ(item.date, "");
    EXPECT_FALSE(store.DeleteTask(0));
    EXPECT_FALSE(store.DeleteTask(-1));
}

TEST(TaskStore, AddStoresTheEncodedLineAndGetReadsItBack)
{
    TaskStore store;
    store.AddTask(Item("Ann", "Buy milk", 0, "1.2.2008"));
    store.AddTask(Item("", "Call Bob", 0, ""));
    store.AddTask(Item("Eve", "", 0, "3.4.2009"));
    // Stored lines keep empty fields empty; the defaults only appear on decoding, as the expected
    // records below show.
    EXPECT_EQ(StoredLines(store), (Lines{"GdLv86rfR6i;GMvk;C0;CIuoBZ8mC3W;", "Gs5iR212Rs8;;C0;;",
                                         TaskToLine(Item("Eve", "", 0, "3.4.2009"))}));

    const Task expected[] = {Item("Ann", "Buy milk", 0, "1.2.2008"), Item("(none)", "Call Bob", 0, "(none)"),
                             Item("Eve", "(nothing)", 0, "3.4.2009")};
    for (int32_t i = 0; i < 3; ++i) {
        Task item;
        store.GetTask(i, item);
        EXPECT_EQ(item.person, expected[i].person);
        EXPECT_EQ(item.task, expected[i].task);
        EXPECT_EQ(item.number, expected[i].number);
        EXPECT_EQ(item.date, expected[i].date);
    }
    Task item;
    // Index 3 and index -1 are both out of range and read back with number -1.
    store.GetTask(3, item);
    EXPECT_EQ(item.number, -1);
    store.GetTask(-1, item);
    EXPECT_EQ(item.number, -1);
}

TEST(TaskStore, GetTaskKeepsThePreviousRowsValuesWhereADamagedLineEnds)
{
    TaskStore store;
    // The second line has only its first separator: the task is decoded, the person is set to its
    // default, and the number and date stay as row 0 put them in the reused record.
    LoadLines(store, {"GdLv86rfR6i;GMvk;C0;CIuoBZ8mC3W;", "Gs5iR212Rs8;"});
    Task item;
    store.GetTask(0, item);
    store.GetTask(1, item);
    EXPECT_EQ(item.task, "Call Bob");
    EXPECT_EQ(item.person, "(none)");
    EXPECT_EQ(item.date, "1.2.2008");
}

TEST(TaskStore, CopyLinesCopiesTheRangeThatExistsIntoABatchThatHeldOtherLines)
{
    TaskStore store;
    LineBatch batch;
    // An empty store copies nothing, returns 0 and leaves the batch with no lines.
    EXPECT_EQ(store.CopyLines(0, 10, batch), 0); // an empty store
    EXPECT_EQ(batch.Count(), 0u);

    // CopyLines copies lines as stored, without decoding, so an empty line, "damaged" and "x;y"
    // come back unchanged.
    const Lines lines = {"GdLv86rfR6i;GMvk;C0;CIuoBZ8mC3W;", "", "damaged", "Gs5iR212Rs8;;C0;;", "x;y"};
    LoadLines(store, lines);
    // The return value is the number of lines copied: a range running past the end is cut there,
    // and a first index outside the list or a maxLines of zero or below copies nothing.
    const struct {
        int32_t first, maxLines;
        Lines expected;
    } cases[] = {
        {0, 5, lines},
        {0, 100, lines},
        {1, 2, {"", "damaged"}},
        {3, 5, {"Gs5iR212Rs8;;C0;;", "x;y"}},
        {4, 1, {"x;y"}},
        {5, 1, {}},
        {-1, 3, {}},
        {0, 0, {}},
        {2, -1, {}},
    };
    for (const auto& [first, maxLines, expected] : cases) {
        // The batch held a longer copy before: nothing of it may show through.
        ASSERT_EQ(store.CopyLines(0, 5, batch), 5);
        EXPECT_EQ(store.CopyLines(first, maxLines, batch), static_cast<int32_t>(expected.size())) << first;
        Lines copied;
        // The batch has to hold exactly the new copy, so its own count bounds the read.
        for (size_t i = 0; i < batch.Count(); ++i) copied.emplace_back(batch.Line(i));
        EXPECT_EQ(copied, expected) << first << " " << maxLines;
    }
}

TEST(TaskStore, CopyLinesStopsAfterTheLineThatReachesItsByteBound)
{
    // However many lines a caller asks for, one taking of the lock copies about kCopyLinesBytes.
    const std::string big(TaskStore::kCopyLinesBytes / 3, 'A');
    TaskStore store;
    // Lines of about a third of the bound each, the third one byte longer, make the copy stop
    // after the third line; the call from index 3 then gets the other two.
    LoadLines(store, {big, big, big + "B", big, "last"});
    LineBatch batch;
    ASSERT_EQ(store.CopyLines(0, 100, batch), 3);
    EXPECT_EQ(batch.Line(2), big + "B");
    ASSERT_EQ(store.CopyLines(3, 100, batch), 2);
    EXPECT_EQ(batch.Line(1), "last");
    // A single line above the bound is still copied whole.
    LoadLines(store, {std::string(TaskStore::kCopyLinesBytes * 2, 'C'), "next"});
    ASSERT_EQ(store.CopyLines(0, 100, batch), 1);
    EXPECT_EQ(batch.Line(0).size(), TaskStore::kCopyLinesBytes * 2);
}

TEST(TaskStore, DeleteRemovesOnlyInRangeAndTheRestMoveUp)
{
    TaskStore store;
    for (const char* task : {"one", "two", "three"}) store.AddTask(Item("", task, 0, ""));
    // Indexes 3 and -1 are out of range: each delete gives false and the count is untouched.
    EXPECT_FALSE(store.DeleteTask(3));
    EXPECT_FALSE(store.DeleteTask(-1));
    EXPECT_EQ(store.TaskCount(), 3);
    EXPECT_TRUE(store.DeleteTask(0));
    // Deleting index 0 moves the later tasks up by one.
    EXPECT_EQ(Field(store, &Task::task), (Lines{"two", "three"}));
    EXPECT_TRUE(store.DeleteTask(1));
    EXPECT_EQ(Field(store, &Task::task), (Lines{"two"}));
}

TEST(TaskStore, ADamagedNumberRaisesFromGetTaskAndTheLockIsLeft)
{
    TaskStore store;
    // Both number fields are damaged; GetTask has to raise ConvertError with the decoded text in
    // its message instead of returning a record.
    LoadLines(store, {"GdLv86rfR6i;GMvk;OG;CIuoBZ8mC3W;", "GdLv86rfR6i;GMvk;O;CIuoBZ8mC3W;"});
    Task item;
    try {
        store.GetTask(0, item);
        ADD_FAILURE() << "no error";
    } catch (const ConvertError& error) {
        EXPECT_STREQ(error.what(), "'a' is not a valid integer value");
    }
    try {
        store.GetTask(1, item);
        ADD_FAILURE() << "no error";
    } catch (const ConvertError& error) {
        EXPECT_STREQ(error.what(), "'' is not a valid integer value");
    }
    // A lock still held would make this hang.
    EXPECT_EQ(store.TaskCount(), 2);
}

TEST(TaskStore, SaveWritesExactlyTheLinesWithCrLf)
{
    TempFolder folder;
    const std::string path = folder / "tasks.dat";
    TaskStore store;
    store.AddTask(Item("Ann", "Buy milk", 0, "1.2.2008"));
    store.AddTask(Item("", "Call Bob", 0, ""));
    ASSERT_TRUE(store.SaveTasks(path));
    // Every line, the last included, ends in CR LF, with no header or other framing.
    EXPECT_EQ(ReadBytes(path), "GdLv86rfR6i;GMvk;C0;CIuoBZ8mC3W;\r\nGs5iR212Rs8;;C0;;\r\n");
}

TEST(TaskStore, LoadSplitsTheFileIntoLinesUnchanged)
{
    // CR LF, a lone LF and a lone CR each end a line; "\n\r" is two breaks with an empty line
    // between, a break at the end adds no empty line, and a NUL stops the read, so the "B" after
    // it is lost.
    const struct {
        std::string bytes;
        Lines lines;
    } cases[] = {
        {std::string("A\r\nB"), {"A", "B"}},
        {std::string("A\nB\r"), {"A", "B"}},
        {std::string("A\r\n\r\nB\r\n"), {"A", "", "B"}},
        {std::string("A\n\rB"), {"A", "", "B"}},
        {std::string("A\r\n\0B", 5), {"A"}},
        {std::string(""), {}},
    };
    TempFolder folder;
    const std::string path = folder / "tasks.dat";
    for (const auto& c : cases) {
        WriteBytes(path, c.bytes);
        TaskStore store;
        // A task added before loading has to be gone afterwards, because LoadTasks replaces the
        // list.
        store.AddTask(Item("old", "old", 0, "old"));
        EXPECT_TRUE(store.LoadTasks(path));
        EXPECT_EQ(StoredLines(store), c.lines) << testing::PrintToString(c.bytes);
    }
}

TEST(TaskStore, LoadingWhatIsNoFileEmptiesTheStoreAndGivesFalse)
{
    TempFolder folder;
    TaskStore store;
    store.AddTask(Item("Ann", "Buy milk", 0, "1.2.2008"));
    // A missing file here and a folder next both make LoadTasks give false and empty the list.
    EXPECT_FALSE(store.LoadTasks(folder / "missing.dat"));
    EXPECT_EQ(store.TaskCount(), 0);

    store.AddTask(Item("Ann", "Buy milk", 0, "1.2.2008"));
    EXPECT_FALSE(store.LoadTasks(folder.path().string()));
    EXPECT_EQ(store.TaskCount(), 0);

    // Saving that empty store writes an empty file.
    ASSERT_TRUE(store.SaveTasks(folder / "missing.dat"));
    EXPECT_EQ(ReadBytes(folder / "missing.dat"), "");
}

TEST(TaskStore, AFailedSaveKeepsTheOldFileAndTheList)
{
    TempFolder folder;
    const std::string path = folder / "tasks.dat";
    // A folder in place of the file makes the save fail; the folder has to survive and the list
    // keep its task.
    std::filesystem::create_directory(path);
    TaskStore store;
    store.AddTask(Item("Ann", "Buy milk", 0, "1.2.2008"));
    EXPECT_FALSE(store.SaveTasks(path));
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_EQ(store.TaskCount(), 1);
}

TEST(TaskStore, AnyTaskTextSurvivesSaveAndLoadByteForByte)
{
    std::string everyByte;
    for (int i = 0; i < 256; ++i) everyByte += static_cast<char>(i);
    // Line breaks, separators, NUL and all 256 byte values have to survive both the encoding and
    // the file's line splitting.
    const std::string texts[] = {"first line\r\nsecond; line;\r\n", ";;;;", "\r", "\n\r\0", everyByte};

    TempFolder folder;
    const std::string path = folder / "tasks.dat";
    TaskStore saved;
    for (const std::string& text : texts) saved.AddTask(Item(text, text, 0, text));
    ASSERT_TRUE(saved.SaveTasks(path));

    TaskStore loaded;
    ASSERT_TRUE(loaded.LoadTasks(path));
    // Five tasks saved have to load as five lines; a CR, LF or NUL left in an encoded line would
    // split or cut it.
    ASSERT_EQ(loaded.TaskCount(), static_cast<int32_t>(std::size(texts)));
    for (int32_t i = 0; i < loaded.TaskCount(); ++i) {
        Task item;
        loaded.GetTask(i, item);
        EXPECT_EQ(item.task, texts[i]);
        EXPECT_EQ(item.person, texts[i]);
        EXPECT_EQ(item.date, texts[i]);
    }
}

TEST(TaskStore, RevisionCountsEveryChangeAndSnapshotCarriesIt)
{
    TempFolder folder;
    TaskStore store;
    // Only differences matter, so the counter's starting value is not fixed.
    uint64_t revision = store.Revision();

    store.AddTask(Item("b", "b", 0, "b"));
    store.AddTask(Item("a", "a", 0, "a"));
    EXPECT_EQ(store.Revision(), revision + 2);
    revision = store.Revision();

    store.SortTasks(7); // no such key
    store.DeleteTask(5); // out of range
    ASSERT_TRUE(store.SaveTasks(folder / "tasks.dat"));
    // A sort with no such key, an out-of-range delete and a save each leave the lines as they
    // were, so the revision stays.
    EXPECT_EQ(store.Revision(), revision);

    store.SortTasks(1); // "a" and "b" exchange
    EXPECT_GT(store.Revision(), revision);
    revision = store.Revision();

    uint64_t snapshotRevision = 0;
    // Snapshot reports the revision of the lines it returns, here the one after the exchange.
    const Lines lines = store.Snapshot(snapshotRevision);
    EXPECT_EQ(snapshotRevision, revision);
    EXPECT_EQ(lines.size(), 2u);

    EXPECT_TRUE(store.DeleteTask(0));
    EXPECT_GT(store.Revision(), revision);
    revision = store.Revision();
    EXPECT_TRUE(store.LoadTasks(folder / "tasks.dat"));
    EXPECT_GT(store.Revision(), revision);
}

// ---- Limits ----

TEST(NotebookLimits, AnAddBeyondEitherLimitIsRefusedAndChangesNothing)
{
    // One encoded line; the limits below are worked out from its length plus the 2 bytes of CR LF
    // each stored line is counted with.
    const std::string line = TaskToLine(Item("Ann", "task", 0, "1.2.2008"));
    struct Case {
        const char* name;
        StoreLimits limits;
        int32_t admitted;
    };
    const Case cases[] = {
        {"by count", {3, 1 << 20}, 3},
        // Two lines and their CR LF fit exactly; a third would pass the size by one byte.
        {"by size", {100, 2 * (line.size() + 2) + line.size() + 1}, 2},
        {"nothing at all", {0, 1 << 20}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TaskStore store(c.limits);
        // Fill the store with exactly as many adds as its limits admit.
        for (int32_t i = 0; i < c.admitted; ++i) EXPECT_TRUE(store.AddTask(Item("Ann", "task", 0, "1.2.2008")));
        const Lines full = StoredLines(store);
        const uint64_t revision = store.Revision();
        // One more add is refused, and both the lines and the revision stay as they were.
        EXPECT_FALSE(store.AddTask(Item("Ann", "task", 0, "1.2.2008")));
        EXPECT_EQ(StoredLines(store), full);
        EXPECT_EQ(store.Revision(), revision) << "a refused add must not make the saver write";
        if (c.admitted == 0) continue;
        // A delete makes room again, by count and by size alike.
        EXPECT_TRUE(store.DeleteTask(0));
        // After a delete exactly one add fits again and the next is refused, whichever limit bound
        // the store.
        EXPECT_TRUE(store.AddTask(Item("Ann", "task", 0, "1.2.2008")));
        EXPECT_FALSE(store.AddTask(Item("Ann", "task", 0, "1.2.2008")));
    }
}

TEST(NotebookLimits, ALargerFileIsLoadedWholeAndAddsWaitForDeletesBelowTheLimit)
{
    Lines lines;
    for (int i = 0; i < 6; ++i) lines.push_back(TaskToLine(Item("Ann", "t" + std::to_string(i), 0, "")));
    // The limit is four tasks, yet all six lines of the file are loaded.
    TaskStore store(StoreLimits{4, 1 << 20});
    LoadLines(store, lines); // six lines where four are allowed: all six are kept
    EXPECT_EQ(store.TaskCount(), 6);
    // With six stored, adds are refused until deletes bring the count below four.
    EXPECT_FALSE(store.AddTask(Item("Ann", "new", 0, "")));
    EXPECT_TRUE(store.DeleteTask(0));
    EXPECT_TRUE(store.DeleteTask(0));
    EXPECT_FALSE(store.AddTask(Item("Ann", "new", 0, ""))) << "four tasks: still at the limit";
    EXPECT_TRUE(store.DeleteTask(0));
    // At three tasks one add fits, bringing the count back to the limit.
    EXPECT_TRUE(store.AddTask(Item("Ann", "new", 0, "")));

    // The size follows lines that a sort rewrites longer: empty fields become "(none)".
    const std::string shortLine = TaskToLine(Item("", "a", 0, ""));
    const std::string longLine = TaskToLine(Item("(none)", "a", 0, "(none)"));
    const std::string other = TaskToLine(Item("Bob", "b", 0, "x"));
    // The byte limit is short + other + long + 6. After the sort the stored lines are the long
    // line and other, costing their lengths + 4, so the room left is short + 2: exactly one more
    // short line with its CR LF.
    TaskStore sorted(StoreLimits{100, shortLine.size() + other.size() + longLine.size() + 6});
    LoadLines(sorted, {shortLine, other});
    sorted.SortTasks(0);
    ASSERT_EQ(StoredLines(sorted), (Lines{longLine, other}));
    EXPECT_TRUE(sorted.AddTask(Item("", "a", 0, ""))) << "exactly the room left after the rewrite";
    // A task with every text empty still takes bytes, and none are left.
    EXPECT_FALSE(sorted.AddTask(Item("", "", 0, "")));
}

TEST(NotebookLimits, TheDefaultSizeAdmitsTheFullCountOfTasksTypedByHand)
{
    // A task as an office types it: a date, a name and a sentence.
    const std::string line =
        TaskToLine(Item("Margaret", "Call the printer service about the toner for room 4", 0, "12.11.2024"));
    // Default limits: maxTasks lines of this length, each with its CR LF, have to fit within
    // maxStoredBytes, so the byte limit does not refuse a full count of such tasks.
    const StoreLimits limits;
    EXPECT_LE(static_cast<size_t>(limits.maxTasks) * (line.size() + 2), limits.maxStoredBytes);
}

// ---- Sorting ----

Task TaskOf(const char* task)
{
    // A record with only a task text, which stores empty person and date fields.
    return Item("", task, 0, "");
}

TEST(TaskStoreSort, OrdersByTheChosenKeyComparingBytes)
{
    // Key codes are 0 person, 1 task, 2 number, 3 date. As raw bytes capitals sort before small
    // letters, and "10.1.2008" precedes "9.1.2008" because a date is compared as text, not as a
    // date.
    const struct {
        int32_t code;
        std::vector<Task> items;
        std::string Task::*field;
        Lines expected;
    } cases[] = {
        {1, {TaskOf("apple"), TaskOf("Zebra"), TaskOf("Mango")}, &Task::task, {"Mango", "Zebra", "apple"}},
        {3, {Item("", "a", 0, "9.1.2008"), Item("", "b", 0, "10.1.2008")}, &Task::date, {"10.1.2008", "9.1.2008"}},
        // Bytes compare unsigned: é (0xE9) after z; the shorter text first; "(none)" before letters.
        {0,
         {Item("\xE9", "1", 0, ""), Item("z", "2", 0, ""), Item("", "3", 0, ""), Item("Ann", "4", 0, ""),
          Item("An", "5", 0, "")},
         &Task::person,
         {"(none)", "An", "Ann", "z", "\xE9"}},
        // The number compares as a signed integer.
        {2,
         {Item("", "ten", 10, ""), Item("", "minus", -5, ""), Item("", "big", INT32_MAX, ""),
          Item("", "least", INT32_MIN, "")},
         &Task::task,
         {"least", "minus", "ten", "big"}},
    };
    for (const auto& c : cases) {
        TaskStore store;
        for (const Task& item : c.items) store.AddTask(item);
        store.SortTasks(c.code);
        EXPECT_EQ(Field(store, c.field), c.expected) << "code " << c.code;
    }
}

TEST(TaskStoreSort, EqualKeysEndInTheOrderThePairwiseExchangesGive)
{
    // P and Q tie on person: one sort leaves Q, P, R and a second identical sort gives P, Q, R, so
    // equal keys do not keep their order.
    TaskStore store;
    store.AddTask(Item("Ann", "P", 0, ""));
    store.AddTask(Item("Ann", "Q", 0, ""));
    store.AddTask(Item("Zoe", "R", 0, ""));
    store.SortTasks(0);
    EXPECT_EQ(Field(store, &Task::task), (Lines{"Q", "P", "R"}));
    store.SortTasks(0);
    EXPECT_EQ(Field(store, &Task::task), (Lines{"P", "Q", "R"}));
}

TEST(TaskStoreSort, UnknownCodesAndTinyListsChangeNothing)
{
    // A short line, one with trailing text and one with a damaged number: codes outside 0 to 3
    // return them unchanged and without raising, so none of them was decoded.
    const Lines damaged = {"Gs5iR212Rs8;", "GdLv86rfR6i;GMvk;C0;CIuoBZ8mC3W;tail", "OG;;OG;;"};
    for (const int32_t code : {4, -1, 100, INT32_MIN}) {
        TaskStore store;
        LoadLines(store, damaged);
        store.SortTasks(code);
        EXPECT_EQ(StoredLines(store), damaged) << code;
    }
    // Every valid key leaves an empty list empty and a one-line list as stored, trailing text and
    // all.
    for (const int32_t code : {0, 1, 2, 3}) {
        TaskStore empty;
        empty.SortTasks(code);
        EXPECT_EQ(empty.TaskCount(), 0);
        TaskStore single;
        LoadLines(single, {"GdLv86rfR6i;tail"});
        single.SortTasks(code);
        EXPECT_EQ(StoredLines(single), (Lines{"GdLv86rfR6i;tail"}));
    }
}

TEST(TaskStoreSort, OnlyExchangedLinesAreRewrittenFromTheirDecodedRecord)
{
    // Equal dates: nothing is exchanged and the empty person field stays empty.
    TaskStore same;
    same.AddTask(Item("", "Call Bob", 0, "1.1.2008"));
    same.AddTask(Item("Ann", "Buy milk", 0, "1.1.2008"));
    const Lines before = StoredLines(same);
    const uint64_t revision = same.Revision();
    // The dates tie, so no exchange takes place and neither the lines nor the revision change.
    same.SortTasks(3);
    EXPECT_EQ(StoredLines(same), before);
    EXPECT_EQ(same.Revision(), revision);

    // By person: the two exchange, and the empty person is written as "(none)" from then on.
    TaskStore exchanged;
    exchanged.AddTask(Item("", "Call Bob", 0, ""));
    exchanged.AddTask(Item("Ann", "Buy milk", 0, "1.2.2008"));
    exchanged.SortTasks(0);
    EXPECT_EQ(StoredLines(exchanged),
              (Lines{TaskToLine(Item("(none)", "Call Bob", 0, "(none)")), "GdLv86rfR6i;GMvk;C0;CIuoBZ8mC3W;"}));
}

TEST(TaskStoreSort, ShortLinesTakeNoValuesFromOtherTasks)
{
    // A line that ends early is rewritten with the defaults in the fields it does not reach, never
    // with the values of the line decoded before it; text after a fourth ";" is dropped.
    TaskStore store;
    // The second line stops after its task field, the third carries text after its last field, and
    // the fourth stops after its person field.
    LoadLines(store, {TaskToLine(Item("Zoe", "zzz", 42, "9.9.2009")), EncodeText64("aaa") + ";",
                      TaskToLine(Item("Yan", "yyy", 7, "8.8.2008")) + "tail",
                      EncodeText64("bbb") + ";" + EncodeText64("Bea") + ";"});
    store.SortTasks(1);
    EXPECT_EQ(StoredLines(store),
              (Lines{TaskToLine(Item("(none)", "aaa", 0, "(none)")), TaskToLine(Item("Bea", "bbb", 0, "(none)")),
                     TaskToLine(Item("Yan", "yyy", 7, "8.8.2008")), TaskToLine(Item("Zoe", "zzz", 42, "9.9.2009"))}));
}

TEST(TaskStoreSort, ADamagedNumberStopsTheSortWhateverTheKey)
{
    for (const int32_t code : {0, 1, 2, 3}) {
        TaskStore store;
        // The third line's number field cannot be converted, and every key reaches it, so every
        // sort raises.
        const Lines lines = {TaskToLine(TaskOf("a")), TaskToLine(TaskOf("b")), "GdLv86rfR6i;GMvk;OG;;"};
        LoadLines(store, lines);
        const uint64_t revision = store.Revision();
        EXPECT_THROW(store.SortTasks(code), ConvertError) << code;
        // Only by task do "a" and "b" exchange before the damaged line is reached; that exchange stays
        // and counts as a change.
        const bool moved = code == 1;
        const Lines exchanged = {TaskToLine(Item("(none)", "b", 0, "(none)")),
                                 TaskToLine(Item("(none)", "a", 0, "(none)")), lines[2]};
        const Lines expected = moved ? exchanged : lines;
        EXPECT_EQ(StoredLines(store), expected) << code;
        // The revision moves only when an exchange happened before the error.
        EXPECT_EQ(store.Revision() != revision, moved) << code;
    }
}

// ---- Many threads at once ----

TEST(TaskStoreThreads, AddDeleteReadAndSortFromManyThreads)
{
    // Three adders, a deleter, two readers and a sorter share one store; only its own lock orders
    // their calls.
    TaskStore store;
    constexpr int kAdders = 3;
    constexpr int kAddsEach = 150;
    // Counts successful deletes only, so the final count can be checked.
    std::atomic<int> deleted{0};
    // Cleared once the adders and the deleter are joined; both reader loops stop on it.
    std::atomic<bool> adding{true};
    std::vector<std::thread> threads;

    for (int t = 0; t < kAdders; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kAddsEach; ++i)
                store.AddTask(Item("thread " + std::to_string(t), "task " + std::to_string(i), 0, "1.1.2008"));
        });
    threads.emplace_back([&] {
        for (int i = 0; i < 200; ++i)
            if (store.DeleteTask(0)) ++deleted;
    });
    threads.emplace_back([&] {
        // Reads row by row: rows may vanish between calls and then read as empty.
        Task item;
        while (adding) {
            const int32_t count = store.TaskCount();
            for (int32_t i = 0; i < count; ++i) {
                store.GetTask(i, item);
                // A row that vanished between TaskCount and GetTask reads as out of range, with
                // number -1; any other row has 0.
                EXPECT_TRUE(item.number == 0 || item.number == -1);
            }
        }
    });
    threads.emplace_back([&] {
        // Reads in batches as the page does now: each batch is whole lines of one moment.
        LineBatch batch;
        Task item;
        while (adding) {
            // Walks the list in batches of up to 64 lines, advancing by the number actually
            // copied, until a call copies nothing.
            for (int32_t first = 0; store.CopyLines(first, 64, batch) > 0; first += static_cast<int32_t>(batch.Count()))
                for (size_t i = 0; i < batch.Count(); ++i) {
                    LineToTask(batch.Line(i), item);
                    // Each copied line is whole: it decodes to the date every adder writes.
                    EXPECT_EQ(item.date, "1.1.2008");
                }
        }
    });
    threads.emplace_back([&] {
        // Sorts by person, task and number while the other threads run.
        for (int i = 0; i < 3; ++i) store.SortTasks(i % 4);
    });

    for (int t = 0; t < kAdders; ++t) threads[static_cast<size_t>(t)].join();
    for (size_t t = kAdders; t < threads.size(); ++t) {
        // The first reader sits at kAdders + 1 and loops until the flag is cleared, so the flag is
        // cleared just before that join; the batch reader at kAdders + 2 stops on the same flag.
        if (t == kAdders + 1) adding = false;
        threads[t].join();
    }
    // No add may be lost or refused here: the count is all adds minus the deletes that succeeded.
    EXPECT_EQ(store.TaskCount(), kAdders * kAddsEach - deleted);
    // Each remaining line decodes to a record an adder wrote, so no sort mixed fields of different
    // lines.
    for (const std::string& line : StoredLines(store)) {
        Task item;
        LineToTask(line, item);
        EXPECT_EQ(item.date, "1.1.2008");
        EXPECT_EQ(item.task.rfind("task ", 0), 0u);
    }
}

} // namespace
