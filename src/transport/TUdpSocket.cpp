#include "transport/TUdpSocket.h"

#include "infra/WriteLog.h"
#include "transport/TNetInterfaces.h"
#include "transport/TUDPConsts.h"
#include "transport/TUDPUtils.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

sockaddr_in AddressOf(std::uint32_t addressN, std::uint16_t port)
{
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(port);
    sin.sin_addr.s_addr = addressN;
    return sin;
}

bool SetInt(int fd, int level, int name, int value)
{
    return ::setsockopt(fd, level, name, &value, sizeof(value)) == 0;
}

// Sets the receive buffer; when the system limit holds less, asks again with the
// administrator's right (granted to root). Returns false when the plain request failed; `granted`
// is what the kernel reports (it counts its own overhead, twice the size on Linux).
bool SetReceiveBuffer(int fd, int size, int *granted)
{
    if (!SetInt(fd, SOL_SOCKET, SO_RCVBUF, size))
        return false;
    int got = 0;
    socklen_t len = sizeof(got);
    ::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &got, &len);
    if (got < size && SetInt(fd, SOL_SOCKET, SO_RCVBUFFORCE, size))
        ::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &got, &len);
    *granted = got;
    return true;
}

std::uint32_t ParseIPv4(const QString &text, bool *ok)
{
    in_addr addr{};
    *ok = ::inet_pton(AF_INET, text.toLatin1().constData(), &addr) == 1;
    return addr.s_addr;
}

} // namespace

TUdpSocket::TUdpSocket() : m_groupIp(TProtocolConsts::SearchGroupText())
{
}

TUdpSocket::~TUdpSocket()
{
    WriteLog("Close udp socket 1");
    WriteLog("Close udp socket 2");
    CloseOne(0);
    WriteLog("Close udp socket 3");
    CloseOne(1);
    WriteLog("Close udp socket over");
}

void TUdpSocket::SetActive(bool value)
{
    if (value == m_active.load())
        return;
    m_active.store(value);
    if (!value)
        CloseSockets();
    else if (m_fd[0].load() < 0)
        Open();
}

void TUdpSocket::SetSendBufSize(int size)
{
    if (!m_active.load() && size >= 0 && size != m_sendBufSize)
        m_sendBufSize = size;
}

void TUdpSocket::SetRecvBufSize(int size)
{
    if (!m_active.load() && size >= 0 && size != m_recvBufSize)
        m_recvBufSize = size;
}

void TUdpSocket::CloseOne(int which)
{
    m_notifier[which].reset();
    const int fd = m_fd[which].exchange(-1);
    if (fd >= 0)
        ::close(fd);
}

void TUdpSocket::CloseSockets()
{
    CloseOne(1);
    CloseOne(0);
    m_joined.clear();
}

