#pragma once

#include "transport/TDataPackage.h"
#include "transport/TUDPUtils.h"

#include <deque>

// The duplicate memory of a receive path: the requests from devices that were acknowledged,
// each kept until more than 10 s (the clock's monotonic time) have passed since its arrival. While a request is kept, one from the same peer address with the same
// sequence number is a duplicate.
//
// It keeps its name from the time it was a thread of its own; it no longer runs one: expired
// requests are removed when the memory is next consulted (CheckAndKeep purges first), so an
// idle receiver costs nothing and a manual clock moves the expiry in tests.
//
// Threading: not thread-safe; it belongs to the receive path of one sender (the service's
// thread).
class TRecvTimeOutThread final
{
public:
    explicit TRecvTimeOutThread(std::shared_ptr<const TClock> clock = TClock::System());

    // Removes the expired requests, then looks for a kept request with the record's peer
    // address and sequence number (newest first). Found: true (a duplicate). Not found: keeps
    // a copy of the record, marked done (its acknowledgement is sent by the caller), and
    // returns false.
    bool CheckAndKeep(const TDataPackage &record);
    // Removes every kept request that is done and expired; returns how many.
    int PurgeExpired();

private:
    TUDPUtils m_utils;
    std::deque<TDataPackage> m_kept;
};
