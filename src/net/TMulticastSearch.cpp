/*
 * Finds devices by sending one search request to a multicast group and decoding whatever comes
 * back, using plain sockets on a single thread. Start must succeed before Run: it opens a pair of
 * sockets, sends the request and notes the program's own address. Run then waits on both sockets
 * and passes each datagram through ReadSocket and Take, where a reassembler kept for its sender
 * cuts it into frames. HandleFrame checks each frame, acknowledges requests and hands decoded
 * devices to the caller's callback. Sockets, reassemblers and the duplicate memory belong to the
 * object, so partial frames and seen requests carry over from one datagram to the next.
 */
#include "net/TMulticastSearch.h"

#include "net/TNetInterfaces.h"
#include "net/TUdpSetup.h"
#include "protocol/TFrameBuilder.h"
#include "protocol/TFrameCodec.h"
#include "protocol/TFrameKind.h"
#include "protocol/THexText.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <random>

namespace {

// The ports a search may take (its port and port + 2), as the transport's port allocator hands
// them out: from 5211 to 14999, none of the reserved ports.
constexpr int FirstPort = 5211;
constexpr int PortsEnd = 15000;
constexpr int Reserved[] = {11023, 11025, 11027};
// Ports tried when the one drawn is taken by another program.
constexpr int PortAttempts = 16;
constexpr int SendBufSize = 8024;

// True when the kernel accepted the option; on false the reason is still in errno.
bool SetInt(int fd, int level, int name, int value)
{
    return ::setsockopt(fd, level, name, &value, sizeof(value)) == 0;
}

// The sender's address as dotted decimal (what inet_ntop writes, without its formatted
// printing: it was an eighth of a search's work).
std::string PeerText(const sockaddr_in &from)
{
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(&from.sin_addr.s_addr);
    char text[INET_ADDRSTRLEN];
    char *end = text;
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            *end++ = '.';
        end = std::to_chars(end, text + sizeof(text), bytes[i]).ptr;
    }
    return std::string(text, end);
}

} // namespace

TMulticastSearch::TMulticastSearch(TLog log) : m_log(std::move(log)) {}

TMulticastSearch::~TMulticastSearch()
{
    Close();
}

void TMulticastSearch::Log(std::string_view line) const
{
    if (m_log)
        m_log(line);
}

// Can be called repeatedly and on a half-opened pair, which Start relies on between attempts. The
// group is left before the descriptors are closed, since leaving needs the reply socket; if
// ReadSocket has already closed that socket, the step is skipped.
void TMulticastSearch::Close()
{
    if (m_fd[1] >= 0 && !m_joined.empty() &&
        !TUdpSetup::LeaveOnInterfaces(m_fd[1], m_replyGroup, m_joined))
        Log("setsockopt IP_DROP_MEMBERSHIP Error read");
    m_joined.clear();
    for (int &fd : m_fd) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

// On failure the sockets opened so far stay in m_fd, and the caller must call Close to release
// them. Only a bind that fails with EADDRINUSE sets portTaken; every other failure would recur on
// another port.
bool TMulticastSearch::Open(std::uint16_t port, const std::vector<TNetInterface> &interfaces,
                            std::string *error, bool *portTaken)
{
    *portTaken = false;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) {
        *error = "INVALID_SOCKET";
        return false;
    }
    // Stored at once so that Close can find the descriptor whichever later step fails.
    m_fd[0] = fd;
    int granted = 0;
    if (!TUdpSetup::SetReceiveBuffer(fd, TUdpSetup::DefaultRecvBufSize, &granted)) {
        *error = "setsockopt SO_RCVBUF Error";
        return false;
    }
    Log(TUdpSetup::ReceiveBufferLine(TUdpSetup::DefaultRecvBufSize, granted));
    if (!SetInt(fd, SOL_SOCKET, SO_SNDBUF, SendBufSize)) {
        *error = "setsockopt SO_SNDBUF Error";
        return false;
    }
    const sockaddr_in local = TUdpSetup::AddressOf(htonl(INADDR_ANY), port);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&local), sizeof(local)) != 0) {
        *portTaken = errno == EADDRINUSE;
        Log("Bind Sock Error,UDP Port:" + std::to_string(port));
        *error = "Bind Sock Error ";
        return false;
    }
    const int rfd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
    if (rfd < 0) {
        *error = "INVALID_SOCKET Recv";
        return false;
    }
    m_fd[1] = rfd;
    if (!TUdpSetup::SetReceiveBuffer(rfd, TUdpSetup::DefaultRecvBufSize, &granted)) {
        *error = "setsockopt SO_RCVBUF recv Error";
        return false;
    }
    // The reply socket sits two ports above the sending one: with 6000 drawn, replies to the group
    // are read on 6002.
    const auto port2 = static_cast<std::uint16_t>(port + 2);
    const sockaddr_in local2 = TUdpSetup::AddressOf(htonl(INADDR_ANY), port2);
    if (::bind(rfd, reinterpret_cast<const sockaddr *>(&local2), sizeof(local2)) != 0) {
        *portTaken = errno == EADDRINUSE;
        Log("Bind Sock Error,UDP Port2:" + std::to_string(port2));
        *error = "Bind Sock Error 2";
        return false;
    }
    m_replyGroup = TUdpSetup::ParseIPv4(TUdpSetup::ReplyGroup).value_or(0);
    m_joined = TUdpSetup::JoinOnEveryInterface(rfd, m_replyGroup, interfaces);
    if (m_joined.empty()) {
        *error = "setsockopt IP_ADD_MEMBERSHIP Error2";
        return false;
    }
    if (const auto failed = TUdpSetup::SetReplyOptions(rfd)) {
        *error = "setsockopt " + *failed + " Error2";
        return false;
    }
    // Set only after every step has succeeded, so a failed attempt never changes what LocalPort
    // reports.
    m_port = port;
    return true;
}

