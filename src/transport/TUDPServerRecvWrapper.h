#pragma once

#include "transport/TBuffer.h"
#include "transport/TRecvTimeOutThread.h"
#include "transport/TUDPUtils.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TUDPServerSendWrapper;

// The receive worker of one sender. The sender's socket hands it the hex text of every datagram
// (Feed); it reassembles frames per peer address (one TBuffer each), checks their checksums,
// drops frames from the program's own address, acknowledges requests (control bit 7) through
// the sender, suppresses duplicates (TRecvTimeOutThread), notes heartbeat replies, marks the
// sender's oldest frame acknowledged on an acknowledgement (bit 6), and forwards every new
// frame to the owner of the sender's service as peer + "--" + body.
//
// The device is online while its latest heartbeat reply ("FE" frame) is younger than 7000 ms;
// the worker notes the change when the deadline passes, so nothing polls.
//
// Threading: Feed is called on the socket's thread. When nothing is queued and no datagram is
// being processed, Feed processes the datagram itself, at once (a datagram then costs no
// thread hand-over); otherwise it only queues, and the worker's own thread, which sleeps until
// data arrives or the online deadline passes, takes the queue. A busy flag under the queue
// lock lets one thread at a time at the frame state, so frames are handled in arrival order.
// Nothing here waits on another thread for longer than a short lock: acknowledgements are
// queued on the sender (a non-blocking send) and forwards reach the owner as queued signals,
// so neither the worker nor the socket's thread waits on the GUI thread or on a window.
// Every failure is logged and the worker goes on.
class TUDPServerRecvWrapper final
{
public:
    TUDPServerRecvWrapper(TUDPServerSendWrapper *sender, std::shared_ptr<const TClock> clock);
    ~TUDPServerRecvWrapper();
    TUDPServerRecvWrapper(const TUDPServerRecvWrapper &) = delete;
    TUDPServerRecvWrapper &operator=(const TUDPServerRecvWrapper &) = delete;

    // Hands over the hex text of one datagram from a peer address: processed at once when the
    // worker is idle and mayProcess is true (false: a burst, left to the worker), else queued.
    void Feed(const QString &peerAddress, const QString &hex, bool mayProcess = true);
    // The same with peer + "--" + hex in one text.
    void Feed(const QString &text);
    // Stops the worker and its expiry thread; waits for them. Safe to call more than once.
    void Stop();

    bool Online() const { return m_online.load(); }
    TRecvTimeOutThread &Kept() { return m_expiry; }

private:
    void Run();
    // Reassembles the datagrams, handles the frames they complete and notes a passed online
    // deadline. Only with the busy flag set.
    void Process(std::deque<std::pair<QString, QString>> &chunks);
    void HandleFrame(const QString &text, const QString &peer);
    void SetOnline(bool online);

    TUDPServerSendWrapper *m_sender;
    TUDPUtils m_utils;
    QString m_localAddress;
    TRecvTimeOutThread m_expiry;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::pair<QString, QString>> m_incoming;
    bool m_stop = false;
    bool m_busy = false; // a thread is processing; it alone uses the frame state below

    // Frame state: only the thread that set the busy flag.
    std::vector<std::unique_ptr<TBuffer>> m_buffers;
    TClock::SteadyTime m_lastReply{};
    std::atomic<bool> m_online{false};

    std::thread m_thread;
};
