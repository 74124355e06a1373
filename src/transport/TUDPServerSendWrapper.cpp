#include "transport/TUDPServerSendWrapper.h"

#include "infra/WriteLog.h"
#include "protocol/TFrameCodec.h"
#include "protocol/THexText.h"
#include "transport/THeartBagThread.h"
#include "transport/TUDPServerRecvWrapper.h"

#include <QDateTime>

#include <algorithm>

#include <pthread.h>

namespace {

constexpr int DataHandlerBufferSize = 8024;

const QString Heartbeat = QStringLiteral("FE");

} // namespace

// Where the sender's workers post what must happen on the sender's thread (forwards, online
// changes, finished frames). It outlives the sender: the sender hands it to deleteLater, so a
// handler that closes the sender while one of these deliveries runs, or while more are
// queued, leaves nothing dangling; deliveries after the sender is gone reach the receivers
// still alive and skip the sender's own signals.
class TSenderRelay final : public QObject
{
public:
    QPointer<TUDPServerSendWrapper> sender;
    QPointer<TFrameReceiver> owner;
};

TUDPServerSendWrapper::TUDPServerSendWrapper(TUdpType type, int portHint,
                                             const QString &peerAddress,
                                             std::shared_ptr<const TClock> clock)
    : m_type(type), m_clock(clock ? std::move(clock) : TClock::System()), m_utils(m_clock)
{
    m_relay = new TSenderRelay;
    m_relay->sender = this;
    try {
        m_peerAddress = peerAddress;
        m_localPort = TUDPUtils::AllocatePort(portHint);
        WriteLog(QStringLiteral("Bind UDP Port: ") + QString::number(m_localPort));
        m_receiver = std::make_unique<TUDPServerRecvWrapper>(this, m_clock);
        m_socket = std::make_unique<TUdpSocket>();
        m_socket->SetUdpType(type);
        m_socket->SetOnDataRead(
            [this](const std::uint8_t *bytes, int count, const QString &peer, std::uint16_t) {
                OnDataRead(bytes, count, peer);
            });
        if (type == TUdpType::utMulticast)
            m_socket->SetGroupIp(TProtocolConsts::SearchGroupText());
        if (type == TUdpType::utBroadcast)
            m_peerAddress = TUDPUtils::BroadcastAddress();
        m_socket->SetLocaPort(static_cast<std::uint16_t>(m_localPort));
        m_socket->SetActive(true);
        if (portHint > 0)
            m_heartbeat = std::make_unique<THeartBagThread>(this, m_clock);
        m_created = true;
        m_thread = std::thread([this] {
            ::pthread_setname_np(::pthread_self(), "kq-udp-send");
            Run();
        });
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("TUDPServerSendWrapper.Create exception: ") +
                 QString::fromUtf8(e.what()));
    }
}

TUDPServerSendWrapper::~TUDPServerSendWrapper()
{
    if (m_socket)
        m_socket->SetOnDataRead({});
    m_heartbeat.reset();
    if (m_receiver)
        m_receiver->Stop();
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    if (m_socket && m_type == TUdpType::utMulticast) {
        try {
            m_socket->SetLeavGroup(true);
        } catch (const std::exception &e) {
            WriteLog(QStringLiteral("TUDPServerSendWrapper.Destroy exception: ") +
                     QString::fromUtf8(e.what()));
        }
    }
    m_socket.reset();
    m_receiver.reset();
    m_relay->deleteLater();
}

bool TUDPServerSendWrapper::Online() const { return m_receiver && m_receiver->Online(); }

void TUDPServerSendWrapper::SetOwnerWindow(TFrameReceiver *owner)
{
    m_owner = owner;
    m_relay->owner = owner;
    m_ownerHandle.store(owner ? owner->Handle() : 0);
}

TFrameReceiver *TUDPServerSendWrapper::RawForwardWindow() const
{
    std::lock_guard lock(m_mutex);
    return m_rawWindow.data();
}

void TUDPServerSendWrapper::SendBody(const QString &body, TFrameReceiver *window)
{
    if (body.trimmed().isEmpty())
        return;
    TDataPackage record;
    record.body = body;
    record.peerAddress = m_peerAddress;
    record.window = window;
    TUDPUtils::BuildFrame(record, m_utils.NextSequence());
    AddToLists(std::move(record));
}

void TUDPServerSendWrapper::SendFrame(const QString &frame, TFrameReceiver *window)
{
    const QString text = frame.trimmed();
    if (text.isEmpty())
        return;
    if (text.size() < 20) {
        WriteLog(QStringLiteral("TUDPServerSendWrapper.SendFrame: not a frame, not sent: ") +
                 text);
        return;
    }
    TDataPackage record;
    record.body = text.mid(6, text.size() - 12);
    record.peerAddress = m_peerAddress;
    record.window = window;
    const QByteArray digits = text.mid(4, 2).toLatin1();
    const long long sequence = THexText::Value(std::string_view(digits.constData(), 2));
    TUDPUtils::BuildFrame(record, sequence < 0 ? 0u : static_cast<std::uint32_t>(sequence));
    AddToLists(std::move(record));
}

