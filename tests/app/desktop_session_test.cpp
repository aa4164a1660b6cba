// The program on a real X desktop: Xvfb with the openbox window manager and the trayer tray host,
// a copy of the built executable started in a folder of its own, clicked with xdotool and looked at
// with xwininfo and xprop. It goes to the tray after its first show, a click on the icon shows the
// window, minimising brings the icon back, a restarted tray host gets the icon again, without any
// host the window stays on the task bar, the check box writes the autostart entry, the geometry
// survives a close and a start, and a dying X server loses at most the last second.
#include "platform/desktop/x11_connection.h"
#include "store/task_line.h"
#include "tests/support/free_port.h"
#include "tests/support/loopback_client.h"
#include "tests/support/temp_folder.h"
#include "tests/support/x_session.h"

#include <gtest/gtest.h>

#include <QImage>

#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <xcb/xcb.h>

using namespace pellora;

namespace {

namespace fs = std::filesystem;

// One window of `xwininfo -root -tree`, with its absolute position.
struct XWindow {
    std::string id;
    std::string name;
    std::string wmClass;
    int width = 0, height = 0, x = 0, y = 0;
    int depth = 0;
    int parent = -1; // index of the enclosing window in the listing
};

std::vector<XWindow> WindowTree(const XSession& session)
{
    std::vector<XWindow> windows;
    std::istringstream lines(session.Run("xwininfo -root -tree"));
    static const std::regex kLine(
        R"(^( +)(0x[0-9a-f]+) (\(has no name\)|"[^"]*"): \(([^)]*)\)\s+(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+?(-?\d+)\+?(-?\d+))");
    std::vector<int> open; // enclosing windows by depth
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, kLine)) continue;
        XWindow w;
        w.depth = static_cast<int>(m[1].length());
        w.id = m[2];
        w.name = m[3];
        w.wmClass = m[4];
        w.width = std::stoi(m[5]);
        w.height = std::stoi(m[6]);
        w.x = std::stoi(m[7]);
        w.y = std::stoi(m[8]);
        while (!open.empty() && windows[open.back()].depth >= w.depth) open.pop_back();
        w.parent = open.empty() ? -1 : open.back();
        open.push_back(static_cast<int>(windows.size()));
        windows.push_back(w);
    }
    return windows;
}

bool IsOurs(const XWindow& w)
{
    return w.name == "\"Pellora\"" && w.wmClass.find("\"pellora\"") != std::string::npos;
}

std::optional<XWindow> MainWindow(const XSession& session)
{
    for (const XWindow& w : WindowTree(session))
        if (IsOurs(w) && w.width >= 200) return w;
    return std::nullopt;
}

// Our tray icon, when it is docked in the tray host's panel.
std::optional<XWindow> DockedIcon(const XSession& session)
{
    const std::vector<XWindow> windows = WindowTree(session);
    for (const XWindow& w : windows) {
        if (!IsOurs(w) || w.width >= 100) continue;
        for (int up = w.parent; up >= 0; up = windows[up].parent)
            if (windows[up].wmClass.find("\"trayer\"") != std::string::npos) return w;
    }
    return std::nullopt;
}

bool Viewable(const XSession& session, const std::string& id)
{
    return session.Run("xwininfo -id " + id).find("Map State: IsViewable") != std::string::npos;
}

// "Normal", "Iconic", or empty for a withdrawn (hidden) window.
std::string WmState(const XSession& session, const std::string& id)
{
    const std::string out = session.Run("xprop -id " + id + " WM_STATE");
    const size_t at = out.find("window state: ");
    if (at == std::string::npos) return "";
    return out.substr(at + 14, out.find('\n', at) - at - 14);
}

// Hidden in the tray after its first show: unmapped and withdrawn, and the window manager has let go
// of it (openbox clears the frame it had announced; a window never shown still carries the frame
// that start-up asked for).
bool InTray(const XSession& session, const std::string& id)
{
    return !Viewable(session, id) && WmState(session, id).empty() &&
           session.Run("xprop -id " + id + " _NET_FRAME_EXTENTS").find("= 0, 0, 0, 0") != std::string::npos;
}

struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rect& r)
{
    return out << r.left << "," << r.top << " " << r.width << "x" << r.height;
}

