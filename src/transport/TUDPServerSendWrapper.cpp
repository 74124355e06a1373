/*
 * Sends queued frames to one peer over a UDP socket and acts on what the socket reads. SendBody
 * and SendFrame build a record, AddToLists queues it and Pump transmits from the front; OnDataRead
 * feeds datagrams to the receive path, lets a matching acknowledgement finish the front record and
 * calls Pump again. OnDeadline does the timed work, and Schedule arms the timer for what comes
 * next. Signals and forwards go through Deliver and run later. The queue and the raw-forward
 * window are shared by these paths without a lock, which relies on one thread.
 */
#include "transport/TUDPServerSendWrapper.h"

#include "infra/WriteLog.h"
#include "protocol/TFrameCodec.h"
#include "protocol/THexText.h"
#include "transport/THeartBagThread.h"
#include "transport/TUDPServerRecvWrapper.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

// Bytes of a datagram the receive path takes; a longer one is cut.
constexpr int DataHandlerBufferSize = 8024;

const QString Heartbeat = QStringLiteral("FE");

} // namespace

// A failure before m_created is set leaves it false, and AddToLists and OnDeadline then never
// reach the socket or the receiver, which may still be null. A null clock is replaced by the
// system one.
TUDPServerSendWrapper::TUDPServerSendWrapper(TUdpType type, int portHint,
                                             const QString &peerAddress,
                                             std::shared_ptr<const TClock> clock)
    : m_type(type), m_clock(clock ? std::move(clock) : TClock::System()), m_utils(m_clock)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &TUDPServerSendWrapper::OnDeadline);
    m_deliveryTimer.setSingleShot(true);
    m_deliveryTimer.setInterval(0);
    connect(&m_deliveryTimer, &QTimer::timeout, this, &TUDPServerSendWrapper::RunDeliveries);
    try {
        m_peerAddress = peerAddress;
        m_localPort = TUDPUtils::AllocatePort(portHint);
        WriteLog(QStringLiteral("Bind UDP Port: ") + QString::number(m_localPort));
        m_receiver = std::make_unique<TUDPServerRecvWrapper>(m_clock);
        m_socket = std::make_unique<TUdpSocket>();
        m_socket->SetUdpType(type);
        m_socket->SetOnDataRead([this](const std::uint8_t *bytes, int count, const QString &peer,
                                       std::uint16_t port) { OnDataRead(bytes, count, peer, port); });
        // What the datagrams of one wake-up gave runs before the loop turns again: an
        // exchange costs the loop one turn, not a second one for the delivery timer.
        m_socket->SetOnReadDone([this] {
            if (!m_deliveries.empty())
                RunDeliveries();
        });
        if (type == TUdpType::utMulticast)
            m_socket->SetGroupIp(TProtocolConsts::SearchGroupText());
        if (type == TUdpType::utBroadcast)
            m_peerAddress = TUDPUtils::BroadcastAddress();
        m_socket->SetLocaPort(static_cast<std::uint16_t>(m_localPort));
        m_socket->SetActive(true);
        if (portHint > 0)
            m_heartbeat = std::make_unique<THeartBagThread>(m_clock);
        // Set before the first OnDeadline below, which returns at once while this is false and
        // would then send no heartbeat and arm no timer.
        m_created = true;
        // A manual clock moved by hand: look at the deadlines again (queued, on this thread).
        m_clockWatch = m_clock->Watch([this] {
            QMetaObject::invokeMethod(this, &TUDPServerSendWrapper::OnDeadline,
                                      Qt::QueuedConnection);
        });
        if (m_heartbeat)
            OnDeadline(); // the first heartbeat goes at once
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("TUDPServerSendWrapper.Create exception: ") +
                 QString::fromUtf8(e.what()));
    }
}