bool TMulticastSearch::Start(std::string *error)
{
    std::string why;
    // The cards are read once for the set-up and the request.
    const std::vector<TNetInterface> interfaces = TNetInterfaces::Multicast();
    std::mt19937 random(std::random_device{}());
    bool open = false;
    for (int attempt = 0; attempt < PortAttempts && !open; ++attempt) {
        int port = 0;
        do {
            // The distribution includes both ends, hence the minus one: 14999 is the highest port
            // drawn. A reserved port is drawn again without using up an attempt.
            port = std::uniform_int_distribution<int>(FirstPort, PortsEnd - 1)(random);
        } while (std::find(std::begin(Reserved), std::end(Reserved), port) != std::end(Reserved));
        // Releases what the previous attempt left open. If 6000 was bound but 6002 was taken, the
        // socket on 6000 must go before the next pair is opened.
        Close();
        bool portTaken = false;
        open = Open(static_cast<std::uint16_t>(port), interfaces, &why, &portTaken);
        // Only a port another program holds is worth another draw.
        if (!open && !portTaken)
            break;
    }
    if (!open) {
        Close();
        *error = why;
        return false;
    }
    const std::string request = TFrameBuilder::FrameFromBody(1, TDeviceReply::QueryBody);
    // Sent as the transport sends: a failed send is logged, not a failed search.
    if (SendToGroup(request, &interfaces) < 0)
        Log("Send Cmd failed: " + request);
    // Looked up while the boards answer (a lookup of the host name may read several files).
    m_localAddress = TNetInterfaces::LocalAddress();
    return true;
}

// Returns a negative value when the text does not encode to bytes or the sending socket is closed.
// Without a card list, the call that takes none is used.
int TMulticastSearch::SendToGroup(std::string_view frameText,
                                  const std::vector<TNetInterface> *interfaces)
{
    const TFrameBytes bytes = TFrameCodec::ToSendBytes(frameText);
    if (!bytes.Ok() || m_fd[0] < 0)
        return -1;
    const sockaddr_in to = TUdpSetup::AddressOf(
        TUdpSetup::ParseIPv4(TUdpSetup::SearchGroup).value_or(0), TUdpSetup::DevicePort);
    if (interfaces)
        return TUdpSetup::SendThroughEveryInterface(m_fd[0], bytes.bytes.data(),
                                                    bytes.bytes.size(), to, *interfaces);
    return TUdpSetup::SendThroughEveryInterface(m_fd[0], bytes.bytes.data(), bytes.bytes.size(),
                                                to);
}

void TMulticastSearch::Run(int timeoutMs, int stopFd, const TOnDevice &onDevice,
                           const std::function<void()> &beforeWait)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Rounded up so that the last fraction of a millisecond still waits: 0.4 ms left becomes
        // 1, where rounding down would give 0 and end the search early.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0)
            return;
        if (beforeWait)
            beforeWait();
        // A socket that ReadSocket closed has descriptor -1, which poll ignores, so the search
        // goes on with the other one.
        pollfd wait[3] = {{m_fd[0], POLLIN, 0}, {m_fd[1], POLLIN, 0}, {stopFd, POLLIN, 0}};
        const int ready = ::poll(wait, stopFd >= 0 ? 3 : 2, static_cast<int>(left));
        if (ready < 0 && errno != EINTR)
            return;
        // A timeout or an interrupting signal returns to the top, where the remaining time is
        // worked out afresh; a signal therefore never lengthens the search.
        if (ready <= 0)
            continue;
        // Checked before the sockets, so a stop leaves waiting datagrams unread.
        if (stopFd >= 0 && (wait[2].revents & POLLIN))
            return;
        for (int i = 0; i < 2; ++i) {
            if (wait[i].revents & (POLLIN | POLLERR))
                ReadSocket(i, onDevice);
        }
    }
}