// The window's outer rectangle: the client area as xwininfo sees it, widened by the frame extents.
Rect OuterRect(const XSession& session, const std::string& id)
{
    const std::string info = session.Run("xwininfo -id " + id);
    const auto field = [&](const std::string& name) {
        const size_t at = info.find(name);
        return at == std::string::npos ? 0 : std::stoi(info.substr(at + name.size()));
    };
    int l = 0, r = 0, t = 0, b = 0;
    const std::string extents = session.Run("xprop -id " + id + " _NET_FRAME_EXTENTS");
    std::sscanf(extents.c_str(), "_NET_FRAME_EXTENTS(CARDINAL) = %d, %d, %d, %d", &l, &r, &t, &b);
    return {field("Absolute upper-left X:") - l, field("Absolute upper-left Y:") - t, field("Width:") + l + r,
            field("Height:") + t + b};
}

// The task texts a data file holds, in order.
std::vector<std::string> StoredTasks(const std::string& path)
{
    std::vector<std::string> tasks;
    const std::string bytes = ReadBytes(path);
    for (size_t start = 0, stop; (stop = bytes.find("\r\n", start)) != std::string::npos; start = stop + 2) {
        pellora::Task item;
        pellora::LineToTask(bytes.substr(start, stop - start), item);
        tasks.push_back(item.task);
    }
    return tasks;
}

void Click(const XSession& session, int x, int y)
{
    // Without --sync, which waits for a pointer move that never comes when the pointer is there already.
    session.Run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
}

void ClickIcon(const XSession& session, const XWindow& icon)
{
    Click(session, icon.x + icon.width / 2, icon.y + icon.height / 2);
}

// A click on the close box: the rightmost button of the title bar in Debian's openbox theme, 11
// pixels left of the frame's right edge and 10 below its top.
void ClickCloseBox(const XSession& session, const Rect& outer)
{
    Click(session, outer.left + outer.width - 11, outer.top + 10);
}

// Saves what the screen shows inside the rectangle as a PNG file.
bool SaveScreenshot(const XSession& session, const Rect& area, const fs::path& file)
{
    ::setenv("DISPLAY", session.Display().c_str(), 1);
    pellora::X11Connection x11;
    if (!x11.Ok()) return false;
    xcb_connection_t* c = x11.Get();
    xcb_get_image_reply_t* reply =
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, x11.RootWindow(),
                                          static_cast<int16_t>(area.left), static_cast<int16_t>(area.top),
                                          static_cast<uint16_t>(area.width), static_cast<uint16_t>(area.height), ~0u),
                            nullptr);
    if (reply == nullptr) return false;
    // 24-bit colour in 32-bit pixels, blue first: Qt's RGB32 in memory.
    const QImage image(xcb_get_image_data(reply), area.width, area.height, area.width * 4, QImage::Format_RGB32);
    fs::create_directories(file.parent_path());
    const bool saved = image.copy().save(QString::fromStdString(file.string()));
    std::free(reply);
    return saved;
}

// Qt's xcb platform has libxkbcommon-x11 copy the keyboard's atom names with strndup from buffers
// that are not NUL-terminated, which AddressSanitizer's strict string checks take for an overflow.
void AllowUnterminatedStrndup()
{
    const char* options = std::getenv("ASAN_OPTIONS");
    const std::string all = std::string(options != nullptr ? options : "") + ":strict_string_checks=0";
    ::setenv("ASAN_OPTIONS", all.c_str(), 1);
}

class DesktopSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::copy_file(PELLORA_EXECUTABLE, exe);
        fs::permissions(exe, fs::perms(0755));
        fs::create_directories(systemConfig);
    }

    void TearDown() override
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    void Launch(const XSession& session, const std::string& wayland = "")
    {
        const std::string out = (folder / ("run" + std::to_string(++runs_) + ".out")).string();
        const std::string err = (folder / ("run" + std::to_string(runs_) + ".err")).string();
        lastErr_ = err;
        lastOut_ = out;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
            ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
            if (session.Display().empty())
                ::unsetenv("DISPLAY");
            else
                ::setenv("DISPLAY", session.Display().c_str(), 1);
            if (wayland.empty())
                ::unsetenv("WAYLAND_DISPLAY");
            else
                ::setenv("WAYLAND_DISPLAY", wayland.c_str(), 1);
            ::setenv("XDG_CONFIG_DIRS", systemConfig.c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", userConfig.c_str(), 1);
            AllowUnterminatedStrndup();
            ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }

    // Sends the signal and waits for the end: the exit status, 128 + a signal that ended it, -1 on
    // time-out.
    int Stop(int signal = SIGTERM, int timeoutMs = 30000)
    {
        if (signal != 0) ::kill(pid_, signal);
        int status = 0;
        const bool ended = XSession::WaitUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, timeoutMs);
        if (!ended) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string Stderr() const { return ReadBytes(lastErr_); }
    std::string Stdout() const { return ReadBytes(lastOut_); }

    void WriteSettings(const std::string& keys)
    {
        WriteBytes(exe + ".ini", "[settings]\nserviceport=" + std::to_string(port) + "\n" + keys);
    }

    // Waits for the main window to exist and to have gone to the tray (hidden) or the task bar.
    std::optional<XWindow> WaitForMainWindow(const XSession& session)
    {
        std::optional<XWindow> main;
        XSession::WaitUntil([&] { return (main = MainWindow(session)).has_value(); });
        return main;
    }

    // One click on the docked icon; true when the window shows.
    bool ShowFromTray(const XSession& session, const XWindow& main)
    {
        std::optional<XWindow> icon;
        if (!XSession::WaitUntil([&] { return (icon = DockedIcon(session)).has_value(); })) return false;
        ClickIcon(session, *icon);
        return XSession::WaitUntil([&] { return Viewable(session, main.id); });
    }

    TempFolder folder;
    std::string exe = (folder / "pellora").string();
    fs::path systemConfig = folder / "xdg-system";
    fs::path userConfig = folder / "xdg-user";
    uint16_t port = FreePort();

private:
    pid_t pid_ = -1;
    int runs_ = 0;
    std::string lastErr_, lastOut_;
};

