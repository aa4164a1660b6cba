/*
 * Implements the notification area on Qt with at most one QSystemTrayIcon at a time, which
 * NotifyIcon creates, updates or drops. Each click on the icon becomes a pair of press and release
 * messages, delivered later through the handler stored by CreateMessageWindow. The session
 * manager's save request and the quit that follows it reach that same handler. Anything delivered
 * before CreateMessageWindow or after DestroyMessageWindow is dropped. The window and application
 * calls are handed to the DesktopApplication object.
 */
#include "platform/desktop/system_notification_area.h"

#include "platform/desktop/desktop_application.h"
#include "platform/desktop/tray_host_watcher.h"

#include <QCursor>
#include <QGuiApplication>
#include <QSessionManager>

namespace pellora {

namespace {

// The hidden window has no X window of its own; its handle only has to be non-zero.
constexpr uintptr_t kMessageWindow = 1;

} // namespace

SystemNotificationArea::SystemNotificationArea(DesktopApplication& application, TrayHostWatcher* watcher)
    : application_(application), watcher_(watcher)
{
}

SystemNotificationArea::~SystemNotificationArea()
{
    // DropIcon hides the icon at once, so it leaves the tray even though its deletion is deferred.
    DropIcon();
}

uintptr_t SystemNotificationArea::CreateMessageWindow(MessageHandler handler)
{
    handler_ = std::move(handler);
    // The flag records that a save request came first, so aboutToQuit reports a session end only
    // in that case; a plain quit delivers nothing.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
        sessionEnding_ = true;
        Deliver(WM_QUERYENDSESSION, 0, 0);
    });
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        // wParam 1 tells the handler that the session really ends rather than being cancelled.
        if (sessionEnding_) Deliver(WM_ENDSESSION, 1, 0);
    });
    // Every call returns the same constant, and DestroyMessageWindow ignores the handle it is
    // given.
    return kMessageWindow;
}

void SystemNotificationArea::DestroyMessageWindow(uintptr_t)
{
    // This removes both qApp connections at once; sessionEnding_ keeps its value.
    disconnect(qApp, nullptr, this, nullptr);
    handler_ = nullptr;
}

void SystemNotificationArea::Deliver(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // Without a handler the message is discarded, not queued.
    if (!handler_) return;
    WindowMessage m{message, wParam, lParam, 0};
    handler_(m);
}

void SystemNotificationArea::PostMouse(uint32_t first, uint32_t second)
{
    // After Qt's tray window has finished with the click: a handler may delete the icon.
    QMetaObject::invokeMethod(
        this,
        [this, first, second] {
            // The mouse message travels in lParam and wParam stays 0; for Context the handler gets
            // WM_RBUTTONDOWN and then WM_RBUTTONUP from one queued call.
            Deliver(kTrayCallbackMessage, 0, first);
            Deliver(kTrayCallbackMessage, 0, second);
        },
        Qt::QueuedConnection);
}

void SystemNotificationArea::Activated(QSystemTrayIcon::ActivationReason reason)
{
    // Qt sends a Trigger before a DoubleClick, so a double click reaches the handler as down, up,
    // double-click, up; any other reason sends nothing.
    switch (reason) {
    case QSystemTrayIcon::Trigger: PostMouse(WM_LBUTTONDOWN, WM_LBUTTONUP); break;
    case QSystemTrayIcon::DoubleClick: PostMouse(WM_LBUTTONDBLCLK, WM_LBUTTONUP); break;
    case QSystemTrayIcon::Context: PostMouse(WM_RBUTTONDOWN, WM_RBUTTONUP); break;
    case QSystemTrayIcon::MiddleClick: PostMouse(WM_MBUTTONDOWN, WM_MBUTTONUP); break;
    default: break;
    }
}

void SystemNotificationArea::ApplyRecord(const NotifyIconRecord& record)
{
    // A record without NIF_ICON or NIF_TIP clears that part, so a Modify must carry every field it
    // wants to keep.
    icon_->setIcon((record.flags & NIF_ICON) != 0 ? record.icon : QIcon());
    icon_->setToolTip((record.flags & NIF_TIP) != 0 ? record.tip : QString());
}

void SystemNotificationArea::DropIcon()
{
    // QPointer also reads null once the icon has been destroyed by other means.
    if (!icon_) return;
    icon_->hide();
    // deleteLater leaves the object alive until the event loop runs again, so a call from inside
    // one of the icon's own signals does not free it underneath Qt.
    icon_->deleteLater();
    icon_ = nullptr;
}

bool SystemNotificationArea::NotifyIcon(NotifyIconCommand command, const NotifyIconRecord& record)
{
    switch (command) {
    case NotifyIconCommand::Add: {
        // Qt shows nothing without an image or without a host, and would not dock it later.
        if (FindTrayWindow() == 0 || (record.flags & NIF_ICON) == 0 || record.icon.isNull()) return false;
        // A second Add replaces the old icon with a fresh one rather than reusing it.
        DropIcon();
        icon_ = new QSystemTrayIcon(this);
        connect(icon_, &QSystemTrayIcon::activated, this, &SystemNotificationArea::Activated);
        ApplyRecord(record);
        icon_->show();
        return true;
    }
    case NotifyIconCommand::Modify:
        // Modify and Delete fail when no icon exists, including after its host has gone.
        if (!icon_) return false;
        ApplyRecord(record);
        return true;
    case NotifyIconCommand::Delete:
        if (!icon_) return false;
        DropIcon();
        return true;
    }
    // Reached only for a command value outside the enumerators.
    return false;
}

uint64_t SystemNotificationArea::FindTrayWindow()
{
    // The result is a host number from the watcher, not a window id; it is 0 when there is no
    // watcher or no host.
    return watcher_ != nullptr ? watcher_->CurrentHost() : 0;
}

QPoint SystemNotificationArea::CursorPos()
{
    return QCursor::pos();
}

Qt::KeyboardModifiers SystemNotificationArea::KeyState()
{
    // Only Shift, Control and Alt are kept; Meta and the keypad flag are dropped.
    return QGuiApplication::queryKeyboardModifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
}

void SystemNotificationArea::ShowAppWindow(ShowCommand command)
{
    // Every call from here on is passed straight to the application object.
    application_.ShowWindow(command);
}

QString SystemNotificationArea::AppTitle() const
{
    return application_.Title();
}

void SystemNotificationArea::SetAppTitle(const QString& title)
{
    application_.SetTitle(title);
}

QIcon SystemNotificationArea::AppIcon() const
{
    return application_.Icon();
}

void SystemNotificationArea::SetAppEventHandlers(std::function<void()> onMinimize, std::function<void()> onRestore)
{
    application_.onMinimize = std::move(onMinimize);
    application_.onRestore = std::move(onRestore);
}

} // namespace pellora
