/*
 * Finds cameras by sending a request datagram to a multicast group and reading what comes back to
 * the sending socket. Start does this continuously on a thread of its own, which sends about once
 * a second and listens in between until the destructor stops it. Ask makes a single exchange on
 * the caller's thread with a separate socket. Both go through SendToGroup and Receive, which
 * accepts a datagram only when it is exactly one whole frame. Check uses no socket: it turns an
 * answer and its sender's address into a validated record.
 */
#include "sdk/camwire/TCamSearch.h"

#include "protocol/TDeviceAddress.h"

#include <arpa/inet.h>
#include <chrono>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <vector>

namespace {

int OpenSocket()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // The zeroed address and port let the kernel pick a free port on all interfaces, so several
    // searches can run side by side.
    sockaddr_in any{};
    any.sin_family = AF_INET;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&any), sizeof any) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends the datagram to the group through each multicast interface (and the default route).
void SendToGroup(int fd, const std::string &bytes)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(TCamSearch::Port);
    ::inet_pton(AF_INET, TCamSearch::Group, &to.sin_addr);
    std::vector<int> indexes;
    ifaddrs *list = nullptr;
    if (::getifaddrs(&list) == 0) {
        for (ifaddrs *i = list; i; i = i->ifa_next) {
            if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET && (i->ifa_flags & IFF_UP) &&
                (i->ifa_flags & IFF_MULTICAST)) {
                const int index = static_cast<int>(::if_nametoindex(i->ifa_name));
                // getifaddrs lists an interface once per address, so without the lookup one with
                // two IPv4 addresses would get the request twice.
                if (index > 0 && std::find(indexes.begin(), indexes.end(), index) == indexes.end())
                    indexes.push_back(index);
            }
        }
        ::freeifaddrs(list);
    }
    for (const int index : indexes) {
        // The outgoing interface is a setting of the socket, so it has to be changed before each
        // send.
        ip_mreqn through{};
        through.imr_ifindex = index;
        ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &through, sizeof through);
        ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
    }
    // With no interface found, or when getifaddrs fails, the routing table picks the way out.
    if (indexes.empty())
        ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
}

bool Receive(int fd, int timeoutMs, TCamMessage *message, uint32_t *from = nullptr)
{
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) != 1)
        return false;
    // Larger than any UDP payload over IPv4, so a datagram is not cut short.
    std::vector<uint8_t> buffer(65536);
    sockaddr_in sender{};
    socklen_t length = sizeof sender;
    const ssize_t got = ::recvfrom(fd, buffer.data(), buffer.size(), 0,
                                   reinterpret_cast<sockaddr *>(&sender), &length);
    // Written before the datagram is checked, so *from means something only when the function
    // returns true.
    if (from)
        *from = ntohl(sender.sin_addr.s_addr);
    uint32_t size = 0;
    // The signed comparison rejects a recvfrom result of -1, and it must precede ParseHeader,
    // which reads eight bytes. A 19-byte datagram has to declare a payload of exactly 11.
    return got >= static_cast<ssize_t>(TCamMessage::HeaderSize) &&
           TCamMessage::ParseHeader(buffer.data(), &size) &&
           size == static_cast<size_t>(got) - TCamMessage::HeaderSize &&
           TCamMessage::Decode(buffer.data() + TCamMessage::HeaderSize, size, message);
}

} // namespace

TCamSearch::~TCamSearch()
{
    // The thread uses m_fd, so it must have ended before the descriptor is closed. The handler
    // must not destroy this object, since the thread would then be joining itself.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_fd >= 0)
        ::close(m_fd);
}

bool TCamSearch::Start(THandler handler)
{
    m_fd = OpenSocket();
    if (m_fd < 0)
        return false;
    // One call per object: assigning to m_thread while it still runs would terminate the program.
    m_thread = std::thread([this, handler = std::move(handler)] {
        const std::string request = TCamMessage("find").Encode();
        auto next = std::chrono::steady_clock::now();
        while (!m_stop) {
            if (std::chrono::steady_clock::now() >= next) {
                SendToGroup(m_fd, request);
                // Stepping from the planned time, not from now, keeps the rhythm steady; after a
                // slow handler the missed requests go out one per pass.
                next += std::chrono::seconds(1);
            }
            TCamMessage answer;
            uint32_t from = 0;
            if (Receive(m_fd, 50, &answer, &from) && answer.Get("op") == "found")
                handler(answer, from);
        }
    });
    return true;
}

std::optional<TCamMessage> TCamSearch::Ask(const TCamMessage &request, int timeoutMs,
                                           const std::function<bool(const TCamMessage &)> &accept)
{
    const int fd = OpenSocket();
    if (fd < 0)
        return std::nullopt;
    SendToGroup(fd, request.Encode());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::optional<TCamMessage> result;
    while (!result) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        TCamMessage answer;
        // Unrelated or refused datagrams use up part of the time. A negative value must not reach
        // poll, where it would mean waiting without limit.
        if (left.count() <= 0)
            break;
        if (Receive(fd, static_cast<int>(left.count()), &answer) && answer.Has("rc") &&
            (!accept || accept(answer)))
            result = answer;
    }
    ::close(fd);
    return result;
}

std::optional<TCamSearch::TFound> TCamSearch::Check(const TCamMessage &answer, uint32_t from,
                                                    std::string *why)
{
    const std::string &ip = answer.Get("ip");
    const int64_t port = answer.Int("port", 0);
    const int64_t port2 = answer.Int("port2", 0);
    const std::optional<uint32_t> address = TDeviceAddress::ParseDotted(ip);
    // The ranges are checked on the 64-bit values, before the casts below could wrap them. A
    // missing "port2" reads as 0 and passes.
    if (!address || !TDeviceAddress::IsDeviceAddress(*address, from) ||
        !TDeviceAddress::IsPort(port) || port2 < 0 || port2 > 65535) {
        *why = "ip " + TDeviceAddress::Printable(ip) + " port " +
               TDeviceAddress::Printable(answer.Get("port")) + " port2 " +
               TDeviceAddress::Printable(answer.Get("port2")) + " from " +
               TDeviceAddress::Dotted(from);
        return std::nullopt;
    }
    TFound found;
    // Rebuilt from the parsed number instead of copying the camera's text.
    found.ip = TDeviceAddress::Dotted(*address);
    found.port = static_cast<uint16_t>(port);
    found.port2 = static_cast<uint16_t>(port2);
    found.model = static_cast<int32_t>(answer.Int("model"));
    // The cast keeps the low 32 bits, so "-1" and "4294967295" give the same idLow.
    found.idLow = static_cast<uint32_t>(answer.Int("idlo"));
    found.idHigh = static_cast<uint32_t>(answer.Int("idhi"));
    return found;
}