XSession::Options WithTray()
{
    return {};
}

TEST_F(DesktopSessionTest, GoesToTheTrayAndComesBackOnAClick)
{
    XSession session(WithTray(), folder.path());
    ASSERT_TRUE(session.Ok());
    // A first start: no settings file, so the window opens centred (and listens on port 82).
    Launch(session);
    std::optional<XWindow> icon;
    ASSERT_TRUE(XSession::WaitUntil([&] { return (icon = DockedIcon(session)).has_value(); })) << Stderr();
    std::optional<XWindow> main = WaitForMainWindow(session);
    ASSERT_TRUE(main);
    ASSERT_TRUE(XSession::WaitUntil([&] { return InTray(session, main->id); })) << "hidden: no task-bar entry";

    ASSERT_TRUE(ShowFromTray(session, *main));
    EXPECT_TRUE(XSession::WaitUntil([&] { return !DockedIcon(session); })) << "the icon goes while the window shows";
    // Centred on the whole desktop (the tray's panel does not count).
    const auto centred = [](const Rect& r) { return r.left == 640 - r.width / 2 && r.top == 512 - r.height / 2; };
    EXPECT_TRUE(XSession::WaitUntil([&] { return centred(OuterRect(session, main->id)); }, 3000))
        << OuterRect(session, main->id);
    const Rect outer = OuterRect(session, main->id);
    EXPECT_GT(outer.width, 402) << "the frame comes on top of the 402-pixel client area";

    // The window as it shows, for the README and for a look.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // the first activity lines
    EXPECT_TRUE(SaveScreenshot(session, outer, fs::path(PELLORA_ARTIFACTS) / "window.png"));

    // Minimising sends it back to the tray.
    session.Run("xdotool windowminimize " + main->id);
    ASSERT_TRUE(XSession::WaitUntil([&] { return (icon = DockedIcon(session)).has_value(); }));
    EXPECT_TRUE(XSession::WaitUntil([&] { return !Viewable(session, main->id); }));

    // The tray host restarts: the icon comes back within the 2.1 s of a host check.
    session.StopTrayHost();
    EXPECT_TRUE(XSession::WaitUntil([&] { return !DockedIcon(session); }));
    session.StartTrayHost();
    ASSERT_TRUE(XSession::WaitUntil([&] { return (icon = DockedIcon(session)).has_value(); }));
    ASSERT_TRUE(XSession::WaitUntil([&] { return !Viewable(session, main->id); }));
    EXPECT_TRUE(ShowFromTray(session, *main)) << "and it still works";

    EXPECT_EQ(Stop(SIGTERM), 0) << Stderr();
    const std::string settings = ReadBytes(exe + ".ini");
    EXPECT_NE(settings.find("serviceport=82\nstartonwindows=0\nleft="), std::string::npos) << settings;
}

TEST_F(DesktopSessionTest, WithoutATrayHostTheWindowStaysOnTheTaskBarUntilOneComes)
{
    XSession::Options options;
    options.trayHost = false;
    XSession session(options, folder.path());
    ASSERT_TRUE(session.Ok());
    WriteSettings("");
    Launch(session);
    std::optional<XWindow> main = WaitForMainWindow(session);
    ASSERT_TRUE(main);
    ASSERT_TRUE(XSession::WaitUntil([&] { return WmState(session, main->id) == "Iconic"; }))
        << "minimised, with its task-bar entry";
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(WmState(session, main->id), "Iconic") << "and never hidden";

    session.StartTrayHost();
    EXPECT_TRUE(XSession::WaitUntil([&] { return DockedIcon(session).has_value(); }));
    EXPECT_TRUE(XSession::WaitUntil([&] { return WmState(session, main->id).empty(); })) << "now in the tray";
    EXPECT_EQ(Stop(SIGTERM), 0) << Stderr();
}

