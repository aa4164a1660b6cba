// The start-up and shutdown core on its own thread, with a stand-in for the window, where a whole
// process would hide what happens between the steps.
#include "app/app_core.h"
#include "store/task_line.h"
#include "tests/app/loopback_http.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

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

TEST(PelloraCore, AFailingStartupEntryStopsNeitherTheWindowPlacementNorTheServer)
{
    TempFolder folder;
    const std::string exe = folder / "pellora";
    const uint16_t port = LoopbackHttp::FreePort();
    WriteBytes(exe + ".ini", "[settings]\nserviceport=" + std::to_string(port) +
                                 "\nstartonwindows=1\nleft=5\ntop=6\nwidth=300\nheight=200\n");
    FailingView view;
    std::ostringstream errors;
    AppCore core(exe, view, errors);
    core.Start();

    EXPECT_EQ(view.errors, std::vector<std::string>{"could not write the startup entry"});
    EXPECT_EQ(view.bounds.left, 5);
    EXPECT_EQ(view.bounds.top, 6);
    EXPECT_EQ(view.bounds.width, 300);
    EXPECT_EQ(view.bounds.height, 200);
    EXPECT_TRUE(core.SettingsFileRead());
    ASSERT_TRUE(core.ServerActive());
    EXPECT_EQ(core.Port(), port);
    ASSERT_NE(core.Log(), nullptr);
    EXPECT_TRUE(EndsWith(core.Log()->TakeLine(), "> server activated."));

    EXPECT_TRUE(core.Stop());
    EXPECT_FALSE(core.ServerActive());
    EXPECT_EQ(core.Log(), nullptr);
    EXPECT_EQ(ReadBytes(exe + ".ini"), "[settings]\nserviceport=" + std::to_string(port) +
                                           "\nstartonwindows=1\nleft=5\ntop=6\nwidth=300\nheight=200\n");
}

TEST(PelloraCore, ShutdownSavesChangesNoTickHasWrittenYet)
{
    TempFolder folder;
    const std::string exe = folder / "pellora";
    const uint16_t port = LoopbackHttp::FreePort();
    WriteBytes(exe + ".ini", "[settings]\nserviceport=" + std::to_string(port) + "\n");
    FailingView view;
    std::ostringstream errors;
    AppCore core(exe, view, errors);
    core.Start();
    ASSERT_TRUE(core.ServerActive());
    core.Tick(); // nothing changed: no file yet
    EXPECT_FALSE(std::filesystem::exists(exe + ".dat"));

    const std::string reply = LoopbackHttp::PostForm(port, "/add", "task=last+second&person=Ann&date=today");
    ASSERT_NE(reply.find("200"), std::string::npos) << reply;
    EXPECT_TRUE(core.Stop());
    Task item;
    const std::string stored = ReadBytes(exe + ".dat");
    ASSERT_TRUE(EndsWith(stored, "\r\n"));
    LineToTask(stored.substr(0, stored.size() - 2), item);
    EXPECT_EQ(item.task, "last second");
    EXPECT_EQ(errors.str(), "");
    EXPECT_TRUE(view.errors.empty());
}

} // namespace