TUDPServerSendWrapper::~TUDPServerSendWrapper()
{
    // The watch callback holds a bare this, so it is removed before anything else is taken down.
    // Zero means there is no watch to remove.
    if (m_clockWatch)
        m_clock->Unwatch(m_clockWatch);
    m_timer.stop();
    if (m_socket)
        m_socket->SetOnDataRead({});
    // Leaving the group may throw; it is caught here because an exception that escapes a
    // destructor ends the program.
    if (m_socket && m_type == TUdpType::utMulticast) {
        try {
            m_socket->SetLeavGroup(true);
        } catch (const std::exception &e) {
            WriteLog(QStringLiteral("TUDPServerSendWrapper.Destroy exception: ") +
                     QString::fromUtf8(e.what()));
        }
    }
}

bool TUDPServerSendWrapper::Online() const { return m_receiver && m_receiver->Online(); }

void TUDPServerSendWrapper::SetOwnerWindow(TFrameReceiver *owner) { m_owner = owner; }

void TUDPServerSendWrapper::SendBody(const QString &body, TFrameReceiver *window)
{
    if (body.trimmed().isEmpty())
        return;
    TDataPackage record;
    record.body = body;
    record.peerAddress = m_peerAddress;
    record.window = window;
    // The sequence number is taken only here, past the blank check, so a blank body uses none up.
    TUDPUtils::BuildFrame(record, m_utils.NextSequence());
    AddToLists(std::move(record));
}

void TUDPServerSendWrapper::SendFrame(const QString &frame, TFrameReceiver *window)
{
    const QString text = frame.trimmed();
    if (text.isEmpty())
        return;
    // The fixed positions below need this length: a 20-character text gives a body of 20 - 12 = 8
    // characters, at indexes 6 to 13.
    if (text.size() < 20) {
        WriteLog(QStringLiteral("TUDPServerSendWrapper.SendFrame: not a frame, not sent: ") +
                 text);
        return;
    }
    TDataPackage record;
    record.body = text.mid(6, text.size() - 12);
    record.peerAddress = m_peerAddress;
    record.window = window;
    // Characters 4 and 5 are the sequence number in hex: "2A" gives 42. The length check above
    // guarantees the two bytes that the view spans.
    const QByteArray digits = text.mid(4, 2).toLatin1();
    const long long sequence = THexText::Value(std::string_view(digits.constData(), 2));
    TUDPUtils::BuildFrame(record, sequence < 0 ? 0u : static_cast<std::uint32_t>(sequence));
    AddToLists(std::move(record));
}

void TUDPServerSendWrapper::AddToLists(TDataPackage record)
{
    try {
        m_rawWindow = record.window;
        m_queue.push_back(std::move(record));
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("TUDPServerSendWrapper.AddToLists Exception: ") +
                 QString::fromUtf8(e.what()));
        return;
    }
    // On a sender that was not created the record just stays queued, as there may be no socket to
    // send it through.
    if (m_created)
        Pump();
}

// Only the front record can match, as Pump does not go past a record that still waits. A sendCount
// of 0 means it has not gone out yet. The record is only marked here; it leaves the queue in the
// next Pump, which the caller has to start.
bool TUDPServerSendWrapper::MarkAcknowledged(const TDeviceFrame &ack)
{
    if (m_queue.empty() || m_type != TUdpType::utSingle)
        return false;
    TDataPackage &front = m_queue.front();
    if (front.sendCount == 0 || !front.needsAck || ack.peer != front.peerAddress ||
        ack.frame.sequence != front.sequence ||
        QLatin1String(ack.frame.command) != front.command)
        return false;
    front.done = true;
    return true;
}