TEST_F(DesktopSessionTest, NewWindowsLeftUnfocusedStillGoToTheTray)
{
    XSession::Options options;
    options.focusNewWindows = false;
    XSession session(options, folder.path());
    ASSERT_TRUE(session.Ok());
    WriteSettings("");
    Launch(session);
    ASSERT_TRUE(XSession::WaitUntil([&] { return DockedIcon(session).has_value(); })) << Stderr();
    std::optional<XWindow> main = WaitForMainWindow(session);
    ASSERT_TRUE(main);
    EXPECT_TRUE(XSession::WaitUntil([&] { return InTray(session, main->id); }));

    // A click on the icon shows it; nothing makes it vanish after that.
    ASSERT_TRUE(ShowFromTray(session, *main));
    Click(session, OuterRect(session, main->id).left + 100, OuterRect(session, main->id).top + 120);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(Viewable(session, main->id));
    EXPECT_EQ(Stop(SIGINT), 0) << Stderr();
}

TEST_F(DesktopSessionTest, TheCheckBoxWritesAndRemovesTheAutostartEntry)
{
    XSession session(WithTray(), folder.path());
    ASSERT_TRUE(session.Ok());
    WriteSettings("");
    const auto clickCheckBox = [&](const XWindow& main) {
        const std::string info = session.Run("xwininfo -id " + main.id);
        const auto field = [&](const std::string& name) {
            return std::stoi(info.substr(info.find(name) + name.size()));
        };
        // The box itself, at 8,32 in the client area.
        Click(session, field("Absolute upper-left X:") + 14, field("Absolute upper-left Y:") + 40);
    };
    const fs::path systemEntry = systemConfig / "autostart" / "Pellora.desktop";
    const fs::path userEntry = userConfig / "autostart" / "Pellora.desktop";

    for (const bool systemWritable : {true, false}) {
        SCOPED_TRACE(systemWritable ? "machine-wide folder" : "a file in place of the machine-wide folder");
        if (!systemWritable) {
            fs::remove_all(systemConfig);
            WriteBytes(systemConfig, "not a folder");
        }
        const fs::path entry = systemWritable ? systemEntry : userEntry;
        Launch(session);
        std::optional<XWindow> icon;
        ASSERT_TRUE(XSession::WaitUntil([&] { return (icon = DockedIcon(session)).has_value(); })) << Stderr();
        std::optional<XWindow> main = WaitForMainWindow(session);
        ASSERT_TRUE(main);
        ASSERT_TRUE(XSession::WaitUntil([&] { return InTray(session, main->id); }));
        ASSERT_TRUE(ShowFromTray(session, *main)) << Stderr();

        clickCheckBox(*main);
        ASSERT_TRUE(XSession::WaitUntil([&] { return fs::exists(entry); }));
        EXPECT_NE(ReadBytes(entry).find("Exec=\"" + exe + "\""), std::string::npos);
        clickCheckBox(*main);
        EXPECT_TRUE(XSession::WaitUntil([&] { return !fs::exists(entry); }));
        clickCheckBox(*main);
        ASSERT_TRUE(XSession::WaitUntil([&] { return fs::exists(entry); }));
        EXPECT_EQ(Stop(SIGHUP), 0) << Stderr();
        EXPECT_NE(ReadBytes(exe + ".ini").find("startonwindows=1\n"), std::string::npos);
        WriteSettings(""); // unchecked again for the next round
        fs::remove(entry);
    }
}

