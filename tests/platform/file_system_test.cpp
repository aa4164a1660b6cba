// The small file-system calls the parts above platform/ use: a read that never waits on a pipe, the
// look-ups and the rename that never replaces.
#include "platform/file_system.h"

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

using namespace pellora;

namespace {

namespace fs = std::filesystem;

TEST(ReadRegularFile, ReadsAFileAndRefusesAFolderOrAPipeAtOnce)
{
    TempFolder folder;
    WriteBytes(folder / "tasks.dat", std::string("A\r\n\0B", 5));
    std::string bytes = "stale";
    ASSERT_TRUE(ReadRegularFile(folder / "tasks.dat", bytes));
    EXPECT_EQ(bytes, std::string("A\r\n\0B", 5));

    bytes = "stale";
    errno = 0;
    EXPECT_FALSE(ReadRegularFile(folder.path(), bytes));
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(bytes, "");
    EXPECT_FALSE(ReadRegularFile(folder / "missing", bytes));
    EXPECT_EQ(errno, ENOENT);

    // A pipe nobody writes to: a plain open would wait for a writer for ever. The child gives up after
    // five seconds, so a read that waits fails the test instead of hanging it.
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    const int status = RunInChild([&] {
        ::alarm(5);
        std::string got;
        if (ReadRegularFile(folder / "pipe", got)) return 1;
        return errno == EINVAL ? 0 : 2;
    });
    EXPECT_EQ(status, 0) << "reading a pipe in a file's place "
                         << (status == 100 ? "waited for a writer" : "did not fail");
}

TEST(FileSystemLookUps, TellWhatStandsAtAPath)
{
    TempFolder folder;
    WriteBytes(folder / "file", "x");
    fs::create_directory(folder / "folder");
    fs::create_symlink("nowhere", folder / "dangling");
    const struct {
        const char* name;
        bool exists; // symbolic links followed
        EntryState entry; // the entry itself
    } cases[] = {
        {"file", true, EntryState::Present},        {"folder", true, EntryState::Present},
        {"dangling", false, EntryState::Present},   {"missing", false, EntryState::Missing},
        {"file/below", false, EntryState::Unknown}, // a file where a folder should be
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileExists(folder / c.name), c.exists);
        EXPECT_EQ(LookUpEntry(folder / c.name), c.entry);
    }
}

TEST(RenameNoReplace, MovesOnlyToAFreeName)
{
    TempFolder folder;
    WriteBytes(folder / "tasks.dat", "unreadable");
    WriteBytes(folder / "tasks.dat.unreadable", "earlier");
    fs::create_symlink("nowhere", folder / "taken-by-a-link");

    for (const char* taken : {"tasks.dat.unreadable", "taken-by-a-link"}) {
        SCOPED_TRACE(taken);
        errno = 0;
        EXPECT_FALSE(RenameNoReplace(folder / "tasks.dat", folder / taken));
        EXPECT_EQ(errno, EEXIST);
    }
    EXPECT_EQ(ReadBytes(folder / "tasks.dat.unreadable"), "earlier") << "a rename replaced what had the name";
    EXPECT_TRUE(fs::is_symlink(folder / "taken-by-a-link"));

    ASSERT_TRUE(RenameNoReplace(folder / "tasks.dat", folder / "tasks.dat.unreadable.2"));
    EXPECT_EQ(ReadBytes(folder / "tasks.dat.unreadable.2"), "unreadable");
    EXPECT_FALSE(fs::exists(folder / "tasks.dat"));
    EXPECT_FALSE(RenameNoReplace(folder / "tasks.dat", folder / "again"));
    EXPECT_EQ(errno, ENOENT);
}

} // namespace
