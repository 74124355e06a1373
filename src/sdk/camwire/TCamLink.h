#pragma once

#include "sdk/camwire/TCamMessage.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

// The client end of one camera connection: requests with their answers, and the camera's
// events handed to a handler on a thread of the link (one thread, in arrival order), so that
// the handler may itself make requests.
//
// A reader thread takes every message: an answer ("re" = the request's "seq") wakes the
// request waiting for it; anything else is an event. When the connection ends, waiting
// requests fail and Connected() turns false; the link does not reconnect.
class TCamLink final
{
public:
    using THandler = std::function<void(const TCamMessage &)>;

    TCamLink() = default;
    ~TCamLink();
    TCamLink(const TCamLink &) = delete;
    TCamLink &operator=(const TCamLink &) = delete;

    // Connects; *hello receives the camera's first message (its greeting).
    bool Connect(const std::string &address, uint16_t port, int timeoutMs, TCamMessage *hello);
    // Starts the reader and event threads.
    void Start(THandler handler);
    // Sends a request and waits for its answer; none when the link is down or no answer came.
    std::optional<TCamMessage> Request(TCamMessage request, int timeoutMs = 5000);
    // The answer's "rc" field, or fallback when there was no answer.
    int64_t Call(TCamMessage request, int64_t fallback = -1, int timeoutMs = 5000);
    bool Connected() const { return m_connected; }
    // Ends the connection and joins the threads. Not from the event thread itself.
    void Close();

private:
    void ReadLoop();
    void EventLoop();

    int m_fd = -1;
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_stopping{false};
    std::mutex m_writeLock;
    std::mutex m_lock;
    std::condition_variable m_changed;
    int64_t m_nextSeq = 1;
    std::map<int64_t, std::optional<TCamMessage>> m_answers; // seq -> answer once it came
    std::deque<TCamMessage> m_events;
    THandler m_handler;
    std::thread m_reader;
    std::thread m_eventThread;
};
