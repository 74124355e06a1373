#pragma once

#include "transport/TDataPackage.h"
#include "transport/TUDPUtils.h"

#include <optional>

// The heartbeat of a gate sender: a heartbeat frame (body "00FE0000", numbered by a counter of
// its own) every 2000 ms, the first one as soon as the sender opens. Heartbeat replies keep the
// device online (see TUDPServerRecvWrapper).
//
// It keeps its name from the time it was a thread of its own; it no longer runs one: it only
// keeps the heartbeat's counter and deadline, and its sender transmits a heartbeat whenever
// Due says so, on the sender's thread, as part of the sender's deadlines.
//
// Threading: not thread-safe; owned and used by its sender.
class THeartBagThread final
{
public:
    explicit THeartBagThread(std::shared_ptr<const TClock> clock);

    // When the next heartbeat is due.
    TClock::SteadyTime NextDue() const { return m_next; }
    // A heartbeat for the peer when one is due at `now` (and the deadline moved on by one
    // period; by a period from now when the sender fell behind); nothing otherwise.
    std::optional<TDataPackage> Due(TClock::SteadyTime now, const QString &peerAddress);

private:
    TUDPUtils m_utils;
    TClock::SteadyTime m_next;
};
