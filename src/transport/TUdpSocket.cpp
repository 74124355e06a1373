/*
 * Opens one datagram socket, plus a second one for group replies in multicast mode, and moves
 * datagrams between them and the owner's handlers. SetActive drives Open and CloseSockets; type,
 * port, group and handlers are meant to be set before it. While open, a notifier per socket wakes
 * ReadPending, which passes the waiting datagrams to the read handler and then calls the done
 * handler. The descriptors in m_fd are the shared state: -1 marks a closed slot, and reading and
 * sending look there first, since a handler or a receive error may have closed the socket.
 */
#include "transport/TUdpSocket.h"

#include "infra/WriteLog.h"
#include "net/TUdpSetup.h"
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

bool SetInt(int fd, int level, int name, int value)
{
    return ::setsockopt(fd, level, name, &value, sizeof(value)) == 0;
}

// The address is in network byte order. A text that cannot be parsed gives 0, which is also a
// valid address value, so the caller has to look at ok, which must not be null.
std::uint32_t ParseIPv4(const QString &text, bool *ok)
{
    const std::optional<std::uint32_t> address = TUdpSetup::ParseIPv4(text.toStdString());
    *ok = address.has_value();
    return address.value_or(0);
}

} // namespace

TUdpSocket::TUdpSocket() : m_groupIp(TProtocolConsts::SearchGroupText())
{
}

// Works in any state, also after an opening that failed halfway, because CloseOne accepts a slot
// that was never opened.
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
    // The flag changes before Open runs, so it stays true when Open throws. Another
    // SetActive(true) would then return at the check above; SetActive(false) has to come first to
    // release what was opened.
    m_active.store(value);
    if (!value)
        CloseSockets();
    else if (m_fd[0].load() < 0)
        Open();
}

// Changes are accepted only while closed because Open is the one place that applies the size to a
// socket.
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

// The notifier goes first, since it must not watch a descriptor that is already closed and whose
// number the system may hand out again. Exchanging the descriptor for -1 makes a repeated call
// harmless.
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
    // The system ends a socket's group memberships when it is closed, so the list no longer
    // describes anything.
    m_joined.clear();
}

// Each descriptor is stored in m_fd as soon as it exists, so that CloseSockets or the destructor
// can release it after a later step throws. The notifiers come last: no datagram is reported
// before all sockets are bound and configured.
void TUdpSocket::Open()
{
    // Non-blocking, so that a receive or send that cannot proceed returns at once and does not
    // stall the event loop. Close-on-exec keeps the descriptor out of programs started by this
    // process.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0)
        throw TUdpSocketError("INVALID_SOCKET");
    m_fd[0].store(fd);
    // The system refuses to send to a broadcast address unless this option is set.
    if (m_udpType == TUdpType::utBroadcast && !SetInt(fd, SOL_SOCKET, SO_BROADCAST, 1))
        throw TUdpSocketError("setsockopt SO_BROADCAST Error");
    if (!TUdpSetup::SetReceiveBuffer(fd, m_recvBufSize, &m_grantedRecvBuf)) {
        CloseOne(0);
        throw TUdpSocketError("setsockopt SO_RCVBUF Error");
    }
    WriteLog(TUdpSetup::ReceiveBufferLine(m_recvBufSize, m_grantedRecvBuf));
    if (!SetInt(fd, SOL_SOCKET, SO_SNDBUF, m_sendBufSize)) {
        CloseOne(0);
        throw TUdpSocketError("setsockopt SO_SNDBUF Error");
    }
    const sockaddr_in local = TUdpSetup::AddressOf(htonl(INADDR_ANY), m_locaPort);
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
        if (!TUdpSetup::SetReceiveBuffer(rfd, m_recvBufSize, &granted)) {
            CloseOne(1);
            throw TUdpSocketError("setsockopt SO_RCVBUF recv Error");
        }
        // Local port 6000 gives 6002. The sum is cut to 16 bits, so 65534 and 65535 would wrap to
        // 0 and 1.
        const std::uint16_t port2 = static_cast<std::uint16_t>(m_locaPort + 2);
        const sockaddr_in local2 = TUdpSetup::AddressOf(htonl(INADDR_ANY), port2);
        if (::bind(rfd, reinterpret_cast<const sockaddr *>(&local2), sizeof(local2)) != 0) {
            WriteLog(QStringLiteral("Bind Sock Error,UDP Port2:") + QString::number(port2));
            throw TUdpSocketError("Bind Sock Error 2");
        }
        bool replyOk = false;
        const std::uint32_t replyGroup =
            ParseIPv4(QString::fromLatin1(TProtocolConsts::ReplyGroup), &replyOk);
        // The interfaces that were joined are remembered because SetLeavGroup must leave the group
        // on the same ones. With none joined, no group reply could arrive, so opening fails.
        m_joined = TUdpSetup::JoinOnEveryInterface(rfd, replyGroup);
        if (m_joined.empty())
            throw TUdpSocketError("setsockopt IP_ADD_MEMBERSHIP Error2");
        if (const auto failed = TUdpSetup::SetReplyOptions(rfd))
            throw TUdpSocketError("setsockopt " + *failed + " Error2");
        m_notifier[1] = std::make_unique<QSocketNotifier>(rfd, QSocketNotifier::Read);
        // The notifier is also the context object of the connection, so the connection ends with
        // it.
        QObject::connect(m_notifier[1].get(), &QSocketNotifier::activated, m_notifier[1].get(),
                         [this] { ReadPending(1); });
    }
    m_notifier[0] = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(m_notifier[0].get(), &QSocketNotifier::activated, m_notifier[0].get(),
                     [this] { ReadPending(0); });
}

