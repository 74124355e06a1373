/*
 * Keeps the set of taken local ports and draws new ones from it under one mutex. Allocate marks
 * what it hands out and Release takes the mark away; no socket is opened here, so the set knows
 * only of ports that pass through this object.
 */
#include "transport/TUDPPortUtils.h"

#include "infra/WriteLog.h"
#include "transport/TUDPConsts.h"

TUDPPortUtils::TUDPPortUtils() : m_ports{11023, 11025, 11027}, m_random(std::random_device{}()) {}

TUDPPortUtils &TUDPPortUtils::Global()
{
    static TUDPPortUtils instance;
    return instance;
}

int TUDPPortUtils::RandomIn(int from, int below)
{
    // The distribution includes both ends, hence below - 1: RandomIn(11222, 15000) gives 11222 to
    // 14999. It changes m_random without locking, so the caller must hold m_mutex.
    return std::uniform_int_distribution<int>(from, below - 1)(m_random);
}

int TUDPPortUtils::Allocate(int hint)
{
    std::lock_guard lock(m_mutex);
    int candidate = 0;
    if (hint > 0) {
        // Hint 3 gives 11225. Hint 54314 gives 65536, which is no port, so a random one is drawn
        // instead.
        candidate = TProtocolConsts::GatePortBase + hint;
        // A hint beyond the port range is treated like a taken gate port.
        while (m_ports.count(candidate) || candidate > 65535)
            candidate = RandomIn(TProtocolConsts::GatePortBase, 15000);
        WriteLog(QStringLiteral("Gate UDP Port: ") + QString::number(candidate));
        m_ports.insert(candidate);
    } else {
        do {
            candidate = RandomIn(5211, 15000);
        } while (m_ports.count(candidate));
        WriteLog(QStringLiteral("Other Project UDP Port: ") + QString::number(candidate));
        m_ports.insert(candidate);
        // With 12000 handed out, 12002 is marked too, and later draws pass over both.
        m_ports.insert(candidate + 2);
    }
    WriteLog(QStringLiteral("GetNewUDPPort: ") + QString::number(candidate));
    return candidate;
}

void TUDPPortUtils::Release(int port)
{
    std::lock_guard lock(m_mutex);
    // erase returns the number of entries removed, so releasing an unknown port changes nothing
    // and is only logged.
    if (m_ports.erase(port))
        WriteLog(QStringLiteral("Delete UDP port: ") + QString::number(port));
    else
        WriteLog(QStringLiteral("Does not exist UDP port: ") + QString::number(port));
}

bool TUDPPortUtils::InUse(int port) const
{
    std::lock_guard lock(m_mutex);
    return m_ports.count(port) != 0;
}
