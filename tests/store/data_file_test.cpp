/*
 * Tests the data file layer: SplitDataLines breaks raw bytes into lines, ReadDataFile loads a file
 * into a vector, and WriteDataFileAtomically saves lines with CRLF endings through a temporary
 * file that a rename makes the data file. Most save tests check what survives a failure: a file
 * size limit, an unwritable folder, a failing fsync injected through RecordingFileOperations, and
 * paths that cannot be files. Each must leave the old file's bytes and the folder's entry count
 * unchanged. Changes to umask, rlimits or the user are either undone at once or made inside a
 * child process.
 */
#include "store/data_file.h"

#include "tests/support/child_process.h"
#include "tests/support/recording_file_operations.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace pellora;

namespace {

using Lines = std::vector<std::string>;

// CR, LF and CRLF each end one line, so "\n\r" gives two breaks and an empty line. A final break
// adds no extra empty line. A NUL ends the text even between CR and LF. Other bytes, including
// bytes above 0x7F, pass through unchanged.
TEST(SplitDataLines, EachBreakEndsOneLineAndNulEndsTheText)
{
    const struct {
        std::string bytes;
        Lines lines;
    } cases[] = {
        {std::string("A\r\nB"), {"A", "B"}},
        {std::string("A\nB\r"), {"A", "B"}},
        {std::string("A\r\n\r\nB\r\n"), {"A", "", "B"}},
        {std::string("A\n\rB"), {"A", "", "B"}},
        {std::string("A\r\n\0B", 5), {"A"}},
        {std::string("A\r\0\nB", 5), {"A"}},
        {std::string("\0A", 2), {}},
        {std::string(""), {}},
        {std::string("\r\n"), {""}},
        {std::string("\n\n"), {"", ""}},
        {std::string("\r\r\n"), {"", ""}},
        {std::string("A;B; C\t\x80\xff"), {"A;B; C\t\x80\xff"}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitDataLines(c.bytes), c.lines) << testing::PrintToString(c.bytes);
}

TEST(ReadDataFile, ReadsAFileAndRefusesWhatIsNoFile)
{
    TempFolder folder;
    // The vector starts non-empty, which shows that a read replaces its contents instead of
    // appending, and that a failed read clears it.
    Lines lines = {"stale"};
    WriteBytes(folder / "tasks.dat", "A\r\nB\r\n");
    EXPECT_TRUE(ReadDataFile(folder / "tasks.dat", lines));
    EXPECT_EQ(lines, (Lines{"A", "B"}));

    lines = {"stale"};
    EXPECT_FALSE(ReadDataFile(folder / "missing.dat", lines));
    EXPECT_TRUE(lines.empty());

    lines = {"stale"};
    // A folder path exists but is not a file, so reading it fails just as a missing file does.
    EXPECT_FALSE(ReadDataFile(folder.path().string(), lines));
    EXPECT_TRUE(lines.empty());
}

TEST(WriteDataFile, WritesEveryLineWithCrLfAndNothingElse)
{
    TempFolder folder;
    const std::string path = folder / "tasks.dat";
    ASSERT_TRUE(WriteDataFileAtomically(path, {"GdLv86rfR6i;GMvk;C0;CIuoBZ8mC3W;", "Gs5iR212Rs8;;C0;;"}));
    EXPECT_EQ(ReadBytes(path), "GdLv86rfR6i;GMvk;C0;CIuoBZ8mC3W;\r\nGs5iR212Rs8;;C0;;\r\n");

    ASSERT_TRUE(WriteDataFileAtomically(path, {""}));
    EXPECT_EQ(ReadBytes(path), "\r\n");

    // An empty list writes an empty file, not a lone CRLF.
    ASSERT_TRUE(WriteDataFileAtomically(path, {}));
    EXPECT_EQ(ReadBytes(path), "");
    // The single entry is tasks.dat itself.
    EXPECT_EQ(folder.EntryCount(), 1u) << "a temporary file was left behind";
}

TEST(WriteDataFile, NewFileFollowsTheUmaskAndAReplacedFileKeepsItsMode)
{
    TempFolder folder;
    const std::string path = folder / "tasks.dat";
    // With umask 022, a file created with mode 0666 ends up 0644. The umask is restored before any
    // ASSERT so that a failure cannot leave the process with a changed umask.
    const mode_t previous = ::umask(022);
    const bool written = WriteDataFileAtomically(path, {"A"});
    ::umask(previous);
    ASSERT_TRUE(written);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);

    // After the chmod to 0600, this mode must survive the replacement. The umask then plays no
    // part.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    ASSERT_TRUE(WriteDataFileAtomically(path, {"B"}));
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(ReadBytes(path), "B\r\n");
}

TEST(WriteDataFile, WritesThroughASymbolicLinkAndKeepsTheLink)
{
    TempFolder folder;
    WriteBytes(folder / "real.dat", "old\r\n");
    ASSERT_EQ(::symlink((folder / "real.dat").c_str(), (folder / "link.dat").c_str()), 0);
    // The save follows the link to real.dat. Replacing the link itself would turn link.dat into a
    // plain file.
    ASSERT_TRUE(WriteDataFileAtomically(folder / "link.dat", {"new"}));
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.dat"));
    EXPECT_EQ(ReadBytes(folder / "real.dat"), "new\r\n");
}

TEST(WriteDataFile, FailsWithoutTouchingAnythingWhenThePathCannotBeAFile)
{
    TempFolder folder;
    // The parent of the path is a regular file.
    WriteBytes(folder / "plain", "keep\r\n");
    EXPECT_FALSE(WriteDataFileAtomically(folder / "plain/tasks.dat", {"A"}));
    EXPECT_EQ(ReadBytes(folder / "plain"), "keep\r\n");

    // The path is a folder, with something inside it.
    std::filesystem::create_directory(folder / "tasks.dat");
    WriteBytes(folder / "tasks.dat/inside", "x");
    // errno is cleared first, so the check proves that the save itself set EISDIR.
    errno = 0;
    EXPECT_FALSE(WriteDataFileAtomically(folder / "tasks.dat", {"A"}));
    EXPECT_EQ(errno, EISDIR);
    EXPECT_TRUE(std::filesystem::is_directory(folder / "tasks.dat"));
    EXPECT_EQ(ReadBytes(folder / "tasks.dat/inside"), "x");

    // The two entries are "plain" and the tasks.dat folder.
    EXPECT_EQ(folder.EntryCount(), 2u) << "a temporary file was left behind";
}

TEST(WriteDataFile, AWriteThatFailsPartWayLeavesTheOldFileWhole)
{
    TempFolder folder;
    const std::string path = folder / "tasks.dat";
    const std::string old = "GdLv86rfR6i;GMvk;C0;CIuoBZ8mC3W;\r\n";
    WriteBytes(path, old);

    // A file size limit makes the write fail after its first bytes, as a full disk would.
    const int status = RunInChild([&] {
        // SIGXFSZ is ignored so that exceeding the limit makes write return EFBIG instead of
        // killing the child. The 1000 lines of 19 bytes each (17 characters plus CRLF) come to
        // 19000 bytes, far past the 100-byte limit.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100, 100};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        if (WriteDataFileAtomically(path, Lines(1000, "Gs5iR212Rs8;;C0;;"))) return 1;
        return errno == EFBIG ? 0 : 3;
    });
    EXPECT_EQ(status, 0) << "the save did not report its failure";
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(folder.EntryCount(), 1u) << "a temporary file was left behind";
}

TEST(WriteDataFile, AFolderThatCannotBeWrittenLeavesTheOldFileWhole)
{
    TempFolder folder;
    const std::string path = folder / "tasks.dat";
    WriteBytes(path, "old\r\n");
    // The old file itself may be written by the saving user: only the folder stands in the way, so a
    // save that wrote into the old file in place would be seen. Root ignores permission bits, so as
    // root the save runs as an unprivileged user who owns the file.
    const bool root = RunningAsRoot();
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    if (root) {
        ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
    }
    // As root, the folder stays 0755 and owned by root, so the nobody user cannot create entries
    // in it. Otherwise, mode 0555 takes write permission away from the owner.
    ASSERT_EQ(::chmod(folder.path().c_str(), root ? 0755 : 0555), 0);

    const int status = RunInChild([&] {
        if (root && !BecomeNobody()) return 2;
        if (WriteDataFileAtomically(path, {"new"})) return 1;
        return errno == EACCES ? 0 : 3;
    });
    ::chmod(folder.path().c_str(), 0700);
    EXPECT_EQ(status, 0) << "1: the save succeeded, 2: could not become the unprivileged user, 3: another error than "
                            "the folder's refusal";
    EXPECT_EQ(ReadBytes(path), "old\r\n");
    EXPECT_EQ(folder.EntryCount(), 1u);
}

TEST(WriteDataFile, TheLinesReachTheDiskBeforeTheRenameMakesThemTheDataFile)
{
    TempFolder folder;
    const std::string path = folder / "tasks.dat";
    WriteBytes(path, "old\r\n");
    RecordingFileOperations operations;
    ASSERT_TRUE(WriteDataFileAtomically(path, {"A", "B"}, operations));
    EXPECT_EQ(ReadBytes(path), "A\r\nB\r\n");
    EXPECT_EQ(operations.Trace(), "create write sync close rename sync-folder")
        << "the data file must be written to a temporary file, flushed to the disk (fsync) before the rename makes it "
           "the data file, and the folder flushed after: otherwise a crash can leave an empty or partial data file";
    const auto* written = operations.First(RecordingFileOperations::Step::Write);
    const auto* synced = operations.First(RecordingFileOperations::Step::SyncFile);
    ASSERT_TRUE(written && synced);
    // Comparing descriptors catches an fsync aimed at some other file.
    EXPECT_EQ(synced->fd, written->fd) << "the file flushed is not the one written";

    // A flush that fails is a save that fails: the old data file stays.
    RecordingFileOperations failing;
    failing.FailAt(RecordingFileOperations::Step::SyncFile, EIO);
    // errno is cleared first, so EIO can only come from the injected failure.
    errno = 0;
    EXPECT_FALSE(WriteDataFileAtomically(path, {"C"}, failing)) << "a failed fsync of the data file went unreported";
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(ReadBytes(path), "A\r\nB\r\n");
    EXPECT_EQ(folder.EntryCount(), 1u) << "a temporary file was left behind";
}

} // namespace
