// The start-up and shutdown core on its own thread, with a stand-in for the window, where a whole
// process would hide what happens between the steps.
#include "app/app_core.h"
#include "store/task_line.h"
#include "tests/support/free_port.h"
#include "tests/support/loopback_client.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>

using namespace pellora;

namespace {

// A window whose check box handler fails, as writing the startup entry can.
class FailingView : public ShellView {
public:
    bool StartOnWindows() const override { return checked; }
    void SetStartOnWindows(bool value) override
    {
        checked = value;
        if (value) throw std::runtime_error("could not write the startup entry");
    }
    WindowRect WindowBounds() const override { return bounds; }
    void SetWindowBounds(const WindowRect& value) override { bounds = value; }
    void ShowError(const std::string& text) override { errors.push_back(text); }

    bool checked = false;
    WindowRect bounds{192, 114, 402, 148};
    std::vector<std::string> errors;
};

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class AppCoreTest : public ::testing::Test {
protected:
    // Starts a core whose settings file is settings(port), for a port that was free a moment ago.
    // When another process took the port in between, that start is undone (core stopped, folder
    // emptied) and made again with another port.
    void StartCore(const std::function<std::string(uint16_t)>& settings)
    {
        StartOnFreePort(port_, [&](uint16_t candidate) {
            WriteBytes(exe_ + ".ini", settings(candidate));
            view_ = FailingView();
            errors_.str("");
            core_ = std::make_unique<AppCore>(exe_, view_, errors_);
            core_->Start();
            if (core_->ServerActive()) return PortStart::Listening;
            if (errors_.str().find("in use") == std::string::npos) return PortStart::Failed;
            core_->Stop();
            core_.reset();
            for (const auto& entry : std::filesystem::directory_iterator(folder_.path()))
                std::filesystem::remove_all(entry.path());
            return PortStart::Taken;
        });
    }

    TempFolder folder_;
    const std::string exe_ = folder_ / "pellora";
    uint16_t port_ = 0;
    FailingView view_;
    std::ostringstream errors_;
    std::unique_ptr<AppCore> core_;
};

TEST_F(AppCoreTest, AFailingStartupEntryStopsNeitherTheWindowPlacementNorTheServer)
{
    const auto settings = [](uint16_t port) {
        return "[settings]\nserviceport=" + std::to_string(port) +
               "\nstartonwindows=1\nleft=5\ntop=6\nwidth=300\nheight=200\n";
    };
    StartCore(settings);
    AppCore& core = *core_;

    EXPECT_EQ(view_.errors, std::vector<std::string>{"could not write the startup entry"});
    EXPECT_EQ(view_.bounds.left, 5);
    EXPECT_EQ(view_.bounds.top, 6);
    EXPECT_EQ(view_.bounds.width, 300);
    EXPECT_EQ(view_.bounds.height, 200);
    EXPECT_TRUE(core.SettingsFileRead());
    ASSERT_TRUE(core.ServerActive()) << errors_.str();
    EXPECT_EQ(core.Port(), port_);
    ASSERT_NE(core.Log(), nullptr);
    EXPECT_TRUE(EndsWith(core.Log()->TakeLine(), "> server activated."));

    EXPECT_TRUE(core.Stop());
    EXPECT_FALSE(core.ServerActive());
    EXPECT_EQ(core.Log(), nullptr);
    EXPECT_EQ(ReadBytes(exe_ + ".ini"), settings(port_));
}

TEST_F(AppCoreTest, ShutdownSavesChangesNoTickHasWrittenYet)
{
    StartCore([](uint16_t port) { return "[settings]\nserviceport=" + std::to_string(port) + "\n"; });
    AppCore& core = *core_;
    ASSERT_TRUE(core.ServerActive()) << errors_.str();
    core.Tick(); // nothing changed: no file yet
    EXPECT_FALSE(std::filesystem::exists(exe_ + ".dat"));

    const std::string reply = PostForm(port_, "/add", "task=last+second&person=Ann&date=today");
    ASSERT_NE(reply.find("200"), std::string::npos) << reply;
    EXPECT_TRUE(core.Stop());
    Task item;
    const std::string stored = ReadBytes(exe_ + ".dat");
    ASSERT_TRUE(EndsWith(stored, "\r\n"));
    LineToTask(stored.substr(0, stored.size() - 2), item);
    EXPECT_EQ(item.task, "last second");
    EXPECT_EQ(errors_.str(), "");
    EXPECT_TRUE(view_.errors.empty());
}

} // namespace
