/*
 * Runs one camera connection on two threads: the reader sorts messages into answers, stored under
 * their seq for the waiting Request, and events, queued for the handler thread. m_lock guards the
 * answers and the queue, and one condition variable, m_changed, wakes both kinds of waiter.
 * Connect comes first and reads the greeting itself, then Start launches the threads, and Close
 * ends them.
 */
#include "sdk/camwire/TCamLink.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

TCamLink::~TCamLink()
{
    Close();
}

TCamLink::TConnect TCamLink::Connect(const std::string &address, uint16_t port, int timeoutMs,
                                     TCamMessage *hello)
{
    const auto start = std::chrono::steady_clock::now();
    m_peer = address + ":" + std::to_string(port);
    m_fd = TCamIo::Connect(address, port, timeoutMs);
    if (m_fd < 0)
        return TConnect::Unreachable;
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    // The greeting gets only what connecting left over: of 3000 ms with 1200 spent, 1800 remain.
    // An overrun gives 0 rather than a negative wait.
    const int left = std::max(0, timeoutMs - static_cast<int>(spent.count()));
    if (!TCamIo::ReadWithin(m_fd, hello, left)) {
        ::close(m_fd);
        m_fd = -1;
        return TConnect::NoGreeting;
    }
    m_connected = true;
    return TConnect::Ok;
}

void TCamLink::Start(THandler handler)
{
    m_handler = std::move(handler);
    m_reader = std::thread([this] { ReadLoop(); });
    m_eventThread = std::thread([this] { EventLoop(); });
}

std::optional<TCamMessage> TCamLink::Request(TCamMessage request, int timeoutMs)
{
    if (!m_connected)
        return std::nullopt;
    int64_t seq;
    {
        std::lock_guard lock(m_lock);
        seq = m_nextSeq++;
        // The empty slot must exist before the request goes out: the answer can arrive before the
        // wait below begins, and ReadLoop discards answers that have no slot.
        m_answers[seq];
    }
    request.SetInt("seq", seq);
    bool sent;
    {
        // Keeps the frames of concurrent requests from mixing; being a separate lock, it lets the
        // reader go on while a write blocks.
        std::lock_guard lock(m_writeLock);
        sent = TCamIo::WriteAll(m_fd, request.Encode());
    }
    std::unique_lock lock(m_lock);
    if (sent) {
        m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            return m_answers[seq].has_value() || !m_connected;
        });
    }
    // Taken even if the link has just gone down, so an answer already received still counts. With
    // the slot erased, ReadLoop ignores an answer that comes later.
    std::optional<TCamMessage> answer = std::move(m_answers[seq]);
    m_answers.erase(seq);
    return answer;
}

int64_t TCamLink::Call(TCamMessage request, int64_t fallback, int timeoutMs)
{
    const std::optional<TCamMessage> answer = Request(std::move(request), timeoutMs);
    return answer ? answer->Int("rc", fallback) : fallback;
}

void TCamLink::Log(const std::string &text) const
{
    std::fprintf(stderr, "camera %s: %s\n", m_peer.c_str(), text.c_str());
}

void TCamLink::Queue(TCamMessage event)
{
    const auto forget = [this](std::deque<TCamMessage>::iterator it) {
        m_queuedBytes -= it->Bytes();
        return m_events.erase(it);
    };
    // Video frames are many: keep at most a few queued so that a slow handler sees the newest
    // pictures rather than an ever longer backlog.
    if (event.Get("ev") == "video") {
        int frames = 0;
        for (const TCamMessage &queued : m_events)
            frames += queued.Get("ev") == "video";
        // With three waiting, the oldest goes before the new one is added, so a fourth is never
        // queued.
        if (frames >= 3) {
            for (auto it = m_events.begin(); it != m_events.end(); ++it) {
                if (it->Get("ev") == "video") {
                    forget(it);
                    break;
                }
            }
        }
    }
    m_queuedBytes += event.Bytes();
    m_events.push_back(std::move(event));
    uint64_t pictures = 0, events = 0;
    // The oldest plates give up their pictures first, then the oldest events go.
    for (auto it = m_events.begin(); m_queuedBytes > MaxQueuedBytes && it != m_events.end(); ++it) {
        if (it->Get("ev") == "plate" && (it->Has("full") || it->Has("small"))) {
            // Measured before and after the erase, since m_queuedBytes must stay the sum over the
            // queue; it is unsigned and would wrap if more came off than was added.
            m_queuedBytes -= it->Bytes();
            it->Erase("full");
            it->Erase("small");
            m_queuedBytes += it->Bytes();
            ++pictures;
        }
    }
    // The new event is already queued and can go too: one that alone exceeds MaxQueuedBytes
    // empties the queue. With 1001 small events only the oldest goes.
    while (!m_events.empty() && (m_queuedBytes > MaxQueuedBytes || m_events.size() > MaxQueuedEvents)) {
        forget(m_events.begin());
        ++events;
    }
    if (pictures == 0 && events == 0)
        return;
    m_droppedPictures += pictures;
    m_droppedEvents += events;
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastDropLog >= std::chrono::seconds(1)) {
        m_lastDropLog = now;
        Log("events come faster than the program takes them: dropped the pictures of " +
            std::to_string(m_droppedPictures) + " plates and " + std::to_string(m_droppedEvents) +
            " whole events so far");
    }
}

void TCamLink::ReadLoop()
{
    for (;;) {
        TCamMessage message;
        const TCamIo::TRead read = TCamIo::ReadFrame(m_fd, &message);
        if (read == TCamIo::TRead::End)
            break;
        if (read == TCamIo::TRead::Malformed) {
            ++m_skippedMessages;
            Log("skipped a malformed message (" + std::to_string(m_skippedMessages) + " so far)");
            continue;
        }
        std::lock_guard lock(m_lock);
        if (message.Has("re")) {
            const auto it = m_answers.find(message.Int("re"));
            if (it != m_answers.end())
                it->second = std::move(message);
        } else {
            Queue(std::move(message));
        }
        m_changed.notify_all();
    }
    // Under the lock, so that a Request between its check and its sleep cannot miss the wake-up.
    std::lock_guard lock(m_lock);
    m_connected = false;
    m_changed.notify_all();
}

void TCamLink::EventLoop()
{
    std::unique_lock lock(m_lock);
    for (;;) {
        m_changed.wait(lock, [&] { return m_stopping || !m_events.empty(); });
        // Events still queued at this point are not delivered.
        if (m_stopping)
            return;
        TCamMessage event = std::move(m_events.front());
        m_events.pop_front();
        m_queuedBytes -= event.Bytes();
        // The handler runs unlocked because its own requests take m_lock and need the reader to
        // store their answers.
        lock.unlock();
        if (m_handler)
            m_handler(event);
        lock.lock();
    }
}

void TCamLink::Close()
{
    // Wakes a reader blocked on the socket, or the join below would not return. The descriptor is
    // closed only after that join, so its number cannot be reused while the reader still reads
    // from it.
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_RDWR);
    if (m_reader.joinable())
        m_reader.join();
    {
        std::lock_guard lock(m_lock);
        m_stopping = true;
        m_connected = false;
        m_changed.notify_all();
    }
    if (m_eventThread.joinable() && m_eventThread.get_id() != std::this_thread::get_id())
        m_eventThread.join();
    else if (m_eventThread.joinable())
        m_eventThread.detach();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}