void TUDPServerSendWrapper::OnDataRead(const std::uint8_t *bytes, int count, const QString &peer,
                                       std::uint16_t peerPort)
{
    if (m_rawWindow) {
        // Posted before the datagram is parsed, so the raw bytes reach their window ahead of
        // frames forwarded from the same datagram. Bytes and window are captured because the
        // delivery runs later, and an acknowledgement sent below clears m_rawWindow.
        Deliver([window = m_rawWindow, peer,
                 datagram = QByteArray(reinterpret_cast<const char *>(bytes), count)] {
            if (window)
                emit window->RawReceived(peer, datagram);
        });
    }
    const bool wasOnline = m_receiver->Online();
    // Of a 9000-byte datagram Feed sees the first 8024 bytes, while the raw copy above keeps all
    // 9000.
    const std::vector<TReceived> received =
        m_receiver->Feed(peer, peerPort, bytes, std::min(count, DataHandlerBufferSize));
    bool acknowledged = false;
    for (const TReceived &r : received) {
        switch (r.kind) {
        case TReceived::TKind::HeartbeatReply:
            break;
        case TReceived::TKind::Acknowledgement:
            // The call stands left of the || so that it runs for each acknowledgement, even after
            // one has matched.
            acknowledged = MarkAcknowledged(r.frame) || acknowledged;
            break;
        case TReceived::TKind::Request:
            // The acknowledgement goes out before the forward, and a failed send is only logged,
            // so a new request still reaches Forward.
            try {
                TransmitNow(r.ack, r.frame.peer);
            } catch (const std::exception &e) {
                WriteLog(QStringLiteral("TUDPServerSendWrapper.Execute Exception: ") +
                         QString::fromUtf8(e.what()));
            }
            if (!r.duplicate)
                Forward(r.frame);
            break;
        case TReceived::TKind::Frame:
            Forward(r.frame);
            break;
        }
    }
    // A change seen here is reported as online; going offline is reported from OnDeadline.
    if (m_receiver->Online() != wasOnline) {
        Deliver([self = QPointer<TUDPServerSendWrapper>(this)] {
            if (self)
                emit self->OnlineChanged(true);
        });
        Schedule();
    } else if (wasOnline && !received.empty()) {
        Schedule(); // the online deadline moved
    }
    // Run once after the loop; it removes the finished record and sends the next one without
    // waiting for the timer.
    if (acknowledged)
        Pump();
}

// Logs before the check, so a frame is logged even when there is no owner or forwarding is
// switched off.
void TUDPServerSendWrapper::Forward(const TDeviceFrame &frame)
{
    if (LogInstalled())
        WriteLog(QStringLiteral("handle: ") +
                 QString::number(m_owner ? m_owner->Handle() : quintptr(0)) +
                 QStringLiteral(" -- Send copy data -- ") + frame.PeerText());
    if (!m_owner || !TUDPUtils::ForwardToOwner())
        return;
    Deliver([owner = m_owner, frame] {
        if (owner)
            emit owner->FrameReceived(frame);
    });
}

void TUDPServerSendWrapper::PostFinished(const QString &frame, bool acknowledged, bool drained)
{
    Deliver([self = QPointer<TUDPServerSendWrapper>(this), frame, acknowledged, drained] {
        if (self)
            emit self->FrameFinished(frame, acknowledged);
        if (drained && self) // a handler may have closed the sender
            emit self->QueueDrained();
    });
}

void TUDPServerSendWrapper::PostDrained()
{
    Deliver([self = QPointer<TUDPServerSendWrapper>(this)] {
        if (self)
            emit self->QueueDrained();
    });
}

// m_deliveryPosted keeps the timer from being restarted: ten deliveries made in a row cause one
// run.
void TUDPServerSendWrapper::Deliver(std::function<void()> delivery)
{
    m_deliveries.push_back(std::move(delivery));
    if (m_deliveryPosted)
        return;
    // One run for all that gathers until then. A zero-time timer rather than a posted call: it
    // runs when the loop next turns without writing to the loop's wake-up descriptor.
    m_deliveryPosted = true;
    m_deliveryTimer.start();
}

