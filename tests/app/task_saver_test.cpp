#include "app/activity_log.h"
#include "app/task_saver.h"
#include "store/task_line.h"
#include "store/task_store.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <sstream>
#include <sys/stat.h>

using namespace pellora;

namespace {

ino_t Inode(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

std::vector<std::string> DrainLines(ActivityLog& log)
{
    std::vector<std::string> lines;
    while (log.LineCount() > 0) lines.push_back(log.TakeLine());
    return lines;
}

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

Task MakeTask(const std::string& text)
{
    Task item;
    item.person = "Ann";
    item.task = text;
    item.date = "1.2.2008";
    return item;
}

struct SaverFixture : ::testing::Test {
    TempFolder folder;
    std::string dataPath = folder / "pellora.dat";
    TaskStore store;
    ActivityLog log;
    std::ostringstream errors;
    TaskSaver saver{dataPath, store, log, errors};
};

TEST_F(SaverFixture, WritesWithinATickOfAChangeAndOnlyThen)
{
    WriteBytes(dataPath, TaskToLine(MakeTask("old")) + "\r\n");
    saver.Load();
    EXPECT_EQ(store.TaskCount(), 1);
    const ino_t original = Inode(dataPath);

    saver.SaveIfChanged();
    EXPECT_EQ(Inode(dataPath), original) << "an unchanged list was rewritten";

    store.AddTask(MakeTask("new"));
    saver.SaveIfChanged();
    EXPECT_EQ(ReadBytes(dataPath), TaskToLine(MakeTask("old")) + "\r\n" + TaskToLine(MakeTask("new")) + "\r\n");
    const ino_t written = Inode(dataPath);
    saver.SaveIfChanged();
    EXPECT_EQ(Inode(dataPath), written);

    // Saved already: shutdown leaves the file alone.
    EXPECT_TRUE(saver.SaveAtShutdown());
    EXPECT_EQ(Inode(dataPath), written);
    EXPECT_TRUE(DrainLines(log).empty());
    EXPECT_EQ(errors.str(), "");
}

TEST_F(SaverFixture, ShutdownWritesOnlyAChangedListOrAMissingFile)
{
    // A second instance that changed nothing never replaces the file with its stale copy.
    WriteBytes(dataPath, "stale-looking\r\n");
    saver.Load();
    WriteBytes(dataPath, "written by the other instance\r\n");
    EXPECT_TRUE(saver.SaveAtShutdown());
    EXPECT_EQ(ReadBytes(dataPath), "written by the other instance\r\n");

    // No file at all: shutdown creates it, empty when the list is.
    TempFolder other;
    TaskStore empty;
    TaskSaver fresh(other / "pellora.dat", empty, log, errors);
    fresh.Load();
    EXPECT_TRUE(fresh.SaveAtShutdown());
    EXPECT_TRUE(std::filesystem::exists(other / "pellora.dat"));
    EXPECT_EQ(ReadBytes(other / "pellora.dat"), "");

    // A change not yet written by a tick is written at shutdown.
    store.AddTask(MakeTask("late"));
    EXPECT_TRUE(saver.SaveAtShutdown());
    EXPECT_EQ(ReadBytes(dataPath), "stale-looking\r\n" + TaskToLine(MakeTask("late")) + "\r\n");
    EXPECT_EQ(errors.str(), "");
}

TEST_F(SaverFixture, UnreadableFileIsMovedAsideBeforeTheFirstSave)
{
    // A folder where the data file should be cannot be read, root or not; it holds "tasks" of its own.
    std::filesystem::create_directory(dataPath);
    WriteBytes(dataPath + "/keep", "precious");
    // An earlier unreadable file already took the first name: it is kept too.
    WriteBytes(dataPath + ".unreadable", "earlier");
    saver.Load();
    EXPECT_EQ(store.TaskCount(), 0);
    EXPECT_NE(errors.str().find("could not read the data file " + dataPath), std::string::npos) << errors.str();

    // Nothing changed: the file stays where it is.
    saver.SaveIfChanged();
    EXPECT_TRUE(std::filesystem::is_directory(dataPath));

    store.AddTask(MakeTask("first"));
    saver.SaveIfChanged();
    EXPECT_EQ(ReadBytes(dataPath + ".unreadable.2/keep"), "precious");
    EXPECT_EQ(ReadBytes(dataPath + ".unreadable"), "earlier");
    EXPECT_EQ(ReadBytes(dataPath), TaskToLine(MakeTask("first")) + "\r\n");
    const auto lines = DrainLines(log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(EndsWith(lines[0], "> unreadable data file moved to " + dataPath + ".unreadable.2.")) << lines[0];
    EXPECT_NE(errors.str().find("moved the unreadable data file to " + dataPath + ".unreadable.2"), std::string::npos);
    EXPECT_FALSE(saver.Failing());
}

// The common case: a regular file that this user may not read, and an earlier unreadable file that
// already took the first name. A rename that replaced would lose the earlier one without a sound.
TEST_F(SaverFixture, AnUnreadableFileNeverReplacesAnEarlierOneWhenMovedAside)
{
    const std::string theirs = TaskToLine(MakeTask("not ours to read")) + "\r\n";
    WriteBytes(dataPath, theirs);
    WriteBytes(dataPath + ".unreadable", "earlier");
    // Root reads any file: as root the saver runs as an unprivileged user, in a folder open to it.
    const bool root = RunningAsRoot();
    ASSERT_EQ(::chmod(dataPath.c_str(), root ? 0600 : 0000), 0);
    if (root) {
        ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0);
    }

    const int status = RunInChild([&] {
        if (root && !BecomeNobody()) return 10;
        TaskStore theStore;
        ActivityLog theLog;
        std::ostringstream theErrors;
        TaskSaver theSaver(dataPath, theStore, theLog, theErrors);
        theSaver.Load();
        if (theStore.TaskCount() != 0) return 11;
        if (theErrors.str().find("could not read the data file " + dataPath) == std::string::npos) return 12;
        theStore.AddTask(MakeTask("first"));
        theSaver.SaveIfChanged();
        if (theSaver.Failing()) return 13;
        const auto lines = DrainLines(theLog);
        if (lines.size() != 1 || !EndsWith(lines[0], "> unreadable data file moved to " + dataPath + ".unreadable.2."))
            return 14;
        return 0;
    });
    ::chmod(dataPath.c_str(), 0600);
    EXPECT_EQ(ReadBytes(dataPath + ".unreadable"), "earlier") << "the earlier unreadable file was replaced";
    EXPECT_EQ(ReadBytes(dataPath + ".unreadable.2"), theirs) << "the unreadable file is not under the next free name";
    EXPECT_EQ(ReadBytes(dataPath), TaskToLine(MakeTask("first")) + "\r\n");
    EXPECT_EQ(status, 0) << "10: could not become the unprivileged user, 11: tasks were read, 12: the unreadable file "
                            "was not reported, 13: the save failed, 14: the move was not reported as to .unreadable.2";
}

TEST_F(SaverFixture, UnreadableFileMovedAsideAtShutdownWhenNoTickSaved)
{
    std::filesystem::create_directory(dataPath);
    saver.Load();
    store.AddTask(MakeTask("only at shutdown"));
    EXPECT_TRUE(saver.SaveAtShutdown());
    EXPECT_TRUE(std::filesystem::is_directory(dataPath + ".unreadable"));
    EXPECT_EQ(ReadBytes(dataPath), TaskToLine(MakeTask("only at shutdown")) + "\r\n");
}

TEST_F(SaverFixture, FailureIsReportedOnceUntilSavingWorksAgain)
{
    const std::string folderPath = folder / "sub";
    TaskStore store;
    TaskSaver inSub(folderPath + "/pellora.dat", store, log, errors);
    inSub.Load(); // a missing folder: a first start, not an unreadable file
    EXPECT_EQ(errors.str(), "");

    store.AddTask(MakeTask("a"));
    inSub.SaveIfChanged();
    store.AddTask(MakeTask("b"));
    inSub.SaveIfChanged();
    inSub.SaveIfChanged();
    auto lines = DrainLines(log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(EndsWith(lines[0], "> failed to save tasks.")) << lines[0];
    EXPECT_TRUE(inSub.Failing());
    EXPECT_NE(errors.str().find("failed to save tasks"), std::string::npos);

    // The folder comes back: the next tick saves both tasks, and a later failure is reported anew.
    std::filesystem::create_directory(folderPath);
    inSub.SaveIfChanged();
    EXPECT_FALSE(inSub.Failing());
    EXPECT_EQ(ReadBytes(folderPath + "/pellora.dat"),
              TaskToLine(MakeTask("a")) + "\r\n" + TaskToLine(MakeTask("b")) + "\r\n");
    std::filesystem::remove_all(folderPath);
    WriteBytes(folderPath, "a file where the folder was");
    store.AddTask(MakeTask("c"));
    inSub.SaveIfChanged();
    lines = DrainLines(log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(EndsWith(lines[0], "> failed to save tasks."));

    // At shutdown the failure is the caller's to report through the exit status.
    EXPECT_FALSE(inSub.SaveAtShutdown());
}

} // namespace
