#pragma once
// The frame a window manager puts around a top-level window, as the manager states it in the
// window's _NET_FRAME_EXTENTS property. The settings hold a window's outer rectangle and Qt places
// the client area, so the main window converts between the two with these widths. Before a window
// is mapped a manager that supports _NET_REQUEST_FRAME_EXTENTS tells what the frame will be.
// Qt-free; main thread only.
#include <cstdint>
#include <optional>

namespace pellora {

class X11Connection;

struct FrameExtents {
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;

    bool operator==(const FrameExtents&) const = default;
};

// The window's frame widths; none when the window has no such property (no window manager, or one
// that has not framed it yet).
std::optional<FrameExtents> ReadFrameExtents(X11Connection& x11, uint32_t window);

// Asks the window manager for the frame widths of a window that is not mapped yet and waits up to
// `timeoutMs` for the answer. None when no running manager says it supports the request, or when
// no answer came in time.
std::optional<FrameExtents> RequestFrameExtents(X11Connection& x11, uint32_t window, int timeoutMs);

} // namespace pellora
