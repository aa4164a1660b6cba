// The tray icon component against a recorder of its shell calls: the icon's add, modify and delete
// calls and the flags and tip they carry, the message table, the hover countdown, the look for the
// notification area's host, and minimising and restoring the application with each option.
#include "kit/tray_icon.h"
#include "tests/kit/recording_notification_area.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QPixmap>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

using namespace pellora;

namespace {

using Calls = std::vector<std::string>;

// A solid 32 by 32 image; tests tell icons apart by QIcon::cacheKey, and the colour only makes
// them look different.
QIcon SomeIcon(Qt::GlobalColor colour = Qt::red)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

// Each test gets a fresh recorder in area. The component reaches the shell only through it, so
// area's calls and the events list are all that a test can observe.
class TrayIconTest : public ::testing::Test {
protected:
    // A component made as the window makes it, with its settings applied while loading.
    std::unique_ptr<TrayIcon> Make(bool visible = true, QObject* owner = nullptr)
    {
        // The third argument starts the component loading, so SetIcon and SetVisible only record
        // settings. Loaded() then applies them together, which is why the first add already
        // carries the image flag.
        auto icon = std::make_unique<TrayIcon>(area, owner, true);
        icon->SetIcon(SomeIcon());
        icon->SetVisible(visible);
        icon->Loaded();
        return icon;
    }

    // Every event of the component, in order, as text.
    void Watch(TrayIcon& icon)
    {
        // Any button other than left or right prints as M. The shift state prints as its integer,
        // so a test checks the exact sum of key and button bits.
        const auto name = [](MouseButton button) {
            return button == MouseButton::Left ? "L" : button == MouseButton::Right ? "R" : "M";
        };
        icon.onClick = [this](QObject*) { events.push_back("click"); };
        icon.onDblClick = [this](QObject*) { events.push_back("dblclick"); };
        icon.onMouseDown = [this, name](QObject*, MouseButton b, ShiftState s, int x, int y) {
            events.push_back(std::string("down ") + name(b) + " " + std::to_string(s) + " " + std::to_string(x) + "," +
                             std::to_string(y));
        };
        // Only the press records the pointer position, so the expected text for a release carries
        // the button and state alone.
        icon.onMouseUp = [this, name](QObject*, MouseButton b, ShiftState s, int, int) {
            events.push_back(std::string("up ") + name(b) + " " + std::to_string(s));
        };
        icon.onMouseMove = [this](QObject*, ShiftState, int x, int y) {
            events.push_back("move " + std::to_string(x) + "," + std::to_string(y));
        };
        icon.onMinimize = [this](QObject*) { events.push_back("minimize"); };
        icon.onRestore = [this](QObject*) { events.push_back("restore"); };
        icon.onShow = [this](QObject*) { events.push_back("show"); };
        icon.onHide = [this](QObject*) { events.push_back("hide"); };
        icon.onMouseEnter = [this](QObject*) { events.push_back("enter"); };
        icon.onMouseLeave = [this](QObject*) { events.push_back("leave"); };
    }

    // Like area.Take(), reading the events clears them, so each expectation covers only what
    // happened since the one before.
    std::vector<std::string> TakeEvents() { return std::exchange(events, {}); }