void TUDPServerSendWrapper::AddToLists(TDataPackage record)
{
    try {
        {
            std::lock_guard lock(m_mutex);
            m_rawWindow = record.window;
            // When nothing is queued the worker would only be woken to transmit this record
            // at once; transmitting it here saves that hand-over. The queue lock keeps the
            // worker from transmitting at the same time (it transmits only queued records).
            if (m_queue.empty() && m_created.load() && !m_stop) {
                try {
                    TransmitFirst(record);
                } catch (const std::exception &e) {
                    WriteLog(QStringLiteral("TUDPServerSendWrapper.Execute Exception: ") +
                             QString::fromUtf8(e.what()));
                    return;
                }
                record.sendCount = 1;
                record.lastSendTime = m_clock->SteadyNow();
                // Transmitted once and done with, unless the device must acknowledge it.
                if (!record.needsAck || m_type != TUdpType::utSingle) {
                    NoteLeft(record);
                    return;
                }
            }
            m_queue.push_back(std::make_unique<TDataPackage>(std::move(record)));
            ++m_generation;
        }
        m_changed.notify_all();
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("TUDPServerSendWrapper.AddToLists Exception: ") +
                 QString::fromUtf8(e.what()));
    }
}

void TUDPServerSendWrapper::MarkAcknowledged()
{
    QString finished;
    bool wake = true;
    {
        std::lock_guard lock(m_mutex);
        if (m_queue.empty())
            return;
        TDataPackage *front = m_queue.front().get();
        front->done = true;
        // A frame that was transmitted and waits for this acknowledgement is finished: take
        // it out here rather than have the worker wake up only to do so. (One not yet
        // transmitted, or being transmitted, is left to the worker, which sends it and then
        // drops it as done.)
        if (front != m_inFlight && front->sendCount > 0 && front->needsAck &&
            m_type == TUdpType::utSingle) {
            finished = front->frame;
            const TDataPackage left = *front;
            m_queue.pop_front();
            NoteLeft(left);
            // With nothing left the worker has nothing to do: its wait for this frame's
            // deadline ends then with an empty queue, and a frame queued before wakes it.
            wake = !m_queue.empty();
        }
        ++m_generation;
    }
    if (wake)
        m_changed.notify_all();
    if (!finished.isEmpty())
        Post([relay = m_relay, finished] {
            if (relay->sender)
                emit relay->sender->FrameFinished(finished, true);
        });
}

void TUDPServerSendWrapper::NoteLeft(const TDataPackage &record)
{
    if (!m_queue.empty() || record.command == Heartbeat || record.isAck)
        return;
    Post([relay = m_relay] {
        if (relay->sender)
            emit relay->sender->QueueDrained();
    });
}

void TUDPServerSendWrapper::Post(std::function<void()> delivery)
{
    QMetaObject::invokeMethod(m_relay, std::move(delivery), Qt::QueuedConnection);
}

int TUDPServerSendWrapper::QueueLength() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_queue.size());
}

void TUDPServerSendWrapper::ForwardFrame(const TDeviceFrame &frame)
{
    WriteLog(QStringLiteral("handle: ") + QString::number(m_ownerHandle.load()) +
             QStringLiteral(" -- Send copy data -- ") + frame.PeerText());
    Post([relay = m_relay, frame] {
        if (relay->owner)
            emit relay->owner->FrameReceived(frame);
    });
}

void TUDPServerSendWrapper::NoteOnline(bool online)
{
    Post([relay = m_relay, online] {
        if (relay->sender)
            emit relay->sender->OnlineChanged(online);
    });
}

void TUDPServerSendWrapper::OnDataRead(const std::uint8_t *bytes, int count, const QString &peer)
{
    const QString hex = TUDPUtils::BytesToHex(bytes, std::min(count, DataHandlerBufferSize));
    if (m_receiver)
        m_receiver->Feed(peer, hex, m_socket->FirstOfBatch());
    QPointer<TFrameReceiver> window;
    {
        std::lock_guard lock(m_mutex);
        window = m_rawWindow;
    }
    if (window) {
        Post([window, peer, datagram = QByteArray(reinterpret_cast<const char *>(bytes), count)] {
            if (window)
                emit window->RawReceived(peer, datagram);
        });
    }
}

QString TUDPServerSendWrapper::TimeText() const
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        m_clock->WallNow().time_since_epoch())
                        .count();
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("hh:mm:ss:zzz"));
}

