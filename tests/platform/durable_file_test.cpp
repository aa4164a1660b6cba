// The durable file writer: its steps in order, a failure at each step, and what a replaced file keeps.
#include "platform/durable_file.h"

#include "tests/support/child_process.h"
#include "tests/support/recording_file_operations.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

using namespace pellora;

namespace {

namespace fs = std::filesystem;
using Step = RecordingFileOperations::Step;

// Returns the file's stat, or a zeroed struct after recording a non-fatal failure, so the checks
// on mode and owner then fail instead of reading garbage.
struct stat StatusOf(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) ADD_FAILURE() << "no file at " << path;
    return info;
}

TEST(DurableFileWriter, FlushesTheNewBytesBeforeTheRenameAndTheFolderAfterIt)
{
    TempFolder folder;
    const std::string path = folder / "settings.ini";
    WriteBytes(path, "old\n");
    RecordingFileOperations operations;
    const DurableFileWriter writer(0644, DurableFileWriter::Umask::Applies, operations);
    ASSERT_TRUE(writer.Write(path, "new\n"));
    EXPECT_EQ(ReadBytes(path), "new\n");

    EXPECT_EQ(operations.Trace(), "create write sync close rename sync-folder")
        << "a file is replaced by: a temporary file, its bytes, fsync (so that a crash after the rename cannot "
           "leave the name on missing bytes), close, rename over the file, fsync of the folder (so that the rename "
           "itself survives a crash)";
    // First gives the first recorded step of a kind and can be null, which the assert below guards
    // before any dereference.
    const auto* create = operations.First(Step::CreateNew);
    const auto* sync = operations.First(Step::SyncFile);
    const auto* rename = operations.First(Step::Rename);
    const auto* syncFolder = operations.First(Step::SyncFolder);
    ASSERT_TRUE(create && sync && rename && syncFolder);
    EXPECT_EQ(sync->fd, create->fd) << "the fsync must be of the file that was written";
    EXPECT_EQ(fs::path(create->path).parent_path(), folder.path()) << "the temporary file must be in the same folder";
    EXPECT_EQ(rename->path, create->path);
    EXPECT_EQ(rename->to, path);
    EXPECT_EQ(fs::path(syncFolder->path), folder.path()) << "the folder flushed must be the file's own";
    // One entry means only settings.ini is left, so the temporary file became it by the rename.
    EXPECT_EQ(folder.EntryCount(), 1u) << "a temporary file was left behind";
}

// A failure at each step is reported with its error; up to the rename the old file stays whole.
TEST(DurableFileWriter, AFailureAtAnyStepIsReportedAndLeavesNoTemporaryFile)
{
    const struct {
        Step step;
        int error;
        const char* oldFileAfter; // what the path holds after the failed write
    } cases[] = {
        {Step::CreateNew, ENOSPC, "old\n"},       {Step::SetMode, EPERM, "old\n"}, {Step::Write, ENOSPC, "old\n"},
        {Step::SyncFile, EIO, "old\n"},           {Step::Close, EIO, "old\n"},     {Step::Rename, EXDEV, "old\n"},
        {Step::SyncFolder, EIO, "new content\n"}, // after the rename: the new file is in place, whole
    };
    for (const auto& c : cases) {
        TempFolder folder;
        const std::string path = folder / "tasks.dat";
        WriteBytes(path, "old\n");
        RecordingFileOperations operations;
        // FailAt makes that one step fail with the given errno, and the writer must pass this
        // errno on to its caller.
        operations.FailAt(c.step, c.error);
        SCOPED_TRACE(std::string("failing step: ") + RecordingFileOperations::StepName(c.step));
        const DurableFileWriter writer(0644, DurableFileWriter::Umask::Applies, operations);
        // Cleared so that an errno left by an earlier case or call cannot match c.error by chance.
        errno = 0;
        EXPECT_FALSE(writer.Write(path, "new content\n")) << "a failing step went unreported";
        EXPECT_EQ(errno, c.error) << "errno must tell the step that failed: " << std::strerror(errno);
        EXPECT_EQ(ReadBytes(path), c.oldFileAfter);
        // After the rename has succeeded, the single entry is the new file itself and no temporary
        // file remains.
        EXPECT_EQ(folder.EntryCount(), 1u) << "a temporary file was left behind: " << operations.Trace();
    }
}

TEST(DurableFileWriter, ContentGivenInPiecesIsWrittenInOrderAndAFailedPieceStopsTheWrite)
{
    TempFolder folder;
    const std::string path = folder / "tasks.dat";
    const DurableFileWriter writer(0644, DurableFileWriter::Umask::Applies);
    // The content callback gets an Append function and returns whether every piece went through.
    // The empty piece must count as success and add no bytes.
    ASSERT_TRUE(writer.Write(path, [](const DurableFileWriter::Append& append) {
        return append("one\r\n") && append("") && append("two\r\n");
    }));
    EXPECT_EQ(ReadBytes(path), "one\r\ntwo\r\n");

    // A content that ignores a failed append must not make a file of what got through.
    RecordingFileOperations operations;
    operations.FailAt(Step::Write, ENOSPC);
    const DurableFileWriter failing(0644, DurableFileWriter::Umask::Applies, operations);
    // The first append fails and its result is thrown away. Whatever the second append returns,
    // Write must report false and leave the file from the first write untouched.
    EXPECT_FALSE(failing.Write(path, [](const DurableFileWriter::Append& append) {
        (void)append("lost\r\n");
        return append("kept?\r\n");
    }));
    EXPECT_EQ(ReadBytes(path), "one\r\ntwo\r\n");
    EXPECT_EQ(folder.EntryCount(), 1u);
}

