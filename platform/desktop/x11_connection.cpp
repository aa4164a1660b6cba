/*
 * Opens an xcb connection of its own in the constructor; on failure it leaves connection_ null and
 * stores a readable reason in error_. Broken also catches errors that arise later. Atom waits for
 * the server's reply. DisplayOpens probes by building a temporary connection and discarding it.
 */
#include "platform/desktop/x11_connection.h"

#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace pellora {

namespace {

// Unknown codes come back as their number, for example "error 7".
std::string ConnectionErrorText(int code)
{
    switch (code) {
    case XCB_CONN_ERROR: return "the connection broke";
    case XCB_CONN_CLOSED_EXT_NOTSUPPORTED: return "an extension is not supported";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT: return "out of memory";
    case XCB_CONN_CLOSED_REQ_LEN_EXCEED: return "request too long";
    case XCB_CONN_CLOSED_PARSE_ERR: return "DISPLAY cannot be parsed";
    case XCB_CONN_CLOSED_INVALID_SCREEN: return "the display has no such screen";
    default: return "error " + std::to_string(code);
    }
}

} // namespace

X11Connection::X11Connection()
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        error_ = "DISPLAY is not set";
        return;
    }
    int screen = 0;
    // xcb_connect hands back a connection object even on failure, which is why the error paths
    // below still disconnect it.
    xcb_connection_t* connection = xcb_connect(display, &screen);
    if (const int code = xcb_connection_has_error(connection); code != 0) {
        error_ = std::string("cannot open the X display \"") + display + "\": " + ConnectionErrorText(code);
        xcb_disconnect(connection);
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Advances to the screen parsed from DISPLAY; for ":0.1" one root is skipped, and rem reaching
    // 0 means the display has fewer screens.
    for (int i = 0; i < screen && screens.rem > 0; ++i) xcb_screen_next(&screens);
    if (screens.rem == 0) {
        error_ = std::string("the X display \"") + display + "\" has no screen " + std::to_string(screen);
        xcb_disconnect(connection);
        return;
    }
    connection_ = connection;
    screenNumber_ = screen;
    root_ = screens.data->root;
}

X11Connection::~X11Connection()
{
    if (connection_ != nullptr) xcb_disconnect(connection_);
}

bool X11Connection::Broken() const
{
    return connection_ == nullptr || xcb_connection_has_error(connection_) != 0;
}

uint32_t X11Connection::Atom(const std::string& name) const
{
    if (Broken()) return 0;
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection_, 0, static_cast<uint16_t>(name.size()), name.c_str());
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection_, cookie, nullptr), &std::free);
    // A failed request gives no reply, and then 0.
    return reply ? reply->atom : 0;
}

bool X11Connection::DisplayOpens(std::string& reason)
{
    // The probe's connection closes when it goes out of scope at return.
    const X11Connection probe;
    reason = probe.Error();
    return probe.Ok();
}

} // namespace pellora