void TUdpSocket::Open()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0)
        throw TUdpSocketError("INVALID_SOCKET");
    m_fd[0].store(fd);
    if (m_udpType == TUdpType::utBroadcast && !SetInt(fd, SOL_SOCKET, SO_BROADCAST, 1))
        throw TUdpSocketError("setsockopt SO_BROADCAST Error");
    if (!SetReceiveBuffer(fd, m_recvBufSize, &m_grantedRecvBuf)) {
        CloseOne(0);
        throw TUdpSocketError("setsockopt SO_RCVBUF Error");
    }
    WriteLog(QStringLiteral("UDP receive buffer: ") + QString::number(m_recvBufSize) +
             QStringLiteral(" requested, ") + QString::number(m_grantedRecvBuf) +
             QStringLiteral(" granted"));
    if (!SetInt(fd, SOL_SOCKET, SO_SNDBUF, m_sendBufSize)) {
        CloseOne(0);
        throw TUdpSocketError("setsockopt SO_SNDBUF Error");
    }
    const sockaddr_in local = AddressOf(htonl(INADDR_ANY), m_locaPort);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&local), sizeof(local)) != 0) {
        WriteLog(QStringLiteral("Bind Sock Error,UDP Port:") + QString::number(m_locaPort));
        throw TUdpSocketError("Bind Sock Error ");
    }

    if (m_udpType == TUdpType::utMulticast) {
        bool ok = false;
        m_multicastGroup = ParseIPv4(m_groupIp, &ok);
        const int rfd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
        if (rfd < 0)
            throw TUdpSocketError("INVALID_SOCKET Recv");
        m_fd[1].store(rfd);
        int granted = 0;
        if (!SetReceiveBuffer(rfd, m_recvBufSize, &granted)) {
            CloseOne(1);
            throw TUdpSocketError("setsockopt SO_RCVBUF recv Error");
        }
        const std::uint16_t port2 = static_cast<std::uint16_t>(m_locaPort + 2);
        const sockaddr_in local2 = AddressOf(htonl(INADDR_ANY), port2);
        if (::bind(rfd, reinterpret_cast<const sockaddr *>(&local2), sizeof(local2)) != 0) {
            WriteLog(QStringLiteral("Bind Sock Error,UDP Port2:") + QString::number(port2));
            throw TUdpSocketError("Bind Sock Error 2");
        }
        // Replies sent to the group must be taken on every network card, not only on the one
        // the default route leads to.
        bool replyOk = false;
        const std::uint32_t replyGroup =
            ParseIPv4(QString::fromLatin1(TProtocolConsts::ReplyGroup), &replyOk);
        std::vector<unsigned> indexes;
        for (const TNetInterface &entry : TNetInterfaces::Multicast())
            indexes.push_back(entry.index);
        if (indexes.empty())
            indexes.push_back(0);
        for (unsigned index : indexes) {
            ip_mreqn mreq{};
            mreq.imr_multiaddr.s_addr = replyGroup;
            mreq.imr_address.s_addr = htonl(INADDR_ANY);
            mreq.imr_ifindex = static_cast<int>(index);
            if (::setsockopt(rfd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &mreq, sizeof(mreq)) == 0)
                m_joined.push_back(index);
        }
        if (m_joined.empty())
            throw TUdpSocketError("setsockopt IP_ADD_MEMBERSHIP Error2");
        if (!SetInt(rfd, IPPROTO_IP, IP_MULTICAST_TTL, 64))
            throw TUdpSocketError("setsockopt IP_MULTICAST_TTL Error2");
        if (!SetInt(rfd, IPPROTO_IP, IP_MULTICAST_LOOP, 0))
            throw TUdpSocketError("setsockopt IP_MULTICAST_LOOP Error2");
        m_notifier[1] = std::make_unique<QSocketNotifier>(rfd, QSocketNotifier::Read);
        QObject::connect(m_notifier[1].get(), &QSocketNotifier::activated, m_notifier[1].get(),
                         [this] { ReadPending(1); });
    }
    m_notifier[0] = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(m_notifier[0].get(), &QSocketNotifier::activated, m_notifier[0].get(),
                     [this] { ReadPending(0); });
}

void TUdpSocket::ReadPending(int which)
{
    ReadBatches(which);
    if (m_onReadDone) {
        // A copy on the stack: the handler may destroy this socket, and the handler with it.
        const std::function<void()> done = m_onReadDone;
        done();
    }
}

void TUdpSocket::ReadBatches(int which)
{
    // Several datagrams may be waiting: one system call takes up to a batch of them, and a
    // bounded number of batches keeps the thread responsive.
    for (int round = 0; round < 4; ++round) {
        const int fd = m_fd[which].load();
        if (fd < 0)
            return;
        // Made at the first read, not filled: the system writes what it reads, and pages that
        // a short datagram never reaches are never touched.
        if (!m_buffer[which])
            m_buffer[which] = std::make_unique_for_overwrite<std::uint8_t[]>(
                static_cast<size_t>(ReceiveBatch) * ReceiveBufferSize);
        std::uint8_t *buffers = m_buffer[which].get();
        mmsghdr messages[ReceiveBatch] = {};
        iovec parts[ReceiveBatch] = {};
        sockaddr_in from[ReceiveBatch] = {};
        for (int i = 0; i < ReceiveBatch; ++i) {
            parts[i].iov_base = buffers + static_cast<size_t>(i) * ReceiveBufferSize;
            parts[i].iov_len = ReceiveBufferSize;
            messages[i].msg_hdr.msg_iov = &parts[i];
            messages[i].msg_hdr.msg_iovlen = 1;
            messages[i].msg_hdr.msg_name = &from[i];
            messages[i].msg_hdr.msg_namelen = sizeof(from[i]);
        }
        const int got = ::recvmmsg(fd, messages, ReceiveBatch, MSG_DONTWAIT, nullptr);
        if (got < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                return;
            WriteLog("WSAGetSelectError ");
            CloseOne(which);
            return;
        }
        for (int i = 0; i < got; ++i) {
            const int length = static_cast<int>(messages[i].msg_len);
            auto *data = static_cast<std::uint8_t *>(parts[i].iov_base);
            if (length > 0 && m_onDataRead && m_fd[which].load() >= 0) {
                char text[INET_ADDRSTRLEN] = {};
                ::inet_ntop(AF_INET, &from[i].sin_addr, text, sizeof(text));
                m_onDataRead(data, length, QString::fromLatin1(text), ntohs(from[i].sin_port));
            }
            std::memset(data, 0, static_cast<size_t>(length));
        }
        if (got < ReceiveBatch)
            return;
    }
}

