#pragma once
// The application object of the desktop program, over QApplication and its one main window: the
// title, the icon, minimising and restoring the application (with one minimise and one restore
// handler), bringing it to the front, and the show commands on its window. The window manager's own
// minimise (the title bar's box) and restore (a click on the task-bar entry) count as the
// application's; a minimise counts only once the window has been on the screen since it was last
// shown, and a window being brought back that the manager minimises on the way is shown again.
// Main thread only.
#include "platform/desktop/notification_area.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

namespace pellora {

class DesktopApplication : public QObject {
    Q_OBJECT

public:
    DesktopApplication();

    // The window that stands for the application; its state changes are watched from then on.
    void SetMainWindow(QWidget* window);
    QWidget* MainWindow() const { return window_; }

    // The application's title (the task bar's text); also Qt's application display name.
    QString Title() const { return title_; }
    void SetTitle(const QString& title);
    QIcon Icon() const;

    // Minimises the application unless it is minimised: the window goes to the task bar (or further,
    // as the minimise handler decides), then the handler runs.
    void Minimize();
    // Restores a minimised application: the window comes back in its last state, then the handler.
    void Restore();
    bool Minimized() const { return minimized_; }
    // The window comes to the front and takes the focus.
    void BringToFront();

    void ShowWindow(ShowCommand command);

    std::function<void()> onMinimize;
    std::function<void()> onRestore;

    // The window manager's present state of the window (X11's WM_STATE); none when it cannot tell.
    // With a probe, a minimise or restore that Qt reports counts only when the manager's state agrees.
    enum class WindowManagerState : uint8_t { Withdrawn, Normal, Iconic };
    void SetStateProbe(std::function<std::optional<WindowManagerState>()> probe) { stateProbe_ = std::move(probe); }
    // Runs before a hidden, minimised window is restored: it makes the window manager map it normal.
    void SetBeforeRestore(std::function<void()> hook) { beforeRestore_ = std::move(hook); }
    // Asks the window manager to show the window and make it the active one.
    void SetActivate(std::function<void()> hook) { activate_ = std::move(hook); }

    // How often a window being brought back is shown again when the window manager minimises it
    // before it reaches the screen.
    static constexpr int kMaxBringBackRetries = 3;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Shows again, normal and active, a window that the window manager minimised on its way back.
    void BringBackAgain();

    QPointer<QWidget> window_;
    QString title_;
    bool minimized_ = false;
    // Shown or restored by us and not yet on the screen: a minimise now is not the user's.
    bool bringingBack_ = false;
    // On the screen, normal, since the last show or restore: only such a window can the user minimise.
    bool shownNormal_ = false;
    int bringBackRetries_ = 0;
    std::function<std::optional<WindowManagerState>()> stateProbe_;
    std::function<void()> beforeRestore_;
    std::function<void()> activate_;
};

} // namespace pellora
