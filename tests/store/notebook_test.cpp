/*
 * Exercises the notebook store through its public calls only: records go in through AddTask, are
 * kept as encoded text lines, and come back through GetTask, Snapshot, SaveTasks and LoadTasks.
 * The shared helpers build records, read the stored lines and fill a store through a real file, so
 * expectations on lines check the stored form rather than the decoded one. The cases cover indexes
 * out of range, damaged lines, loading and saving files, the revision counter, sorting by each key
 * code, and many threads calling one store at once.
 */
#include "store/notebook.h"

#include "kit/QEL_strings.h"
#include "platform/convert.h"
#include "store/task_line.h"
#include "store_test_support.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Decodes every row through GetTask and gathers one text field, picked by member pointer, so sort
// and delete tests can compare a whole column with one expected list; each row is read into a
// fresh record.
std::vector<std::string> Field(const tnotebook& notebook, std::string tnoteitem::*field)
{
    std::vector<std::string> values;
    for (int32_t i = 0; i < notebook.TaskCount(); ++i) {
        tnoteitem item;
        notebook.GetTask(i, item);
        values.push_back(item.*field);
    }
    return values;
}

TEST(Notebook, ANewStoreIsEmptyAndOutOfRangeIndexesDoNotRaise)
{
    tnotebook notebook;
    EXPECT_EQ(notebook.TaskCount(), 0);
    // The record starts with values of its own, so the checks below show that GetTask overwrites
    // them: an index past the end gives empty texts and number -1 instead of leaving the record
    // alone or raising.
    tnoteitem item = Item("p", "t", 5, "d");
    notebook.GetTask(0, item);
    EXPECT_EQ(item.person, "");
    EXPECT_EQ(item.task, "");
    EXPECT_EQ(item.number, -1);
    EXPECT_EQ(item.date, "");
    // On an empty store a delete reports false for index 0 and for a negative index alike.
    EXPECT_FALSE(notebook.DeleteTask(0));
    EXPECT_FALSE(notebook.DeleteTask(-1));
}

TEST(Notebook, AddStoresTheEncodedLineAndGetReadsItBack)
{
    tnotebook notebook;
    notebook.AddTask(Item("Ann", "Buy milk", 0, "1.2.2008"));
    notebook.AddTask(Item("", "Call Bob", 0, ""));
    notebook.AddTask(Item("Eve", "", 0, "3.4.2009"));
    // Stored lines are the encoded form, not the record: the empty person and date of the second
    // task stay empty fields here, and only decoding turns them into defaults.
    EXPECT_EQ(StoredLines(notebook), (Lines{"GdLv86rfR6i;GMvk;C0;CIuoBZ8mC3W;", "Gs5iR212Rs8;;C0;;",
                                            TaskToLine(Item("Eve", "", 0, "3.4.2009"))}));

    // Decoding replaces an empty person or date with "(none)" and an empty task with "(nothing)",
    // which is what the second and third rows read back as.
    const tnoteitem expected[] = {Item("Ann", "Buy milk", 0, "1.2.2008"), Item("(none)", "Call Bob", 0, "(none)"),
                                  Item("Eve", "(nothing)", 0, "3.4.2009")};
    for (int32_t i = 0; i < 3; ++i) {
        tnoteitem item;
        notebook.GetTask(i, item);
        EXPECT_EQ(item.person, expected[i].person);
        EXPECT_EQ(item.task, expected[i].task);
        EXPECT_EQ(item.number, expected[i].number);
        EXPECT_EQ(item.date, expected[i].date);
    }
    tnoteitem item;
    // One past the end and -1 both count as out of range and mark the record with number -1.
    notebook.GetTask(3, item);
    EXPECT_EQ(item.number, -1);
    notebook.GetTask(-1, item);
    EXPECT_EQ(item.number, -1);
}

TEST(Notebook, GetTaskKeepsThePreviousRowsValuesWhereADamagedLineEnds)
{
    tnotebook notebook;
    // The second line stops after its first separator: its task is decoded, the person field it
    // never reaches takes its default, and the number and date keep what row 0 left in the reused
    // record.
    LoadLines(notebook, {"GdLv86rfR6i;GMvk;C0;CIuoBZ8mC3W;", "Gs5iR212Rs8;"});
    tnoteitem item;
    notebook.GetTask(0, item);
    notebook.GetTask(1, item);
    EXPECT_EQ(item.task, "Call Bob");
    EXPECT_EQ(item.person, "(none)");
    EXPECT_EQ(item.date, "1.2.2008");
}

