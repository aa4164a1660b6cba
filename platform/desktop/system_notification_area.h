#pragma once
// The notification-area layer on Qt: the icon is a QSystemTrayIcon, the host is the one the
// tray-host watcher finds on X11, the application is the desktop application object.
//
// Qt 6.4 looks for a tray only when an icon is shown, and an icon shown while there is no host is
// never docked later; so an add succeeds only while the watcher sees a host, and every add makes a
// new QSystemTrayIcon (the component adds again when a new host has come). Qt reports no pointer
// moves over a tray icon, and a click as one activation: Trigger (left button), DoubleClick (after
// a Trigger), Context (right button), MiddleClick. Each becomes the press and release messages the
// component decodes, delivered after Qt's own event handling has returned, so that a handler may
// delete the icon. The session manager's request to save (QGuiApplication::commitDataRequest)
// arrives as the query for the session's end, and quitting after it as the end itself.
#include "platform/desktop/notification_area.h"

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

namespace pellora {

class DesktopApplication;
class TrayHostWatcher;

class SystemNotificationArea : public QObject, public NotificationArea {
    Q_OBJECT

public:
    // `watcher` may be null where there is no X11 display: then there is never a host.
    SystemNotificationArea(DesktopApplication& application, TrayHostWatcher* watcher);
    ~SystemNotificationArea() override;

    uintptr_t CreateMessageWindow(MessageHandler handler) override;
    void DestroyMessageWindow(uintptr_t window) override;
    bool NotifyIcon(NotifyIconCommand command, const NotifyIconRecord& record) override;
    uint64_t FindTrayWindow() override;
    QPoint CursorPos() override;
    Qt::KeyboardModifiers KeyState() override;
    void ShowAppWindow(ShowCommand command) override;
    QString AppTitle() const override;
    void SetAppTitle(const QString& title) override;
    QIcon AppIcon() const override;
    void SetAppEventHandlers(std::function<void()> onMinimize, std::function<void()> onRestore) override;

    // The Qt icon while one is added; for tests that look at what Qt was given.
    QSystemTrayIcon* QtIcon() const { return icon_; }

private:
    void Activated(QSystemTrayIcon::ActivationReason reason);
    void Deliver(uint32_t message, uintptr_t wParam, intptr_t lParam);
    void PostMouse(uint32_t first, uint32_t second);
    void ApplyRecord(const NotifyIconRecord& record);
    void DropIcon();

    DesktopApplication& application_;
    TrayHostWatcher* watcher_;
    MessageHandler handler_;
    QPointer<QSystemTrayIcon> icon_;
    bool sessionEnding_ = false;
};

} // namespace pellora