TEST(DurableFileWriter, ANewFileTakesItsModeWithOrWithoutTheUmask)
{
    TempFolder folder;
    // With umask 027, Applies turns 0666 into 0640, while Ignored sets 0644 exactly. The old mask
    // is restored before the asserts, so a failed assert cannot leave the process on 027.
    const mode_t previous = ::umask(027);
    const bool masked = DurableFileWriter(0666, DurableFileWriter::Umask::Applies).Write(folder / "a", "x");
    const bool exact = DurableFileWriter(0644, DurableFileWriter::Umask::Ignored).Write(folder / "b", "x");
    ::umask(previous);
    ASSERT_TRUE(masked && exact);
    // Masking with 07777 keeps the permission and special bits and drops the file-type bits of
    // st_mode.
    EXPECT_EQ(StatusOf(folder / "a").st_mode & 07777, 0640u);
    EXPECT_EQ(StatusOf(folder / "b").st_mode & 07777, 0644u) << "readable by all whatever the umask";
}

TEST(DurableFileWriter, AReplacedFileKeepsItsModeAndOwner)
{
    TempFolder folder;
    const std::string path = folder / "tasks.dat";
    WriteBytes(path, "old\n");
    // 0604 differs from the writer's 0644, so the check below shows that the old file's mode was
    // carried over.
    ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
    // Only root may give a file to another user; a file of our own keeps our name anyway.
    const uid_t owner = RunningAsRoot() ? kNobody : ::geteuid();
    const gid_t group = RunningAsRoot() ? kNobody : ::getegid();
    ASSERT_EQ(::chown(path.c_str(), owner, group), 0);

    ASSERT_TRUE(DurableFileWriter(0644, DurableFileWriter::Umask::Ignored).Write(path, "new\n"));
    const struct stat info = StatusOf(path);
    EXPECT_EQ(info.st_mode & 07777, 0604u);
    EXPECT_EQ(info.st_uid, owner);
    EXPECT_EQ(info.st_gid, group);
    EXPECT_EQ(ReadBytes(path), "new\n");
}

TEST(DurableFileWriter, SymbolicLinksStayAndTheFileTheyLeadToIsReplaced)
{
    TempFolder folder;
    fs::create_directory(folder / "real");
    WriteBytes(folder / "real/tasks.dat", "old\n");
    // A relative link to an absolute one to the file.
    fs::create_symlink(folder / "real/tasks.dat", folder / "real/absolute");
    fs::create_symlink("real/absolute", folder / "relative");
    ASSERT_TRUE(DurableFileWriter(0644, DurableFileWriter::Umask::Applies).Write(folder / "relative", "new\n"));
    EXPECT_TRUE(fs::is_symlink(folder / "relative"));
    EXPECT_TRUE(fs::is_symlink(folder / "real/absolute"));
    EXPECT_EQ(ReadBytes(folder / "real/tasks.dat"), "new\n");

    // A link to a file not there yet: the file is made where the link leads.
    fs::create_symlink("real/later.ini", folder / "dangling");
    ASSERT_TRUE(DurableFileWriter(0644, DurableFileWriter::Umask::Applies).Write(folder / "dangling", "first\n"));
    EXPECT_TRUE(fs::is_symlink(folder / "dangling"));
    EXPECT_EQ(ReadBytes(folder / "real/later.ini"), "first\n");

    // A loop of links leads to no file: nothing is written.
    fs::create_symlink("loop-b", folder / "loop-a");
    fs::create_symlink("loop-a", folder / "loop-b");
    errno = 0;
    // A cycle of links gives ELOOP, and nothing is created.
    EXPECT_FALSE(DurableFileWriter(0644, DurableFileWriter::Umask::Applies).Write(folder / "loop-a", "x"));
    EXPECT_EQ(errno, ELOOP);
    // The five entries are real, relative, dangling, loop-a and loop-b. Inside real are tasks.dat,
    // absolute and later.ini, which is why 3 is expected below.
    EXPECT_EQ(folder.EntryCount(), 5u) << "something was added beside the links";
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "real"), fs::directory_iterator()), 3)
        << "a temporary file was left behind";
}

TEST(DurableFileWriter, NeverRenamesOverWhatIsNoRegularFile)
{
    TempFolder folder;
    fs::create_directory(folder / "folder");
    WriteBytes(folder / "folder/inside", "x");
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    fs::create_symlink("pipe", folder / "link-to-pipe");
    const struct {
        const char* name;
        int error;
    } cases[] = {{"folder", EISDIR}, {"pipe", EINVAL}, {"link-to-pipe", EINVAL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        errno = 0;
        EXPECT_FALSE(DurableFileWriter(0644, DurableFileWriter::Umask::Applies).Write(folder / c.name, "x"));
        EXPECT_EQ(errno, c.error);
    }
    EXPECT_EQ(ReadBytes(folder / "folder/inside"), "x");
    // symlink_status looks at the entry itself, so this shows the pipe was not replaced by a
    // regular file.
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(folder / "pipe")));
    // The three entries are folder, pipe and link-to-pipe.
    EXPECT_EQ(folder.EntryCount(), 3u) << "a temporary file was left behind";
}

} // namespace
