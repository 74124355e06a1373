#pragma once

#include "transport/TBuffer.h"
#include "transport/TDeviceFrame.h"
#include "transport/TRecvTimeOutThread.h"
#include "transport/TUDPUtils.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <vector>

// What the receive path made of a datagram, for its sender to act on, in arrival order.
struct TReceived final
{
    enum class TKind
    {
        HeartbeatReply,  // an "FE" frame: the device is online
        Acknowledgement, // control bit 6: may finish the frame the sender waits with
        Request,         // control bit 7: send `ack`; forward unless a duplicate
        Frame,           // anything else: forward
    };
    TKind kind = TKind::Frame;
    TDeviceFrame frame;
    QString ack;            // Request: the acknowledgement frame text to transmit
    bool duplicate = false; // Request: seen within the duplicate memory, not to be forwarded
};

// The receive path of one sender: turns the datagrams its socket reads into frames and says
// what each one asks of the sender. It reassembles frames per peer address (one TBuffer each),
// parses and checks each frame once (TFrameCodec), drops frames from the program's own address
// ("self to self,give up the frame"), logs them ("Read data: " + frame + " -- IP:" + peer),
// keeps requests in the duplicate memory (TRecvTimeOutThread, "重复包，不处理业务" for a
// repeat), builds their acknowledgements, and keeps the online flag: the device is online
// while its latest heartbeat reply is younger than 7000 ms.
//
// It keeps its name from the time it was a worker thread; it no longer runs one, and it knows
// nothing of its sender: Feed returns what arrived and the sender transmits, finishes and
// forwards. A frame that cannot complete does not hold up the complete frames behind it (see
// TBuffer).
//
// Threading: not thread-safe; owned and used by its sender on the sender's thread. Every
// failure is logged and the path goes on.
class TUDPServerRecvWrapper final
{
public:
    explicit TUDPServerRecvWrapper(std::shared_ptr<const TClock> clock);

    // One datagram from a peer: what its complete frames ask for.
    std::vector<TReceived> Feed(const QString &peerAddress, quint16 peerPort,
                                const std::uint8_t *bytes, int count);
    // The same for peer + "--" + hex text of a datagram (the device port assumed); text that
    // is not whole hex bytes is logged and dropped.
    std::vector<TReceived> Feed(const QString &text);

    bool Online() const { return m_online; }
    // When the online flag falls unless another heartbeat reply comes (only while online).
    TClock::SteadyTime OnlineUntil() const;
    // Notes the passing of the online deadline; true when the flag changed.
    bool CheckOnline(TClock::SteadyTime now);

    TRecvTimeOutThread &Kept() { return m_expiry; }

private:
    std::vector<TReceived> FeedHex(const QString &peerAddress, quint16 peerPort,
                                   const QString &hex);
    std::vector<TReceived> Take(TBuffer &buffer, quint16 peerPort);
    void Handle(const QString &text, TFrameFields fields, const QString &peer, quint16 peerPort,
                std::vector<TReceived> &out);

    TUDPUtils m_utils;
    QString m_localAddress;
    TRecvTimeOutThread m_expiry;
    std::vector<std::unique_ptr<TBuffer>> m_buffers;
    QHash<QString, TBuffer *> m_bufferOf; // m_buffers by peer address (a search hears hundreds)
    TClock::SteadyTime m_lastReply{};
    bool m_online = false;
};