void TUDPServerSendWrapper::TransmitFirst(const TDataPackage &record)
{
    Transmit(record);
    if (record.command != Heartbeat)
        WriteLog(TimeText() + QStringLiteral(" -- Begin to send content: ") + record.frame +
                 QStringLiteral(" --IP: ") + record.peerAddress + QStringLiteral(" 第 ") +
                 QString::number(record.sendCount) + QStringLiteral(" 次发送"));
}

int TUDPServerSendWrapper::Transmit(const TDataPackage &record)
{
    const QByteArray text = record.frame.toLatin1();
    const TFrameBytes bytes =
        TFrameCodec::ToSendBytes(std::string_view(text.constData(), static_cast<size_t>(text.size())));
    if (!bytes.Ok())
        throw std::invalid_argument(bytes.message);
    const std::uint8_t *data = bytes.bytes.data();
    const int count = static_cast<int>(bytes.bytes.size());
    switch (m_type) {
    case TUdpType::utSingle:
        return m_socket->UdpSendTo(data, count,
                                   static_cast<std::uint16_t>(record.peerPort), record.peerAddress);
    case TUdpType::utBroadcast:
        return m_socket->BroadcastSend(data, count);
    case TUdpType::utMulticast:
        return m_socket->MulticastSend(data, count);
    }
    return 0;
}

void TUDPServerSendWrapper::Run()
{
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        if (m_queue.empty()) {
            m_changed.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            continue;
        }
        auto wait = std::chrono::steady_clock::duration::zero();
        try {
            wait = Serve(lock);
        } catch (const std::exception &e) {
            if (!lock.owns_lock())
                lock.lock();
            m_inFlight = nullptr;
            WriteLog(QStringLiteral("TUDPServerSendWrapper.Execute Exception: ") +
                     QString::fromUtf8(e.what()));
            m_queue.clear();
        }
        if (wait > std::chrono::steady_clock::duration::zero()) {
            const std::uint64_t generation = m_generation;
            m_changed.wait_for(lock, wait,
                               [&] { return m_stop || m_generation != generation; });
        }
    }
}

std::chrono::steady_clock::duration
TUDPServerSendWrapper::Serve(std::unique_lock<std::mutex> &lock)
{
    // The newest heartbeat goes first, else the oldest frame.
    auto pick = std::find_if(m_queue.rbegin(), m_queue.rend(),
                             [](const auto &r) { return r->command == Heartbeat; });
    TDataPackage *record = pick != m_queue.rend() ? pick->get() : m_queue.front().get();
    auto remove = [this](TDataPackage *r) {
        std::erase_if(m_queue, [r](const auto &p) { return p.get() == r; });
    };
    const auto ackWait = std::chrono::milliseconds(TUDPUtils::AckWait());
    const int maxSends = TUDPUtils::MaxSends(record->command, record->firstPayloadByte);

    // While the queue is unlocked for a transmission the record is marked in flight, and
    // nobody else removes it, so the pointer stays valid.
    if (record->sendCount == 0) {
        m_inFlight = record;
        lock.unlock();
        TransmitFirst(*record);
        lock.lock();
        m_inFlight = nullptr;
        record->sendCount += 1;
        record->lastSendTime = m_clock->SteadyNow();
    }
    if (!record->needsAck || m_type != TUdpType::utSingle) {
        const TDataPackage left = *record;
        remove(record);
        NoteLeft(left);
        return {};
    }
    auto now = m_clock->SteadyNow();
    if (!record->done && now - record->lastSendTime >= ackWait) {
        if (record->sendCount < maxSends) {
            m_inFlight = record;
            lock.unlock();
            Transmit(*record);
            WriteLog(QStringLiteral("Begin to send content: ") + record->frame +
                     QStringLiteral(" --IP: ") + record->peerAddress + QStringLiteral(" 第 ") +
                     QString::number(record->sendCount) + QStringLiteral(" 次发送"));
            lock.lock();
            m_inFlight = nullptr;
            now = m_clock->SteadyNow();
            record->lastSendTime = now;
        }
        record->sendCount += 1;
    }
    if (!record->done && record->sendCount <= maxSends)
        return std::max<std::chrono::steady_clock::duration>(
            record->lastSendTime + ackWait - now, std::chrono::milliseconds(1));
    const bool done = record->done;
    const QString frame = record->frame;
    const QString peer = record->peerAddress;
    const TDataPackage left = *record;
    remove(record);
    if (!done) {
        WriteLog(QStringLiteral("注意,重发 ") + QString::number(maxSends) +
                 QStringLiteral(" 次都没有应答,IP: ") + peer + QStringLiteral(" --data:") + frame);
        m_queue.clear();
    }
    NoteLeft(left);
    Post([relay = m_relay, frame, done] {
        if (relay->sender)
            emit relay->sender->FrameFinished(frame, done);
    });
    return {};
}
