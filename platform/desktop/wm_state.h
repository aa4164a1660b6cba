#pragma once
// A top-level window's state as the window manager keeps it in the ICCCM property WM_STATE: normal
// (on the screen), iconic (minimised) or withdrawn (not managed, or hidden). Qt reports the state
// changes of the window late and sometimes out of date; this asks the server for the present one.
// Qt-free; main thread only.
#include <cstdint>
#include <optional>

namespace pellora {

class X11Connection;

enum class WmState : uint8_t { Withdrawn, Normal, Iconic };

// The window's WM_STATE; withdrawn when it has none; none when the server does not answer.
std::optional<WmState> ReadWmState(X11Connection& x11, uint32_t window);

// Sets the state a window asks to be mapped in (WM_HINTS' initial state) to normal. Qt maps a
// hidden window it had minimised before it rewrites that hint, so a manager that reads the hint
// first would map the window minimised again.
void SetInitialStateNormal(X11Connection& x11, uint32_t window);

} // namespace pellora
