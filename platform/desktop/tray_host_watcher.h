#pragma once
// Finds the notification area's host on X11: the owner of the selection _NET_SYSTEM_TRAY_S<screen>
// (a panel's tray, trayer, stalonetray ...). The X server hands out window ids again after a host
// ends, so the owner's window id alone cannot tell a restarted host from the old one; the watcher
// follows every change of owner through XFixes selection events instead and numbers the hosts.
// Qt-free; asked from the main thread (the tray icon's poll timer), never blocks for long.
#include <cstdint>

namespace pellora {

class X11Connection;

class TrayHostWatcher {
public:
    // Starts following the tray selection of the connection's screen.
    explicit TrayHostWatcher(X11Connection& x11);

    // The current tray host: 0 when there is none, otherwise a number that is new for every host
    // that took the selection since (also when it reuses a window id). Reads the events that arrived.
    uint64_t CurrentHost();

    // The window that owns the selection now; 0 when none.
    uint32_t OwnerWindow() const { return owner_; }

private:
    void ReadEvents();
    void Follow(uint32_t owner);

    X11Connection& x11_;
    uint32_t selection_ = 0;
    uint8_t firstEvent_ = 0;
    bool selectionEvents_ = false; // XFixes is there and reports changes of owner
    uint32_t owner_ = 0;
    uint64_t host_ = 0;
    uint64_t hostsSeen_ = 0;
};

} // namespace pellora
