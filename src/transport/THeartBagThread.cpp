#include "transport/THeartBagThread.h"

THeartBagThread::THeartBagThread(std::shared_ptr<const TClock> clock)
    : m_utils(std::move(clock)), m_next(m_utils.SteadyNow())
{
}

std::optional<TDataPackage> THeartBagThread::Due(TClock::SteadyTime now,
                                                 const QString &peerAddress)
{
    if (now < m_next)
        return std::nullopt;
    const auto period = std::chrono::milliseconds(TProtocolConsts::HeartbeatPeriodMs);
    // Deadlines follow each other by the period, so the beat does not drift with the time
    // each turn takes.
    m_next += period;
    if (m_next <= now)
        m_next = now + period;
    TDataPackage record = m_utils.HeartbeatPackage();
    record.peerAddress = peerAddress;
    return record;
}