    RecordingNotificationArea area;
    std::vector<std::string> events;
};

// ---- The icon ----------------------------------------------------------------------------------

TEST_F(TrayIconTest, CreationMakesTheHiddenWindowAndLooksForTheHostOnly)
{
    TrayIcon icon(area);
    // The icon starts invisible, so no add is made yet; the host is looked up once.
    EXPECT_EQ(area.Take(), (Calls{"create window", "find tray"}));
    EXPECT_EQ(icon.version.toStdString(), "r1.05/kit@pellora.example");
    EXPECT_FALSE(icon.Visible());
    EXPECT_FALSE(icon.IconShown());
    EXPECT_TRUE(icon.AutoShowIcon());
    EXPECT_TRUE(icon.AutoHideIcon());
    EXPECT_FALSE(icon.DoNotHide());
    EXPECT_FALSE(icon.HideTitle());
    EXPECT_FALSE(icon.MinimizeOnStartup());
    EXPECT_EQ(icon.HintDelay(), 500u);
    EXPECT_TRUE(icon.Hint().isEmpty());
    EXPECT_TRUE(icon.Icon().isNull());
    EXPECT_EQ(icon.PopupMenu(), nullptr);
    // Later tests call area.onMinimize and area.onRestore to act as the application.
    EXPECT_TRUE(area.onMinimize && area.onRestore) << "the application's minimise and restore are the component's";
}

TEST_F(TrayIconTest, VisibleAddsOnceAndDeletesOnce)
{
    TrayIcon icon(area);
    area.Take();
    // The flag is already off and no icon is present, so the setter makes no shell call.
    icon.SetVisible(false); // already off, icon absent: no call
    EXPECT_EQ(area.Take(), Calls{});

    icon.SetVisible(true);
    EXPECT_EQ(area.Take(), (Calls{"add M"})) << "no icon of its own and none of the application: no image flag";
    EXPECT_TRUE(icon.IconShown());
    // The record carries the window handle 42 that the recorder's CreateMessageWindow returned,
    // and id 0.
    EXPECT_EQ(area.lastRecord.size, 488u);
    EXPECT_EQ(area.lastRecord.callbackMessage, 1025u);
    EXPECT_EQ(area.lastRecord.window, 42u);
    EXPECT_EQ(area.lastRecord.id, 0u);

    icon.SetVisible(true); // the second write does nothing
    EXPECT_EQ(area.Take(), Calls{});

    // Changing the image while the icon is shown is a modify with message and image flags, not a
    // second add.
    icon.SetIcon(SomeIcon());
    EXPECT_EQ(area.Take(), (Calls{"modify MI"}));
    icon.SetVisible(false);
    EXPECT_EQ(area.Take(), (Calls{"delete"}));
    EXPECT_FALSE(icon.IconShown());
    icon.SetVisible(false);
    EXPECT_EQ(area.Take(), Calls{});
}

TEST_F(TrayIconTest, AnEmptyIconShowsTheApplicationsIcon)
{
    area.appIcon = SomeIcon(Qt::blue);
    TrayIcon icon(area);
    icon.SetVisible(true);
    EXPECT_EQ(area.Take().back(), "add MI");
    // With no icon of its own, the add sends the application's QIcon itself; an icon set later is
    // sent in the next modify.
    EXPECT_EQ(area.lastRecord.icon.cacheKey(), area.appIcon.cacheKey());

    const QIcon own = SomeIcon(Qt::green);
    icon.SetIcon(own);
    EXPECT_EQ(area.lastRecord.icon.cacheKey(), own.cacheKey());
}

TEST_F(TrayIconTest, AFailedAddIsTriedAgainByTheNextUpdate)
{
    area.host = 0;
    TrayIcon icon(area);
    icon.SetIcon(SomeIcon());
    // The SetIcon above made no call because the icon was not yet visible, which is why the call
    // list below holds only two adds.
    icon.SetVisible(true);
    EXPECT_FALSE(icon.IconShown());
    area.host = 7;
    // The update sees that the icon is not shown and tries the add again instead of a modify,
    // which the recorder would refuse with no icon present.
    icon.SetIcon(SomeIcon());
    EXPECT_TRUE(icon.IconShown());
    EXPECT_EQ(area.Take(), (Calls{"create window", "find tray", "add MI", "add MI"}));
}

TEST_F(TrayIconTest, TheTipIsCutTo127CharactersAndAChangeClearsItFirst)
{
    auto icon = Make();
    area.Take();

    const QString longHint(200, QChar('h'));
    // 200 characters go in and 127 reach the record; the tip flag makes the recorder print the
    // text.
    icon->SetHint(longHint); // from empty: one call
    EXPECT_EQ(area.Take(), (Calls{"modify MIT tip=" + std::string(127, 'h')}));
    EXPECT_EQ(icon->Hint(), longHint) << "the component keeps the whole hint";

    icon->SetHint("second"); // from one text to another: the tip goes, then the new one comes
    EXPECT_EQ(area.Take(), (Calls{"modify MI", "modify MIT tip=second"}));

    icon->SetHint("");
    // Emptying the hint also gives two calls, and neither carries the tip flag.
    EXPECT_EQ(area.Take(), (Calls{"modify MI", "modify MI"}));
}

TEST_F(TrayIconTest, WhileLoadingNothingReachesTheShellUntilLoaded)
{
    TrayIcon icon(area, nullptr, true);
    icon.SetIcon(SomeIcon());
    icon.SetVisible(true);
    icon.SetHint("tip");
    EXPECT_EQ(area.Take(), (Calls{"create window", "find tray"}));
    icon.Loaded();
    // Loaded sends a single add with message, image and tip flags together, not one call per
    // setter.
    EXPECT_EQ(area.Take(), (Calls{"add MIT tip=tip"}));
}

TEST_F(TrayIconTest, MinimizeOnStartupMinimisesTheOwnerAndHidesTheApplication)
{
    QWidget form;
    TrayIcon icon(area, &form, true);
    icon.SetIcon(SomeIcon());
    icon.SetMinimizeOnStartup(true);
    area.Take();
    icon.Loaded();
    EXPECT_TRUE(form.windowState().testFlag(Qt::WindowMinimized));
    // Loaded looks for the host, hides the application and only then adds the icon. Minimise on
    // startup also turns Visible on and marks the application as hidden by the component.
    EXPECT_EQ(area.Take(), (Calls{"find tray", "window hide", "add MI"}));
    EXPECT_TRUE(icon.Visible());
    EXPECT_TRUE(icon.HiddenByComponent());

    // Not a window: loading fails as an invalid type cast.
    QObject plain;
    TrayIcon orphan(area, &plain, true);
    orphan.SetMinimizeOnStartup(true);
    // The owner is a plain QObject, not a QWidget, so Loaded throws std::invalid_argument.
    EXPECT_THROW(orphan.Loaded(), std::invalid_argument);
}

TEST_F(TrayIconTest, DestructionDeletesTheShownIconAndTheWindow)
{
    {
        auto icon = Make();
        area.Take();
    }
    // The icon is deleted before the window is destroyed, and the minimise handler is cleared from
    // the recorder.
    EXPECT_EQ(area.Take(), (Calls{"delete", "destroy window 42"}));
    EXPECT_FALSE(area.HasWindow());
    EXPECT_FALSE(area.onMinimize) << "no handler left behind";

    // With no host the add fails, so the icon is never shown and destruction sends no delete.
    area.host = 0;
    {
        auto icon = Make();
    }
    EXPECT_EQ(area.Take(), (Calls{"create window", "find tray", "add MI", "destroy window 42"}))
        << "an icon that was never shown is not deleted";
}

// ---- Messages ----------------------------------------------------------------------------------

TEST_F(TrayIconTest, MouseMessagesBecomeEventsAsTheTableSays)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> messages;
        Calls events;
    };
    // Shift and Ctrl are down; the left button adds 8, the right 16, the middle 32.
    const std::vector<Case> cases = {
        {"left click", {WM_LBUTTONDOWN, WM_LBUTTONUP}, {"down L 13 300,40", "click", "up L 13"}},
        {"double click",
         {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP},
         {"down L 13 300,40", "click", "up L 13", "dblclick", "up L 13"}},
        {"release without its press", {WM_LBUTTONUP}, {"up L 13"}},
        {"right click", {WM_RBUTTONDOWN, WM_RBUTTONUP}, {"down R 21 300,40", "up R 21"}},
        {"middle click", {WM_MBUTTONDOWN, WM_MBUTTONUP}, {"down M 37 300,40", "up M 37"}},
        {"right and middle double clicks", {WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK}, {"dblclick", "dblclick"}},
        {"a move", {WM_MOUSEMOVE}, {"move 300,40"}},
        {"anything else", {0x0201 + 100}, {}},
    };
    // The cases share one icon and run in order; each starts once the previous case's events have
    // been taken.
    auto icon = Make();
    Watch(*icon);
    area.cursor = {300, 40};
    // Shift and Ctrl together give 5, so the left press prints 13 (5 plus 8), the right 21 and the
    // middle 37.
    area.keys = Qt::ShiftModifier | Qt::ControlModifier;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const uint32_t message : c.messages) area.Mouse(message);
        EXPECT_EQ(TakeEvents(), c.events);
    }
}

