#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <netinet/in.h>

struct TNetInterface;

// The socket set-up of the device search, plain functions on descriptors that the transport's
// socket (transport/TUdpSocket) and ledctl's search (net/TMulticastSearch) both use:
//   - the request goes to group 224.211.6.29, port 5000, once through every network card that
//     is up and can multicast (through the default route when there is none);
//   - replies come by unicast to the searcher's port and on group 224.211.6.28 at its port + 2,
//     joined on every such card;
//   - the receive buffer is grown (4 MiB by default) so that the burst of some hundred boards
//     answering at once is not dropped; past the system limit it is asked for with the
//     administrator's right when the program has it.
// Any thread. Errors are results; nothing is thrown and nothing is logged (the callers log).
namespace TUdpSetup {

// Multicast group of the device search and the port every device listens on.
inline constexpr const char *SearchGroup = "224.211.6.29";
inline constexpr std::uint16_t DevicePort = 5000;
// Group that search replies may also be sent to (at the searcher's port + 2).
inline constexpr const char *ReplyGroup = "224.211.6.28";
// Receive buffer asked for a search socket: the burst of some hundred boards answering at once
// (each answers with an acknowledgement and its information).
inline constexpr int DefaultRecvBufSize = 4 * 1024 * 1024;

// An IPv4 address in network byte order; nothing for text that is not dotted IPv4.
std::optional<std::uint32_t> ParseIPv4(std::string_view text);
// The socket address of an address (network byte order) and port.
sockaddr_in AddressOf(std::uint32_t addressN, std::uint16_t port);

// Sets the receive buffer; when the system limit holds less, asks again with the
// administrator's right (granted to root). False when the plain request failed; `granted` is
// what the kernel reports (it counts its own overhead, twice the size on Linux).
bool SetReceiveBuffer(int fd, int size, int *granted);
// The log line of a receive buffer: "UDP receive buffer: " + requested + " requested, " +
// granted + " granted".
std::string ReceiveBufferLine(int requested, int granted);

// Joins `group` (network order) on every interface that is up and can multicast (on the
// default interface, index 0, when there is none); the indexes joined, in order.
std::vector<unsigned> JoinOnEveryInterface(int fd, std::uint32_t group);
// The same on the interfaces of a list read before (TNetInterfaces::Multicast).
std::vector<unsigned> JoinOnEveryInterface(int fd, std::uint32_t group,
                                           const std::vector<TNetInterface> &interfaces);
// Leaves `group` on the interfaces joined; false when any leave failed.
bool LeaveOnInterfaces(int fd, std::uint32_t group, const std::vector<unsigned> &indexes);
// The reply socket's options once joined: multicast TTL 64, no loopback of its own sends.
// The name of the option that failed ("IP_MULTICAST_TTL"), or nothing.
std::optional<std::string> SetReplyOptions(int fd);

// Sends the bytes to `to` once through every interface that is up and can multicast (through
// the default route when there is none). Bytes sent when at least one interface took them,
// else -1.
int SendThroughEveryInterface(int fd, const std::uint8_t *bytes, std::size_t count,
                              const sockaddr_in &to);
// The same through the interfaces of a list read before (TNetInterfaces::Multicast).
int SendThroughEveryInterface(int fd, const std::uint8_t *bytes, std::size_t count,
                              const sockaddr_in &to, const std::vector<TNetInterface> &interfaces);

// Up to `Batch` datagrams of at most `Size` bytes each (longer ones are cut by the system),
// taken from a socket with one system call. The buffers are made at the first read, not
// filled: the system writes what it reads, and pages a short datagram never reaches are never
// touched.
class TDatagramBatch final
{
public:
    static constexpr int Batch = 16;
    static constexpr std::size_t Size = 10001;

    // The datagrams waiting (0 when none), without waiting; -1 on an error other than "try
    // again" (errno tells).
    int Receive(int fd);
    const std::uint8_t *Data(int i) const { return m_buffer.get() + i * Size; }
    std::uint8_t *Data(int i) { return m_buffer.get() + i * Size; }
    std::size_t Length(int i) const { return m_length[i]; }
    const sockaddr_in &From(int i) const { return m_from[i]; }

private:
    std::unique_ptr<std::uint8_t[]> m_buffer;
    std::size_t m_length[Batch] = {};
    sockaddr_in m_from[Batch] = {};
};

} // namespace TUdpSetup
