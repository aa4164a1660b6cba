#pragma once
// The kit's notification-area component: puts one icon into the desktop's notification area, turns
// the icon's mouse messages into click, double-click, button and pointer events, and takes over the
// application's minimise and restore, so that a minimised application leaves the task bar and lives
// in the notification area. Every 21st tick of its 100 ms poll timer it looks for the area's host
// again and adds its icon anew when a new host has come (a panel restarted).
//
// All shell calls go through a NotificationArea (platform/desktop/notification_area.h). On Linux the
// icon gets no pointer moves (Qt reports none for tray icons), so the hover events never fire there;
// the hover countdown still runs on every poll tick for the moves a notification area does report.
// One exception keeps the window within reach: while the notification area
// has no host (common on GNOME), minimising leaves the window minimised on the task bar instead of
// hiding it; when a host comes, the icon is added and the window hidden as usual, and when the host
// goes while the window is hidden, the window comes back to the task bar.
//
// Main thread only: the messages, the poll timer and the application's events all arrive there.
#include "kit/events.h"
#include "platform/desktop/notification_area.h"

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>

namespace pellora {

// A set of keys and buttons that were down.
enum ShiftFlag : uint8_t { ssShift = 0x1, ssAlt = 0x2, ssCtrl = 0x4, ssLeft = 0x8, ssRight = 0x10, ssMiddle = 0x20 };
using ShiftState = uint8_t;

enum class MouseButton : uint8_t { Left, Right, Middle };

using MouseMoveEvent = std::function<void(QObject* sender, ShiftState shift, int x, int y)>;
using MouseEvent = std::function<void(QObject* sender, MouseButton button, ShiftState shift, int x, int y)>;

class TrayIcon : public QObject {
    Q_OBJECT
    // Fixed; never part of a stored design.
    Q_PROPERTY(QString Version MEMBER version STORED false)

public:
    // The poll timer's interval and the number of ticks between two looks for the area's host.
    static constexpr int kPollIntervalMs = 100;
    static constexpr int kTicksBetweenHostChecks = 20;

    // `owner` is the window the component sits on (it must be a top-level widget for
    // MinimizeOnStartup). While `loadingDesign` the icon is not touched; Loaded() ends the loading.
    explicit TrayIcon(NotificationArea& area, QObject* owner = nullptr, bool loadingDesign = false);
    ~TrayIcon() override;

    // After the stored settings are applied: minimises the owner when MinimizeOnStartup is on, then
    // shows, changes or removes the icon as Visible says. Raises std::invalid_argument when
    // MinimizeOnStartup is on and the owner is no top-level widget.
    void Loaded();

    QString version;

    bool DoNotHide() const { return doNotHide_; }
    void SetDoNotHide(bool value) { doNotHide_ = value; }
    bool HideTitle() const { return hideTitle_; }
    void SetHideTitle(bool value) { hideTitle_ = value; }
    bool AutoShowIcon() const { return autoShowIcon_; }
    void SetAutoShowIcon(bool value) { autoShowIcon_ = value; }
    bool AutoHideIcon() const { return autoHideIcon_; }
    void SetAutoHideIcon(bool value) { autoHideIcon_ = value; }
    bool MinimizeOnStartup() const { return minimizeOnStartup_; }
    void SetMinimizeOnStartup(bool value) { minimizeOnStartup_ = value; }

    // The tooltip (at most 127 characters of it show). A change while a tip is set first clears it.
    const QString& Hint() const { return hint_; }
    void SetHint(const QString& value);
    // Stored only; nothing reads it.
    uint32_t HintDelay() const { return hintDelay_; }
    void SetHintDelay(uint32_t value) { hintDelay_ = value; }

    // The image; empty: the application's icon is shown.
    const QIcon& Icon() const { return icon_; }
    void SetIcon(const QIcon& value);

    // Whether the icon is wanted in the notification area.
    bool Visible() const { return visible_; }
    void SetVisible(bool value);

    // Shown on a right button press; not owned.
    QMenu* PopupMenu() const { return popupMenu_; }
    void SetPopupMenu(QMenu* menu) { popupMenu_ = menu; }

    // Whether the notification area took the last add and no delete has succeeded since.
    bool IconShown() const { return iconShown_; }
    // Whether the component hid the application and shows it again on restore.
    bool HiddenByComponent() const { return hiddenByComponent_; }
    // Whether the window is kept minimised on the task bar for want of a host.
    bool KeptOnTaskBar() const { return keptOnTaskBar_; }
    int32_t HoverCountdown() const { return hoverCountdown_; }
    bool PointerInside() const { return pointerInside_; }

    // One tick of the poll timer: the hover countdown, and every 21st tick the look for the host.
    // Public so that a test can step it.
    void PollTick();

    NotifyEvent onClick;
    NotifyEvent onDblClick;
    MouseMoveEvent onMouseMove;
    MouseEvent onMouseDown;
    MouseEvent onMouseUp;
    NotifyEvent onMinimize;
    NotifyEvent onRestore;
    NotifyEvent onShow;
    NotifyEvent onHide;
    NotifyEvent onMouseEnter;
    NotifyEvent onMouseLeave;

protected:
    virtual void ShowPopupMenu();
    virtual void Click();
    virtual void DblClick();
    // Deletes the icon from the notification area; the icon-shown flag stays as it is.
    virtual bool RemoveIcon();
    virtual void MouseMove(ShiftState shift, int x, int y);
    virtual void MouseDown(MouseButton button, ShiftState shift, int x, int y);
    virtual void MouseUp(MouseButton button, ShiftState shift, int x, int y);
    // Handles a message to the hidden window.
    virtual void WndProc(WindowMessage& message);

private:
    void UpdateIcon();
    uint64_t FindTrayWindow();
    void HideToTray();
    void ShowFromTray();
    void AppMinimize();
    void AppRestore();
    // Hides the application's window when a host is there to show the icon; otherwise keeps it
    // minimised on the task bar.
    void HideAppWindow();

    NotificationArea& area_;
    bool iconShown_ = false;
    bool visible_ = false;
    NotifyIconRecord record_;
    QIcon icon_;
    QString hint_;
    uint32_t hintDelay_ = 500;
    QPointer<QMenu> popupMenu_;
    bool leftClickPending_ = false;
    bool autoShowIcon_ = true;
    bool autoHideIcon_ = true;
    bool pointerInside_ = false;
    int32_t hoverCountdown_ = 0;
    int32_t lastCursorX_ = 0;
    int32_t lastCursorY_ = 0;
    QTimer pollTimer_;
    bool hiddenByComponent_ = false;
    bool keptOnTaskBar_ = false;
    bool doNotHide_ = false;
    uint64_t trayWindow_ = 0;
    int32_t tickCounter_ = 0;
    bool minimizeOnStartup_ = false;
    QString savedTitle_;
    bool hideTitle_ = false;
    bool loading_ = false;
};

} // namespace pellora
