#pragma once

#include "transport/TUDPUtils.h"

#include <condition_variable>
#include <mutex>
#include <thread>

class TUDPServerSendWrapper;

// Queues a heartbeat frame (body "00FE0000", numbered by a counter of its own) on its sender
// every 2000 ms, the first one as soon as it starts. Heartbeat replies keep the device online
// (see TUDPServerRecvWrapper).
//
// Threading: its own thread, which waits on a deadline between heartbeats; the destructor stops
// it at once and waits for it. Made and destroyed by its sender.
class THeartBagThread final
{
public:
    THeartBagThread(TUDPServerSendWrapper *sender, std::shared_ptr<const TClock> clock);
    ~THeartBagThread();
    THeartBagThread(const THeartBagThread &) = delete;
    THeartBagThread &operator=(const THeartBagThread &) = delete;

private:
    void Run();

    TUDPServerSendWrapper *m_sender;
    TUDPUtils m_utils;
    std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_stop = false;
    std::thread m_thread;
};
