// The main window on Qt's offscreen platform, with a recorder in place of the notification area:
// the activity view's drain and trim (rows as displayed), the layout, the port field, the
// check box, the error boxes, the geometry written back at shutdown and the way to the tray and back.
#include "app/activity_view.h"
#include "app/main_window.h"
#include "kit/edit_field.h"
#include "kit/link_label.h"
#include "kit/tray_icon.h"
#include "platform/desktop/desktop_application.h"
#include "platform/exe_path.h"
#include "tests/kit/recording_notification_area.h"
#include "tests/support/free_port.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QExposeEvent>
#include <QFrame>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QWindow>

#include <cstdlib>
#include <sstream>
#include <string>

using namespace pellora;

namespace {

// ---- The activity view ---------------------------------------------------------------------------

class ActivityViewTest : public ::testing::Test {
protected:
    ActivityViewTest()
    {
        view.resize(402, 91);
        // Showing the view is what gives its document a layout width, so rows wrap and can be
        // counted; the fixture size 402 by 91 matches the window's view area in the layout test
        // below.
        view.show(); // the width the rows are laid out at comes with the first show
    }

    // Lists the rows as they are laid out. For each text block, each line of its layout is the
    // block text from textStart for textLength characters, so one long paragraph yields several
    // entries, while split('\n') on the plain text would yield one.
    QStringList Rows() const
    {
        QStringList rows;
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
            const QTextLayout* layout = block.layout();
            for (int i = 0; i < layout->lineCount(); ++i)
                rows << block.text().mid(layout->lineAt(i).textStart(), layout->lineAt(i).textLength());
        }
        return rows;
    }

    // The view under test, built fresh for each test and shown in the constructor before any line
    // is added.
    ActivityView view;
};

TEST_F(ActivityViewTest, ManyLinesLeaveTheNewest100InOrder)
{
    for (int i = 1; i <= 250; ++i) view.AppendLine("line " + std::to_string(i));
    EXPECT_EQ(view.DisplayedRows(), 250);
    view.KeepNewestRows(100);
    const QStringList text = view.toPlainText().split('\n');
    // Lines this short stay on one row at this width, so plain-text lines and displayed rows
    // coincide here.
    ASSERT_EQ(text.size(), 100);
    EXPECT_EQ(text.front(), "line 151");
    EXPECT_EQ(text.back(), "line 250");
    EXPECT_EQ(view.DisplayedRows(), 100);

    view.KeepNewestRows(100); // nothing over: nothing changes
    EXPECT_EQ(view.toPlainText().split('\n').front(), "line 151");
}

// A "\r\n" pair makes one break, and a lone "\r" or "\n" makes one each, so the two appends give 2
// + 3 = 5 rows.
TEST_F(ActivityViewTest, LineBreaksInsideALineShowAsRows)
{
    view.AppendLine("first\r\nsecond");
    view.AppendLine("third\nfourth\rfifth");
    EXPECT_EQ(view.toPlainText(), "first\nsecond\nthird\nfourth\nfifth");
    EXPECT_EQ(view.DisplayedRows(), 5);
}

// The expected text shows bytes from the 0x80 to 0x9F range becoming the euro sign and typographic
// quotes, while 0xE9 keeps its Latin-1 letter.
TEST_F(ActivityViewTest, TextIsWindows1252)
{
    view.AppendLine("\x80 caf\xE9 \x93quoted\x94");
    EXPECT_EQ(view.toPlainText(), QString::fromUtf8("\u20AC caf\u00E9 \u201Cquoted\u201D"));
}

// Trimming counts layout rows, not appended lines, so it can cut into a wrapped paragraph: only
// the paragraph's first row goes and the rest of that paragraph stays.
TEST_F(ActivityViewTest, AWrappedLineCountsOncePerRowAndLosesItsFirstRowFirst)
{
    std::string words;
    // Sixty words of six or seven characters each are far wider than 402 pixels; the assert below
    // requires the wrap to give at least three rows.
    for (int i = 0; i < 60; ++i) words += "word" + std::to_string(i) + " ";
    view.AppendLine(words);
    const int wrapped = view.DisplayedRows();
    ASSERT_GE(wrapped, 3) << "the long line wraps";
    view.AppendLine("short");
    // The short line adds exactly one row to the long line's count.
    EXPECT_EQ(view.DisplayedRows(), wrapped + 1);

    const QStringList before = Rows();
    // Keeping `wrapped` of `wrapped + 1` rows removes exactly one row, the top row of the long
    // line.
    view.KeepNewestRows(wrapped);
    EXPECT_EQ(view.DisplayedRows(), wrapped);
    const QStringList after = Rows();
    EXPECT_FALSE(after.front().startsWith("word0 ")) << "the first displayed row went";
    EXPECT_EQ(after.back(), "short");
    // The text now begins where the old second row began, which shows the cut fell on a row
    // boundary inside the paragraph.
    EXPECT_TRUE(view.toPlainText().startsWith(before.at(1).trimmed()));

    // Keeping one row drops every remaining row of the long line.
    view.KeepNewestRows(1);
    EXPECT_EQ(view.toPlainText(), "short");
}