// The done handler runs after every wake-up, even if nothing was received or ReadBatches closed
// the socket. Nothing after the call to done may touch this object.
void TUdpSocket::ReadPending(int which)
{
    ReadBatches(which);
    if (m_onReadDone) {
        // A copy on the stack: the handler may destroy this socket, and the handler with it.
        const std::function<void()> done = m_onReadDone;
        done();
    }
}

// With batches of 16, four rounds take at most 64 datagrams. If 70 are waiting, the last 6 keep
// the descriptor readable and the notifier fires again, so they are delayed and not lost.
void TUdpSocket::ReadBatches(int which)
{
    // Several datagrams may be waiting: one system call takes up to a batch of them, and a
    // bounded number of batches keeps the thread responsive.
    for (int round = 0; round < 4; ++round) {
        // Read anew in each round, because the read handler may have closed the socket during the
        // previous one.
        const int fd = m_fd[which].load();
        if (fd < 0)
            return;
        TUdpSetup::TDatagramBatch &batch = m_batch[which];
        const int got = batch.Receive(fd);
        if (got < 0) {
            WriteLog("WSAGetSelectError ");
            CloseOne(which);
            return;
        }
        for (int i = 0; i < got; ++i) {
            const int length = static_cast<int>(batch.Length(i));
            std::uint8_t *data = batch.Data(i);
            // The descriptor is tested for each datagram: once the handler closes the socket, the
            // rest of the batch is no longer reported. Empty datagrams are skipped.
            if (length > 0 && m_onDataRead && m_fd[which].load() >= 0) {
                char text[INET_ADDRSTRLEN] = {};
                ::inet_ntop(AF_INET, &batch.From(i).sin_addr, text, sizeof(text));
                m_onDataRead(data, length, QString::fromLatin1(text), ntohs(batch.From(i).sin_port));
            }
            // The buffer is zeroed as soon as the handler returns, so a handler that needs the
            // bytes later must copy them.
            std::memset(data, 0, static_cast<size_t>(length));
        }
        // A batch that is not full means the queue was drained, which saves a further system call.
        // This also ends the loop when nothing was waiting.
        if (got < TUdpSetup::TDatagramBatch::Batch)
            return;
    }
}

// A peer text that is not an IPv4 address is logged and gives 0, not -1. An active socket whose
// descriptor was closed after a receive error gives -1. The count must not be negative.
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
    const sockaddr_in to = TUdpSetup::AddressOf(address, peerPort);
    return static_cast<int>(::sendto(fd, bytes, static_cast<size_t>(count), 0,
                                     reinterpret_cast<const sockaddr *>(&to), sizeof(to)));
}

int TUdpSocket::BroadcastSend(const std::uint8_t *bytes, int count)
{
    if (!m_active.load() || m_udpType != TUdpType::utBroadcast)
        return 0;
    // The broadcast address is worked out for every send, so a changed local address takes effect
    // without reopening.
    return UdpSendTo(bytes, count, m_locaPort, TUDPUtils::BroadcastAddress());
}

// Sends from the main socket, so a device that answers the sender directly reaches the local port,
// while answers to the reply group arrive at the second socket.
int TUdpSocket::MulticastSend(const std::uint8_t *bytes, int count)
{
    if (!m_active.load() || m_udpType != TUdpType::utMulticast)
        return 0;
    const int fd = m_fd[0].load();
    if (fd < 0)
        return -1;
    const sockaddr_in to = TUdpSetup::AddressOf(m_multicastGroup, TProtocolConsts::DevicePort);
    return TUdpSetup::SendThroughEveryInterface(fd, bytes, static_cast<std::size_t>(count), to);
}

// The flag is stored in every case, but only true on an open multicast socket has an effect.
// Setting false does not join again; that takes a new opening.
void TUdpSocket::SetLeavGroup(bool value)
{
    m_leavGroup = value;
    const int rfd = m_fd[1].load();
    if (!value || !m_active.load() || m_udpType != TUdpType::utMulticast || rfd < 0)
        return;
    bool ok = false;
    const std::uint32_t replyGroup =
        ParseIPv4(QString::fromLatin1(TProtocolConsts::ReplyGroup), &ok);
    const bool failed = !TUdpSetup::LeaveOnInterfaces(rfd, replyGroup, m_joined);
    m_joined.clear();
    if (failed) {
        WriteLog("setsockopt IP_DROP_MEMBERSHIP Error read");
        // Unlike a failed opening, this failure closes both sockets and clears the active flag
        // before throwing, so SetActive(true) can open them again.
        SetActive(false);
        throw TUdpSocketError("setsockopt IP_DROP_MEMBERSHIP Error");
    }
}
