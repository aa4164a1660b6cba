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
        bringingBack_ = false;
        shownNormal_ = false;
        window_->hide();
        break;
    case ShowCommand::Show:
        // In whatever state it has: a minimised window comes back to the task bar only.
        if (!window_->isVisible() && !window_->windowState().testFlag(Qt::WindowMinimized)) {
            bringingBack_ = true;
            bringBackRetries_ = 0;
        }
        window_->setVisible(true);
        break;
    case ShowCommand::Minimize:
        bringingBack_ = false;
        shownNormal_ = false;
        window_->setWindowState(window_->windowState() | Qt::WindowMinimized);
        window_->setVisible(true);
        break;
    case ShowCommand::Restore:
        // Back to normal or maximised, as it was before it was minimised. The hints Qt wrote when
        // it minimised the window still say "iconic": Qt rewrites them only after it has mapped the
        // window, or not at all when it has meanwhile taken the hidden window for a normal one (it
        // reads the state the manager erased on hiding as "not minimised"). They are made normal
        // before the window is mapped, or the manager would map it minimised.
        if (!window_->isVisible() || window_->windowState().testFlag(Qt::WindowMinimized)) {
            bringingBack_ = true;
            bringBackRetries_ = 0;
        }
        if (!window_->isVisible() && beforeRestore_) beforeRestore_();
        window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
        window_->setVisible(true);
        break;
    }
}

void DesktopApplication::BringBackAgain()
{
    if (!window_ || minimized_ || !bringingBack_ || !window_->windowState().testFlag(Qt::WindowMinimized)) return;
    if (bringBackRetries_ >= kMaxBringBackRetries) return;
    ++bringBackRetries_;
    if (beforeRestore_) beforeRestore_();
    window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->setVisible(true);
    // Qt maps the window again only when it still counts it minimised; the manager's activation
    // takes it out of its minimised state in any case.
    if (activate_) activate_();
}

bool DesktopApplication::eventFilter(QObject* watched, QEvent* event)
{
    if (window_ && watched == window_->windowHandle() && event->type() == QEvent::Expose &&
        window_->windowHandle()->isExposed()) {
        // Mapped by the window manager: on the screen, not minimised.
        bringingBack_ = false;
        shownNormal_ = true;
    }
    if (watched == window_.data() && event->type() == QEvent::WindowStateChange && window_->isVisible()) {
        // The window manager minimised or restored the window (the title bar's box, the task bar).
        // Our own commands find the application already in the new state and change nothing.
        const bool minimizedNow = window_->windowState().testFlag(Qt::WindowMinimized);
        // Qt also reports states the window manager had set before our last command, late; the
        // manager's present state decides where there is one to ask.
        const std::optional<WindowManagerState> present = stateProbe_ ? stateProbe_() : std::nullopt;
        if (minimizedNow && !minimized_) {
            if (bringingBack_) {
                // Minimised before it reached the screen: the manager took a stale hint, or Qt
                // reports an old state. The user asked for the window, so it is shown again.
                QMetaObject::invokeMethod(this, &DesktopApplication::BringBackAgain, Qt::QueuedConnection);
            } else if (shownNormal_ && (!stateProbe_ || present == WindowManagerState::Iconic)) {
                // Only a window the user has seen can the user have minimised.
                shownNormal_ = false;
                Minimize();
            }
        } else if (!minimizedNow && minimized_) {
            if (!stateProbe_ || present == WindowManagerState::Normal) Restore();
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace pellora
