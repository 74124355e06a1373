/*
 * Recognises repeated requests by searching a deque of those already seen, kept in arrival order.
 */
#include "transport/TRecvTimeOutThread.h"

TRecvTimeOutThread::TRecvTimeOutThread(std::shared_ptr<const TClock> clock)
    : m_utils(std::move(clock))
{
}

bool TRecvTimeOutThread::CheckAndKeep(const TDataPackage &record)
{
    PurgeExpired();
    // A match leaves the deque as it is, so a repeat does not prolong the time its original is
    // remembered.
    for (auto it = m_kept.rbegin(); it != m_kept.rend(); ++it)
        if (it->peerAddress == record.peerAddress && it->sequence == record.sequence)
            return true;
    m_kept.push_back(record);
    m_kept.back().window = nullptr;
    // PurgeExpired stops at the first entry not marked done, so an unmarked one would hold back
    // everything behind it.
    m_kept.back().done = true;
    return false;
}

int TRecvTimeOutThread::PurgeExpired()
{
    // Requests are kept in arrival order, so the expired ones are at the front.
    int removed = 0;
    while (!m_kept.empty() && m_kept.front().done && m_utils.Expired(m_kept.front().receiveTime)) {
        m_kept.pop_front();
        ++removed;
    }
    return removed;
}
