#pragma once
// The program's face when it runs without a display: it only keeps the values that start-up applies
// and shutdown writes back, and reports errors on standard error.
#include "app/shell_view.h"

#include <ostream>

class theadlessview : public tshellview {
public:
    // The window's designed place and size. There is no frame without a window manager, so the
    // outer size is the designed client area, 402 by 148.
    static constexpr twindowbounds kDesignedBounds{192, 114, 402, 148};

    explicit theadlessview(std::ostream& errors) : errors_(errors) {}

    bool StartOnWindows() const override { return startOnWindows_; }
    // Only kept, to be written back at shutdown. No startup entry is touched without a window; the
    // startup-entry component hooks in here once it exists.
    void SetStartOnWindows(bool checked) override { startOnWindows_ = checked; }

    twindowbounds WindowBounds() const override { return bounds_; }
    void SetWindowBounds(const twindowbounds& bounds) override { bounds_ = bounds; }

    void ShowError(const std::string& text) override;

private:
    std::ostream& errors_;
    bool startOnWindows_ = false;
    twindowbounds bounds_ = kDesignedBounds;
};
