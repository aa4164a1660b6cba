/*
 * Reads a window's frame widths from _NET_FRAME_EXTENTS over an XCB connection. When the property
 * is absent, RequestFrameExtents checks that the manager lists _NET_REQUEST_FRAME_EXTENTS in
 * _NET_SUPPORTED. It then sends that request and polls the property until a deadline. All property
 * reads go through GetProperty.
 */
#include "platform/desktop/frame_extents.h"

#include "platform/desktop/x11_connection.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <xcb/xcb.h>

namespace pellora {

namespace {

// XCB allocates its replies with malloc, so free releases them.
template <typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

XcbReply<xcb_get_property_reply_t> GetProperty(X11Connection& x11, uint32_t window, uint32_t property, uint32_t type,
                                               uint32_t length)
{
    xcb_connection_t* c = x11.Get();
    // Reads from offset 0 without deleting the property; `length` counts 32-bit units, and the
    // reply is null on error.
    return {xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, length), nullptr), &std::free};
}

// Whether a window manager runs and lists the request among what it supports.
bool ManagerSupports(X11Connection& x11, uint32_t atom)
{
    const uint32_t supported = x11.Atom("_NET_SUPPORTED");
    // The supported list is read up to 4096 atoms, and later entries are not seen.
    const auto reply = GetProperty(x11, x11.RootWindow(), supported, XCB_ATOM_ATOM, 4096);
    if (!reply || reply->format != 32) return false;
    const auto* atoms = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    // The value length is in bytes, and with format 32 each atom takes four.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < count; ++i)
        if (atoms[i] == atom) return true;
    return false;
}

} // namespace

std::optional<FrameExtents> ReadFrameExtents(X11Connection& x11, uint32_t window)
{
    if (x11.Broken() || window == 0) return std::nullopt;
    const auto reply = GetProperty(x11, window, x11.Atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 4);
    // Exactly four 32-bit values (16 bytes) are accepted; any other shape gives none.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16) return std::nullopt;
    const auto* value = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    // The property's order is left, right, top, bottom.
    return FrameExtents{static_cast<int32_t>(value[0]), static_cast<int32_t>(value[1]), static_cast<int32_t>(value[2]),
                        static_cast<int32_t>(value[3])};
}

std::optional<FrameExtents> RequestFrameExtents(X11Connection& x11, uint32_t window, int timeoutMs)
{
    if (x11.Broken() || window == 0) return std::nullopt;
    // A window that is already framed needs no request.
    if (auto known = ReadFrameExtents(x11, window)) return known;
    const uint32_t request = x11.Atom("_NET_REQUEST_FRAME_EXTENTS");
    if (request == 0 || !ManagerSupports(x11, request)) return std::nullopt;

    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = request;
    // The message goes to the root window with the substructure masks, where the manager listens,
    // and the flush sends it at once.
    const auto ask = [&] {
        xcb_send_event(x11.Get(), 0, x11.RootWindow(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(x11.Get());
    };

    // Asked again now and then: the window may have been made on another connection (Qt's), and a
    // request that reaches the manager before the window exists goes unanswered.
    const auto start = std::chrono::steady_clock::now();
    // A timeoutMs of 0 or less sets the deadline at the start, so the loop never runs and nothing
    // is sent.
    const auto deadline = start + std::chrono::milliseconds(timeoutMs);
    auto nextAsk = start;
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::chrono::steady_clock::now() >= nextAsk) {
            ask();
            // Adding to nextAsk instead of to now keeps a steady cadence: with a 300 ms timeout,
            // requests go out at about 0, 100 and 200 ms, with property checks every 5 ms between
            // them.
            nextAsk += std::chrono::milliseconds(100);
        }
        if (auto extents = ReadFrameExtents(x11, window)) return extents;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
}

} // namespace pellora
