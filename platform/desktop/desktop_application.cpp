#include "platform/desktop/desktop_application.h"

#include <QApplication>
#include <QEvent>
#include <QWindow>
#include <QWindowStateChangeEvent>

namespace pellora {

DesktopApplication::DesktopApplication() = default;

void DesktopApplication::SetMainWindow(QWidget* window)
{
    if (window_) {
        window_->removeEventFilter(this);
        if (window_->windowHandle() != nullptr) window_->windowHandle()->removeEventFilter(this);
    }
    window_ = window;
    if (window_) {
        window_->installEventFilter(this);
        // The window's native side reports when it reaches the screen.
        window_->winId();
        window_->windowHandle()->installEventFilter(this);
    }
}

void DesktopApplication::SetTitle(const QString& title)
{
    title_ = title;
    QGuiApplication::setApplicationDisplayName(title);
}

QIcon DesktopApplication::Icon() const
{
    return QApplication::windowIcon();
}

void DesktopApplication::Minimize()
{
    if (minimized_) return;
    minimized_ = true;
    ShowWindow(ShowCommand::Minimize);
    if (onMinimize) onMinimize();
}

void DesktopApplication::Restore()
{
    if (!minimized_) return;
    minimized_ = false;
    ShowWindow(ShowCommand::Restore);
    if (onRestore) onRestore();
}

void DesktopApplication::BringToFront()
{
    if (!window_ || !window_->isVisible()) return;
    window_->raise();
    window_->activateWindow();
}

void DesktopApplication::ShowWindow(ShowCommand command)
{
    if (!window_) return;
    switch (command) {
    case ShowCommand::Hide:
        // Unmapped, so the task bar has no entry for it.
        window_->hide();
        break;
    case ShowCommand::Show:
        // In whatever state it has: a minimised window comes back to the task bar only.
        shownSinceExposed_ = !window_->isVisible();
        window_->setVisible(true);
        break;
    case ShowCommand::Minimize:
        window_->setWindowState(window_->windowState() | Qt::WindowMinimized);
        window_->setVisible(true);
        break;
    case ShowCommand::Restore:
        // Back to normal or maximised, as it was before it was minimised.
        shownSinceExposed_ = true;
        if (!window_->isVisible() && beforeRestore_) beforeRestore_();
        window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
        window_->setVisible(true);
        break;
    }
}

bool DesktopApplication::eventFilter(QObject* watched, QEvent* event)
{
    if (window_ && watched == window_->windowHandle() && event->type() == QEvent::Expose &&
        window_->windowHandle()->isExposed())
        shownSinceExposed_ = false;
    if (watched == window_.data() && event->type() == QEvent::WindowStateChange && window_->isVisible()) {
        // The window manager minimised or restored the window (the title bar's box, the task bar).
        // Our own commands find the application already in the new state and change nothing.
        const bool minimizedNow = window_->windowState().testFlag(Qt::WindowMinimized);
        // Qt also reports states the window manager had set before our last command, late; the
        // manager's present state decides where there is one to ask.
        const std::optional<WindowManagerState> present = stateProbe_ ? stateProbe_() : std::nullopt;
        // And a window that has not reached the screen since it was brought back is not one the
        // user minimised.
        if (minimizedNow && !minimized_) {
            if (!shownSinceExposed_ && (!stateProbe_ || present == WindowManagerState::Iconic)) Minimize();
        } else if (!minimizedNow && minimized_) {
            if (!stateProbe_ || present == WindowManagerState::Normal) Restore();
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace pellora
