#pragma once

#include "transport/TDataPackage.h"
#include "transport/TFrameReceiver.h"
#include "transport/TUDPUtils.h"
#include "transport/TUdpSocket.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class THeartBagThread;
class TSenderRelay;
class TUDPServerRecvWrapper;

// A sender: the transport's connection to one device address. It owns a TUdpSocket bound to a
// port from the port allocator, a send queue of frames, a worker that transmits them, a
// receive worker (TUDPServerRecvWrapper) and, for a positive port hint, a THeartBagThread.
//
// Frames are queued as text and turned into bytes when transmitted. A frame whose control byte
// asks for an acknowledgement (bit 7), on a unicast sender, stays queued until the device
// acknowledges it: transmitted at t0, once more at t0 + 2200 ms without an acknowledgement,
// and at t0 + 4400 ms the sender gives up, logs the warning and empties the whole queue. The
// oldest frame is always served first, so a frame waits until the one before it is done;
// heartbeats overtake (the newest heartbeat goes first). Every other frame, and every frame of
// a broadcast or multicast sender, is transmitted once and dropped.
//
// Made, used and destroyed only through TUDPService. Construction never throws: check Created()
// and destroy a sender that was not created (the failure is logged as
// "TUDPServerSendWrapper.Create exception: " + message).
//
// Threading: the object lives on the thread that makes it, which must run a Qt event loop (its
// socket reports datagrams there and forwards are delivered from there). SendBody, SendFrame,
// AddToLists and MarkAcknowledged may be called from any thread; the worker waits on the queue
// and on the acknowledgement deadline, never in fixed slices. When the queue is empty a frame
// is transmitted at once by the thread that queues it (a non-blocking send), and an
// acknowledgement takes its frame out on the thread that processes it, so neither waits for
// the worker to wake up; the worker keeps the waits, the resend and the give-up.
class TUDPServerSendWrapper final : public QObject
{
    Q_OBJECT

public:
    TUDPServerSendWrapper(TUdpType type, int portHint, const QString &peerAddress,
                          std::shared_ptr<const TClock> clock = TClock::System());
    ~TUDPServerSendWrapper() override;

    bool Created() const { return m_created.load(); }
    int LocalPort() const { return m_localPort; }
    // The device address; for a broadcast sender the broadcast address.
    QString PeerAddress() const { return m_peerAddress; }
    TUdpType SocketType() const { return m_type; }
    bool Online() const;

    // Target of frame forwards (the service's owner). Set on the sender's thread.
    void SetOwnerWindow(TFrameReceiver *owner);
    TFrameReceiver *OwnerWindow() const { return m_owner; }
    // Receiver of raw forwards: the window of the most recently queued frame (null after a
    // heartbeat or an acknowledgement was queued).
    TFrameReceiver *RawForwardWindow() const;

    // Queues a body (control byte + command + length + payload) numbered by this sender's
    // counter. A blank body queues nothing.
    void SendBody(const QString &body, TFrameReceiver *window);
    // Queues a whole frame text, keeping its sequence number (0 when its digits are not hex);
    // the frame is rebuilt from its body, so its checksum is made anew. A blank text queues
    // nothing.
    void SendFrame(const QString &frame, TFrameReceiver *window);
    // Appends a built record to the queue and makes its window the raw-forward receiver.
    void AddToLists(TDataPackage record);
    // Marks the oldest queued frame acknowledged.
    void MarkAcknowledged();
    // Frames waiting in the queue.
    int QueueLength() const;

    // Used by the receive worker (any thread): queues a frame forward to the owner, and a
    // change of the online flag.
    void ForwardFrame(const TDeviceFrame &frame);
    void NoteOnline(bool online);

    // Used by the socket: one datagram arrived (sender's thread).
    void OnDataRead(const std::uint8_t *bytes, int count, const QString &peer);

signals:
    // The device's online flag changed (queued from the receive worker).
    void OnlineChanged(bool online);
    // A frame that asked for an acknowledgement left the queue: acknowledged, or given up
    // after its second transmission (queued from the worker, in queue order).
    void FrameFinished(const QString &frame, bool acknowledged);
    // The frames queued here have all left the queue (sent, acknowledged or given up);
    // heartbeats and acknowledgements the transport makes itself do not count.
    void QueueDrained();

private:
    void Run();
    // One turn of the worker with the queue locked; returns how long to wait before the next
    // one (zero: go on at once).
    std::chrono::steady_clock::duration Serve(std::unique_lock<std::mutex> &lock);
    int Transmit(const TDataPackage &record);
    // The first transmission of a record, with its log line.
    void TransmitFirst(const TDataPackage &record);
    QString TimeText() const;
    // Runs a delivery on the sender's thread, queued.
    void Post(std::function<void()> delivery);
    // Posts QueueDrained when the queue is empty after a frame of the owner's left it
    // (queue locked).
    void NoteLeft(const TDataPackage &record);

    std::atomic<bool> m_created{false};
    TUdpType m_type;
    int m_localPort = 0;
    QString m_peerAddress;
    std::shared_ptr<const TClock> m_clock;
    TUDPUtils m_utils;
    std::unique_ptr<TUdpSocket> m_socket;
    std::unique_ptr<TUDPServerRecvWrapper> m_receiver;
    std::unique_ptr<THeartBagThread> m_heartbeat;

    mutable std::mutex m_mutex; // the queue lock
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<TDataPackage>> m_queue;
    QPointer<TFrameReceiver> m_rawWindow;
    TDataPackage *m_inFlight = nullptr; // being transmitted with the queue unlocked
    std::uint64_t m_generation = 0;
    bool m_stop = false;

    QPointer<TFrameReceiver> m_owner;
    TSenderRelay *m_relay = nullptr; // deleted later, see TSenderRelay
    std::atomic<quintptr> m_ownerHandle{0};
    std::thread m_thread;
};