int TUdpSocket::UdpSendTo(const std::uint8_t *bytes, int count, std::uint16_t peerPort,
                          const QString &peerIp)
{
    if (!m_active.load() || m_udpType == TUdpType::utMulticast)
        return 0;
    const int fd = m_fd[0].load();
    if (fd < 0)
        return -1;
    bool ok = false;
    const std::uint32_t address = ParseIPv4(peerIp, &ok);
    if (!ok) {
        WriteLog(QStringLiteral("UdpSendTo exception: not an IPv4 address: ") + peerIp);
        return 0;
    }
    const sockaddr_in to = AddressOf(address, peerPort);
    return static_cast<int>(::sendto(fd, bytes, static_cast<size_t>(count), 0,
                                     reinterpret_cast<const sockaddr *>(&to), sizeof(to)));
}

int TUdpSocket::BroadcastSend(const std::uint8_t *bytes, int count)
{
    if (!m_active.load() || m_udpType != TUdpType::utBroadcast)
        return 0;
    return UdpSendTo(bytes, count, m_locaPort, TUDPUtils::BroadcastAddress());
}

int TUdpSocket::MulticastSend(const std::uint8_t *bytes, int count)
{
    if (!m_active.load() || m_udpType != TUdpType::utMulticast)
        return 0;
    const int fd = m_fd[0].load();
    if (fd < 0)
        return -1;
    const sockaddr_in to = AddressOf(m_multicastGroup, TProtocolConsts::DevicePort);
    const std::vector<TNetInterface> interfaces = TNetInterfaces::Multicast();
    if (interfaces.empty())
        return static_cast<int>(::sendto(fd, bytes, static_cast<size_t>(count), 0,
                                         reinterpret_cast<const sockaddr *>(&to), sizeof(to)));
    int result = -1;
    for (const TNetInterface &entry : interfaces) {
        ip_mreqn out{};
        out.imr_ifindex = static_cast<int>(entry.index);
        if (::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &out, sizeof(out)) != 0)
            continue;
        const ssize_t sent = ::sendto(fd, bytes, static_cast<size_t>(count), 0,
                                      reinterpret_cast<const sockaddr *>(&to), sizeof(to));
        if (sent >= 0)
            result = static_cast<int>(sent);
    }
    return result;
}

void TUdpSocket::SetLeavGroup(bool value)
{
    m_leavGroup = value;
    const int rfd = m_fd[1].load();
    if (!value || !m_active.load() || m_udpType != TUdpType::utMulticast || rfd < 0)
        return;
    bool ok = false;
    const std::uint32_t replyGroup =
        ParseIPv4(QString::fromLatin1(TProtocolConsts::ReplyGroup), &ok);
    bool failed = false;
    for (unsigned index : m_joined) {
        ip_mreqn mreq{};
        mreq.imr_multiaddr.s_addr = replyGroup;
        mreq.imr_address.s_addr = htonl(INADDR_ANY);
        mreq.imr_ifindex = static_cast<int>(index);
        if (::setsockopt(rfd, IPPROTO_IP, IP_DROP_MEMBERSHIP, &mreq, sizeof(mreq)) != 0)
            failed = true;
    }
    m_joined.clear();
    if (failed) {
        WriteLog("setsockopt IP_DROP_MEMBERSHIP Error read");
        SetActive(false);
        throw TUdpSocketError("setsockopt IP_DROP_MEMBERSHIP Error");
    }
}
