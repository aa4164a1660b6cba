/*
 * Drives one notification-area icon through a NotificationArea. A hidden message window receives
 * the icon's callback messages, which WndProc turns into click, double-click, button and move
 * events. A 100 ms poll timer tracks hover and, on every 21st tick, looks for the area's host
 * again. UpdateIcon is the one place that adds, modifies or deletes the icon; it does nothing
 * while loading or without a message window, so Loaded must run before an icon created in loading
 * mode appears. The application's minimise and restore go through HideToTray and ShowFromTray,
 * which share hiddenByComponent_, keptOnTaskBar_ and savedTitle_ with PollTick's host check.
 */
#include "kit/tray_icon.h"

#include "kit/contact.h"

#include <QMenu>
#include <QWidget>

#include <stdexcept>

namespace pellora {

namespace {

// The record's size in its Windows 2000 layout, which the component has always declared.
constexpr uint32_t kNotifyIconRecordSize = 488;

// Builds the shift set from Qt's modifiers; the caller adds the button bit. Shift plus Control
// gives 0x1 | 0x4 = 0x5.
ShiftState ShiftFromKeys(Qt::KeyboardModifiers keys)
{
    ShiftState shift = 0;
    if (keys.testFlag(Qt::ShiftModifier)) shift |= ssShift;
    if (keys.testFlag(Qt::ControlModifier)) shift |= ssCtrl;
    if (keys.testFlag(Qt::AltModifier)) shift |= ssAlt;
    return shift;
}

} // namespace

TrayIcon::TrayIcon(NotificationArea& area, QObject* owner, bool loadingDesign)
    : QObject(owner), area_(area), loading_(loadingDesign)
{
    version = QStringLiteral("r1.05/") + QString::fromLatin1(kKitContactAddress);
    pollTimer_.setInterval(kPollIntervalMs);
    connect(&pollTimer_, &QTimer::timeout, this, &TrayIcon::PollTick);
    pollTimer_.start();
    // A task-bar button of the application's own window, not of the main window, is what an X11
    // window has anyway; nothing to set for it.
    area_.SetAppEventHandlers([this] { AppMinimize(); }, [this] { AppRestore(); });
    // The message window must exist before UpdateIcon does anything, because UpdateIcon returns
    // early while record_.window is 0.
    record_.window = area_.CreateMessageWindow([this](WindowMessage& message) { WndProc(message); });
    // The first host is remembered so that PollTick reacts only when the host changes.
    trayWindow_ = FindTrayWindow();
    tickCounter_ = 0;
}

TrayIcon::~TrayIcon()
{
    pollTimer_.stop();
    visible_ = false;
    // With visible_ false, UpdateIcon deletes a shown icon while the message window still exists.
    UpdateIcon();
    area_.DestroyMessageWindow(record_.window);
    record_.window = 0;
    // Replaces the handlers with empty ones, since the old ones capture this.
    area_.SetAppEventHandlers({}, {});
}

void TrayIcon::Loaded()
{
    loading_ = false;
    if (minimizeOnStartup_) {
        auto* form = qobject_cast<QWidget*>(parent());
        if (form == nullptr || !form->isWindow()) throw std::invalid_argument("Invalid class typecast");
        form->setWindowState(form->windowState() | Qt::WindowMinimized);
        if (!doNotHide_) {
            // Hides the window only when a host exists; otherwise keptOnTaskBar_ is set and the
            // window stays minimised.
            HideAppWindow();
            hiddenByComponent_ = true;
            visible_ = true; // shown by the UpdateIcon below
        }
    }
    UpdateIcon();
}

void TrayIcon::SetHint(const QString& value)
{
    // The tip goes first, so that the notification area drops the old one before it shows the new.
    if (!hint_.isEmpty()) {
        hint_.clear();
        UpdateIcon();
    }
    hint_ = value;
    UpdateIcon();
}

void TrayIcon::SetIcon(const QIcon& value)
{
    icon_ = value;
    UpdateIcon();
}

void TrayIcon::SetVisible(bool value)
{
    if (value == visible_) return;
    visible_ = value;
    UpdateIcon();
}

void TrayIcon::UpdateIcon()
{
    // No shell call is made while loading or before the message window exists; Loaded calls this
    // again once loading ends.
    if (loading_ || record_.window == 0) return;
    if (visible_) {
        record_.size = kNotifyIconRecordSize;
        record_.callbackMessage = kTrayCallbackMessage;
        // A longer hint is cut to kMaxTipLength characters rather than rejected.
        record_.tip = hint_.left(kMaxTipLength);
        record_.flags = NIF_MESSAGE;
        // An empty icon falls back to the application's icon; if that is empty as well, NIF_ICON
        // stays off.
        record_.icon = icon_.isNull() ? area_.AppIcon() : icon_;
        if (!record_.icon.isNull()) record_.flags |= NIF_ICON;
        if (!hint_.isEmpty()) record_.flags |= NIF_TIP;
        // Modify when the area holds the icon; otherwise Add, with iconShown_ recording whether
        // the add was taken, so a failed add is tried again on the next update.
        if (iconShown_)
            area_.NotifyIcon(NotifyIconCommand::Modify, record_);
        else
            iconShown_ = area_.NotifyIcon(NotifyIconCommand::Add, record_);
    } else if (iconShown_) {
        // iconShown_ stays true when the delete fails, so a later hide tries again.
        iconShown_ = !area_.NotifyIcon(NotifyIconCommand::Delete, record_);
    }
}

uint64_t TrayIcon::FindTrayWindow()
{
    return area_.FindTrayWindow();
}

void TrayIcon::PollTick()
{
    const QPoint cursor = area_.CursorPos();
    // Only a move along both axes counts.
    const bool moved = cursor.x() != lastCursorX_ && cursor.y() != lastCursorY_;
    // Each reported icon move sets hoverCountdown_ to 2. Every moved tick then counts as inside
    // and uses one count, and the moved tick after it reaches zero raises the leave. One icon move
    // gives two inside ticks, and the third moved tick leaves.
    if (hoverCountdown_ == 0 && moved) {
        if (pointerInside_) {
            RaiseEvent(onMouseLeave, this);
            pointerInside_ = false;
        }
    } else if (moved) {
        if (!pointerInside_) {
            RaiseEvent(onMouseEnter, this);
            pointerInside_ = true;
        }
        --hoverCountdown_;
    }

    // tickCounter_ runs from 0 to 20 and resets, so the host is looked up on every 21st tick,
    // about every 2.1 s.
    if (tickCounter_ >= kTicksBetweenHostChecks) {
        const uint64_t host = FindTrayWindow();
        if (host != trayWindow_) {
            trayWindow_ = host;
            // Clearing iconShown_ makes UpdateIcon send the new host an Add rather than a Modify.
            iconShown_ = false;
            UpdateIcon();
            if (hiddenByComponent_) {
                if (host == 0 && !keptOnTaskBar_) {
                    // The host went away with the icon: the hidden window would be out of reach. It
                    // comes back to the task bar, minimised.
                    area_.ShowAppWindow(ShowCommand::Minimize);
                    keptOnTaskBar_ = true;
                } else if (host != 0 && keptOnTaskBar_ && iconShown_) {
                    area_.ShowAppWindow(ShowCommand::Hide);
                    keptOnTaskBar_ = false;
                }
            }
        }
        tickCounter_ = 0;
    } else {
        ++tickCounter_;
    }
    // The position is saved on every tick, so moved compares only with the previous tick.
    lastCursorX_ = cursor.x();
    lastCursorY_ = cursor.y();
}

void TrayIcon::HideAppWindow()
{
    if (FindTrayWindow() != 0) {
        area_.ShowAppWindow(ShowCommand::Hide);
        keptOnTaskBar_ = false;
    } else {
        keptOnTaskBar_ = true;
    }
}

void TrayIcon::HideToTray()
{
    // onHide is raised before the window is hidden.
    RaiseEvent(onHide, this);
    HideAppWindow();
    if (autoShowIcon_) {
        visible_ = true;
        UpdateIcon();
    }
    // The title is saved only while none is saved, so a second hide cannot replace it with the
    // empty title.
    if (hideTitle_ && !area_.AppTitle().isEmpty() && savedTitle_.isEmpty()) {
        savedTitle_ = area_.AppTitle();
        area_.SetAppTitle(QString());
    }
    hiddenByComponent_ = true;
}

void TrayIcon::ShowFromTray()
{
    // The title comes back only if no new title was set in the meantime; otherwise the saved one
    // is kept.
    if (!savedTitle_.isEmpty() && area_.AppTitle().isEmpty()) {
        area_.SetAppTitle(savedTitle_);
        savedTitle_.clear();
    }
    RaiseEvent(onShow, this);
    area_.ShowAppWindow(ShowCommand::Show);
    keptOnTaskBar_ = false;
    if (autoHideIcon_) {
        visible_ = false;
        UpdateIcon();
    }
    hiddenByComponent_ = false;
}

// Minimises first, then hides to the tray unless DoNotHide is set.
void TrayIcon::AppMinimize()
{
    RaiseEvent(onMinimize, this);
    area_.ShowAppWindow(ShowCommand::Minimize);
    if (!doNotHide_) HideToTray();
}

// ShowFromTray runs only when the component hid the window, so restoring a window minimised with
// DoNotHide leaves the icon and title alone.
void TrayIcon::AppRestore()
{
    RaiseEvent(onRestore, this);
    area_.ShowAppWindow(ShowCommand::Restore);
    if (hiddenByComponent_) ShowFromTray();
}

void TrayIcon::ShowPopupMenu()
{
    // The QPointer skips a menu that was never set or has since been deleted; the menu pops up at
    // the cursor.
    if (popupMenu_) popupMenu_->popup(area_.CursorPos());
}

void TrayIcon::Click()
{
    RaiseEvent(onClick, this);
}

void TrayIcon::DblClick()
{
    RaiseEvent(onDblClick, this);
}

bool TrayIcon::RemoveIcon()
{
    return area_.NotifyIcon(NotifyIconCommand::Delete, record_);
}

void TrayIcon::MouseMove(ShiftState shift, int x, int y)
{
    // Each reported move arms the hover countdown that PollTick uses up.
    hoverCountdown_ = 2;
    if (onMouseMove) onMouseMove(this, shift, x, y);
}

void TrayIcon::MouseDown(MouseButton button, ShiftState shift, int x, int y)
{
    if (onMouseDown) onMouseDown(this, button, shift, x, y);
}

void TrayIcon::MouseUp(MouseButton button, ShiftState shift, int x, int y)
{
    if (onMouseUp) onMouseUp(this, button, shift, x, y);
}

void TrayIcon::WndProc(WindowMessage& message)
{
    switch (message.message) {
    // Messages other than the session ones and the tray callback get result 0 and go no further.
    case WM_QUERYENDSESSION:
        message.result = 1; // the session may end
        return;
    case WM_ENDSESSION:
        if (message.wParam != 0) RemoveIcon();
        return;
    case kTrayCallbackMessage: break;
    default: message.result = 0; return;
    }

    // Keys and position are read from the area while the message is handled, not taken from the
    // message.
    const ShiftState shift = ShiftFromKeys(area_.KeyState());
    const QPoint cursor = area_.CursorPos();
    const int x = cursor.x();
    const int y = cursor.y();
    // For the tray callback, lParam carries the mouse message code.
    switch (static_cast<uint32_t>(message.lParam)) {
    case WM_MOUSEMOVE: MouseMove(shift, x, y); break;
    case WM_LBUTTONDOWN:
        MouseDown(MouseButton::Left, shift | ssLeft, x, y);
        // A click needs a left press on the icon before the release; a release without one raises
        // only MouseUp, and Click comes before MouseUp.
        leftClickPending_ = true;
        break;
    case WM_LBUTTONUP:
        if (leftClickPending_) {
            leftClickPending_ = false;
            Click();
        }
        MouseUp(MouseButton::Left, shift | ssLeft, x, y);
        break;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    // A double click of any button raises only DblClick, with no down or up event.
    case WM_MBUTTONDBLCLK: DblClick(); break;
    case WM_RBUTTONDOWN:
        MouseDown(MouseButton::Right, shift | ssRight, x, y);
        // The menu pops up on the press, after onMouseDown, not on the release.
        ShowPopupMenu();
        break;
    case WM_RBUTTONUP: MouseUp(MouseButton::Right, shift | ssRight, x, y); break;
    case WM_MBUTTONDOWN: MouseDown(MouseButton::Middle, shift | ssMiddle, x, y); break;
    case WM_MBUTTONUP: MouseUp(MouseButton::Middle, shift | ssMiddle, x, y); break;
    default: break;
    }
}

} // namespace pellora
