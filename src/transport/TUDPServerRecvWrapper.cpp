/*
 * Turns datagrams into a list of things for the sender to do. Each Feed ends in FeedHex, which
 * adds the hex text to the peer's own TBuffer; Take then draws the complete frames out, and Handle
 * sorts each one by its kind and appends the result. On the way Handle updates two pieces of state
 * that outlast the call: the time of the last heartbeat reply, from which the online flag is
 * judged, and the duplicate memory. The caller has to call CheckOnline as time passes, since the
 * flag does not fall by itself.
 */
#include "transport/TUDPServerRecvWrapper.h"

#include "infra/WriteLog.h"
#include "protocol/TFrameBuilder.h"
#include "protocol/TFrameKind.h"
#include "protocol/THexText.h"

TUDPServerRecvWrapper::TUDPServerRecvWrapper(std::shared_ptr<const TClock> clock)
    : m_utils(clock), m_localAddress(TUDPUtils::LocalAddress()), m_expiry(clock)
{
}

std::vector<TReceived> TUDPServerRecvWrapper::Feed(const QString &peerAddress, quint16 peerPort,
                                                   const std::uint8_t *bytes, int count)
{
    return FeedHex(peerAddress, peerPort, TUDPUtils::BytesToHex(bytes, count));
}

std::vector<TReceived> TUDPServerRecvWrapper::FeedHex(const QString &peerAddress,
                                                      quint16 peerPort, const QString &hex)
{
    TBuffer *buffer = nullptr;
    try {
        // value() gives a null pointer for a peer not heard before, which is the sign to create
        // its buffer. Separate buffers keep partial frames of different devices from mixing.
        buffer = m_bufferOf.value(peerAddress);
        if (!buffer) {
            // The buffers are held through unique_ptr so that the plain pointers in m_bufferOf
            // stay valid when the vector grows.
            m_buffers.push_back(std::make_unique<TBuffer>(peerAddress));
            buffer = m_buffers.back().get();
            m_bufferOf.insert(peerAddress, buffer);
        }
        buffer->Process(hex);
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("TBuffer.execute exception:") + QString::fromUtf8(e.what()));
        return {};
    }
    return Take(*buffer, peerPort);
}

std::vector<TReceived> TUDPServerRecvWrapper::Feed(const QString &text)
{
    const QString peer = TUDPUtils::SplitPeerText(text, QStringLiteral("0"));
    const QString hex = TUDPUtils::SplitPeerText(text, QStringLiteral("1"));
    const QByteArray latin = hex.toLatin1();
    // An odd number of digits would leave half a byte, so it is refused before the text can reach
    // the peer's buffer.
    if (hex.size() % 2 != 0 ||
        !THexText::IsHex(std::string_view(latin.constData(), size_t(latin.size())))) {
        WriteLog(QStringLiteral("TBuffer.execute exception:not hex: ") + text);
        return {};
    }
    return FeedHex(peer, TProtocolConsts::DevicePort, hex);
}

std::vector<TReceived> TUDPServerRecvWrapper::Take(TBuffer &buffer, quint16 peerPort)
{
    std::vector<TReceived> out;
    while (buffer.HasFrames()) {
        // The try stands inside the loop, so an exception from one frame does not discard the
        // results already in out.
        try {
            TFrameFields fields;
            const QString text = buffer.TakeFrame(&fields);
            if (!text.isEmpty())
                Handle(text, std::move(fields), buffer.PeerAddress(), peerPort, out);
        } catch (const std::exception &e) {
            WriteLog(QStringLiteral("TUDPServerRecvWrapper.Execute exception: ") +
                     QString::fromUtf8(e.what()));
        }
    }
    return out;
}

TClock::SteadyTime TUDPServerRecvWrapper::OnlineUntil() const
{
    return m_lastReply + std::chrono::milliseconds(TProtocolConsts::HeartbeatTimeoutMs);
}

bool TUDPServerRecvWrapper::CheckOnline(TClock::SteadyTime now)
{
    // With the last reply at 10.000 s the deadline is 17.000 s: at 16.999 s the device is still
    // online, at 17.000 s the flag falls. True comes back only for that change, because later
    // calls find the flag already down.
    if (!m_online || now < OnlineUntil())
        return false;
    m_online = false;
    return true;
}

void TUDPServerRecvWrapper::Handle(const QString &text, TFrameFields fields, const QString &peer,
                                   quint16 peerPort, std::vector<TReceived> &out)
{
    // This comes before everything else, so the program's own frames neither set the online flag
    // nor enter the duplicate memory.
    if (peer == m_localAddress) {
        WriteLog("self to self,give up the frame");
        return;
    }
    TReceived received;
    received.frame.peer = peer;
    received.frame.peerPort = peerPort;
    std::vector<std::uint8_t> bytes;
    TUDPUtils::HexToBytes(text, bytes); // a frame that checked out is whole hex bytes
    received.frame.raw = QByteArray(reinterpret_cast<const char *>(bytes.data()),
                                    static_cast<qsizetype>(bytes.size()));
    received.frame.frame = std::move(fields);
    // f refers into received, so it must not be read once received has been moved into out.
    const TFrameFields &f = received.frame.frame;

    const TFrameKind kind = TFrameKinds::KindOf(f);
    // Handled ahead of the log line below, so the regular heartbeat replies do not fill the log.
    if (kind == TFrameKind::HeartbeatReply) {
        // A heartbeat reply; one that is also an acknowledgement may finish a hand-made "FE"
        // frame that asked for one.
        m_lastReply = m_utils.SteadyNow();
        m_online = true;
        received.kind = TReceived::TKind::HeartbeatReply;
        // Pushed as a copy, because received may be needed again: a reply with the acknowledgement
        // bit set gives two entries, HeartbeatReply first and Acknowledgement second.
        out.push_back(received);
        if (f.IsAck()) {
            received.kind = TReceived::TKind::Acknowledgement;
            out.push_back(std::move(received));
        }
        return;
    }
    // The test spares building the text for every frame when no log is installed.
    if (LogInstalled())
        WriteLog(QStringLiteral("Read data: ") + text + QStringLiteral(" -- IP:") + peer);
    if (kind == TFrameKind::Acknowledgement) {
        received.kind = TReceived::TKind::Acknowledgement;
        out.push_back(std::move(received));
        return;
    }
    if (kind == TFrameKind::Request) {
        // The record takes the fields the codec parsed; nothing reads the text again.
        TDataPackage record;
        TUDPUtils::FillFields(record, f);
        record.peerAddress = peer;
        record.peerPort = peerPort;
        record.frame = text;
        // Has to be set before CheckAndKeep, which stores a copy of the record and later judges
        // its expiry by this time.
        record.receiveTime = m_utils.SteadyNow();
        // If a peer sends sequence 7 twice within the memory time, the first call keeps the record
        // and returns false, the second returns true. Only the duplicate flag differs: the entry
        // still goes out with its acknowledgement, as the peer may have missed the first one.
        if (m_expiry.CheckAndKeep(record)) {
            WriteLog("重复包，不处理业务");
            received.duplicate = true;
        }
        received.kind = TReceived::TKind::Request;
        // Built from f while received is still whole, thus ahead of the move.
        received.ack = QString::fromStdString(TFrameKinds::AcknowledgementOf(f));
        out.push_back(std::move(received));
        return;
    }
    // What is left asks for no answer and finishes nothing, so it carries no ack text and is
    // simply forwarded.
    received.kind = TReceived::TKind::Frame;
    out.push_back(std::move(received));
}