// The view is editable, so text typed into it is laid out like appended text. Return opens a new
// row, making "logged" and "typed" two rows; after "next" is appended, keeping 2 drops "logged".
TEST_F(ActivityViewTest, TypedTextCountsLikeAnyLine)
{
    view.AppendLine("logged");
    view.setFocus();
    view.moveCursor(QTextCursor::End);
    QTest::keyClick(&view, Qt::Key_Return);
    QTest::keyClicks(&view, "typed");
    EXPECT_EQ(view.DisplayedRows(), 2);
    view.AppendLine("next");
    view.KeepNewestRows(2);
    EXPECT_EQ(view.toPlainText(), "typed\nnext");
}

// With no text there are no rows, and trimming to 100 leaves the view as it was.
TEST_F(ActivityViewTest, AnEmptyViewHasNoRows)
{
    EXPECT_EQ(view.DisplayedRows(), 0);
    view.KeepNewestRows(100);
    EXPECT_TRUE(view.toPlainText().isEmpty());
}

// ---- The window ------------------------------------------------------------------------------------

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The check box writes startup entries into folders of this test, never the real ones.
        ::setenv("XDG_CONFIG_DIRS", (folder / "system").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (folder / "user").c_str(), 1);
        // Start serves on the port written into the settings, so the port must be free at the time
        // the test runs; the port-field test checks this through ServerActive and Port.
        port = FreePort();
    }

    // Writes the settings file beside `exe` under [settings], always with serviceport and then any
    // `extra` lines. It must run before Start, which reads the file. A test that skips it starts
    // with no settings file at all, as the centring test does.
    void WriteSettings(const std::string& extra = "")
    {
        WriteBytes(exe + ".ini", "[settings]\nserviceport=" + std::to_string(port) + "\n" + extra);
    }

    // The window gets the application, the recording area, no parent, the `exe` path from which
    // the settings and data file names are made, and the stream that receives its standard-error
    // reports. It is registered as the main window before the minimise and restore handlers are
    // set.
    std::unique_ptr<MainWindow> Make()
    {
        auto window = std::make_unique<MainWindow>(application, area, nullptr, exe, errors);
        application.SetMainWindow(window.get());
        // What the real notification area does with the component's handlers.
        application.onMinimize = [this] { area.onMinimize(); };
        application.onRestore = [this] { area.onRestore(); };
        return window;
    }

    // The entry the check box writes under XDG_CONFIG_DIRS, set in SetUp, that is under the system
    // folder and not the user folder.
    std::string SystemEntry() const { return (folder / "system" / "autostart" / "Pellora.desktop").string(); }

    // Declared first, so it is built before `exe` uses it and destroyed after the other members.
    TempFolder folder;
    // A path inside the temporary folder; the window appends ".ini" and ".dat" to it for its
    // files.
    std::string exe = (folder / "pellora").string();
    uint16_t port = 0;
    DesktopApplication application;
    RecordingNotificationArea area;
    // Collects each error the window reports, as "pellora: " plus the message and a newline.
    std::ostringstream errors;
};

