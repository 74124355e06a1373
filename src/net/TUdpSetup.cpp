/*
 * Prepares UDP sockets for a search by multicast and moves datagrams through them. Joining and
 * sending both walk a list of interfaces, either passed in or read through
 * TNetInterfaces::Multicast(), and carry on past an interface that fails. The indexes a join
 * returns are what LeaveOnInterfaces() later needs. The descriptor stays the caller's and is not
 * closed here; only TDatagramBatch keeps state, namely its buffer, lengths and senders.
 */
#include "net/TUdpSetup.h"

#include "net/TNetInterfaces.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cerrno>

namespace {

bool SetInt(int fd, int level, int name, int value)
{
    return ::setsockopt(fd, level, name, &value, sizeof(value)) == 0;
}

bool Membership(int fd, int option, std::uint32_t group, unsigned index)
{
    ip_mreqn mreq{};
    mreq.imr_multiaddr.s_addr = group;
    mreq.imr_address.s_addr = htonl(INADDR_ANY);
    // Index 0 leaves the choice of interface to the kernel; any other value pins the membership to
    // that card, so a leave must pass the index used for the join.
    mreq.imr_ifindex = static_cast<int>(index);
    return ::setsockopt(fd, IPPROTO_IP, option, &mreq, sizeof(mreq)) == 0;
}

} // namespace

std::optional<std::uint32_t> TUdpSetup::ParseIPv4(std::string_view text)
{
    if (text.size() >= INET_ADDRSTRLEN)
        return std::nullopt;
    const std::string copy(text);
    in_addr addr{};
    if (::inet_pton(AF_INET, copy.c_str(), &addr) != 1)
        return std::nullopt;
    return addr.s_addr;
}

sockaddr_in TUdpSetup::AddressOf(std::uint32_t addressN, std::uint16_t port)
{
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    // Only the port is converted: the address arrives in network order already, and a second swap
    // would reverse it on a little-endian machine.
    sin.sin_port = htons(port);
    sin.sin_addr.s_addr = addressN;
    return sin;
}

bool TUdpSetup::SetReceiveBuffer(int fd, int size, int *granted)
{
    if (!SetInt(fd, SOL_SOCKET, SO_RCVBUF, size))
        return false;
    int got = 0;
    socklen_t len = sizeof(got);
    ::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &got, &len);
    // The forced request needs the CAP_NET_ADMIN right; without it the call fails, the first grant
    // stands and the result is still true.
    if (got < size && SetInt(fd, SOL_SOCKET, SO_RCVBUFFORCE, size))
        ::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &got, &len);
    *granted = got;
    return true;
}

std::string TUdpSetup::ReceiveBufferLine(int requested, int granted)
{
    return "UDP receive buffer: " + std::to_string(requested) + " requested, " +
           std::to_string(granted) + " granted";
}

std::vector<unsigned> TUdpSetup::JoinOnEveryInterface(int fd, std::uint32_t group)
{
    return JoinOnEveryInterface(fd, group, TNetInterfaces::Multicast());
}

std::vector<unsigned> TUdpSetup::JoinOnEveryInterface(int fd, std::uint32_t group,
                                                      const std::vector<TNetInterface> &interfaces)
{
    // Replies sent to the group must be taken on every network card, not only on the one the
    // default route leads to.
    std::vector<unsigned> indexes;
    for (const TNetInterface &entry : interfaces)
        indexes.push_back(entry.index);
    if (indexes.empty())
        indexes.push_back(0);
    std::vector<unsigned> joined;
    for (unsigned index : indexes) {
        if (Membership(fd, IP_ADD_MEMBERSHIP, group, index))
            joined.push_back(index);
    }
    return joined;
}

bool TUdpSetup::LeaveOnInterfaces(int fd, std::uint32_t group, const std::vector<unsigned> &indexes)
{
    bool ok = true;
    for (unsigned index : indexes) {
        if (!Membership(fd, IP_DROP_MEMBERSHIP, group, index))
            ok = false;
    }
    return ok;
}

std::optional<std::string> TUdpSetup::SetReplyOptions(int fd)
{
    if (!SetInt(fd, IPPROTO_IP, IP_MULTICAST_TTL, 64))
        return "IP_MULTICAST_TTL";
    if (!SetInt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, 0))
        return "IP_MULTICAST_LOOP";
    return std::nullopt;
}

int TUdpSetup::SendThroughEveryInterface(int fd, const std::uint8_t *bytes, std::size_t count,
                                         const sockaddr_in &to)
{
    return SendThroughEveryInterface(fd, bytes, count, to, TNetInterfaces::Multicast());
}

int TUdpSetup::SendThroughEveryInterface(int fd, const std::uint8_t *bytes, std::size_t count,
                                         const sockaddr_in &to,
                                         const std::vector<TNetInterface> &interfaces)
{
    const auto *target = reinterpret_cast<const sockaddr *>(&to);
    if (interfaces.empty())
        return static_cast<int>(::sendto(fd, bytes, count, 0, target, sizeof(to)));
    int result = -1;
    for (const TNetInterface &entry : interfaces) {
        ip_mreqn out{};
        out.imr_ifindex = static_cast<int>(entry.index);
        // The outgoing interface is a setting of the socket, so a failed change must skip the
        // send, or the datagram would leave by the card chosen before. After the loop the last
        // successful choice stays in force for later multicast sends on fd.
        if (::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &out, sizeof(out)) != 0)
            continue;
        const ssize_t sent = ::sendto(fd, bytes, count, 0, target, sizeof(to));
        // One success is enough: results of 20, -1 and 20 give 20, and -1 is left only when no
        // card took the datagram.
        if (sent >= 0)
            result = static_cast<int>(sent);
    }
    return result;
}

int TUdpSetup::TDatagramBatch::Receive(int fd)
{
    // One block of 16 * 10001 = 160016 bytes serves all slots; slot 2 starts at byte 20002. It is
    // reused at each call, so datagrams must be used or copied before the next Receive().
    if (!m_buffer)
        m_buffer = std::make_unique_for_overwrite<std::uint8_t[]>(Batch * Size);
    mmsghdr messages[Batch] = {};
    iovec parts[Batch] = {};
    for (int i = 0; i < Batch; ++i) {
        parts[i].iov_base = Data(i);
        parts[i].iov_len = Size;
        messages[i].msg_hdr.msg_iov = &parts[i];
        messages[i].msg_hdr.msg_iovlen = 1;
        messages[i].msg_hdr.msg_name = &m_from[i];
        messages[i].msg_hdr.msg_namelen = sizeof(m_from[i]);
    }
    const int got = ::recvmmsg(fd, messages, Batch, MSG_DONTWAIT, nullptr);
    if (got < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
    // Only the slots below got are fresh; later ones keep the length from an earlier read.
    for (int i = 0; i < got; ++i)
        m_length[i] = messages[i].msg_len;
    return got;
}
