#pragma once
// The shell calls of the tray icon component, behind one interface: the notification area (add,
// modify and delete the icon, find the area's host), the hidden window that receives the icon's
// messages, the pointer and the keys, and the application's own window (show, hide, minimise,
// restore, its title and icon, its minimise and restore events). The program uses the real one on
// Qt (SystemNotificationArea); a test puts a recorder in its place to observe every call. All calls
// come from the main thread, and every message is delivered there.
#include <QIcon>
#include <QPoint>
#include <QString>

#include <cstdint>
#include <functional>

namespace pellora {

// Messages of the hidden window.
inline constexpr uint32_t WM_QUERYENDSESSION = 17;
inline constexpr uint32_t WM_ENDSESSION = 22;
inline constexpr uint32_t WM_USER = 0x400;
// The callback message of the icon: its second parameter is the mouse message below.
inline constexpr uint32_t kTrayCallbackMessage = WM_USER + 1;

// Mouse messages carried by the callback.
inline constexpr uint32_t WM_MOUSEMOVE = 512;
inline constexpr uint32_t WM_LBUTTONDOWN = 513;
inline constexpr uint32_t WM_LBUTTONUP = 514;
inline constexpr uint32_t WM_LBUTTONDBLCLK = 515;
inline constexpr uint32_t WM_RBUTTONDOWN = 516;
inline constexpr uint32_t WM_RBUTTONUP = 517;
inline constexpr uint32_t WM_RBUTTONDBLCLK = 518;
inline constexpr uint32_t WM_MBUTTONDOWN = 519;
inline constexpr uint32_t WM_MBUTTONUP = 520;
inline constexpr uint32_t WM_MBUTTONDBLCLK = 521;

// A message to the hidden window; the handler may set its result.
struct WindowMessage {
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
    intptr_t result = 0;
};
using MessageHandler = std::function<void(WindowMessage&)>;

// What to do with the icon.
enum class NotifyIconCommand : uint8_t { Add, Modify, Delete };

// Which fields of the record count.
inline constexpr uint32_t NIF_MESSAGE = 0x1;
inline constexpr uint32_t NIF_ICON = 0x2;
inline constexpr uint32_t NIF_TIP = 0x4;

// The longest tip, in characters.
inline constexpr int kMaxTipLength = 127;

// The icon's record, kept by the component for its whole life and passed to every call.
struct NotifyIconRecord {
    uint32_t size = 0;
    uintptr_t window = 0; // the hidden window that receives the callback
    uint32_t id = 0;
    uint32_t flags = 0;
    uint32_t callbackMessage = 0;
    QIcon icon; // null: no icon
    QString tip;
};

// What to do with the application's own window.
enum class ShowCommand : uint8_t { Hide, Show, Minimize, Restore };

class NotificationArea {
public:
    virtual ~NotificationArea() = default;

    // Makes the hidden window; the icon's messages, and the session's end, reach `handler` from then
    // on. Gives its handle, never 0.
    virtual uintptr_t CreateMessageWindow(MessageHandler handler) = 0;
    virtual void DestroyMessageWindow(uintptr_t window) = 0;

    // Adds, changes or deletes the icon; true when the notification area took the call. An add
    // without a host, and a change or delete of an icon that is not there, fail.
    virtual bool NotifyIcon(NotifyIconCommand command, const NotifyIconRecord& record) = 0;
    // The notification area's host: 0 when there is none; a new value whenever a new host came.
    virtual uint64_t FindTrayWindow() = 0;

    // The pointer's position on the screen, and which of Shift, Ctrl and Alt are down.
    virtual QPoint CursorPos() = 0;
    virtual Qt::KeyboardModifiers KeyState() = 0;

    // The application's own window and its title and icon.
    virtual void ShowAppWindow(ShowCommand command) = 0;
    virtual QString AppTitle() const = 0;
    virtual void SetAppTitle(const QString& title) = 0;
    virtual QIcon AppIcon() const = 0;
    // The application's minimise and restore handlers: one of each, replacing any there.
    virtual void SetAppEventHandlers(std::function<void()> onMinimize, std::function<void()> onRestore) = 0;
};

} // namespace pellora
