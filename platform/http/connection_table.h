#pragma once
// The I/O thread's book of open connections: how many each client has, which ones have not yet sent a
// complete request line (and so may be closed to make room), which deadline each one waits for, and
// how many bytes each client and all of them hold. It enforces the connection caps and the memory
// budget of http_limits.h. Used only on the I/O thread, so it takes no lock.
//
// Every deadline of one kind is the same span after a moment that only moves forward (the accept,
// the start of a slow reply, the start of lingering), so each kind is a list in deadline order: the
// earliest deadline is always at the front of one of three lists, and no connection needs a timer of
// its own. The lists are intrusive: each session carries its hooks, so joining and leaving a list
// costs no allocation.
#include "platform/http/http_limits.h"
#include "platform/http/http_statistics.h"
#include "platform/http/peer_address.h"

#include <boost/intrusive/list.hpp>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace pellora {

class HttpSession;
struct ClientRecord;

// The table's part of a session: list hooks and counts, for the table alone to touch. A session is
// one, so the table reaches it from its lists without any lookup.
struct ConnectionEntry {
    using Clock = std::chrono::steady_clock;
    using Hook = boost::intrusive::list_member_hook<boost::intrusive::link_mode<boost::intrusive::auto_unlink>>;
    // The deadlines a session can wait for, each with its own list.
    enum class Wait { Request, Reply, Linger };

    Hook allHook_; // every open session
    Hook idleHook_; // no complete request line yet, oldest first
    Hook clientIdleHook_; // the same, among this client's sessions
    Hook waitHook_; // waiting for a deadline of one kind, earliest first
    Clock::time_point deadline_;
    ClientRecord* client_ = nullptr;
    std::size_t heldBytes_ = 0;
    std::shared_ptr<HttpSession> self_; // an open session keeps itself alive
};

template <ConnectionEntry::Hook ConnectionEntry::*Member>
using ConnectionList =
    boost::intrusive::list<ConnectionEntry,
                           boost::intrusive::member_hook<ConnectionEntry, ConnectionEntry::Hook, Member>,
                           boost::intrusive::constant_time_size<false>>;

// What the table keeps for one client (one IPv4 address, one IPv6 /64).
struct ClientRecord {
    ClientKey key;
    std::size_t connections = 0;
    std::size_t heldBytes = 0;
    ConnectionList<&ConnectionEntry::clientIdleHook_> idle;
};

class ConnectionTable {
public:
    using Clock = ConnectionEntry::Clock;
    using Wait = ConnectionEntry::Wait;

    explicit ConnectionTable(const HttpLimits& limits);
    ConnectionTable(const ConnectionTable&) = delete;
    ConnectionTable& operator=(const ConnectionTable&) = delete;

    // Takes a new connection in. At a cap it makes room by closing the connection that has waited
    // longest without a complete request line: of this client at the per-client cap, of anyone at
    // the global cap. False, and nothing changed, when there is no room to make. On success the
    // session waits for its request (deadline: now + the request time-out) and counts as idle.
    bool Open(const std::shared_ptr<HttpSession>& session, const ClientKey& client, Clock::time_point now);
    // The session's request line is complete: it can no longer be closed to make room.
    void LeaveIdle(HttpSession& session);
    // The session now waits for a deadline of that kind, counted from now (or for none).
    void SetWait(HttpSession& session, std::optional<Wait> wait, Clock::time_point now);
    // The bytes the session holds now (request bytes, or reply bytes not yet written).
    void Hold(HttpSession& session, std::size_t bytes);
    // Whether the budget is spent (more is held than it allows), overall or for the session's client.
    bool OverBudget(const HttpSession& session) const;
    // Whether holding this many bytes for the session (instead of what it holds now) would exceed the
    // budget, overall or for the session's client.
    bool WouldExceedBudget(const HttpSession& session, std::size_t bytes) const;
    // Forgets a closed session: its counts, its bytes, its lists. Nothing happens for one not open.
    void Remove(HttpSession& session) noexcept;

    // The earliest deadline any session waits for.
    std::optional<Clock::time_point> NextDeadline() const;
    // The sessions whose deadline has passed, earliest first.
    std::vector<std::shared_ptr<HttpSession>> Expired(Clock::time_point now) const;
    // Every open session, for shutdown.
    std::vector<std::shared_ptr<HttpSession>> All() const;

    void CountFailure() { ++stats_.failures; }
    void CountBusyRefusal() { ++stats_.busyRefusals; }
    const HttpStatistics& Statistics() const { return stats_; }

private:
    // Closes the session idle longest in the list; false when it is empty.
    bool Evict(ConnectionList<&ConnectionEntry::idleHook_>& list);
    bool Evict(ConnectionList<&ConnectionEntry::clientIdleHook_>& list);
    std::chrono::milliseconds Span(Wait wait) const;
    ConnectionList<&ConnectionEntry::waitHook_>& ListOf(Wait wait);

    const HttpLimits& limits_;
    std::unordered_map<ClientKey, ClientRecord, ClientKeyHash> clients_;
    ConnectionList<&ConnectionEntry::allHook_> all_;
    ConnectionList<&ConnectionEntry::idleHook_> idle_;
    ConnectionList<&ConnectionEntry::waitHook_> waiting_[3]; // one per Wait, in its order
    std::size_t heldBytes_ = 0;
    HttpStatistics stats_;
};

} // namespace pellora
