#pragma once

#include "transport/TDataPackage.h"
#include "transport/TDeviceFrame.h"
#include "transport/TFrameReceiver.h"
#include "transport/TUDPUtils.h"
#include "transport/TUdpSocket.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

class THeartBagThread;
class TUDPServerRecvWrapper;

// A sender: the transport's connection to one device address. It owns a TUdpSocket bound to a
// port from the port allocator, a send queue of frames, its receive path
// (TUDPServerRecvWrapper) and, for a positive port hint, a heartbeat (THeartBagThread).
//
// Frames are queued as text and turned into bytes when transmitted. A frame whose control byte
// asks for an acknowledgement (bit 7), on a unicast sender, stays queued until the device
// acknowledges it: transmitted at t0, once more at t0 + 2200 ms without an acknowledgement,
// and at t0 + 4400 ms the sender gives up, logs the warning and empties the whole queue. Only
// an acknowledgement from the device's address with the frame's command code and sequence
// number finishes it. The oldest frame is always served first, so a frame waits until the one
// before it is done; heartbeats (every 2000 ms) and the acknowledgements of device requests
// are transmitted at once, overtaking waiting frames. Every other frame, and every frame of a
// broadcast or multicast sender, is transmitted once and dropped.
//
// How it runs: a state machine on the thread that made it (the service's), with no thread of
// its own. Each datagram its socket reads is taken through the receive path and acted on at
// once (acknowledgements sent, waiting frame finished, forwards posted); a single timer is
// armed to the earliest deadline (resend or give-up of the waiting frame, next heartbeat,
// online timeout), all read from the clock, so a manual clock drives them in tests. Forwards
// and signals are queued, so no handler runs inside the sender and a handler may close the
// sender: those made while the event loop is busy gather and run in order when the loop next
// turns, from one zero-time timer (no wake-up of the loop through its event queue); closing the
// sender drops the ones still waiting.
//
// Made, used and destroyed only through TUDPService. Construction never throws: check Created()
// and destroy a sender that was not created (the failure is logged as
// "TUDPServerSendWrapper.Create exception: " + message).
//
// Threading: every operation on the thread that made it, which must run a Qt event loop.
class TUDPServerSendWrapper final : public QObject
{
    Q_OBJECT

public:
    TUDPServerSendWrapper(TUdpType type, int portHint, const QString &peerAddress,
                          std::shared_ptr<const TClock> clock = TClock::System());
    ~TUDPServerSendWrapper() override;

    bool Created() const { return m_created; }
    int LocalPort() const { return m_localPort; }
    // The device address; for a broadcast sender the broadcast address.
    QString PeerAddress() const { return m_peerAddress; }
    TUdpType SocketType() const { return m_type; }
    bool Online() const;

    // Target of frame forwards (the service's owner).
    void SetOwnerWindow(TFrameReceiver *owner);
    // Receiver of raw forwards: the window of the most recently queued frame (null after a
    // heartbeat or an acknowledgement was sent).
    TFrameReceiver *RawForwardWindow() const { return m_rawWindow.data(); }

    // Queues a body (control byte + command + length + payload) numbered by this sender's
    // counter. A blank body queues nothing.
    void SendBody(const QString &body, TFrameReceiver *window);
    // Queues a whole frame text, keeping its sequence number (0 when its digits are not hex);
    // the frame is rebuilt from its body, so its checksum is made anew. A blank text queues
    // nothing.
    void SendFrame(const QString &frame, TFrameReceiver *window);
    // Appends a built record to the queue and makes its window the raw-forward receiver.
    void AddToLists(TDataPackage record);
    // Finishes the frame waiting for an acknowledgement when `ack` is one for it: from the
    // device's address, with its command code and sequence number. False otherwise.
    bool MarkAcknowledged(const TDeviceFrame &ack);
    // Frames waiting in the queue.
    int QueueLength() const { return static_cast<int>(m_queue.size()); }

signals:
    // The device's online flag changed.
    void OnlineChanged(bool online);
    // A frame that asked for an acknowledgement left the queue: acknowledged, or given up
    // after its second transmission, in queue order.
    void FrameFinished(const QString &frame, bool acknowledged);
    // The queue became empty: every frame queued here was sent, acknowledged or given up.
    void QueueDrained();

private:
    // One datagram from the socket.
    void OnDataRead(const std::uint8_t *bytes, int count, const QString &peer,
                    std::uint16_t peerPort);
    // Serves the queue as far as it can go now, then arms the timer.
    void Pump();
    // The timer (or a moved manual clock): heartbeat, online timeout, resend, give-up.
    void OnDeadline();
    void Schedule();
    void Forward(const TDeviceFrame &frame);
    // Transmits a frame the transport makes itself (heartbeat, acknowledgement) at once; it
    // turns raw forwarding off.
    void TransmitNow(const QString &frame, const QString &peer);
    int Transmit(const QString &frame, const QString &peer, std::uint32_t peerPort);
    // A queued frame: its bytes when BuildFrame made them, else from its text.
    int Transmit(const TDataPackage &record);
    int TransmitBytes(const std::uint8_t *data, int count, const QString &peer,
                      std::uint32_t peerPort);
    QString TimeText() const;
    void PostFinished(const QString &frame, bool acknowledged, bool drained);
    void PostDrained();
    // Queues a forward or a signal; the queue runs, in order, when the event loop next turns,
    // or, for what a wake-up of the socket queued, once the socket has handed over all it read
    // (the sender's last act of that wake-up: a handler may close the sender).
    void Deliver(std::function<void()> delivery);
    void RunDeliveries();

    bool m_created = false;
    TUdpType m_type;
    int m_localPort = 0;
    QString m_peerAddress;
    std::shared_ptr<const TClock> m_clock;
    TUDPUtils m_utils;
    std::unique_ptr<TUdpSocket> m_socket;
    std::unique_ptr<TUDPServerRecvWrapper> m_receiver;
    std::unique_ptr<THeartBagThread> m_heartbeat;

    std::deque<TDataPackage> m_queue;
    QPointer<TFrameReceiver> m_rawWindow;
    QPointer<TFrameReceiver> m_owner;
    QTimer m_timer;
    int m_clockWatch = 0;
    std::vector<std::function<void()>> m_deliveries;
    bool m_deliveryPosted = false;
    QTimer m_deliveryTimer;
};
