#pragma once
// Event type of the kit's components: a handler that receives the component as sender. An empty
// handler means "not assigned"; components raise an event only when a handler is assigned.
#include <functional>

class QObject;

namespace pellora {

using NotifyEvent = std::function<void(QObject* sender)>;

// Calls the handler with the sender when one is assigned.
inline void RaiseEvent(const NotifyEvent& handler, QObject* sender)
{
    if (handler) handler(sender);
}

} // namespace pellora
