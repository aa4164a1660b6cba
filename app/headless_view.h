#pragma once
// The program's face when it runs without a display: it only keeps the values that start-up applies
// and shutdown writes back, and reports errors on standard error.
#include "app/shell_view.h"

#include <functional>
#include <ostream>
#include <utility>

namespace pellora {

class HeadlessView : public ShellView {
public:
    // The window's default place and size. There is no frame without a window manager, so the
    // outer size is the client area, 402 by 148.
    static constexpr WindowRect kDefaultBounds{192, 114, 402, 148};

    // `onStartOnWindowsChange` runs whenever the start-with-the-session flag changes, as the check
    // box's handler does with a window; it writes or removes the startup entry.
    explicit HeadlessView(std::ostream& errors, std::function<void(bool)> onStartOnWindowsChange = {})
        : errors_(errors), onStartOnWindowsChange_(std::move(onStartOnWindowsChange))
    {
    }

    bool StartOnWindows() const override { return startOnWindows_; }
    // Kept to be written back at shutdown; a change runs the handler, so a true flag read at start-up
    // writes the startup entry again with the executable's current path.
    void SetStartOnWindows(bool checked) override
    {
        if (checked == startOnWindows_) return;
        startOnWindows_ = checked;
        if (onStartOnWindowsChange_) onStartOnWindowsChange_(checked);
    }

    WindowRect WindowBounds() const override { return bounds_; }
    void SetWindowBounds(const WindowRect& bounds) override { bounds_ = bounds; }

    void ShowError(const std::string& text) override;

private:
    std::ostream& errors_;
    std::function<void(bool)> onStartOnWindowsChange_;
    bool startOnWindows_ = false;
    WindowRect bounds_ = kDefaultBounds;
};

} // namespace pellora
