/*
 * Keeps each open session on intrusive lists through its ConnectionEntry base: all_, the global
 * and per-client idle lists, and one wait list per deadline kind. Open puts a session on them and
 * Remove takes it off every one. The session's self_ reference keeps it alive exactly while it is
 * in the table. A null client_ marks a session as not open, so Hold and Remove do nothing for it.
 * Held bytes are counted per session, per client and overall, and Hold keeps the three in step.
 */
#include "platform/http/connection_table.h"

#include "platform/http/http_session.h"

#include <algorithm>

namespace pellora {

ConnectionTable::ConnectionTable(const HttpLimits& limits) : limits_(limits)
{
}

bool ConnectionTable::Open(const std::shared_ptr<HttpSession>& session, const ClientKey& key, Clock::time_point now)
{
    // The record is made first: the only step that can fail (for want of memory) changes nothing else.
    // It counts the newcomer at once, so that closing this client's other connections cannot empty it.
    ClientRecord& client = clients_.try_emplace(key).first->second;
    client.key = key;
    ++client.connections;
    // The per-client count already includes the newcomer, so 513 against a cap of 512 evicts one
    // of this client's idle sessions. The global count does not include it yet, so it evicts only
    // when openConnections already equals maxConnections.
    const bool room = (client.connections <= limits_.maxConnectionsPerAddress || Evict(client.idle)) &&
                      (stats_.openConnections < limits_.maxConnections || Evict(idle_));
    if (!room) {
        // Undoes the early count and drops a record that only the newcomer had made, so clients_
        // holds no empty records.
        if (--client.connections == 0) clients_.erase(key);
        ++stats_.refusedConnections;
        return false;
    }
    ConnectionEntry& entry = *session;
    entry.self_ = session;
    entry.client_ = &client;
    ++stats_.openConnections;
    all_.push_back(entry);
    idle_.push_back(entry);
    client.idle.push_back(entry);
    SetWait(*session, Wait::Request, now);
    return true;
}

bool ConnectionTable::Evict(ConnectionList<&ConnectionEntry::idleHook_>& list)
{
    if (list.empty()) return false;
    // Keeps the session alive while it closes: closing drops the table's own reference.
    const std::shared_ptr<HttpSession> victim = static_cast<HttpSession&>(list.front()).shared_from_this();
    victim->Evict();
    ++stats_.evictedConnections;
    return true;
}

bool ConnectionTable::Evict(ConnectionList<&ConnectionEntry::clientIdleHook_>& list)
{
    if (list.empty()) return false;
    const std::shared_ptr<HttpSession> victim = static_cast<HttpSession&>(list.front()).shared_from_this();
    victim->Evict();
    ++stats_.evictedConnections;
    return true;
}

void ConnectionTable::LeaveIdle(HttpSession& session)
{
    ConnectionEntry& entry = session;
    entry.idleHook_.unlink();
    entry.clientIdleHook_.unlink();
}

std::chrono::milliseconds ConnectionTable::Span(Wait wait) const
{
    switch (wait) {
    case Wait::Request: return limits_.requestTimeout;
    case Wait::Reply: return limits_.writeTimeout;
    case Wait::Linger: return limits_.lingerTime;
    }
    // Reached only for a value outside the enum; it keeps every path returning.
    return limits_.requestTimeout;
}

ConnectionList<&ConnectionEntry::waitHook_>& ConnectionTable::ListOf(Wait wait)
{
    // The Wait value is the index, so the enum's order must match waiting_.
    return waiting_[static_cast<int>(wait)];
}

void ConnectionTable::SetWait(HttpSession& session, std::optional<Wait> wait, Clock::time_point now)
{
    ConnectionEntry& entry = session;
    entry.waitHook_.unlink();
    if (!wait) return;
    // Every session in a list waits the same span from a moment no earlier than the one before it,
    // so appending keeps the list in deadline order.
    entry.deadline_ = now + Span(*wait);
    ListOf(*wait).push_back(entry);
}

void ConnectionTable::Hold(HttpSession& session, std::size_t bytes)
{
    ConnectionEntry& entry = session;
    if (entry.client_ == nullptr) return;
    // Example: holding 100, then Hold(session, 40), lowers both the overall and the client totals
    // by 60. The old share is subtracted first, and a total is never below a share it contains, so
    // the unsigned values never wrap.
    heldBytes_ = heldBytes_ - entry.heldBytes_ + bytes;
    entry.client_->heldBytes = entry.client_->heldBytes - entry.heldBytes_ + bytes;
    entry.heldBytes_ = bytes;
    stats_.heldBytes = heldBytes_;
    stats_.peakHeldBytes = std::max(stats_.peakHeldBytes, heldBytes_);
}

bool ConnectionTable::OverBudget(const HttpSession& session) const
{
    const ConnectionEntry& entry = session;
    return WouldExceedBudget(session, entry.heldBytes_);
}

bool ConnectionTable::WouldExceedBudget(const HttpSession& session, std::size_t bytes) const
{
    const ConnectionEntry& entry = session;
    // Each total has this session's present share replaced by bytes, so what the session already
    // holds is not counted twice.
    if (heldBytes_ - entry.heldBytes_ + bytes > limits_.memoryBudget) return true;
    return entry.client_ != nullptr && entry.client_->heldBytes - entry.heldBytes_ + bytes > limits_.memoryPerAddress;
}

void ConnectionTable::Remove(HttpSession& session) noexcept
{
    ConnectionEntry& entry = session;
    if (entry.client_ == nullptr) return;
    // Releases its bytes while client_ is still set, so the client's total drops too.
    Hold(session, 0);
    entry.allHook_.unlink();
    entry.idleHook_.unlink();
    entry.clientIdleHook_.unlink();
    entry.waitHook_.unlink();
    --stats_.openConnections;
    // A client record lasts only as long as it has a connection.
    if (--entry.client_->connections == 0) clients_.erase(entry.client_->key);
    entry.client_ = nullptr;
    entry.self_.reset(); // last: the session may go with it, once nobody else holds it
}

std::optional<ConnectionTable::Clock::time_point> ConnectionTable::NextDeadline() const
{
    std::optional<Clock::time_point> next;
    for (const auto& list : waiting_)
        if (!list.empty() && (!next || list.front().deadline_ < *next)) next = list.front().deadline_;
    return next;
}

std::vector<std::shared_ptr<HttpSession>> ConnectionTable::Expired(Clock::time_point now) const
{
    std::vector<std::shared_ptr<HttpSession>> expired;
    for (const auto& list : waiting_)
        for (const ConnectionEntry& entry : list) {
            // The list is in deadline order, so the first deadline still in the future ends it;
            // the result is grouped by kind, earliest first within each.
            if (entry.deadline_ > now) break;
            expired.push_back(entry.self_);
        }
    return expired;
}

std::vector<std::shared_ptr<HttpSession>> ConnectionTable::All() const
{
    std::vector<std::shared_ptr<HttpSession>> all;
    for (const ConnectionEntry& entry : all_) all.push_back(entry.self_);
    return all;
}

} // namespace pellora
