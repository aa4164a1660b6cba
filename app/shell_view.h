#pragma once
// What start-up and shutdown need from the program's face: the start-with-the-session flag, the
// window's bounds and a place to show errors. The desktop window implements it with its check box and
// its geometry; without a display a plain holder of the values stands in.
#include <cstdint>
#include <string>

namespace pellora {

// The whole window, frame and caption included, in screen pixels; left and top of its normal
// (not minimised) position.
struct WindowRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
};

class ShellView {
public:
    virtual ~ShellView() = default;

    // The checked state of "Start On Windows Startup".
    virtual bool StartOnWindows() const = 0;
    // Sets the checked state. With a window, a change of state runs the check box's handler, which
    // writes or removes the startup entry; it may raise an error.
    virtual void SetStartOnWindows(bool checked) = 0;

    virtual WindowRect WindowBounds() const = 0;
    virtual void SetWindowBounds(const WindowRect& bounds) = 0;

    // Shows an error that escaped a step of start-up or shutdown.
    virtual void ShowError(const std::string& text) = 0;
};

} // namespace pellora
