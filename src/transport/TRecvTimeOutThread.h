#pragma once

#include "transport/TDataPackage.h"
#include "transport/TUDPUtils.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// The duplicate memory of a receive worker: the requests from devices that were acknowledged,
// each kept until more than 10 whole seconds (by the clock's calendar fields) lie between its
// arrival and now. While a request is kept, one from the same peer address with the same
// sequence number is a duplicate.
//
// Its thread removes expired requests; it sleeps until the oldest one can expire, so an idle
// receiver does not wake up. Times come from the clock given to the utilities, so tests move a
// manual clock and call PurgeExpired themselves (without Start).
//
// Threading: CheckAndKeep, PurgeExpired and KeptCount take the list lock and may be called from
// any thread.
class TRecvTimeOutThread final
{
public:
    explicit TRecvTimeOutThread(std::shared_ptr<const TClock> clock = TClock::System());
    ~TRecvTimeOutThread();
    TRecvTimeOutThread(const TRecvTimeOutThread &) = delete;
    TRecvTimeOutThread &operator=(const TRecvTimeOutThread &) = delete;

    void Start();
    void Stop();

    // Looks for a kept request with the record's peer address and sequence number (newest
    // first). Found: true (a duplicate). Not found: keeps a copy of the record, marked done
    // (its acknowledgement is queued by the caller), and returns false.
    bool CheckAndKeep(const TDataPackage &record);
    // Removes every kept request that is done and expired; returns how many.
    int PurgeExpired();
    int KeptCount() const;

private:
    void Run();

    TUDPUtils m_utils;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<TDataPackage> m_kept;
    bool m_stop = false;
    std::thread m_thread;
};
