// Our X11 requests against a real X server (Xvfb): the tray-host watcher numbers every new owner of
// the tray selection, also one that reuses the window id of the last, and the frame extents of a
// window not yet shown come from the window manager when one runs.
#include "platform/desktop/frame_extents.h"
#include "platform/desktop/tray_host_watcher.h"
#include "platform/desktop/wm_state.h"
#include "platform/desktop/x11_connection.h"
#include "tests/support/temp_folder.h"
#include "tests/support/x_session.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <chrono>
#include <thread>

using namespace pellora;

namespace {

// A window of a second client that takes the tray selection, as a tray host does.
class FakeTrayHost {
public:
    FakeTrayHost() : x11_(std::make_unique<X11Connection>()) {}

    uint32_t NewWindow()
    {
        xcb_connection_t* c = x11_->Get();
        const uint32_t window = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, x11_->RootWindow(), 0, 0, 100, 50, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        const char name[] = "test";
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 4, name);
        xcb_flush(c);
        return window;
    }
    void Own(uint32_t window)
    {
        xcb_set_selection_owner(x11_->Get(), window, x11_->Atom("_NET_SYSTEM_TRAY_S0"), XCB_CURRENT_TIME);
        xcb_aux_sync();
    }
    void Destroy(uint32_t window)
    {
        xcb_destroy_window(x11_->Get(), window);
        xcb_aux_sync();
    }
    // The host's process ends: its connection closes.
    void Quit() { x11_.reset(); }

private:
    void xcb_aux_sync()
    {
        // A round trip: everything sent before has been carried out.
        free(xcb_get_input_focus_reply(x11_->Get(), xcb_get_input_focus(x11_->Get()), nullptr));
    }
    std::unique_ptr<X11Connection> x11_;
};

TEST(X11, TheWatcherNumbersEveryNewTrayHost)
{
    TempFolder folder;
    XSession session({.windowManager = false, .focusNewWindows = true, .trayHost = false}, folder.path());
    ASSERT_TRUE(session.Ok());
    ::setenv("DISPLAY", session.Display().c_str(), 1);
    X11Connection x11;
    ASSERT_TRUE(x11.Ok()) << x11.Error();
    TrayHostWatcher watcher(x11);
    EXPECT_EQ(watcher.CurrentHost(), 0u);

    FakeTrayHost host;
    const uint32_t window = host.NewWindow();
    host.Own(window);
    const uint64_t first = watcher.CurrentHost();
    EXPECT_NE(first, 0u);
    EXPECT_EQ(watcher.OwnerWindow(), window);
    host.Own(window); // the same host taking it again
    EXPECT_EQ(watcher.CurrentHost(), first);

    host.Destroy(window);
    EXPECT_EQ(watcher.CurrentHost(), 0u);

    // A new owner with the same window id as the last: a new host all the same. Between two looks
    // the old one ended and the new one came.
    const uint32_t second = host.NewWindow();
    host.Own(second);
    host.Destroy(second);
    FakeTrayHost restarted;
    const uint32_t third = restarted.NewWindow();
    restarted.Own(third);
    const uint64_t now = watcher.CurrentHost();
    EXPECT_NE(now, 0u);
    EXPECT_NE(now, first);

    // The host's process ends without letting go. The server learns of the closed connection in its
    // own time, so the watcher is asked until it sees the host gone, within a bound.
    restarted.Quit();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (watcher.CurrentHost() != 0u && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(watcher.CurrentHost(), 0u);
}

TEST(X11, ADisplayThatDoesNotOpenSaysWhy)
{
    ::setenv("DISPLAY", ":97531", 1);
    std::string reason;
    EXPECT_FALSE(X11Connection::DisplayOpens(reason));
    EXPECT_NE(reason.find("cannot open the X display \":97531\""), std::string::npos) << reason;
    ::unsetenv("DISPLAY");
    EXPECT_FALSE(X11Connection::DisplayOpens(reason));
    EXPECT_EQ(reason, "DISPLAY is not set");
}

TEST(X11, TheFrameOfAWindowNotYetShownComesFromTheWindowManager)
{
    TempFolder folder;
    for (const bool manager : {false, true}) {
        SCOPED_TRACE(manager ? "openbox" : "no window manager");
        XSession session({.windowManager = manager, .focusNewWindows = true, .trayHost = false}, folder.path());
        ASSERT_TRUE(session.Ok());
        ::setenv("DISPLAY", session.Display().c_str(), 1);
        X11Connection x11;
        ASSERT_TRUE(x11.Ok());
        FakeTrayHost client; // any client's window will do
        const uint32_t window = client.NewWindow();
        const std::optional<FrameExtents> frame = RequestFrameExtents(x11, window, 2000);
        if (manager) {
            ASSERT_TRUE(frame.has_value());
            EXPECT_GT(frame->top, frame->bottom) << "a title bar on top";
            EXPECT_EQ(ReadFrameExtents(x11, window), frame);
        } else {
            EXPECT_FALSE(frame.has_value());
        }
        EXPECT_EQ(ReadWmState(x11, window), WmState::Withdrawn) << "never mapped";
    }
}

} // namespace