TEST(Notebook, DeleteRemovesOnlyInRangeAndTheRestMoveUp)
{
    tnotebook notebook;
    for (const char* task : {"one", "two", "three"}) notebook.AddTask(Item("", task, 0, ""));
    EXPECT_FALSE(notebook.DeleteTask(3));
    EXPECT_FALSE(notebook.DeleteTask(-1));
    EXPECT_EQ(notebook.TaskCount(), 3);
    EXPECT_TRUE(notebook.DeleteTask(0));
    EXPECT_EQ(Field(notebook, &tnoteitem::task), (Lines{"two", "three"}));
    EXPECT_TRUE(notebook.DeleteTask(1));
    EXPECT_EQ(Field(notebook, &tnoteitem::task), (Lines{"two"}));
}

TEST(Notebook, ADamagedNumberRaisesFromGetTaskAndTheLockIsLeft)
{
    tnotebook notebook;
    // Both number fields are damaged; each GetTask must raise EConvertError whose message quotes
    // the text the field decodes to, empty text included.
    LoadLines(notebook, {"GdLv86rfR6i;GMvk;OG;CIuoBZ8mC3W;", "GdLv86rfR6i;GMvk;O;CIuoBZ8mC3W;"});
    tnoteitem item;
    try {
        notebook.GetTask(0, item);
        ADD_FAILURE() << "no error";
    } catch (const EConvertError& error) {
        EXPECT_STREQ(error.what(), "'a' is not a valid integer value");
    }
    try {
        notebook.GetTask(1, item);
        ADD_FAILURE() << "no error";
    } catch (const EConvertError& error) {
        EXPECT_STREQ(error.what(), "'' is not a valid integer value");
    }
    // A lock still held would make this hang.
    EXPECT_EQ(notebook.TaskCount(), 2);
}

TEST(Notebook, SaveWritesExactlyTheLinesWithCrLf)
{
    TempFolder folder;
    const std::string path = folder / "tasks.dat";
    tnotebook notebook;
    notebook.AddTask(Item("Ann", "Buy milk", 0, "1.2.2008"));
    notebook.AddTask(Item("", "Call Bob", 0, ""));
    // Every line, the last one too, is followed by CR LF, with nothing written before or after.
    ASSERT_TRUE(notebook.SaveTasks(path));
    EXPECT_EQ(ReadBytes(path), "GdLv86rfR6i;GMvk;C0;CIuoBZ8mC3W;\r\nGs5iR212Rs8;;C0;;\r\n");
}

TEST(Notebook, LoadSplitsTheFileIntoLinesUnchanged)
{
    // CR LF, a lone LF and a lone CR each end a line; "\n\r" is two breaks and leaves an empty
    // line between; a break at the very end adds no empty last line; the NUL and what follows it
    // are dropped; an empty file gives no lines yet still loads.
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
        tnotebook notebook;
        // This task must be gone after loading, because LoadTasks replaces the list instead of
        // appending to it.
        notebook.AddTask(Item("old", "old", 0, "old"));
        EXPECT_TRUE(notebook.LoadTasks(path));
        EXPECT_EQ(StoredLines(notebook), c.lines) << testing::PrintToString(c.bytes);
    }
}

TEST(Notebook, LoadingWhatIsNoFileEmptiesTheStoreAndGivesFalse)
{
    TempFolder folder;
    tnotebook notebook;
    notebook.AddTask(Item("Ann", "Buy milk", 0, "1.2.2008"));
    // A missing file here and a folder path below both fail to load, and either failure empties
    // the list instead of keeping the old tasks.
    EXPECT_FALSE(notebook.LoadTasks(folder / "missing.dat"));
    EXPECT_EQ(notebook.TaskCount(), 0);

    notebook.AddTask(Item("Ann", "Buy milk", 0, "1.2.2008"));
    EXPECT_FALSE(notebook.LoadTasks(folder.path().string()));
    EXPECT_EQ(notebook.TaskCount(), 0);

    // Saving that empty store writes an empty file.
    ASSERT_TRUE(notebook.SaveTasks(folder / "missing.dat"));
    EXPECT_EQ(ReadBytes(folder / "missing.dat"), "");
}

TEST(Notebook, AFailedSaveKeepsTheOldFileAndTheList)
{
    TempFolder folder;
    const std::string path = folder / "tasks.dat";
    // A folder standing at the file's path makes SaveTasks fail.
    std::filesystem::create_directory(path);
    tnotebook notebook;
    notebook.AddTask(Item("Ann", "Buy milk", 0, "1.2.2008"));
    EXPECT_FALSE(notebook.SaveTasks(path));
    // After the failure the folder is untouched and the list still holds its one task.
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_EQ(notebook.TaskCount(), 1);
}

