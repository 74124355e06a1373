#pragma once

// A camera that misbehaves as a test says: a TCP listener on ADDR:PORT (on lo, inside the
// test's own network namespace) that runs the test's script on each connection, on a thread
// of its own. The script speaks the camera protocol through TPeer: whole messages, raw bytes
// (half a greeting, a malformed payload), a reset, silence. The destructor ends every script
// (Sleep and Read return early) and joins them.
#include "sdk/camwire/TCamMessage.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace camtest {

class TScriptedCamera final
{
public:
    class TPeer
    {
    public:
        TPeer(int fd, const std::atomic<bool> &stopping) : m_fd(fd), m_stopping(stopping) {}

        bool SendRaw(const std::string &bytes)
        {
            return TCamIo::WriteAll(m_fd, bytes);
        }
        bool Send(const TCamMessage &message) { return SendRaw(message.Encode()); }
        // A "004相机" greeting with a challenge of 32 hex digits (or the one given).
        bool Greet(const std::string &challenge = std::string(32, 'a'))
        {
            TCamMessage hello;
            hello.Set("ev", "hello").Set("family", "kq").SetInt("model", 7).Set("challenge", challenge);
            return Send(hello);
        }
        // The next request within timeoutMs (none when the client went or the test ends).
        std::optional<TCamMessage> Read(int timeoutMs = 10000)
        {
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
            while (!m_stopping && std::chrono::steady_clock::now() < until) {
                pollfd p{m_fd, POLLIN, 0};
                if (::poll(&p, 1, 50) != 1)
                    continue;
                TCamMessage message;
                return TCamIo::ReadWithin(m_fd, &message, 5000) ? std::optional(message) : std::nullopt;
            }
            return std::nullopt;
        }
        // Answers request with rc and the extra fields.
        bool Answer(const TCamMessage &request, int rc, TCamMessage extra = TCamMessage())
        {
            extra.Set("re", request.Get("seq")).Set("op", request.Get("op")).SetInt("rc", rc);
            return Send(extra);
        }
        // Reads requests, answering each with rc 0, until one with op (returned) comes.
        std::optional<TCamMessage> AnswerUntil(const std::string &op)
        {
            for (;;) {
                std::optional<TCamMessage> request = Read();
                if (!request || request->Get("op") == op)
                    return request;
                Answer(*request, 0);
            }
        }
        // Holds the connection for up to ms without a word.
        void Sleep(int ms)
        {
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
            while (!m_stopping && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Ends the connection with a reset (RST) instead of a close.
        void Reset()
        {
            const linger abort{1, 0};
            ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            ::shutdown(m_fd, SHUT_RD);
        }
        bool Stopping() const { return m_stopping; }

    private:
        int m_fd;
        const std::atomic<bool> &m_stopping;
    };
    using TScript = std::function<void(TPeer &)>;

    TScriptedCamera() = default;
    TScriptedCamera(const TScriptedCamera &) = delete;
    TScriptedCamera &operator=(const TScriptedCamera &) = delete;
    ~TScriptedCamera()
    {
        m_stopping = true;
        if (m_acceptor.joinable())
            m_acceptor.join();
        std::lock_guard lock(m_lock);
        for (std::thread &t : m_scripts)
            t.join();
        if (m_listenFd >= 0)
            ::close(m_listenFd);
    }

    bool Listen(const std::string &address, uint16_t port, TScript script)
    {
        m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(port);
        ::inet_pton(AF_INET, address.c_str(), &at.sin_addr);
        if (::bind(m_listenFd, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0 || ::listen(m_listenFd, 8) != 0)
            return false;
        m_acceptor = std::thread([this, script] {
            while (!m_stopping) {
                pollfd p{m_listenFd, POLLIN, 0};
                if (::poll(&p, 1, 50) != 1)
                    continue;
                const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0)
                    continue;
                ++m_connections;
                std::lock_guard lock(m_lock);
                m_scripts.emplace_back([this, fd, script] {
                    TPeer peer(fd, m_stopping);
                    script(peer);
                    ::close(fd);
                });
            }
        });
        return true;
    }
    int Connections() const { return m_connections; }

private:
    int m_listenFd = -1;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_connections{0};
    std::mutex m_lock;
    std::vector<std::thread> m_scripts;
    std::thread m_acceptor;
};

// A "004相机" greeting as it goes on the wire (for scripts that send part of it).
inline std::string KqGreetingBytes()
{
    TCamMessage hello;
    hello.Set("ev", "hello").Set("family", "kq").Set("challenge", std::string(32, 'a'));
    return hello.Encode();
}

// A plate event of record id, with a full and a plate picture when given.
inline TCamMessage PlateEvent(int id, const std::string &full = {}, const std::string &small = {})
{
    TCamMessage event;
    event.Set("ev", "plate").Set("plate", "A12345").SetInt("kind", 1).SetInt("id", id);
    event.SetInt("confidence", 90).SetInt("year", 2026).SetInt("month", 5).SetInt("day", 4);
    event.SetInt("hour", 3).SetInt("minute", 2).SetInt("second", 1);
    if (!full.empty())
        event.Set("full", full);
    if (!small.empty())
        event.Set("small", small);
    return event;
}

// The camera's login: a "004相机" greets, takes the proof and lets anyone in; another family
// only says hello.
inline void Welcome(TScriptedCamera::TPeer &peer, const std::string &family = "kq")
{
    if (family == "kq") {
        peer.Greet();
        if (const auto login = peer.Read())
            peer.Answer(*login, 0);
    } else {
        TCamMessage hello;
        hello.Set("ev", "hello").Set("family", family).SetInt("model", 1);
        peer.Send(hello);
    }
}

} // namespace camtest
