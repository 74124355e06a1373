#pragma once

#include "infra/TClock.h"
#include "transport/TFrameReceiver.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class TUDPServerSendWrapper;

// Kind of sender a service makes for an address.
enum class TSocketType
{
    Unicast = 0,
    Broadcast = 1,
    Multicast = 2,
};

// What the data given to TUDPService::Send is.
enum class TSendMode
{
    Frame, // a whole frame text, queued keeping its sequence number (checksum made anew)
    Body,  // a body (control + command + length + payload), numbered by the sender
};

// The UDP transport as windows (and the card download) see it: one sender per device address,
// made on request (OpenSender) or on first use (SendAuto), frames sent by address, the online
// flag of each device, and closing.
//
// Every service belongs to one owner, a TFrameReceiver: every new frame that arrives through
// the service's senders reaches the owner's FrameReceived signal as
// a TDeviceFrame (peer, parsed frame, bytes). Datagrams are
// also handed whole, as bytes, to RawReceived of the receiver given with the most recently
// queued frame (until a heartbeat or an acknowledgement is queued after it). Requests from a
// device (control bit 7) are acknowledged by the transport; a repeat within 10 s is
// acknowledged again but not forwarded. Frames from the program's own address
// (TUDPUtils::LocalAddress, e.g. 127.0.0.1 on a machine with only loopback) are dropped.
//
// Port hints: a positive hint gives a
// gate sender on local port 11222 + hint (or a random free one) with a heartbeat every 2000 ms,
// which is what makes the online flag work; 0 or less gives a random port and no heartbeat.
// A multicast sender (the device search, address "224.211.6.29") sends through every network
// card and takes replies by unicast and on group 224.211.6.28 at its port + 2.
//
// Sending is fire-and-forget: frames that ask for an acknowledgement are sent again once after
// 2200 ms, and after about 4400 ms without one the sender logs the failure and drops the frame
// and everything queued behind it for that device; the caller is not told.
//
// Threading: the service and its senders live on the thread that makes the service, which
// must run a Qt event loop: sockets, deadlines and forwards are all served there, with no
// thread of the transport's own (see TUDPServerSendWrapper). Every operation belongs to that
// thread, but Send, which may also be called from another thread: it is then posted to the
// service's thread and returns true (the log line tells when the address had no sender). No
// operation waits on the network.
//
// Errors: results (false) and log lines; nothing is thrown.
class TUDPService final : public QObject
{
    Q_OBJECT

public:
    explicit TUDPService(TFrameReceiver *owner,
                         std::shared_ptr<const TClock> clock = TClock::System(),
                         QObject *parent = nullptr);
    ~TUDPService() override;

    // Makes a sender for the address unless one exists (true then). False when the sender
    // could not be made (for example its port is taken).
    bool OpenSender(const QString &address, int portHint, TSocketType type);
    // What the main window does before it opens the display tool for a board over UDP: closes
    // every sender and opens a unicast sender for the address with a random port hint from 1
    // to 99 (a positive hint gives the sender its heartbeat, which brings the link state up).
    // Port 11222 + hint may be held by another program (a second ledconf): then a few other
    // random hints, then every hint in turn. False when no sender could be made.
    bool OpenBoardSender(const QString &address);
    // Queues a body (control byte + command + length + payload) for the address, numbered by
    // the sender's counter; makes the sender first when there is none (multicast for
    // "224.211.6.29", else unicast). The note is only logged. False when no sender could be
    // made.
    bool SendAuto(const QString &body, const QString &address, int portHint, const QString &note,
                  TFrameReceiver *window);
    // TSendMode::Frame: data is a whole frame text, queued keeping its sequence number
    // (checksum made anew). TSendMode::Body: data is a body, numbered by the sender's counter.
    // False (and nothing sent) when the address has no sender.
    bool Send(const QString &data, const QString &address, TSendMode mode,
              TFrameReceiver *window);
    // The online flag of the address's sender; false when there is none.
    bool IsOnline(const QString &address) const;
    // Closes the address's sender and gives its port back; false when there is none.
    bool Close(const QString &address);
    // Closes every sender, newest first.
    void CloseAll();
    // The newest sender whose peer address equals the address, or null.
    TUDPServerSendWrapper *FindSender(const QString &address) const;
    // Addresses with a sender, oldest first.
    QStringList Addresses() const;

signals:
    // The online flag of a device changed (heartbeat reply came, or none for 7000 ms).
    void OnlineChanged(const QString &address, bool online);
    // A frame that asked for an acknowledgement left a unicast sender's queue: acknowledged by
    // the device, or given up (the sender logged the warning and emptied its queue).
    void FrameFinished(const QString &address, const QString &frame, bool acknowledged);
    // The frames queued for the address (Send, SendAuto) have all left its queue: sent,
    // acknowledged or given up. Heartbeats and the transport's acknowledgements do not count.
    void QueueDrained(const QString &address);

private:
    QPointer<TFrameReceiver> m_owner;
    std::shared_ptr<const TClock> m_clock;
    std::vector<std::unique_ptr<TUDPServerSendWrapper>> m_senders;
};