TEST(Notebook, AnyTaskTextSurvivesSaveAndLoadByteForByte)
{
    std::string everyByte;
    for (int i = 0; i < 256; ++i) everyByte += static_cast<char>(i);
    // Texts full of CR, LF, separators, NUL and every byte value: loading splits at CR and LF and
    // stops at NUL, so only an encoding that hides all of these lets each task come back as one
    // line.
    const std::string texts[] = {"first line\r\nsecond; line;\r\n", ";;;;", "\r", "\n\r\0", everyByte};

    TempFolder folder;
    const std::string path = folder / "tasks.dat";
    tnotebook saved;
    // The same text goes into person, task and date, so all three fields are checked against one
    // expected value.
    for (const std::string& text : texts) saved.AddTask(Item(text, text, 0, text));
    ASSERT_TRUE(saved.SaveTasks(path));

    tnotebook loaded;
    ASSERT_TRUE(loaded.LoadTasks(path));
    // Five texts were saved, so exactly five lines must load; a CR, LF or NUL left in an encoded
    // line would change this count.
    ASSERT_EQ(loaded.TaskCount(), static_cast<int32_t>(std::size(texts)));
    for (int32_t i = 0; i < loaded.TaskCount(); ++i) {
        tnoteitem item;
        loaded.GetTask(i, item);
        EXPECT_EQ(item.task, texts[i]);
        EXPECT_EQ(item.person, texts[i]);
        EXPECT_EQ(item.date, texts[i]);
    }
}

TEST(Notebook, RevisionCountsEveryChangeAndSnapshotCarriesIt)
{
    TempFolder folder;
    tnotebook notebook;
    // Only differences are checked, so the counter's starting value does not matter.
    uint64_t revision = notebook.Revision();

    notebook.AddTask(Item("b", "b", 0, "b"));
    notebook.AddTask(Item("a", "a", 0, "a"));
    // Each accepted add advances the revision by exactly one.
    EXPECT_EQ(notebook.Revision(), revision + 2);
    revision = notebook.Revision();

    notebook.SortTasks(7);                 // no such key
    notebook.DeleteTask(5);                // out of range
    ASSERT_TRUE(notebook.SaveTasks(folder / "tasks.dat"));
    // A sort with an unknown key, a delete out of range and a save change no lines, so none of
    // them moves the revision.
    EXPECT_EQ(notebook.Revision(), revision);

    notebook.SortTasks(1);                 // "a" and "b" exchange
    // An exchange only has to raise the revision; the size of the step is left open.
    EXPECT_GT(notebook.Revision(), revision);
    revision = notebook.Revision();

    uint64_t snapshotRevision = 0;
    // Snapshot hands back the revision that belongs to the lines it returns, here the one after
    // the exchange.
    const Lines lines = notebook.Snapshot(snapshotRevision);
    EXPECT_EQ(snapshotRevision, revision);
    EXPECT_EQ(lines.size(), 2u);

    EXPECT_TRUE(notebook.DeleteTask(0));
    EXPECT_GT(notebook.Revision(), revision);
    revision = notebook.Revision();
    // Loading replaces the list and counts as a change.
    EXPECT_TRUE(notebook.LoadTasks(folder / "tasks.dat"));
    EXPECT_GT(notebook.Revision(), revision);
}

// ---- Sorting ----

tnoteitem TaskOf(const char* task) { return Item("", task, 0, ""); }

// Each case adds records, sorts by one key code (0 person, 1 task, 2 number, 3 date) and reads
// back a column. Texts compare as raw bytes, so capitals come before small letters ("Mango",
// "Zebra", then "apple"), and a date is plain text, so "10.1.2008" precedes "9.1.2008" because "1"
// is below "9".
TEST(NotebookSort, OrdersByTheChosenKeyComparingBytes)
{
    const struct {
        int32_t code;
        std::vector<tnoteitem> items;
        std::string tnoteitem::*field;
        Lines expected;
    } cases[] = {
        {1, {TaskOf("apple"), TaskOf("Zebra"), TaskOf("Mango")}, &tnoteitem::task, {"Mango", "Zebra", "apple"}},
        {3, {Item("", "a", 0, "9.1.2008"), Item("", "b", 0, "10.1.2008")}, &tnoteitem::date,
         {"10.1.2008", "9.1.2008"}},
        // Bytes compare unsigned: é (0xE9) after z; the shorter text first; "(none)" before letters.
        {0, {Item("\xE9", "1", 0, ""), Item("z", "2", 0, ""), Item("", "3", 0, ""), Item("Ann", "4", 0, ""),
             Item("An", "5", 0, "")},
         &tnoteitem::person, {"(none)", "An", "Ann", "z", "\xE9"}},
        // The number compares as a signed integer.
        {2, {Item("", "ten", 10, ""), Item("", "minus", -5, ""), Item("", "big", INT32_MAX, ""),
             Item("", "least", INT32_MIN, "")},
         &tnoteitem::task, {"least", "minus", "ten", "big"}},
    };
    for (const auto& c : cases) {
        tnotebook notebook;
        for (const tnoteitem& item : c.items) notebook.AddTask(item);
        notebook.SortTasks(c.code);
        EXPECT_EQ(Field(notebook, c.field), c.expected) << "code " << c.code;
    }
}

