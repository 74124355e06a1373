#include "transport/TRecvTimeOutThread.h"

#include "infra/WriteLog.h"

#include <pthread.h>

TRecvTimeOutThread::TRecvTimeOutThread(std::shared_ptr<const TClock> clock)
    : m_utils(std::move(clock))
{
}

TRecvTimeOutThread::~TRecvTimeOutThread() { Stop(); }

void TRecvTimeOutThread::Start()
{
    if (!m_thread.joinable())
        m_thread = std::thread([this] {
            ::pthread_setname_np(::pthread_self(), "kq-udp-expiry");
            Run();
        });
}

void TRecvTimeOutThread::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool TRecvTimeOutThread::CheckAndKeep(const TDataPackage &record)
{
    bool wasEmpty = false;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_kept.rbegin(); it != m_kept.rend(); ++it)
            if (it->peerAddress == record.peerAddress && it->sequence == record.sequence)
                return true;
        wasEmpty = m_kept.empty();
        m_kept.push_back(record);
        m_kept.back().window = nullptr;
        m_kept.back().done = true;
    }
    if (wasEmpty)
        m_changed.notify_all();
    return false;
}

int TRecvTimeOutThread::PurgeExpired()
{
    std::lock_guard lock(m_mutex);
    const auto before = m_kept.size();
    std::erase_if(m_kept, [this](const TDataPackage &r) {
        return r.done && m_utils.Expired(r.receiveTime);
    });
    return static_cast<int>(before - m_kept.size());
}

int TRecvTimeOutThread::KeptCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_kept.size());
}

void TRecvTimeOutThread::Run()
{
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        if (m_kept.empty()) {
            m_changed.wait(lock, [this] { return m_stop || !m_kept.empty(); });
            continue;
        }
        lock.unlock();
        try {
            PurgeExpired();
        } catch (const std::exception &e) {
            WriteLog(QStringLiteral("TRecvTimeOutThread.Execute exception: ") +
                     QString::fromUtf8(e.what()));
        }
        lock.lock();
        if (m_kept.empty())
            continue;
        // The oldest request expires when the whole-second difference passes the memory: at
        // the latest one second after memory + its arrival second. Waking at the next second
        // boundary after that keeps wake-ups rare and the expiry within a few milliseconds.
        const auto oldest = m_kept.front().receiveTime;
        const auto due = std::chrono::floor<std::chrono::seconds>(oldest) +
                         std::chrono::seconds(TProtocolConsts::DuplicateMemorySeconds + 1);
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due -
                                                                          m_utils.WallNow());
        wait = std::clamp(wait, std::chrono::milliseconds(20),
                          std::chrono::milliseconds(1000 * (TProtocolConsts::DuplicateMemorySeconds + 1)));
        m_changed.wait_for(lock, wait, [this] { return m_stop; });
    }
}
