#include "platform/desktop/tray_host_watcher.h"

#include "platform/desktop/x11_connection.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace pellora {

namespace {

template <typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

} // namespace

TrayHostWatcher::TrayHostWatcher(X11Connection& x11) : x11_(x11)
{
    if (x11_.Broken()) return;
    xcb_connection_t* c = x11_.Get();
    selection_ = x11_.Atom("_NET_SYSTEM_TRAY_S" + std::to_string(x11_.ScreenNumber()));
    if (selection_ == 0) return;

    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (xfixes != nullptr && xfixes->present) {
        // The server speaks XFixes only to a client that said which version it knows.
        XcbReply<xcb_xfixes_query_version_reply_t> version(
            xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr), &std::free);
        if (version) {
            firstEvent_ = xfixes->first_event;
            xcb_xfixes_select_selection_input(c, x11_.RootWindow(), selection_,
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                                  XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                                  XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
            selectionEvents_ = true;
        }
    }
    // Asked after the events were selected, so no change between the two goes unseen.
    XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection_), nullptr), &std::free);
    Follow(owner ? owner->owner : 0);
}

void TrayHostWatcher::Follow(uint32_t owner)
{
    owner_ = owner;
    host_ = owner == 0 ? 0 : ++hostsSeen_;
}

void TrayHostWatcher::ReadEvents()
{
    if (x11_.Broken() || selection_ == 0) {
        owner_ = 0;
        host_ = 0;
        return;
    }
    xcb_connection_t* c = x11_.Get();
    if (!selectionEvents_) {
        // Without XFixes only a change of window id shows a new host.
        XcbReply<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection_), nullptr), &std::free);
        const uint32_t now = owner ? owner->owner : 0;
        if (now != owner_) Follow(now);
        return;
    }
    xcb_flush(c);
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        XcbReply<xcb_generic_event_t> held(event, &std::free);
        if ((event->response_type & 0x7F) != firstEvent_ + XCB_XFIXES_SELECTION_NOTIFY) continue;
        const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
        if (notify->selection != selection_) continue;
        // Every new owner is a new host; a destroyed owner window or a closed client leaves none. The
        // owner setting the selection again is the same host (and the first owner's event may arrive
        // after the owner was asked for); a new host reusing the id comes after the old one's end.
        const uint32_t owner = notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER ? notify->owner : 0;
        if (owner != owner_) Follow(owner);
    }
}

uint64_t TrayHostWatcher::CurrentHost()
{
    ReadEvents();
    return host_;
}

} // namespace pellora
