#include "platform/desktop/wm_state.h"

#include "platform/desktop/x11_connection.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>
#include <xcb/xcb.h>

namespace pellora {

std::optional<WmState> ReadWmState(X11Connection& x11, uint32_t window)
{
    if (x11.Broken() || window == 0) return std::nullopt;
    const uint32_t atom = x11.Atom("WM_STATE");
    xcb_connection_t* c = x11.Get();
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom, atom, 0, 2), nullptr), &std::free);
    if (!reply) return std::nullopt;
    if (reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) return WmState::Withdrawn;
    // ICCCM: 0 withdrawn, 1 normal, 3 iconic.
    switch (*static_cast<const uint32_t*>(xcb_get_property_value(reply.get()))) {
    case 1: return WmState::Normal;
    case 3: return WmState::Iconic;
    default: return WmState::Withdrawn;
    }
}

void SetInitialStateNormal(X11Connection& x11, uint32_t window)
{
    if (x11.Broken() || window == 0) return;
    xcb_connection_t* c = x11.Get();
    // WM_HINTS: flags, input, initial_state, icon_pixmap, icon_window, icon_x, icon_y, icon_mask,
    // window_group; the initial state counts when flag bit 1 (StateHint) is set.
    uint32_t hints[9] = {};
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9), nullptr),
        &std::free);
    if (reply && reply->format == 32) {
        const int length = std::min(xcb_get_property_value_length(reply.get()) / 4, 9);
        const auto* value = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
        std::copy(value, value + length, hints);
    }
    constexpr uint32_t kStateHint = 1u << 1;
    constexpr uint32_t kNormalState = 1;
    hints[0] |= kStateHint;
    hints[2] = kNormalState;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);

    // A hidden state left in _NET_WM_STATE would have the manager map it minimised just the same.
    const uint32_t netState = x11.Atom("_NET_WM_STATE");
    const uint32_t hidden = x11.Atom("_NET_WM_STATE_HIDDEN");
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> states(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, netState, XCB_ATOM_ATOM, 0, 64), nullptr), &std::free);
    if (states && states->format == 32) {
        const auto* atoms = static_cast<const uint32_t*>(xcb_get_property_value(states.get()));
        const int count = xcb_get_property_value_length(states.get()) / 4;
        std::vector<uint32_t> kept;
        for (int i = 0; i < count; ++i)
            if (atoms[i] != hidden) kept.push_back(atoms[i]);
        if (static_cast<int>(kept.size()) != count)
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, netState, XCB_ATOM_ATOM, 32,
                                static_cast<uint32_t>(kept.size()), kept.data());
    }
    // A round trip: the server has carried both out before Qt, on its own connection, maps the window.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

void RequestActivation(X11Connection& x11, uint32_t window)
{
    if (x11.Broken() || window == 0) return;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = x11.Atom("_NET_ACTIVE_WINDOW");
    // Source 2: a request on the user's behalf, which a manager with focus-stealing prevention
    // still carries out; no timestamp, no window of ours that is active.
    message.data.data32[0] = 2;
    message.data.data32[1] = XCB_CURRENT_TIME;
    message.data.data32[2] = 0;
    xcb_connection_t* c = x11.Get();
    xcb_send_event(c, 0, x11.RootWindow(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
}

} // namespace pellora
