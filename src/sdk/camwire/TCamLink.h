#pragma once

#include "sdk/camwire/TCamMessage.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// The client end of one camera connection: requests with their answers, and the camera's
// events handed to a handler on a thread of the link (one thread, in arrival order), so that
// the handler may itself make requests.
//
// A reader thread takes every message: an answer ("re" = the request's "seq") wakes the
// request waiting for it; anything else is an event. A message with a good header and a
// malformed payload is logged and skipped. When the connection ends, waiting requests fail and
// Connected() turns false; the link does not reconnect.
//
// Events wait for the handler in a bounded queue: at most MaxQueuedBytes of values and
// MaxQueuedEvents events (and 3 video frames). Beyond that the oldest plates lose their
// pictures ("full", "small"), then the oldest events go; each loss is counted and logged (at
// most one line a second) on stderr.
class TCamLink final
{
public:
    using THandler = std::function<void(const TCamMessage &)>;

    TCamLink() = default;
    ~TCamLink();
    TCamLink(const TCamLink &) = delete;
    TCamLink &operator=(const TCamLink &) = delete;

    static constexpr size_t MaxQueuedBytes = 16u * 1024u * 1024u;
    static constexpr size_t MaxQueuedEvents = 1000;

    enum class TConnect {
        Ok,
        Unreachable, // no TCP connection within the time
        NoGreeting,  // connected, but no whole greeting came within the time
    };
    // Connects; *hello receives the camera's first message (its greeting). The connection and
    // the greeting together take at most timeoutMs.
    TConnect Connect(const std::string &address, uint16_t port, int timeoutMs, TCamMessage *hello);
    // Starts the reader and event threads.
    void Start(THandler handler);
    // Sends a request and waits for its answer; none when the link is down or no answer came.
    std::optional<TCamMessage> Request(TCamMessage request, int timeoutMs = 5000);
    // The answer's "rc" field, or fallback when there was no answer.
    int64_t Call(TCamMessage request, int64_t fallback = -1, int timeoutMs = 5000);
    bool Connected() const { return m_connected; }
    // Losses so far: plates whose pictures were dropped, events dropped whole, malformed
    // messages skipped.
    uint64_t DroppedPictures() const { return m_droppedPictures; }
    uint64_t DroppedEvents() const { return m_droppedEvents; }
    uint64_t SkippedMessages() const { return m_skippedMessages; }
    // Ends the connection and joins the threads. Not from the event thread itself.
    void Close();

private:
    void ReadLoop();
    void EventLoop();
    void Queue(TCamMessage event); // under m_lock
    void Log(const std::string &text) const;

    int m_fd = -1;
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_stopping{false};
    std::mutex m_writeLock;
    std::mutex m_lock;
    std::condition_variable m_changed;
    int64_t m_nextSeq = 1;
    std::map<int64_t, std::optional<TCamMessage>> m_answers; // seq -> answer once it came
    std::deque<TCamMessage> m_events;
    size_t m_queuedBytes = 0; // of m_events
    std::string m_peer;       // "ADDR:PORT" for the log lines
    std::atomic<uint64_t> m_droppedPictures{0};
    std::atomic<uint64_t> m_droppedEvents{0};
    std::atomic<uint64_t> m_skippedMessages{0};
    std::chrono::steady_clock::time_point m_lastDropLog{};
    THandler m_handler;
    std::thread m_reader;
    std::thread m_eventThread;
};