TEST_F(TrayIconTest, OnlyTheRightPressOpensThePopupMenu)
{
    auto icon = Make();
    Watch(*icon);
    // No keys are down and the cursor is at its default, so the state is 16, the right button
    // alone, at 0,0.
    area.Mouse(WM_RBUTTONDOWN); // no menu: the press only
    EXPECT_EQ(TakeEvents(), (Calls{"down R 16 0,0"}));

    QMenu menu;
    menu.addAction("Open");
    icon->SetPopupMenu(&menu);
    area.cursor = {50, 60};
    area.Mouse(WM_LBUTTONDOWN);
    area.Mouse(WM_MBUTTONDOWN);
    EXPECT_FALSE(menu.isVisible());
    area.Mouse(WM_RBUTTONDOWN);
    EXPECT_TRUE(menu.isVisible());
    // The menu opens at the pointer position read at the press.
    EXPECT_EQ(menu.pos(), QPoint(50, 60));
    menu.hide();
}

TEST_F(TrayIconTest, TheSessionMayEndAndItsEndRemovesTheIcon)
{
    auto icon = Make();
    area.Take();
    // The query answers 1, letting the session end.
    EXPECT_EQ(area.Send(WM_QUERYENDSESSION), 1);
    // wParam 0 means the end was called off: the result is 0 and the icon is left alone.
    EXPECT_EQ(area.Send(WM_ENDSESSION, 0), 0);
    EXPECT_EQ(area.Take(), Calls{}) << "the end was called off";
    // With wParam 1 the session really ends and the icon is deleted from the area.
    area.Send(WM_ENDSESSION, 1);
    EXPECT_EQ(area.Take(), (Calls{"delete"}));
    EXPECT_TRUE(icon->IconShown()) << "removing leaves the flag as it was";
    // A message the component does not handle returns 0.
    EXPECT_EQ(area.Send(0x0010 /* WM_CLOSE */), 0);
}