void TUDPServerSendWrapper::RunDeliveries()
{
    // Flag, timer and list are reset before the first handler runs: a handler that calls Deliver
    // then fills the emptied list and arms the timer anew, for a later run.
    m_deliveryPosted = false;
    m_deliveryTimer.stop();
    std::vector<std::function<void()>> deliveries;
    deliveries.swap(m_deliveries);
    // A handler may close the sender: from here on nothing of it is touched.
    for (const std::function<void()> &delivery : deliveries)
        delivery();
}

// Pump comes last because it ends by arming the timer, when the heartbeat and online deadlines
// have already been dealt with.
void TUDPServerSendWrapper::OnDeadline()
{
    if (!m_created)
        return;
    const auto now = m_clock->SteadyNow();
    if (m_heartbeat) {
        while (auto beat = m_heartbeat->Due(now, m_peerAddress)) {
            try {
                TransmitNow(beat->frame, m_peerAddress);
            } catch (const std::exception &e) {
                WriteLog(QStringLiteral("THeartBagThread.Execute exception: ") +
                         QString::fromUtf8(e.what()));
            }
        }
    }
    if (m_receiver->CheckOnline(now))
        Deliver([self = QPointer<TUDPServerSendWrapper>(this)] {
            if (self)
                emit self->OnlineChanged(false);
        });
    Pump();
}

// Each round either removes the front record and goes on, or leaves it waiting and stops. With a
// limit of 2 sends and a wait of 2200 ms: at 0 ms sendCount becomes 1, at 2200 ms the frame is
// resent and it becomes 2, at 4400 ms nothing is sent but it becomes 3, which exceeds the limit
// and means giving up.
void TUDPServerSendWrapper::Pump()
{
    const auto ackWait = std::chrono::milliseconds(TUDPUtils::AckWait());
    while (!m_queue.empty()) {
        TDataPackage &record = m_queue.front();
        const int maxSends = TUDPUtils::MaxSends(record.command, record.firstPayloadByte);
        auto now = m_clock->SteadyNow();
        try {
            if (record.sendCount == 0) {
                Transmit(record);
                if (record.command != Heartbeat && LogInstalled())
                    WriteLog(TimeText() + QStringLiteral(" -- Begin to send content: ") +
                             record.frame + QStringLiteral(" --IP: ") + record.peerAddress +
                             QStringLiteral(" 第 ") + QString::number(record.sendCount) +
                             QStringLiteral(" 次发送"));
                record.sendCount = 1;
                record.lastSendTime = now;
            }
            // Nothing to wait for: five such frames in a row all leave in one call, and no
            // FrameFinished is posted for them.
            if (!record.needsAck || m_type != TUdpType::utSingle) {
                m_queue.pop_front();
                if (m_queue.empty())
                    PostDrained();
                continue;
            }
            if (!record.done && now - record.lastSendTime >= ackWait) {
                if (record.sendCount < maxSends) {
                    Transmit(record);
                    WriteLog(QStringLiteral("Begin to send content: ") + record.frame +
                             QStringLiteral(" --IP: ") + record.peerAddress +
                             QStringLiteral(" 第 ") + QString::number(record.sendCount) +
                             QStringLiteral(" 次发送"));
                    record.lastSendTime = now;
                }
                record.sendCount += 1;
            }
        } catch (const std::exception &e) {
            WriteLog(QStringLiteral("TUDPServerSendWrapper.Execute Exception: ") +
                     QString::fromUtf8(e.what()));
            // A send that throws costs the whole queue, and QueueDrained is posted without
            // FrameFinished. The loop must end here, as record refers to an element that no longer
            // exists.
            m_queue.clear();
            PostDrained();
            break;
        }
        if (!record.done && record.sendCount <= maxSends)
            break; // waits for its acknowledgement or the next deadline
        // Both are copied before the queue changes, since record refers to the element about to be
        // removed.
        const bool done = record.done;
        const QString frame = record.frame;
        if (done) {
            m_queue.pop_front();
        } else {
            WriteLog(QStringLiteral("注意,重发 ") + QString::number(maxSends) +
                     QStringLiteral(" 次都没有应答,IP: ") + record.peerAddress +
                     QStringLiteral(" --data:") + frame);
            m_queue.clear();
        }
        PostFinished(frame, done, m_queue.empty());
    }
    Schedule();
}

