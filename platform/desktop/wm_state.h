#pragma once
// A top-level window's state as the window manager keeps it in the ICCCM property WM_STATE: normal
// (on the screen), iconic (minimised) or withdrawn (not managed, or hidden). Qt reports the state
// changes of the window late and sometimes out of date; this asks the server for the present one,
// and prepares and asks for a window's return to the screen.
// Qt-free; main thread only.
#include <cstdint>
#include <optional>

namespace pellora {

class X11Connection;

enum class WmState : uint8_t { Withdrawn, Normal, Iconic };

// The window's WM_STATE; withdrawn when it has none; none when the server does not answer.
std::optional<WmState> ReadWmState(X11Connection& x11, uint32_t window);

// Sets the state a hidden window asks to be mapped in to normal: WM_HINTS' initial state, and no
// hidden state in _NET_WM_STATE. Qt maps a hidden window it had minimised before it rewrites these,
// so a manager that reads them first would map the window minimised again. Returns once the server
// has carried the change out.
void SetInitialStateNormal(X11Connection& x11, uint32_t window);

// Asks the window manager to make the window the active one (_NET_ACTIVE_WINDOW), which also takes
// it out of a minimised state. Sent as the user's own request: it answers a click on the tray icon.
void RequestActivation(X11Connection& x11, uint32_t window);

} // namespace pellora