// ---- The poll timer ------------------------------------------------------------------------------

TEST_F(TrayIconTest, TheHoverCountdownRaisesEnterAndLeaveOnMovesAlongBothAxes)
{
    auto icon = Make();
    Watch(*icon);
    // Each tick reads the cursor from area, so setting the cursor first stands in for the pointer
    // moving.
    const auto tickAt = [&](int x, int y) {
        area.cursor = {x, y};
        icon->PollTick();
    };
    tickAt(10, 10);
    EXPECT_EQ(TakeEvents(), Calls{}) << "no move over the icon yet";

    // The move message itself raises a move at the current cursor, 10,10, and sets the countdown
    // to 2.
    area.Mouse(WM_MOUSEMOVE); // over the icon: the countdown is 2
    EXPECT_EQ(icon->HoverCountdown(), 2);
    tickAt(10, 10); // resting: nothing
    tickAt(20, 10); // horizontal only: not a move
    tickAt(20, 30); // vertical only: not a move
    EXPECT_EQ(TakeEvents(), (Calls{"move 10,10"}));
    // A tick counts as a move only when both x and y differ from the last tick, so the three ticks
    // above leave the countdown at 2.
    EXPECT_EQ(icon->HoverCountdown(), 2);

    tickAt(21, 31);
    // 21,31 differs on both axes from 20,30: the countdown goes from 2 to 1, and that first step
    // raises enter.
    EXPECT_EQ(TakeEvents(), (Calls{"enter"}));
    EXPECT_EQ(icon->HoverCountdown(), 1);
    tickAt(22, 32);
    EXPECT_EQ(TakeEvents(), Calls{}) << "inside already";
    // The next diagonal step takes the countdown from 1 to 0 with no event.
    EXPECT_EQ(icon->HoverCountdown(), 0);
    tickAt(22, 32); // resting on the icon raises no leave
    EXPECT_EQ(TakeEvents(), Calls{});
    tickAt(23, 33);
    // A diagonal move with the countdown at 0 raises leave and clears PointerInside.
    EXPECT_EQ(TakeEvents(), (Calls{"leave"}));
    EXPECT_FALSE(icon->PointerInside());
    tickAt(24, 34);
    // After the leave, moves raise nothing until another move message sets the countdown again.
    EXPECT_EQ(TakeEvents(), Calls{});
}

