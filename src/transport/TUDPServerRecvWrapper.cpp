#include "transport/TUDPServerRecvWrapper.h"

#include "infra/WriteLog.h"
#include "protocol/TFrameCodec.h"
#include "transport/TUDPServerSendWrapper.h"

#include <pthread.h>

TUDPServerRecvWrapper::TUDPServerRecvWrapper(TUDPServerSendWrapper *sender,
                                             std::shared_ptr<const TClock> clock)
    : m_sender(sender), m_utils(clock), m_localAddress(TUDPUtils::LocalAddress()),
      m_expiry(clock)
{
    m_expiry.Start();
    m_thread = std::thread([this] {
        ::pthread_setname_np(::pthread_self(), "kq-udp-recv");
        Run();
    });
}

TUDPServerRecvWrapper::~TUDPServerRecvWrapper() { Stop(); }

void TUDPServerRecvWrapper::Stop()
{
    m_expiry.Stop();
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    // A datagram being processed by Feed on another thread is finished first.
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_busy; });
}

void TUDPServerRecvWrapper::Feed(const QString &peerAddress, const QString &hex,
                                 bool mayProcess)
{
    bool wake = false;
    {
        std::unique_lock lock(m_mutex);
        // When nothing is queued and nobody is processing, waking the worker would only hand
        // this datagram over to it; processing it here saves that hand-over. The busy flag
        // keeps the worker out meanwhile, and what is queued meanwhile waits for it, so frames
        // are handled one at a time and in order. The datagrams of a burst go to the worker,
        // so the socket's thread is not held up by them.
        if (!mayProcess || m_stop || m_busy || !m_incoming.empty()) {
            m_incoming.emplace_back(peerAddress, hex);
            wake = !m_busy;
        } else {
            m_busy = true;
            const bool wasOnline = m_online.load();
            lock.unlock();
            std::deque<std::pair<QString, QString>> chunks;
            chunks.emplace_back(peerAddress, hex);
            Process(chunks);
            lock.lock();
            m_busy = false;
            // The worker takes what was queued meanwhile, and keeps the online deadline when
            // the device has just come online; otherwise it need not wake up.
            wake = m_stop || !m_incoming.empty() || (!wasOnline && m_online.load());
        }
    }
    if (wake)
        m_changed.notify_all();
}

void TUDPServerRecvWrapper::Feed(const QString &text)
{
    Feed(TUDPUtils::SplitPeerText(text, QStringLiteral("0")),
         TUDPUtils::SplitPeerText(text, QStringLiteral("1")));
}

void TUDPServerRecvWrapper::SetOnline(bool online)
{
    if (m_online.exchange(online) != online)
        m_sender->NoteOnline(online);
}

void TUDPServerRecvWrapper::Run()
{
    const auto timeout = std::chrono::milliseconds(TProtocolConsts::HeartbeatTimeoutMs);
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        if (m_busy) {
            // Feed is processing a datagram on its own thread; the frame state is its until
            // then.
            m_changed.wait(lock, [this] { return m_stop || !m_busy; });
            continue;
        }
        if (m_incoming.empty()) {
            if (m_online.load()) {
                const auto left = m_lastReply + timeout - m_utils.SteadyNow();
                if (left > std::chrono::steady_clock::duration::zero()) {
                    m_changed.wait_for(lock, left, [this] {
                        return m_stop || (!m_busy && !m_incoming.empty());
                    });
                    continue;
                }
                SetOnline(false);
                continue;
            }
            m_changed.wait(lock, [this] {
                return m_stop || (!m_busy && (!m_incoming.empty() || m_online.load()));
            });
            continue;
        }
        std::deque<std::pair<QString, QString>> chunks;
        chunks.swap(m_incoming);
        m_busy = true;
        lock.unlock();
        Process(chunks);
        lock.lock();
        m_busy = false;
    }
}

void TUDPServerRecvWrapper::Process(std::deque<std::pair<QString, QString>> &chunks)
{
    const auto timeout = std::chrono::milliseconds(TProtocolConsts::HeartbeatTimeoutMs);
    for (auto &[peer, hex] : chunks) {
        try {
            TBuffer *buffer = nullptr;
            for (auto &b : m_buffers)
                if (b->PeerAddress() == peer)
                    buffer = b.get();
            if (!buffer) {
                m_buffers.push_back(std::make_unique<TBuffer>(peer));
                buffer = m_buffers.back().get();
            }
            buffer->Process(hex);
        } catch (const std::exception &e) {
            WriteLog(QStringLiteral("TBuffer.execute exception:") + QString::fromUtf8(e.what()));
        }
    }
    // One frame per reassembler per pass, so a chatty peer cannot hold up the others.
    for (bool more = true; more;) {
        more = false;
        for (auto &buffer : m_buffers) {
            if (!buffer->HasFrames())
                continue;
            more = true;
            try {
                const QString frame = buffer->TakeFrame();
                if (!frame.isEmpty())
                    HandleFrame(frame, buffer->PeerAddress());
            } catch (const std::exception &e) {
                WriteLog(QStringLiteral("TUDPServerRecvWrapper.Execute exception: ") +
                         QString::fromUtf8(e.what()));
            }
        }
    }
    if (m_online.load() && m_utils.SteadyNow() - m_lastReply >= timeout)
        SetOnline(false);
}

namespace {

TDeviceFrame DeviceFrame(const QString &text, const QString &peer)
{
    TDeviceFrame frame;
    frame.peer = peer;
    frame.peerPort = TProtocolConsts::DevicePort;
    const QByteArray latin = text.toLatin1();
    frame.frame = TFrameCodec::ParseFrame(std::string_view(latin.constData(), latin.size()));
    frame.raw = QByteArray::fromHex(latin);
    return frame;
}

} // namespace

void TUDPServerRecvWrapper::HandleFrame(const QString &text, const QString &peer)
{
    if (peer == m_localAddress) {
        WriteLog("self to self,give up the frame");
        return;
    }
    TDataPackage record;
    record.frame = text.trimmed();
    record.receiveTime = m_utils.WallNow();
    record.peerAddress = peer;
    if (!TUDPUtils::ParseFrame(record)) {
        WriteLog(QStringLiteral("TUDPServerRecvWrapper.Execute exception: '") +
                 record.lengthField + QStringLiteral("' is not a valid length field"));
        return;
    }
    if (record.command == QLatin1String("FE")) {
        m_lastReply = m_utils.SteadyNow();
        SetOnline(true);
        return;
    }
    if (record.isAck) {
        // Marked before the log line is queued: queueing it may wake the log writer, which
        // the waiting frame need not wait for.
        m_sender->MarkAcknowledged();
        WriteLog(QStringLiteral("Read data: ") + text + QStringLiteral(" -- IP:") + peer);
        return;
    }
    WriteLog(QStringLiteral("Read data: ") + text + QStringLiteral(" -- IP:") + peer);
    if (record.needsAck) {
        const bool duplicate = m_expiry.CheckAndKeep(record);
        if (duplicate) {
            WriteLog("重复包，不处理业务");
            record.duplicate = true;
        }
        TDataPackage ack;
        ack.peerAddress = peer;
        ack.body = TUDPUtils::AckBody(record);
        TUDPUtils::BuildFrame(ack, record.sequence);
        m_sender->AddToLists(std::move(ack));
        record.done = true;
        if (!record.duplicate)
            m_sender->ForwardFrame(DeviceFrame(text, peer));
        return;
    }
    m_sender->ForwardFrame(DeviceFrame(text, peer));
}