// Ann and Ann tie: the first sort leaves Q before P and a second sort with the same key puts P
// first again, so no order among equal keys can be relied on.
TEST(NotebookSort, EqualKeysEndInTheOrderThePairwiseExchangesGive)
{
    tnotebook notebook;
    notebook.AddTask(Item("Ann", "P", 0, ""));
    notebook.AddTask(Item("Ann", "Q", 0, ""));
    notebook.AddTask(Item("Zoe", "R", 0, ""));
    notebook.SortTasks(0);
    EXPECT_EQ(Field(notebook, &tnoteitem::task), (Lines{"Q", "P", "R"}));
    notebook.SortTasks(0);
    EXPECT_EQ(Field(notebook, &tnoteitem::task), (Lines{"P", "Q", "R"}));
}

TEST(NotebookSort, UnknownCodesAndTinyListsChangeNothing)
{
    // A line that stops after its task field, one with text after its last field, and one whose
    // number field is damaged; unknown codes must return these byte for byte and without raising,
    // so no line was decoded for them.
    const Lines damaged = {"Gs5iR212Rs8;", "GdLv86rfR6i;GMvk;C0;CIuoBZ8mC3W;tail", "OG;;OG;;"};
    for (const int32_t code : {4, -1, 100, INT32_MIN}) {
        tnotebook notebook;
        LoadLines(notebook, damaged);
        notebook.SortTasks(code);
        EXPECT_EQ(StoredLines(notebook), damaged) << code;
    }
    // For every valid key an empty list stays empty and a single line, trailing text included,
    // stays exactly as stored.
    for (const int32_t code : {0, 1, 2, 3}) {
        tnotebook empty;
        empty.SortTasks(code);
        EXPECT_EQ(empty.TaskCount(), 0);
        tnotebook single;
        LoadLines(single, {"GdLv86rfR6i;tail"});
        single.SortTasks(code);
        EXPECT_EQ(StoredLines(single), (Lines{"GdLv86rfR6i;tail"}));
    }
}

TEST(NotebookSort, OnlyExchangedLinesAreRewrittenFromTheirDecodedRecord)
{
    // Equal dates: nothing is exchanged and the empty person field stays empty.
    tnotebook same;
    same.AddTask(Item("", "Call Bob", 0, "1.1.2008"));
    same.AddTask(Item("Ann", "Buy milk", 0, "1.1.2008"));
    const Lines before = StoredLines(same);
    const uint64_t revision = same.Revision();
    // The dates tie, so nothing is exchanged and both the stored lines and the revision stay as
    // they were.
    same.SortTasks(3);
    EXPECT_EQ(StoredLines(same), before);
    EXPECT_EQ(same.Revision(), revision);

    // By person: the two exchange, and the empty person is written as "(none)" from then on.
    tnotebook exchanged;
    exchanged.AddTask(Item("", "Call Bob", 0, ""));
    exchanged.AddTask(Item("Ann", "Buy milk", 0, "1.2.2008"));
    exchanged.SortTasks(0);
    EXPECT_EQ(StoredLines(exchanged), (Lines{TaskToLine(Item("(none)", "Call Bob", 0, "(none)")),
                                             "GdLv86rfR6i;GMvk;C0;CIuoBZ8mC3W;"}));
}

