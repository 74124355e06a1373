#include "transport/THeartBagThread.h"

#include "infra/WriteLog.h"
#include "transport/TUDPServerSendWrapper.h"

#include <pthread.h>

THeartBagThread::THeartBagThread(TUDPServerSendWrapper *sender,
                                 std::shared_ptr<const TClock> clock)
    : m_sender(sender), m_utils(std::move(clock))
{
    m_thread = std::thread([this] {
        ::pthread_setname_np(::pthread_self(), "kq-heartbeat");
        Run();
    });
}

THeartBagThread::~THeartBagThread()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_stopped.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void THeartBagThread::Run()
{
    const auto period = std::chrono::milliseconds(TProtocolConsts::HeartbeatPeriodMs);
    // Deadlines on the real clock keep the period from drifting with the time each turn takes.
    auto next = std::chrono::steady_clock::now();
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        lock.unlock();
        try {
            TDataPackage record = m_utils.HeartbeatPackage();
            record.peerAddress = m_sender->PeerAddress();
            m_sender->AddToLists(std::move(record));
        } catch (const std::exception &e) {
            WriteLog(QStringLiteral("THeartBagThread.Execute exception: ") +
                     QString::fromUtf8(e.what()));
        }
        lock.lock();
        next += period;
        const auto now = std::chrono::steady_clock::now();
        if (next < now)
            next = now + period;
        m_stopped.wait_until(lock, next, [this] { return m_stop; });
    }
}
