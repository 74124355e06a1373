#include "sdk/camwire/TCamLink.h"

#include <chrono>
#include <sys/socket.h>
#include <unistd.h>

TCamLink::~TCamLink()
{
    Close();
}

bool TCamLink::Connect(const std::string &address, uint16_t port, int timeoutMs,
                       TCamMessage *hello)
{
    m_fd = TCamIo::Connect(address, port, timeoutMs);
    if (m_fd < 0)
        return false;
    if (!TCamIo::WaitReadable(m_fd, timeoutMs) || !TCamIo::Read(m_fd, hello)) {
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    m_connected = true;
    return true;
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
        m_answers[seq];
    }
    request.SetInt("seq", seq);
    bool sent;
    {
        std::lock_guard lock(m_writeLock);
        sent = TCamIo::WriteAll(m_fd, request.Encode());
    }
    std::unique_lock lock(m_lock);
    if (sent) {
        m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            return m_answers[seq].has_value() || !m_connected;
        });
    }
    std::optional<TCamMessage> answer = std::move(m_answers[seq]);
    m_answers.erase(seq);
    return answer;
}

int64_t TCamLink::Call(TCamMessage request, int64_t fallback, int timeoutMs)
{
    const std::optional<TCamMessage> answer = Request(std::move(request), timeoutMs);
    return answer ? answer->Int("rc", fallback) : fallback;
}

void TCamLink::ReadLoop()
{
    TCamMessage message;
    while (TCamIo::Read(m_fd, &message)) {
        std::lock_guard lock(m_lock);
        if (message.Has("re")) {
            const auto it = m_answers.find(message.Int("re"));
            if (it != m_answers.end())
                it->second = std::move(message);
        } else {
            // Video frames are many: keep at most a few queued so that a slow handler sees the
            // newest pictures rather than an ever longer backlog.
            if (message.Get("ev") == "video") {
                int frames = 0;
                for (const TCamMessage &queued : m_events)
                    frames += queued.Get("ev") == "video";
                if (frames >= 3) {
                    for (auto it = m_events.begin(); it != m_events.end(); ++it) {
                        if (it->Get("ev") == "video") {
                            m_events.erase(it);
                            break;
                        }
                    }
                }
            }
            m_events.push_back(std::move(message));
        }
        m_changed.notify_all();
    }
    std::lock_guard lock(m_lock);
    m_connected = false;
    m_changed.notify_all();
}

void TCamLink::EventLoop()
{
    std::unique_lock lock(m_lock);
    for (;;) {
        m_changed.wait(lock, [&] { return m_stopping || !m_events.empty(); });
        if (m_stopping)
            return;
        TCamMessage event = std::move(m_events.front());
        m_events.pop_front();
        lock.unlock();
        if (m_handler)
            m_handler(event);
        lock.lock();
    }
}

void TCamLink::Close()
{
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