TEST(NotebookSort, ShortLinesTakeNoValuesFromOtherTasks)
{
    // A line that ends early is rewritten with the defaults in the fields it does not reach, never
    // with the values of the line decoded before it; text after a fourth ";" is dropped.
    tnotebook notebook;
    // The second line stops after its task field, the third carries text after its last field, and
    // the fourth stops after its person field; sorting by task orders them aaa, bbb, yyy, zzz.
    LoadLines(notebook, {TaskToLine(Item("Zoe", "zzz", 42, "9.9.2009")), EncodeText64("aaa") + ";",
                         TaskToLine(Item("Yan", "yyy", 7, "8.8.2008")) + "tail",
                         EncodeText64("bbb") + ";" + EncodeText64("Bea") + ";"});
    notebook.SortTasks(1);
    EXPECT_EQ(StoredLines(notebook), (Lines{TaskToLine(Item("(none)", "aaa", 0, "(none)")),
                                            TaskToLine(Item("Bea", "bbb", 0, "(none)")),
                                            TaskToLine(Item("Yan", "yyy", 7, "8.8.2008")),
                                            TaskToLine(Item("Zoe", "zzz", 42, "9.9.2009"))}));
}

TEST(NotebookSort, ADamagedNumberStopsTheSortWhateverTheKey)
{
    for (const int32_t code : {0, 1, 2, 3}) {
        tnotebook notebook;
        // Only the third line's number field is damaged, and the sort raises EConvertError once it
        // decodes that number, whatever the key.
        const Lines lines = {TaskToLine(TaskOf("a")), TaskToLine(TaskOf("b")), "GdLv86rfR6i;GMvk;OG;;"};
        LoadLines(notebook, lines);
        const uint64_t revision = notebook.Revision();
        EXPECT_THROW(notebook.SortTasks(code), EConvertError) << code;
        // Only by task do "a" and "b" exchange before the damaged line is reached; that exchange stays
        // and counts as a change.
        const bool moved = code == 1;
        const Lines exchanged = {TaskToLine(Item("(none)", "b", 0, "(none)")),
                                 TaskToLine(Item("(none)", "a", 0, "(none)")), lines[2]};
        const Lines expected = moved ? exchanged : lines;
        EXPECT_EQ(StoredLines(notebook), expected) << code;
        // The revision moves exactly when an exchange happened before the error.
        EXPECT_EQ(notebook.Revision() != revision, moved) << code;
    }
}

// ---- Many threads at once ----

TEST(NotebookThreads, AddDeleteReadAndSortFromManyThreads)
{
    // Three adders, a deleter, a reader and a sorter share one store with no outside locking; the
    // store's own lock has to keep each line whole and the count exact.
    tnotebook notebook;
    constexpr int kAdders = 3;
    constexpr int kAddsEach = 150;
    // Counts only deletes that reported true, so the final count can be checked against the adds.
    std::atomic<int> deleted{0};
    // Cleared once the adders and the deleter are joined, which ends the reader's loop.
    std::atomic<bool> adding{true};
    std::vector<std::thread> threads;

    for (int t = 0; t < kAdders; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kAddsEach; ++i)
                notebook.AddTask(Item("thread " + std::to_string(t), "task " + std::to_string(i), 0, "1.1.2008"));
        });
    // Deletes at index 0 up to 200 times; a call on an empty list returns false and is not
    // counted.
    threads.emplace_back([&] {
        for (int i = 0; i < 200; ++i)
            if (notebook.DeleteTask(0)) ++deleted;
    });
    threads.emplace_back([&] {
        // Reads row by row as the page does: rows may vanish between calls and then read as empty.
        tnoteitem item;
        while (adding) {
            const int32_t count = notebook.TaskCount();
            for (int32_t i = 0; i < count; ++i) {
                notebook.GetTask(i, item);
                // A row read normally has number 0; a row that vanished between TaskCount and
                // GetTask reads as out of range, with -1.
                EXPECT_TRUE(item.number == 0 || item.number == -1);
            }
        }
    });
    threads.emplace_back([&] {
        // Sorts with key codes 0, 1 and 2 while adds and deletes are running.
        for (int i = 0; i < 3; ++i) notebook.SortTasks(i % 4);
    });

    // Adders are joined first, so no add is still running when the reader is told to stop.
    for (int t = 0; t < kAdders; ++t) threads[static_cast<size_t>(t)].join();
    for (size_t t = kAdders; t < threads.size(); ++t) {
        // The reader sits at index kAdders + 1 and loops until adding is cleared, so the flag is
        // cleared just before that join.
        if (t == kAdders + 1) adding = false;
        threads[t].join();
    }
    // No add may be lost: the count is all adds minus the deletes that succeeded.
    EXPECT_EQ(notebook.TaskCount(), kAdders * kAddsEach - deleted);
    // Each remaining line still decodes to a record an adder wrote, so no sort or delete mixed
    // fields of different lines.
    for (const std::string& line : StoredLines(notebook)) {
        tnoteitem item;
        LineToTask(line, item);
        EXPECT_EQ(item.date, "1.1.2008");
        EXPECT_EQ(item.task.rfind("task ", 0), 0u);
    }
}

} // namespace