void TUDPServerSendWrapper::Schedule()
{
    std::optional<TClock::SteadyTime> next;
    auto consider = [&](TClock::SteadyTime t) {
        if (!next || t < *next)
            next = t;
    };
    if (m_heartbeat)
        consider(m_heartbeat->NextDue());
    if (m_receiver && m_receiver->Online())
        consider(m_receiver->OnlineUntil());
    // A front record that was never sent has no send time to count from.
    if (!m_queue.empty() && m_queue.front().sendCount > 0)
        consider(m_queue.front().lastSendTime + std::chrono::milliseconds(TUDPUtils::AckWait()));
    if (!next) {
        m_timer.stop();
        return;
    }
    // Rounded up: with 0.4 ms left the timer waits 1 ms, whereas rounding down to 0 would wake
    // OnDeadline before the deadline, again and again.
    const auto wait =
        std::chrono::ceil<std::chrono::milliseconds>(*next - m_clock->SteadyNow()).count();
    // A deadline already past gives 0. The cap of 86,400,000 ms fits an int; when it cuts a longer
    // wait, OnDeadline finds nothing due and arms the timer again.
    m_timer.start(static_cast<int>(std::clamp<long long>(wait, 0, 24LL * 3600 * 1000)));
}

QString TUDPServerSendWrapper::TimeText() const
{
    // localtime_r reads the time zone once per process (a QDateTime in local time would look
    // at the zone file again for every line).
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        m_clock->WallNow().time_since_epoch())
                        .count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d:%03d", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<int>(ms % 1000));
    return QString::fromLatin1(text);
}

// Bypasses the queue and leaves its records untouched. Raw forwarding goes off before the send, so
// it stays off even if the send throws.
void TUDPServerSendWrapper::TransmitNow(const QString &frame, const QString &peer)
{
    m_rawWindow = nullptr;
    Transmit(frame, peer, TProtocolConsts::DevicePort);
}

int TUDPServerSendWrapper::Transmit(const TDataPackage &record)
{
    if (record.bytes.empty())
        return Transmit(record.frame, record.peerAddress, record.peerPort);
    return TransmitBytes(record.bytes.data(), static_cast<int>(record.bytes.size()),
                         record.peerAddress, record.peerPort);
}

int TUDPServerSendWrapper::Transmit(const QString &frame, const QString &peer,
                                    std::uint32_t peerPort)
{
    const QByteArray text = frame.toLatin1();
    const TFrameBytes bytes = TFrameCodec::ToSendBytes(
        std::string_view(text.constData(), static_cast<size_t>(text.size())));
    // Text that cannot be turned into bytes throws: Pump then empties the queue, while the callers
    // of TransmitNow only log it.
    if (!bytes.Ok())
        throw std::invalid_argument(bytes.message);
    return TransmitBytes(bytes.bytes.data(), static_cast<int>(bytes.bytes.size()), peer,
                         peerPort);
}

// Only a unicast sender uses peer and port; for broadcast and multicast the destination is left to
// the socket.
int TUDPServerSendWrapper::TransmitBytes(const std::uint8_t *data, int count, const QString &peer,
                                         std::uint32_t peerPort)
{
    switch (m_type) {
    case TUdpType::utSingle:
        return m_socket->UdpSendTo(data, count, static_cast<std::uint16_t>(peerPort), peer);
    case TUdpType::utBroadcast:
        return m_socket->BroadcastSend(data, count);
    case TUdpType::utMulticast:
        return m_socket->MulticastSend(data, count);
    }
    return 0;
}
