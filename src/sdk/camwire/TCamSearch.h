#pragma once

#include "sdk/camwire/TCamMessage.h"

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

// The client side of the camera search: requests ({"op": "find"}) to the group
// 239.255.70.21:18021 through every IPv4 interface that takes multicast, once a second, and
// every answer (a message datagram) handed to the handler on the search thread.
class TCamSearch final
{
public:
    static constexpr const char *Group = "239.255.70.21";
    static constexpr uint16_t Port = 18021;
    using THandler = std::function<void(const TCamMessage &)>;

    TCamSearch() = default;
    ~TCamSearch(); // ends the search
    TCamSearch(const TCamSearch &) = delete;
    TCamSearch &operator=(const TCamSearch &) = delete;

    bool Start(THandler handler);

    // Sends one request to the group and returns the first answer (a message with "rc") that
    // accept takes (any when empty) within timeoutMs.
    static std::optional<TCamMessage> Ask(const TCamMessage &request, int timeoutMs,
                                          const std::function<bool(const TCamMessage &)> &accept = {});

private:
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
