#pragma once
// A connection of our own to the X server named by DISPLAY, apart from the one Qt keeps: the program
// entry uses it to find out whether a window can be opened at all (Qt aborts when it cannot reach
// its display), and the tray-host watcher and the frame-extents reader use it for the few X requests
// Qt does not offer. Qt-free. Used on the main thread only.
#include <cstdint>
#include <string>

struct xcb_connection_t;

namespace pellora {

class X11Connection {
public:
    // Connects to $DISPLAY. Whether it worked is Ok(); Error() then says why not.
    X11Connection();
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    bool Ok() const { return connection_ != nullptr; }
    const std::string& Error() const { return error_; }
    // Whether the server has gone away since (every request fails from then on).
    bool Broken() const;

    xcb_connection_t* Get() const { return connection_; }
    int ScreenNumber() const { return screenNumber_; }
    uint32_t RootWindow() const { return root_; }

    // The atom of that name, made when missing; 0 when the server does not answer.
    uint32_t Atom(const std::string& name) const;

    // Whether $DISPLAY names an X display that accepts a connection; `reason` says why not.
    static bool DisplayOpens(std::string& reason);

private:
    xcb_connection_t* connection_ = nullptr;
    int screenNumber_ = 0;
    uint32_t root_ = 0;
    std::string error_;
};

} // namespace pellora
