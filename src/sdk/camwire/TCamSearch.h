#pragma once

#include "sdk/camwire/TCamMessage.h"

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>

// The client side of the camera search: requests ({"op": "find"}) to the group
// 239.255.70.21:18021 through every IPv4 interface that takes multicast, once a second, and
// every answer (a message datagram) handed to the handler on the search thread with the
// address it came from (host byte order).
class TCamSearch final
{
public:
    static constexpr const char *Group = "239.255.70.21";
    static constexpr uint16_t Port = 18021;
    using THandler = std::function<void(const TCamMessage &, uint32_t from)>;

    // A camera as a search answer ("op": "found") names it.
    struct TFound
    {
        std::string ip; // strict dotted decimal
        uint16_t port = 0, port2 = 0;
        int32_t model = 0;
        uint32_t idLow = 0, idHigh = 0;
    };
    // The camera of an answer that came from `from`; nothing when its "ip" is no device address
    // (protocol/TDeviceAddress.h: strict dotted unicast IPv4, loopback only from loopback), its
    // "port" is not 1-65535 or its "port2" not 0-65535. *why then says what, the camera's text
    // escaped for a log line.
    static std::optional<TFound> Check(const TCamMessage &answer, uint32_t from, std::string *why);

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