// All of these hold after Start alone; the window does not need to be shown for its layout.
TEST_F(MainWindowTest, ControlsPlacesFontsAndTabOrder)
{
    WriteSettings();
    auto window = Make();
    window->Start();
    EXPECT_EQ(window->windowTitle(), "Pellora");
    // The height is the panel's 57 plus the view's 91.
    EXPECT_EQ(window->size(), QSize(402, 148));
    EXPECT_EQ(window->Panel().geometry(), QRect(0, 0, 402, 57));
    EXPECT_EQ(window->View().geometry(), QRect(0, 57, 402, 91));
    // The label's x of 232 is 402 - 10 - 160, that is 10 pixels from the right edge for a label
    // 160 wide.
    EXPECT_EQ(window->TitleLabel().geometry(), QRect(232, 10, 160, 29));
    EXPECT_EQ(window->TitleLabel().text(), "Pellora");
    EXPECT_TRUE(window->TitleLabel().Shadow());
    EXPECT_EQ(window->TitleLabel().ShadowOffset(), -2);
    EXPECT_EQ(window->TitleLabel().font().pixelSize(), 24);
    EXPECT_EQ(window->PortLabel().text(), "Service Port:");
    EXPECT_FALSE(window->PortLabel().Shadow());
    EXPECT_EQ(window->PortLabel().LinkedTo(), &window->PortField());
    EXPECT_EQ(window->PortLabel().LinkOffsetX(), -72);
    EXPECT_EQ(window->PortLabel().font().pixelSize(), 11);
    EXPECT_EQ(window->PortField().geometry(), QRect(80, 8, 80, 21));
    EXPECT_EQ(window->PortField().EditMode(), mNumEdit);
    EXPECT_EQ(window->PortField().ColorIn(), clLime);
    EXPECT_EQ(window->PortField().ColorMouse(), clYellow);
    EXPECT_EQ(window->StartCheck().text(), "Start On Windows Startup");
    EXPECT_EQ(window->StartCheck().pos(), QPoint(8, 32));
    EXPECT_FALSE(window->View().isReadOnly());
    EXPECT_EQ(window->View().lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(window->View().verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_TRUE(window->Tray().Visible());
    EXPECT_TRUE(window->Tray().AutoShowIcon() && window->Tray().AutoHideIcon());
    EXPECT_FALSE(window->Tray().DoNotHide() || window->Tray().HideTitle() || window->Tray().MinimizeOnStartup());
    EXPECT_FALSE(window->Tray().Icon().isNull());
    // The tray icon holds exactly one image, 32 by 32.
    EXPECT_EQ(window->Tray().Icon().availableSizes(), QList<QSize>{QSize(32, 32)});

    // The focus starts in the view; Tab goes to the check box, then the port field.
    window->show();
    // On the offscreen platform, focus and key tests need the window to be exposed first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->activateWindow();
    // The view holds the focus first, although it lies below the panel; from there Tab goes to the
    // check box and then to the port field.
    EXPECT_TRUE(window->View().hasFocus());
    QTest::keyClick(&window->View(), Qt::Key_Tab);
    EXPECT_TRUE(window->StartCheck().hasFocus());
    QTest::keyClick(&window->StartCheck(), Qt::Key_Tab);
    // The focus lands on the field's inner editor, not on the field widget itself.
    EXPECT_TRUE(window->PortField().Editor()->hasFocus());

    // The view follows the window's size; the title keeps its distance of 10 from the right edge.
    window->resize(600, 300);
    // The view fills everything under the panel: 300 - 57 = 243 high. The panel only widens, and
    // the title moves to 600 - 10 - 160 = 430.
    EXPECT_EQ(window->View().geometry(), QRect(0, 57, 600, 243));
    EXPECT_EQ(window->Panel().width(), 600);
    EXPECT_EQ(window->TitleLabel().geometry(), QRect(430, 10, 160, 29));
    // Closing runs the shutdown, which writes the settings file.
    window->close();
}

TEST_F(MainWindowTest, ThePortFieldShowsThePortInUseAndTakesOneForTheNextStart)
{
    WriteSettings();
    auto window = Make();
    window->Start();
    EXPECT_EQ(window->PortField().Text().toInt(), port);
    // Start has read serviceport and opened the server on that port.
    EXPECT_TRUE(window->Core().ServerActive());

    window->show();
    window->PortField().setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->PortField().SetText("70000"); // no port: the field shows the one it stood for
    QTest::keyClick(window->PortField().Editor(), Qt::Key_Return);
    // 70000 lies above 65535, so Return restores the field to the running port.
    EXPECT_EQ(window->PortField().Text().toInt(), port);

    window->PortField().SetText("8123");
    QTest::keyClick(window->PortField().Editor(), Qt::Key_Return);
    EXPECT_EQ(window->Core().Port(), port) << "the server keeps its port while it runs";
    window->close();
    // The new port reaches the settings file only on close, so it takes effect at the next start.
    EXPECT_NE(ReadBytes(exe + ".ini").find("serviceport=8123\n"), std::string::npos);
}

// One timer call moves the whole log queue into the view, however many lines are waiting, and the
// view is then trimmed to 100 rows.
TEST_F(MainWindowTest, TheTimerMovesEveryQueuedLineAndKeepsTheNewest100)
{
    WriteSettings();
    auto window = Make();
    window->Start();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->Timer1Timer(); // the start-up line
    // Clearing removes the start-up line, so only the 250 test lines are counted.
    window->View().clear();
    for (int i = 1; i <= 250; ++i) window->Core().Log()->AddLine("line " + std::to_string(i));
    window->Timer1Timer();
    // The queue is empty after a single call; the lines are not moved in batches.
    EXPECT_EQ(window->Core().Log()->LineCount(), 0);
    const QStringList rows = window->View().toPlainText().split('\n');
    ASSERT_EQ(rows.size(), 100);
    EXPECT_EQ(rows.front(), "line 151");
    EXPECT_EQ(rows.back(), "line 250");
    window->close();
}

TEST_F(MainWindowTest, TheCheckBoxWritesAndRemovesTheStartupEntry)
{
    WriteSettings("startonwindows=1\n");
    auto window = Make();
    window->Start(); // the stored state runs the handler: the entry is written again
    EXPECT_TRUE(window->StartCheck().isChecked());
    // The entry runs the path given by ExecutablePath(), quoted, and not the fixture's `exe` path.
    EXPECT_NE(ReadBytes(SystemEntry()).find("Exec=\"" + ExecutablePath() + "\""), std::string::npos);
    // Each toggle acts at once: unchecking deletes the entry and checking writes it again, without
    // waiting for close.
    window->StartCheck().setChecked(false);
    EXPECT_FALSE(std::filesystem::exists(SystemEntry()));
    window->StartCheck().setChecked(true);
    EXPECT_TRUE(std::filesystem::exists(SystemEntry()));
    window->close();
    // The checked state is stored in the settings file at close.
    EXPECT_NE(ReadBytes(exe + ".ini").find("startonwindows=1\n"), std::string::npos);
}

TEST_F(MainWindowTest, ErrorsShowOneBoxAtATimeAndOnlyStandardErrorDuringShutdown)
{
    WriteSettings();
    auto window = Make();
    window->Start();
    window->ShowError("first");
    // A second error while a box is still open opens no further box.
    window->ShowError("second");
    // Counts the visible top-level message boxes.
    const auto boxes = [] {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            count += qobject_cast<QMessageBox*>(widget) != nullptr && widget->isVisible();
        return count;
    };
    EXPECT_EQ(boxes(), 1);
    // Every error goes to the stream, including the one that got no box.
    EXPECT_EQ(errors.str(), "pellora: first\npellora: second\n");

    // An unwritable settings file at shutdown: reported on standard error, the rest still runs.
    std::filesystem::remove(exe + ".ini");
    // A folder under the settings file's name makes the write at shutdown fail.
    std::filesystem::create_directory(exe + ".ini");
    window->close();
    // After close no box is left visible, and the write failure at shutdown opens none.
    EXPECT_EQ(boxes(), 0);
    EXPECT_NE(errors.str().find("pellora: Unable to write to"), std::string::npos);
    // The write failure does not stop the rest of the shutdown: the server is stopped and the
    // ".dat" file beside `exe` is still written.
    EXPECT_FALSE(window->Core().ServerActive());
    EXPECT_TRUE(std::filesystem::exists(exe + ".dat"));
}

TEST_F(MainWindowTest, StoredGeometryComesBackUnchangedAtShutdown)
{
    WriteSettings("left=40\ntop=50\nwidth=500\nheight=260\n");
    auto window = Make();
    window->Start();
    window->ShowFirstTime();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_EQ(window->geometry(), QRect(40, 50, 500, 260)) << "no window manager: no frame";
    window->close();
    // With no frame added, the geometry read at start is the one written back, value for value.
    EXPECT_NE(ReadBytes(exe + ".ini").find("left=40\ntop=50\nwidth=500\nheight=260\n"), std::string::npos);
}

TEST_F(MainWindowTest, WithoutSettingsTheWindowOpensCentredOnTheDesktop)
{
    auto window = Make();
    window->Start();
    window->ShowFirstTime();
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    // The window is centred on the whole virtual desktop: half of 402 is 201 and half of 148 is
    // 74, subtracted from the desktop's centre.
    EXPECT_EQ(window->geometry(),
              QRect(desktop.x() + desktop.width() / 2 - 201, desktop.y() + desktop.height() / 2 - 74, 402, 148));
    window->close();
}

TEST_F(MainWindowTest, AStoredPlaceOnNoScreenOpensOnThePrimaryScreen)
{
    // Both stored coordinates lie off every screen; the width and height stay at their defaults.
    WriteSettings("left=-5000\ntop=-5000\n");
    auto window = Make();
    window->Start();
    window->ShowFirstTime();
    EXPECT_TRUE(QGuiApplication::primaryScreen()->geometry().contains(window->geometry()));
    window->close();
}

TEST_F(MainWindowTest, AfterTheFirstShowTheWindowGoesToTheTrayAndAClickBringsItBack)
{
    WriteSettings();
    auto window = Make();
    window->Start();
    // Discards what Start recorded, so the comparison below sees only the first show.
    area.Take();
    window->ShowFirstTime();
    // The move to the tray happens after the first show, not during it, so the test polls for up
    // to 200 times 10 ms, that is 2 seconds.
    for (int i = 0; i < 200 && !application.Minimized(); ++i) QTest::qWait(10);
    ASSERT_TRUE(application.Minimized());
    // The icon already exists at this point, so it is modified ("modify MI"); compare "add MI" in
    // the next test, where restoring has deleted it first.
    EXPECT_EQ(area.Take(), (std::vector<std::string>{"window minimize", "find tray", "window hide", "modify MI"}));

    // A click is a press and a release; restoring shows the window again and deletes the tray
    // icon.
    area.Mouse(WM_LBUTTONDOWN);
    area.Mouse(WM_LBUTTONUP);
    EXPECT_FALSE(application.Minimized());
    EXPECT_FALSE(window->windowState().testFlag(Qt::WindowMinimized));
    EXPECT_EQ(area.Take(), (std::vector<std::string>{"window restore", "window show", "delete"}));
    window->close();
}

// Holds back the reports that the window has reached the screen, as a window manager does until
// it has mapped the window.
class ScreenDelay : public QObject {
protected:
    // Returning true swallows each Expose event, so the window never learns it was exposed; every
    // other event passes.
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::Expose; }
};

TEST_F(MainWindowTest, OnlyAMinimiseOfTheWindowOnTheScreenSendsItBackToTheTray)
{
    WriteSettings();
    auto window = Make();
    window->Start();
    int activations = 0;
    // Counts each request to make the window active.
    application.SetActivate([&] { ++activations; });
    window->ShowFirstTime();
    for (int i = 0; i < 200 && !application.Minimized(); ++i) QTest::qWait(10);
    ASSERT_TRUE(application.Minimized());
    area.Take();

    // Restored from the tray, then reported minimised before it has reached the screen (the window
    // manager took a stale hint): that is not the user's minimise, and the window is shown again.
    ScreenDelay delay;
    // Expose events are sent to the native window handle, so the filter goes there and not on the
    // widget.
    window->windowHandle()->installEventFilter(&delay);
    area.Mouse(WM_LBUTTONDOWN);
    area.Mouse(WM_LBUTTONUP);
    window->setWindowState(window->windowState() | Qt::WindowMinimized);
    // The window clears the minimised state by itself; qWaitFor polls until that happens or its
    // timeout passes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->windowState().testFlag(Qt::WindowMinimized); }));
    EXPECT_FALSE(application.Minimized());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(activations, 1) << "and asked to be the active window";
    EXPECT_EQ(area.Take(), (std::vector<std::string>{"window restore", "window show", "delete"})) << "not hidden";

    // On the screen, a minimise is the user's: the window goes to the tray.
    window->windowHandle()->removeEventFilter(&delay);
    // After the filter is removed, an Expose event is sent directly so the window counts as being
    // on the screen.
    QExposeEvent onScreen(QRegion(window->rect()));
    QCoreApplication::sendEvent(window->windowHandle(), &onScreen);
    window->setWindowState(window->windowState() | Qt::WindowMinimized);
    // The move to the tray now happens within the state change itself, with no wait.
    EXPECT_TRUE(application.Minimized());
    // The restore had deleted the icon, so this time it is added.
    EXPECT_EQ(area.Take(), (std::vector<std::string>{"window minimize", "find tray", "window hide", "add MI"}));
    // A minimise the window accepts brings no further request to be the active window.
    EXPECT_EQ(activations, 1);
    window->close();
}

} // namespace
