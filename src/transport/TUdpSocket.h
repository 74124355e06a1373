#pragma once

#include "net/TUdpSetup.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class QSocketNotifier;

// Kind of a UDP socket: unicast to one peer, subnet broadcast, multicast.
enum class TUdpType
{
    utSingle,
    utBroadcast,
    utMulticast,
};

// Raised by TUdpSocket when it cannot be opened; what() is the system's error text
// ("Bind Sock Error ", "setsockopt SO_RCVBUF Error", ...).
class TUdpSocketError final : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The one UDP end point of the transport: a datagram socket bound to a local port that sends
// to one peer, to the subnet broadcast address or to a multicast group, and reports every
// datagram it receives through OnDataRead with the sender's IPv4 address as text.
//
// A multicast socket on local port P binds P (sending, unicast replies) and a second socket on
// P + 2 that joins group 224.211.6.28 on every interface that is up and can multicast.
// MulticastSend sends to GroupIp port 5000 once through every such interface, so devices on
// any network card see it.
//
// The receive buffer (RecvBufSize, also for the multicast reply socket) defaults to 4 MiB so
// that the replies of a device search are not dropped by the kernel; if the system limit is
// lower the socket asks for it with the administrator's right when it has that, and logs what
// the kernel granted ("UDP receive buffer: " + requested + " requested, " + granted +
// " granted").
//
// Threading: open, close, receive, send and destroy on one thread, which must run a Qt event
// loop: readiness is watched with QSocketNotifier there and OnDataRead runs there, one
// datagram at a time in arrival order.
//
// Errors: opening failures raise TUdpSocketError with the system's texts (the socket then stays
// marked active with whatever was opened; the owner destroys it). Send errors are returned
// (-1), never raised. A receive error other than "try again" logs "WSAGetSelectError " and
// closes the socket that failed.
class TUdpSocket final
{
public:
    // (bytes, count, sender IPv4 dotted, sender port)
    using TUdpClientRead =
        std::function<void(const std::uint8_t *, int, const QString &, std::uint16_t)>;

    // Datagrams are read in batches of TUdpSetup::TDatagramBatch (16 of at most 10001 bytes
    // each; a longer one is cut by the system).

    TUdpSocket();
    ~TUdpSocket();
    TUdpSocket(const TUdpSocket &) = delete;
    TUdpSocket &operator=(const TUdpSocket &) = delete;

    std::uint16_t LocaPort() const { return m_locaPort; }
    void SetLocaPort(std::uint16_t port) { m_locaPort = port; }
    bool Active() const { return m_active.load(); }
    // true opens (may raise TUdpSocketError), false closes; nothing when unchanged.
    void SetActive(bool value);
    TUdpType UdpType() const { return m_udpType; }
    void SetUdpType(TUdpType type) { m_udpType = type; }
    int SendBufSize() const { return m_sendBufSize; }
    // Only while closed and only for values of 0 or more.
    void SetSendBufSize(int size);
    int RecvBufSize() const { return m_recvBufSize; }
    void SetRecvBufSize(int size);
    QString GroupIp() const { return m_groupIp; }
    void SetGroupIp(const QString &group) { m_groupIp = group; }
    bool LeavGroup() const { return m_leavGroup; }
    // true on an open multicast socket leaves the reply group (may raise TUdpSocketError).
    void SetLeavGroup(bool value);
    void SetOnDataRead(TUdpClientRead handler) { m_onDataRead = std::move(handler); }
    // Called once the datagrams of one wake-up were handed to the read handler, as the
    // socket's last act of that wake-up: the handler may destroy the socket.
    void SetOnReadDone(std::function<void()> handler) { m_onReadDone = std::move(handler); }
    // Receive buffer the kernel granted the main socket at the last opening (0 before).
    int GrantedRecvBufSize() const { return m_grantedRecvBuf; }

    // Default receive buffer: enough for the burst of replies of some hundred boards answering
    // a device search at once (each answers with an acknowledgement and its information).
    static constexpr int DefaultRecvBufSize = TUdpSetup::DefaultRecvBufSize;

    // Unicast or broadcast socket only; bytes sent, -1 on a send error, 0 when not open or of
    // the multicast type.
    int UdpSendTo(const std::uint8_t *bytes, int count, std::uint16_t peerPort,
                  const QString &peerIp);
    // Broadcast socket only: to the classful broadcast address of the local address, port
    // LocaPort. 0 otherwise.
    int BroadcastSend(const std::uint8_t *bytes, int count);
    // Multicast socket only: to GroupIp (as it was at opening) port 5000 through every
    // interface that is up and can multicast (the default route when there is none). Bytes
    // sent when at least one interface took it, else -1; 0 when not open or not multicast.
    int MulticastSend(const std::uint8_t *bytes, int count);

    // Interface indexes the reply group was joined on (0: the default interface).
    std::vector<unsigned> JoinedInterfaces() const { return m_joined; }

private:
    void Open();
    void CloseSockets();
    void ReadPending(int which);
    void ReadBatches(int which);
    void CloseOne(int which);

    std::uint16_t m_locaPort = 0;
    std::atomic<bool> m_active{false};
    TUdpType m_udpType = TUdpType::utSingle;
    int m_sendBufSize = 8024;
    int m_recvBufSize = DefaultRecvBufSize;
    int m_grantedRecvBuf = 0;
    QString m_groupIp;
    bool m_leavGroup = false;
    TUdpClientRead m_onDataRead;
    std::function<void()> m_onReadDone;

    // [0] main socket, [1] receive socket of a multicast socket.
    std::atomic<int> m_fd[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier[2];
    TUdpSetup::TDatagramBatch m_batch[2];
    std::uint32_t m_multicastGroup = 0; // network order, fixed at opening
    std::vector<unsigned> m_joined;
};