TEST_F(TrayIconTest, EveryTwentyFirstTickLooksForTheHostAndAddsTheIconToANewOne)
{
    auto icon = Make();
    area.Take();
    // Ticks 1 to 20 make no shell call; only the 21st looks for the host.
    for (int tick = 0; tick < 20; ++tick) icon->PollTick();
    EXPECT_EQ(area.Take(), Calls{});
    icon->PollTick();
    EXPECT_EQ(area.Take(), (Calls{"find tray"})) << "the same host: nothing to do";

    area.host = 2; // the panel restarted
    for (int tick = 0; tick < 21; ++tick) icon->PollTick();
    // The host answers 2 instead of 1, so the icon is added to the new host.
    EXPECT_EQ(area.Take(), (Calls{"find tray", "add MI"}));
    EXPECT_TRUE(icon->IconShown());

    area.host = 0; // gone: the add fails and the flag stays off
    // The recorder's icon is treated as gone along with its host.
    area.iconThere = false;
    for (int tick = 0; tick < 21; ++tick) icon->PollTick();
    // The add is still tried, fails with host 0, and IconShown stays off.
    EXPECT_EQ(area.Take(), (Calls{"find tray", "add MI"}));
    EXPECT_FALSE(icon->IconShown());

    area.host = 3;
    for (int tick = 0; tick < 21; ++tick) icon->PollTick();
    // The next look finds host 3, and this time the add succeeds.
    EXPECT_TRUE(icon->IconShown());
}

// ---- Minimise and restore ------------------------------------------------------------------------

