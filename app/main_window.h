#pragma once
// The program's window: the panel with the port label and field, the title and the start-with-the-
// session check box, and below it the activity view, which the one-second timer fills from the
// activity log (keeping the newest 100 displayed rows). The window lives in the notification area:
// it is shown once at start-up and minimised right after that first show, and a click on its tray
// icon brings it back. Its close box, or a stop signal that closes it, runs the shutdown.
//
// It is the ShellView of the start-up core: the check box is the start-with-the-session flag, the
// window's outer rectangle (frame included, converted with the window manager's frame extents) is
// the stored geometry, and an error that escapes a handler goes to standard error and to a message
// box, one box at a time (during shutdown to standard error only). Main thread only.
#include "app/app_core.h"
#include "app/launch_settings.h"
#include "app/shell_view.h"
#include "platform/desktop/frame_extents.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <exception>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

class QCheckBox;
class QFrame;
class QMessageBox;

namespace pellora {

class ActivityView;
class DesktopApplication;
class EditField;
class LinkLabel;
class NotificationArea;
class TrayIcon;
class X11Connection;

class MainWindow : public QWidget, public ShellView {
    Q_OBJECT

public:
    // The client area, and the place used when the settings give none.
    static constexpr int kClientWidth = 402;
    static constexpr int kClientHeight = 148;
    static constexpr int kDefaultLeft = 192;
    static constexpr int kDefaultTop = 114;
    // The activity view keeps this many displayed rows.
    static constexpr int kMaxRows = 100;

    // `x11` (may be null) answers for the window's frame; the window without it takes a frame of 0.
    // `launch` gives the folder of the data and settings files and the autostart entry's arguments.
    MainWindow(DesktopApplication& application, NotificationArea& area, X11Connection* x11,
               const std::string& executablePath, std::ostream& errors, const LaunchSettings& launch = {});
    ~MainWindow() override;

    // Brings the system up (the creation handler): the core's start-up, then the port field shows
    // the port in use.
    void Start();
    // Places the window (where the settings put it, else centred on the desktop), shows it, and
    // minimises the application once that show has been processed.
    void ShowFirstTime();
    // The process's exit status after shutdown: 0, or 1 when the task list could not be saved.
    int ExitStatus() const { return exitStatus_; }
    bool ShutDown() const { return shutDown_; }

    AppCore& Core() { return core_; }
    ActivityView& View() { return *view_; }
    TrayIcon& Tray() { return *tray_; }
    QCheckBox& StartCheck() { return *startCheck_; }
    EditField& PortField() { return *portField_; }
    LinkLabel& PortLabel() { return *portLabel_; }
    LinkLabel& TitleLabel() { return *titleLabel_; }
    QFrame& Panel() { return *panel_; }

    // The timer's tick: the core's save, then every queued line into the view, then the trim.
    void Timer1Timer();

    // ShellView
    bool StartOnWindows() const override;
    void SetStartOnWindows(bool checked) override;
    WindowRect WindowBounds() const override;
    void SetWindowBounds(const WindowRect& bounds) override;
    void ShowError(const std::string& text) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildControls();
    void CheckBox1Click(bool checked);
    void TrayIconClick();
    void PortEdited();
    void MinimizeAfterFirstShow();
    // The frame widths, or none of them when no window manager tells.
    FrameExtents Extents() const;
    // Places the window so that its outer rectangle is `bounds`.
    void ApplyOuterRect(const WindowRect& bounds);
    WindowRect FirstPlace() const;

    DesktopApplication& application_;
    X11Connection* x11_;
    std::ostream& errors_;
    std::vector<std::string> startArguments_;
    AppCore core_;

    QFrame* panel_ = nullptr;
    LinkLabel* portLabel_ = nullptr;
    LinkLabel* titleLabel_ = nullptr;
    QCheckBox* startCheck_ = nullptr;
    EditField* portField_ = nullptr;
    ActivityView* view_ = nullptr;
    TrayIcon* tray_ = nullptr;
    QTimer timer_;
    QPointer<QMessageBox> errorBox_;

    std::optional<FrameExtents> extents_;
    WindowRect bounds_; // the outer rectangle until the window has been shown
    bool placed_ = false; // shown once: the geometry comes from the window from then on
    bool settingCheck_ = false;
    std::exception_ptr checkError_;
    bool shutDown_ = false;
    bool closing_ = false;
    int exitStatus_ = 0;
    uint16_t fieldPort_ = AppCore::kDefaultPort; // the port the field stands for
    WindowRect firstPlace_;
    bool extentsBeforeShow_ = false;
    int exposeWaits_ = 0;
};

} // namespace pellora