void TMulticastSearch::ReadSocket(int which, const TOnDevice &onDevice)
{
    // Several datagrams may be waiting: one system call takes up to a batch of them, and a
    // bounded number of batches keeps the stop signal and the deadline in view.
    for (int round = 0; round < 4; ++round) {
        const int fd = m_fd[which];
        if (fd < 0)
            return;
        const int got = m_batch.Receive(fd);
        if (got < 0) {
            Log("WSAGetSelectError ");
            ::close(fd);
            // Marks the socket as gone for poll, SendToGroup and Close, which would otherwise use
            // or close a descriptor number that may since have been reused.
            m_fd[which] = -1;
            return;
        }
        for (int i = 0; i < got; ++i) {
            if (m_batch.Length(i) > 0)
                Take(m_batch.Data(i), m_batch.Length(i), PeerText(m_batch.From(i)), onDevice);
        }
        // A batch that is not full means the queue was emptied. After four full batches the rest
        // stays queued, and the next poll reports the socket again.
        if (got < TUdpSetup::TDatagramBatch::Batch)
            return;
    }
}

void TMulticastSearch::Take(const std::uint8_t *bytes, std::size_t count, const std::string &peer,
                            const TOnDevice &onDevice)
{
    auto it = m_peers.find(peer);
    if (it == m_peers.end()) {
        // The limit applies to new senders only; those already known are still served when the
        // table is full.
        if (m_peers.size() >= MaxPeers) {
            Log("Too many peers, datagram dropped: " + peer);
            return;
        }
        it = m_peers.emplace(peer, TFrameReassembler()).first;
    }
    TFrameReassembler &frames = it->second;
    // Bytes beyond the limit are cut off: of a 9000-byte datagram, 8024 reach the reassembler. One
    // datagram may complete several frames or none, hence the loop below.
    frames.Process(THexText::FromBytes(bytes, std::min(count, FrameBytesRead)));
    for (const std::string &partial : frames.TakeGivenUp())
        Log("Partial frame given up: " + partial);
    while (frames.HasFrames())
        HandleFrame(frames.TakeFrame(), peer, onDevice);
}

void TMulticastSearch::HandleFrame(const std::string &text, const std::string &peer,
                                   const TOnDevice &onDevice)
{
    const TFrameFields f = TFrameCodec::ParseFrame(text);
    if (!f.Ok()) {
        Log("Received Frame with CRC Error : " + text);
        return;
    }
    if (peer == m_localAddress) {
        Log("self to self,give up the frame");
        return;
    }
    switch (TFrameKinds::KindOf(f)) {
    case TFrameKind::HeartbeatReply:
    case TFrameKind::Acknowledgement:
        // They finish nothing of a multicast search.
        return;
    case TFrameKind::Request: {
        // Recorded before the acknowledgement goes out, so a request counts as seen even when that
        // send fails. A repeat is acknowledged again, but its content is not handed on twice.
        const bool duplicate = CheckAndKeep(peer, f.sequence);
        if (duplicate)
            Log("重复包，不处理业务");
        if (SendToGroup(TFrameKinds::AcknowledgementOf(f)) < 0)
            Log("the acknowledgement could not be sent to " + peer);
        if (duplicate)
            return;
        break;
    }
    case TFrameKind::Frame:
        break;
    }
    if (!TDeviceReply::IsDeviceInformation(f.command, f.subCommand))
        return;
    const TDeviceReplyResult reply = TDeviceReply::Decode(f.payload, peer);
    switch (reply.outcome) {
    case TDeviceReplyResult::TOutcome::Device:
        if (onDevice)
            onDevice(reply.device);
        break;
    case TDeviceReplyResult::TOutcome::QueryFailed:
        Log(peer + " 查询设备信息失败");
        break;
    case TDeviceReplyResult::TOutcome::Malformed:
        Log(" TDeviceService.GetIPAddr exception: " + reply.why);
        break;
    case TDeviceReplyResult::TOutcome::NotDeviceAddress:
        Log(peer + ": not a device address, answer dropped: " + reply.why);
        break;
    }
}

// True when this peer sent the same sequence within the memory time. A repeat does not renew the
// entry: after a request at 0 s, one at 9 s is a duplicate, while one at 11 s counts as new and is
// kept again.
bool TMulticastSearch::CheckAndKeep(const std::string &peer, std::uint8_t sequence)
{
    const auto now = std::chrono::steady_clock::now();
    // The queue gives the age order and the set the fast lookup; both must hold the same keys, so
    // they are always shortened together. The key is erased first because popping destroys the
    // string it is read from.
    auto forgetOldest = [this] {
        m_keptKeys.erase(m_kept.front().key);
        m_kept.pop_front();
    };
    while (!m_kept.empty() && now - m_kept.front().at > DuplicateMemory)
        forgetOldest();
    std::string key = peer + '/' + std::to_string(sequence);
    if (m_keptKeys.count(key))
        return true;
    if (m_kept.size() >= MaxKept)
        forgetOldest();
    // The set takes its copy before the key is moved into the queue; in the other order it would
    // store a moved-from string.
    m_keptKeys.insert(key);
    m_kept.push_back({std::move(key), now});
    return false;
}