TEST_F(DesktopSessionTest, TheWindowComesBackWhereItWasClosed)
{
    XSession session(WithTray(), folder.path());
    ASSERT_TRUE(session.Ok());
    const auto showWindow = [&]() -> std::optional<XWindow> {
        std::optional<XWindow> icon;
        if (!XSession::WaitUntil([&] { return (icon = DockedIcon(session)).has_value(); })) return std::nullopt;
        std::optional<XWindow> main = WaitForMainWindow(session);
        if (!main || !XSession::WaitUntil([&] { return InTray(session, main->id); })) return std::nullopt;
        if (!ShowFromTray(session, *main)) return std::nullopt;
        return main;
    };
    const auto storedRect = [&] {
        const std::string text = ReadBytes(exe + ".ini");
        Rect r;
        std::sscanf(text.substr(text.find("left=")).c_str(), "left=%d\ntop=%d\nwidth=%d\nheight=%d", &r.left, &r.top,
                    &r.width, &r.height);
        return r;
    };

    // Start then close: the same four values come back.
    WriteSettings("startonwindows=0\nleft=300\ntop=200\nwidth=520\nheight=280\n");
    Launch(session);
    std::optional<XWindow> main = showWindow();
    ASSERT_TRUE(main) << Stderr();
    // The window manager may map it elsewhere for a moment before it takes the stored place.
    EXPECT_TRUE(XSession::WaitUntil(
        [&] {
            return OuterRect(session, main->id) == Rect{300, 200, 520, 280};
        },
        3000))
        << OuterRect(session, main->id);
    ClickCloseBox(session, OuterRect(session, main->id));
    ASSERT_EQ(Stop(0), 0) << Stderr();
    EXPECT_EQ(storedRect(), (Rect{300, 200, 520, 280}));

    // Moved, closed with the close box, started again: it opens where it was.
    Launch(session);
    main = showWindow();
    ASSERT_TRUE(main);
    session.Run("xdotool windowmove " + main->id + " 420 330");
    ASSERT_TRUE(XSession::WaitUntil([&] { return OuterRect(session, main->id).left != 300; }));
    Rect moved = OuterRect(session, main->id);
    ASSERT_TRUE(XSession::WaitUntil([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const Rect now = OuterRect(session, main->id);
        return std::exchange(moved, now) == now;
    }));
    ClickCloseBox(session, moved);
    ASSERT_EQ(Stop(0), 0) << Stderr();
    EXPECT_EQ(storedRect(), moved);
    EXPECT_EQ(moved.width, 520);

    Launch(session);
    main = showWindow();
    ASSERT_TRUE(main);
    EXPECT_TRUE(XSession::WaitUntil([&] { return OuterRect(session, main->id) == moved; }, 3000))
        << OuterRect(session, main->id);
    EXPECT_EQ(Stop(SIGTERM), 0);
}

TEST_F(DesktopSessionTest, WhenTheXServerDiesAtMostTheLastSecondIsLost)
{
    auto session = std::make_unique<XSession>(WithTray(), folder.path());
    ASSERT_TRUE(session->Ok());
    WriteSettings("");
    Launch(*session);
    ASSERT_TRUE(XSession::WaitUntil([&] { return !ConnectionRefused("127.0.0.1", port); })) << Stderr();
    PostForm(port, "/add", "task=survives&person=me&date=today");
    // The once-a-second save has written it.
    ASSERT_TRUE(
        XSession::WaitUntil([&] { return StoredTasks(exe + ".dat") == std::vector<std::string>{"survives"}; }, 5000));
    session->KillServer();
    EXPECT_NE(Stop(0, 15000), -1) << "the program ends with its display";
    EXPECT_EQ(StoredTasks(exe + ".dat"), std::vector<std::string>{"survives"});
}

TEST_F(DesktopSessionTest, WithoutAnXDisplayItRunsWithoutAWindowAndSaysWhy)
{
    struct Case {
        const char* name;
        std::string display, wayland, says;
    };
    const std::vector<Case> cases = {
        {"only Wayland", "", "wayland-0", "only the Wayland display \"wayland-0\""},
        {"an X display that does not open", ":97531", "", "cannot open the X display \":97531\""},
        {"no display at all", "", "", ""},
    };
    WriteSettings("");
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string err = (folder / ("nodisplay" + std::to_string(++round) + ".err")).string();
        const std::string out = (folder / ("nodisplay" + std::to_string(round) + ".out")).string();
        const pid_t child = ::fork();
        if (child == 0) {
            if (c.display.empty())
                ::unsetenv("DISPLAY");
            else
                ::setenv("DISPLAY", c.display.c_str(), 1);
            if (c.wayland.empty())
                ::unsetenv("WAYLAND_DISPLAY");
            else
                ::setenv("WAYLAND_DISPLAY", c.wayland.c_str(), 1);
            ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
            ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
            ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ASSERT_TRUE(
            XSession::WaitUntil([&] { return ReadBytes(out).find("> server activated.") != std::string::npos; }));
        ::kill(child, SIGTERM);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        const std::string said = ReadBytes(err);
        if (c.says.empty())
            EXPECT_EQ(said.find("running without a window"), std::string::npos) << said;
        else
            EXPECT_NE(said.find("pellora: running without a window: "), std::string::npos) << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
    }
}

} // namespace
