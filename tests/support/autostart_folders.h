#pragma once
// A fixture for the tests of the startup entry (the registry, the run entry, the kit's component):
// every XDG folder and HOME point into a fresh temporary folder for the life of a test, so no test
// touches a real autostart folder, and a program file stands ready to be named in an entry. The
// machine-wide folder is the first of two XDG_CONFIG_DIRS. Main test thread.
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace pellora {

class AutostartFoldersTest : public ::testing::Test {
protected:
    AutostartFoldersTest()
        : configDirs_("XDG_CONFIG_DIRS", (temp_ / "sys").string() + ":" + (temp_ / "second").string()),
          configHome_("XDG_CONFIG_HOME", (temp_ / "home").string()),
          home_("HOME", (temp_ / "user").string())
    {
        // Readable by every user, for the runs as an unprivileged user.
        std::filesystem::permissions(temp_.path(), std::filesystem::perms(0755));
        WriteFile(program_, "program");
    }

    std::filesystem::path AutostartFolder() const { return temp_ / "sys" / "autostart"; }
    std::filesystem::path EntryFile(const std::string& name = "Pellora") const
    {
        return AutostartFolder() / (name + ".desktop");
    }

    // Writes the file, making its folders first.
    static void WriteFile(const std::filesystem::path& path, const std::string& text)
    {
        std::filesystem::create_directories(path.parent_path());
        WriteBytes(path.string(), text);
    }

    // The names in a folder, sorted.
    static std::vector<std::string> FolderEntries(const std::filesystem::path& folder)
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder temp_;
    ScopedEnv configDirs_, configHome_, home_;
    std::filesystem::path program_ = temp_ / "bin" / "Pellora";
};

} // namespace pellora
