#include "platform/desktop/desktop_application.h"

#include <QApplication>
#include <QEvent>
#include <QWindowStateChangeEvent>

namespace pellora {

DesktopApplication::DesktopApplication() = default;

void DesktopApplication::SetMainWindow(QWidget* window)
{
    if (window_) window_->removeEventFilter(this);
    window_ = window;
    if (window_) window_->installEventFilter(this);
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
        window_->setVisible(true);
        break;
    case ShowCommand::Minimize:
        window_->setWindowState(window_->windowState() | Qt::WindowMinimized);
        window_->setVisible(true);
        break;
    case ShowCommand::Restore:
        // Back to normal or maximised, as it was before it was minimised.
        window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
        window_->setVisible(true);
        break;
    }
}

bool DesktopApplication::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_.data() && event->type() == QEvent::WindowStateChange && window_->isVisible()) {
        // The window manager minimised or restored the window (the title bar's box, the task bar).
        // Our own commands find the application already in the new state and change nothing.
        const bool minimizedNow = window_->windowState().testFlag(Qt::WindowMinimized);
        if (minimizedNow && !minimized_) {
            Minimize();
        } else if (!minimizedNow && minimized_) {
            Restore();
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace pellora
