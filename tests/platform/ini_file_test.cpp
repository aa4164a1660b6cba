/*
 * Tests IniFile on real files in a fresh temporary folder for each test. It covers reading
 * integers and booleans with defaults, section and key names matched regardless of case, and
 * writes that rewrite the file while keeping every other line. SetUp creates the folder and names
 * the file without creating it. Put writes exact bytes and Get reads them back, so every
 * expectation is on the file's whole text. TearDown removes the folder and all it holds.
 */
#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace pellora;

namespace {

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "ini_file_test.XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the buffer itself, so pattern then holds the folder's
        // real name. The ASSERT stops the test if no folder could be made.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        path_ = (folder_ / "pellora.ini").string();
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    void Put(const std::string& bytes)
    {
        // Truncates, so each Put replaces the whole file. Binary mode keeps "\r\n" exactly as
        // given.
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    std::string Get() const
    {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }

    std::filesystem::path folder_;
    std::string path_;
};

TEST_F(IniFileTest, OpeningTouchesNothingAndMissingFileGivesDefaults)
{
    IniFile ini(path_);
    EXPECT_EQ(ini.ReadInteger("settings", "serviceport", 82), 82);
    EXPECT_FALSE(ini.ReadBool("settings", "startonwindows", false));
    EXPECT_TRUE(ini.ReadBool("settings", "startonwindows", true));
    // Reading a missing file gives the defaults and does not create it.
    EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(IniFileTest, ReadingRules)
{
    struct Case {
        const char* value; // the text after "serviceport=", or nullptr for no such line
        int32_t integer; // ReadInteger with default 82
        bool boolean; // ReadBool with default false
    };
    const Case cases[] = {
        {"8080", 8080, true}, {"65618", 65618, true}, {"-1", -1, true},      {"0", 0, false},
        {"2", 2, true},       {"0x1F90", 8080, true}, {"$1F90", 8080, true}, {"  42", 42, true},
        {"42  ", 42, true}, // blanks around a value are not part of it
        {"\"17\"", 17, true}, // nor are quotes around it
        {"", 82, false},      {"eighty", 82, false},  {"80 80", 82, false},  {"2147483648", 82, false},
        {nullptr, 82, false},
    };
    for (const Case& c : cases) {
        // Other sections hold the same key with other values, so a read from the wrong section
        // would show. "[Settings]" and "ServicePort" differ in case from the names looked up.
        std::string file = "; comment\n[other]\nserviceport=1\n[Settings]\n";
        if (c.value) file += std::string("ServicePort = ") + c.value + "\r\n";
        file += "[later]\nserviceport=3\n";
        Put(file);
        IniFile ini(path_);
        EXPECT_EQ(ini.ReadInteger("settings", "serviceport", 82), c.integer) << (c.value ? c.value : "(missing)");
        EXPECT_EQ(ini.ReadBool("settings", "serviceport", false), c.boolean) << (c.value ? c.value : "(missing)");
    }
}

TEST_F(IniFileTest, NewFileHoldsSectionAndKeysInWrittenOrder)
{
    IniFile ini(path_);
    ini.WriteInteger("settings", "serviceport", 65535);
    ini.WriteBool("settings", "startonwindows", false);
    ini.WriteInteger("settings", "left", -8);
    ini.WriteBool("settings", "top", true);
    // A new file gets the section line first, then the keys in the order they were written, with
    // "\n" line ends.
    EXPECT_EQ(Get(), "[settings]\nserviceport=65535\nstartonwindows=0\nleft=-8\ntop=1\n");
    ini.WriteInteger("settings", "serviceport", 8080);
    // Rewriting a key changes its value in place and keeps the order of the keys.
    EXPECT_EQ(Get(), "[settings]\nserviceport=8080\nstartonwindows=0\nleft=-8\ntop=1\n");
    EXPECT_EQ(ini.ReadInteger("settings", "left", 0), -8);
}

TEST_F(IniFileTest, WritingKeepsOtherSectionsKeysAndLines)
{
    Put("; my notes\r\n[window]\r\nstate=max\r\n\r\n[settings]\r\nserviceport=82\r\nextra=keep me\r\n\r\n"
        "; before next\r\n[more]\r\nx=1");
    IniFile ini(path_);
    ini.WriteInteger("settings", "serviceport", 8080);
    ini.WriteInteger("settings", "left", 10);
    ini.WriteInteger("more", "y", 2);
    ini.WriteInteger("fresh", "z", 3);
    // New keys go after the last key of their section, before its blank line. A new section goes
    // at the end. Lines follow the file's "\r\n" ends, so "x=1", which had no line end, gains one
    // before "y=2".
    EXPECT_EQ(Get(), "; my notes\r\n[window]\r\nstate=max\r\n\r\n[settings]\r\nserviceport=8080\r\nextra=keep me\r\n"
                     "left=10\r\n\r\n; before next\r\n[more]\r\nx=1\r\ny=2\r\n[fresh]\r\nz=3\r\n");
}

TEST_F(IniFileTest, FailedWriteRaisesAndLeavesNothingBehind)
{
    // A folder where the file should be cannot be replaced, root or not.
    std::filesystem::create_directory(path_);
    IniFile ini(path_);
    try {
        ini.WriteInteger("settings", "serviceport", 82);
        FAIL() << "no error raised";
    } catch (const IniFileError& error) {
        EXPECT_STREQ(error.what(), ("Unable to write to " + path_).c_str());
    }
    // After the failed write, the read still gives the default 7, so the failed value is not kept.
    EXPECT_EQ(ini.ReadInteger("settings", "serviceport", 7), 7);
    // No temporary file is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), std::filesystem::directory_iterator()), 1);

    IniFile nowhere((folder_ / "missing" / "pellora.ini").string());
    // The parent folder does not exist, so the write raises as well.
    EXPECT_THROW(nowhere.WriteBool("settings", "startonwindows", true), IniFileError);
}

TEST_F(IniFileTest, RewriteKeepsPermissionBits)
{
    Put("[settings]\nserviceport=82\n");
    std::filesystem::permissions(path_, std::filesystem::perms(0640));
    IniFile ini(path_);
    ini.WriteInteger("settings", "serviceport", 83);
    // The rewritten file keeps the 0640 permission bits rather than taking new ones.
    EXPECT_EQ(std::filesystem::status(path_).permissions(), std::filesystem::perms(0640));
}

} // namespace