TEST_F(TrayIconTest, MinimiseAndRestoreWithEachOption)
{
    struct Case {
        const char* name;
        std::function<void(TrayIcon&)> set;
        Calls minimizeCalls, minimizeEvents, restoreCalls, restoreEvents;
    };
    // Make leaves the icon shown, so the default minimise sends a modify, not an add, and the
    // restore deletes it while AutoHideIcon is on. DoNotHide skips the host look, the hide and
    // every icon call. HideTitle empties the title on minimise and sets it back before the window
    // is shown.
    const std::vector<Case> cases = {
        {"as the window uses it",
         [](TrayIcon&) {},
         {"window minimize", "find tray", "window hide", "modify MI"},
         {"minimize", "hide"},
         {"window restore", "window show", "delete"},
         {"restore", "show"}},
        {"DoNotHide: the task-bar entry stays",
         [](TrayIcon& i) { i.SetDoNotHide(true); },
         {"window minimize"},
         {"minimize"},
         {"window restore"},
         {"restore"}},
        {"AutoShowIcon off",
         [](TrayIcon& i) { i.SetAutoShowIcon(false); },
         {"window minimize", "find tray", "window hide"},
         {"minimize", "hide"},
         {"window restore", "window show", "delete"},
         {"restore", "show"}},
        {"AutoHideIcon off",
         [](TrayIcon& i) { i.SetAutoHideIcon(false); },
         {"window minimize", "find tray", "window hide", "modify MI"},
         {"minimize", "hide"},
         {"window restore", "window show"},
         {"restore", "show"}},
        {"HideTitle",
         [](TrayIcon& i) { i.SetHideTitle(true); },
         {"window minimize", "find tray", "window hide", "modify MI", "title="},
         {"minimize", "hide"},
         {"window restore", "title=Pellora", "window show", "delete"},
         {"restore", "show"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh recorder per case resets host, title, calls and handlers. The previous case's
        // icon was already destroyed when its iteration ended.
        area = RecordingNotificationArea();
        auto icon = Make();
        // The option is set before Watch and Take, so any calls or events it causes are dropped.
        c.set(*icon);
        Watch(*icon);
        area.Take();
        area.onMinimize();
        EXPECT_EQ(area.Take(), c.minimizeCalls);
        EXPECT_EQ(TakeEvents(), c.minimizeEvents);
        area.onRestore();
        EXPECT_EQ(area.Take(), c.restoreCalls);
        EXPECT_EQ(TakeEvents(), c.restoreEvents);
        // In every case the restore clears the mark that the component hid the application.
        EXPECT_FALSE(icon->HiddenByComponent());
    }
}

TEST_F(TrayIconTest, ARestoredTitleIsNotPutBackOverANewOne)
{
    auto icon = Make();
    icon->SetHideTitle(true);
    area.onMinimize();
    EXPECT_EQ(area.title, "");
    // The application is renamed while it is minimised.
    area.title = "Renamed";
    area.onRestore();
    // The restore does not write the saved title over a title changed in the meantime.
    EXPECT_EQ(area.title, "Renamed");
    area.onMinimize(); // the saved title is still the old one: nothing is saved over it
    EXPECT_EQ(area.title, "Renamed");
}

TEST_F(TrayIconTest, RestoringWhatTheComponentDidNotHideShowsNothing)
{
    auto icon = Make();
    Watch(*icon);
    area.Take();
    // The component never hid the application, so the restore only restores the window: there is
    // no show, and no delete even though the icon is shown.
    area.onRestore();
    EXPECT_EQ(area.Take(), (Calls{"window restore"}));
    EXPECT_EQ(TakeEvents(), (Calls{"restore"}));
}

// Without a host the window would be hidden with no icon to bring it back: it stays on the task bar.
TEST_F(TrayIconTest, WithoutAHostTheWindowStaysOnTheTaskBarUntilOneComes)
{
    // With no host, the add in Make fails and the icon is not shown.
    area.host = 0;
    auto icon = Make();
    area.Take();
    area.onMinimize();
    // The minimise tries the add again and it fails, so the window is minimised but not hidden.
    EXPECT_EQ(area.Take(), (Calls{"window minimize", "find tray", "add MI"}));
    EXPECT_TRUE(icon->KeptOnTaskBar());
    EXPECT_TRUE(icon->HiddenByComponent());

    area.host = 5; // a panel with a tray starts
    for (int tick = 0; tick < 21; ++tick) icon->PollTick();
    // Once a host answers and the add succeeds, the hide that was held back is carried out.
    EXPECT_EQ(area.Take(), (Calls{"find tray", "add MI", "window hide"}));
    EXPECT_FALSE(icon->KeptOnTaskBar());

    area.host = 0; // and ends again while the window is hidden
    area.iconThere = false;
    for (int tick = 0; tick < 21; ++tick) icon->PollTick();
    // The add fails, so the window is minimised back onto the task bar instead of staying hidden
    // with no icon.
    EXPECT_EQ(area.Take(), (Calls{"find tray", "add MI", "window minimize"}));
    EXPECT_TRUE(icon->KeptOnTaskBar());

    area.onRestore(); // the user takes it back from the task bar
    // The component still counts the window as hidden, so the restore shows it and clears both
    // marks; no delete is sent because the icon is not shown.
    EXPECT_EQ(area.Take(), (Calls{"window restore", "window show"}));
    EXPECT_FALSE(icon->KeptOnTaskBar());
    EXPECT_FALSE(icon->HiddenByComponent());
}

} // namespace
