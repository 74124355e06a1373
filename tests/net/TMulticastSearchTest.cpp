// ledctl's multicast search without Qt: what it makes of the datagrams boards send (whole,
// split, repeated, damaged, from its own address, asking for an acknowledgement), and on
// loopback in a private network namespace the request it sends, the replies it takes by
// unicast and on the reply group, and the acknowledgement it sends back to the search group.
#include "net/TMulticastSearch.h"
#include "net/TNetInterfaces.h"
#include "net/TUdpSetup.h"
#include "protocol/TFrameBuilder.h"
#include "protocol/TFrameCodec.h"
#include "support/TestEnv.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The payload of a device-information reply naming `address` (dotted) and port 5000.
std::vector<std::uint8_t> InformationPayload(const char *address, const char *type = "03")
{
    // inet_pton writes the four bytes in network order, the order the payload carries them in, so
    // they go into the hex text without swapping.
    std::uint8_t ip[4] = {};
    ::inet_pton(AF_INET, address, ip);
    std::vector<std::uint8_t> payload;
    TFrameCodec::ParseHex(std::string("0000") + type +
                              TFrameCodec::BytesToHex(ip, 4) + "FFFFFF00" +
                              TFrameCodec::BytesToHex(ip, 3) + "01" + "024B51000002" + "1388" +
                              "01",
                          &payload);
    return payload;
}

// TFrame::Build encodes the whole frame, so a test that alters the payload beforehand still gets a
// well-formed frame. In the control byte the tests use 0x00 for a plain reply, 0x80 for a frame
// that wants an acknowledgement and 0x40 for the acknowledgement itself.
std::vector<std::uint8_t> Frame(std::uint8_t sequence, std::uint8_t control, std::uint8_t command,
                                std::vector<std::uint8_t> payload)
{
    TFrame frame;
    frame.sequence = sequence;
    frame.control = control;
    frame.command = command;
    frame.payload = std::move(payload);
    return frame.Build();
}

// `a` is taken by value, so Join(reply, reply) appends to a copy: the caller's frame stays whole
// and the inserted range never points into the vector that grows.
std::vector<std::uint8_t> Join(std::vector<std::uint8_t> a, const std::vector<std::uint8_t> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct TSeen
{
    std::vector<std::string> devices; // "address type edition"
    std::vector<std::string> log;

    // Matches any part of a line, so a table row can name just the stable piece of a message.
    bool Logged(const std::string &text) const
    {
        return std::any_of(log.begin(), log.end(),
                           [&](const std::string &line) { return line.find(text) != std::string::npos; });
    }
};

// Feeds datagrams straight into Take, without Start and so without a socket. Each row gives the
// datagrams in order of arrival, the number of device callbacks expected and, where one matters, a
// log line.
TEST(TMulticastSearch, DatagramTable)
{
    const char *peer = "192.0.2.7";
    const auto reply = Frame(3, 0x00, 0xFF, InformationPayload(peer));
    std::vector<std::uint8_t> damaged = reply;
    // A frame ends with two checksum bytes and one closing byte, so the third byte from the end is
    // the first of the checksum. Flipping one bit there leaves head, length and payload intact.
    damaged[damaged.size() - 3] ^= 0x01; // the checksum
    std::vector<std::uint8_t> failed = Frame(3, 0x00, 0xFF, InformationPayload(peer));
    std::vector<std::uint8_t> failedPayload = InformationPayload(peer);
    // Byte 0 of the payload is the sub-command and byte 1 the status; 00 01 answers the right
    // query but reports that it failed.
    failedPayload[1] = 0x01;
    failed = Frame(3, 0x00, 0xFF, failedPayload);
    std::vector<std::uint8_t> shortPayload = InformationPayload(peer);
    // Twelve of the 24 bytes remain, which still include the type and the device address. The
    // frame is built after the cut, so its length and checksum are right and only the check of the
    // payload can refuse it.
    shortPayload.resize(12);
    // 0xAA is the first byte of the frame head, so every position looks like a possible start of a
    // frame.
    const std::vector<std::uint8_t> noise(20000, 0xAA);

    struct TCase
    {
        const char *name;
        std::vector<std::vector<std::uint8_t>> datagrams;
        // Counts callbacks, not different boards: a plain reply that comes twice counts as 2,
        // while a repeated 0x80 request with the same sequence counts as 1.
        std::size_t devices;
        const char *logged; // a line the transport would log too, or ""
    };
    // The split row cuts after nine bytes: the seven bytes from head to length, then two of the
    // payload. Neither part is a frame alone, so the device can only come from bytes kept between
    // two calls of Take.
    const TCase cases[] = {
        {"one reply", {reply}, 1, ""},
        {"a reply sent twice is listed twice, as the transport forwards it", {reply, reply}, 2, ""},
        {"two replies in one datagram", {Join(reply, reply)}, 2, ""},
        {"a reply split over two datagrams",
         {std::vector<std::uint8_t>(reply.begin(), reply.begin() + 9),
          std::vector<std::uint8_t>(reply.begin() + 9, reply.end())},
         1, ""},
        {"noise before the reply", {Join({0x01, 0x02, 0xAA}, reply)}, 1, ""},
        {"a wrong checksum", {damaged}, 0, "Received Frame with CRC Error : "},
        {"a wrong checksum does not hide the next reply", {damaged, reply}, 1, ""},
        {"the query failed", {failed}, 0, "192.0.2.7 查询设备信息失败"},
        {"cut short", {Frame(3, 0x00, 0xFF, shortPayload)}, 0,
         " TDeviceService.GetIPAddr exception: reply too short: 12 bytes"},
        {"names no device address", {Frame(3, 0x00, 0xFF, InformationPayload("127.0.0.9"))}, 0,
         "192.0.2.7: not a device address, answer dropped: 127.0.0.9:5000"},
        {"an acknowledgement", {Frame(1, 0x40, 0xFF, {})}, 0, ""},
        {"a heartbeat reply", {Frame(1, 0x00, 0xFE, {})}, 0, ""},
        {"another command", {Frame(1, 0x00, 0x52, {0x00, 0x01})}, 0, ""},
        {"device information of another sub-command", {Frame(1, 0x00, 0xFF, {0x01, 0x00})}, 0, ""},
        {"a request is acknowledged; its repeat is not read again",
         {Frame(9, 0x80, 0xFF, InformationPayload(peer)), Frame(9, 0x80, 0xFF, InformationPayload(peer))},
         1, "重复包，不处理业务"},
        {"a new sequence is a new request",
         {Frame(9, 0x80, 0xFF, InformationPayload(peer)), Frame(10, 0x80, 0xFF, InformationPayload(peer))},
         2, ""},
        {"an overlong datagram of heads", {noise}, 0, ""},
        {"an overlong datagram, then a reply", {noise, reply}, 1, ""},
        {"empty", {{}}, 0, ""},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        TSeen seen;
        // Each row needs a search of its own, because a search keeps unfinished bytes and the last
        // request's sequence between calls; a shared one would let a row change the result of the
        // next.
        TMulticastSearch search([&](std::string_view line) { seen.log.emplace_back(line); });
        for (const auto &datagram : c.datagrams)
            search.Take(datagram.data(), datagram.size(), peer, [&](const TDeviceRecord &d) {
                seen.devices.push_back(d.ipAddress + " " + d.typeName + " " + d.edition);
            });
        EXPECT_EQ(seen.devices.size(), c.devices);
        for (const std::string &device : seen.devices)
            EXPECT_EQ(device, "192.0.2.7 显示屏主板 已授权版-两行屏");
        // Only rows that name a line are checked, so a row without one does not claim that the log
        // stayed empty.
        if (*c.logged) {
            EXPECT_TRUE(seen.Logged(c.logged)) << c.logged;
        }
    }
}

TEST(TMulticastSearch, FramesFromItsOwnAddressAreDropped)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    ASSERT_EQ(kqtest::Shell("ip link set lo multicast on && ip route replace 224.0.0.0/4 dev lo"), 0);
    // The own address is learnt when the search starts.
    const std::string self = TNetInterfaces::LocalAddress();
    TSeen seen;
    TMulticastSearch search([&](std::string_view line) { seen.log.emplace_back(line); });
    std::string error;
    ASSERT_TRUE(search.Start(&error)) << error;
    const auto reply = Frame(3, 0x00, 0xFF, InformationPayload("127.0.0.2"));
    std::size_t found = 0;
    search.Take(reply.data(), reply.size(), self, [&](const TDeviceRecord &) { ++found; });
    EXPECT_EQ(found, 0u);
    EXPECT_TRUE(seen.Logged("self to self,give up the frame"));
    search.Take(reply.data(), reply.size(), "127.0.0.2", [&](const TDeviceRecord &) { ++found; });
    EXPECT_EQ(found, self == "127.0.0.2" ? 0u : 1u);
}

// A socket of a device on loopback: bound to `address` and port 5000, a member of the search
// group, so it hears the search's request and acknowledgements.
class TDeviceSocket final
{
public:
    TDeviceSocket()
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        // Bound to the wildcard address because on Linux a socket bound to a single unicast
        // address is not given datagrams sent to a group.
        const sockaddr_in local = TUdpSetup::AddressOf(htonl(INADDR_ANY), TUdpSetup::DevicePort);
        // The outcome is kept for Ok(), since GoogleTest's ASSERT macros cannot be used in a
        // constructor.
        m_ok = ::bind(m_fd, reinterpret_cast<const sockaddr *>(&local), sizeof(local)) == 0;
        ip_mreqn mreq{};
        mreq.imr_multiaddr.s_addr = *TUdpSetup::ParseIPv4(TUdpSetup::SearchGroup);
        mreq.imr_ifindex = static_cast<int>(::if_nametoindex("lo"));
        m_ok = m_ok && ::setsockopt(m_fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &mreq, sizeof(mreq)) == 0;
    }
    ~TDeviceSocket() { ::close(m_fd); }
    bool Ok() const { return m_ok; }

    // The next datagram within 10 s (empty when none came); `port` gets the sender's port.
    std::vector<std::uint8_t> Receive(std::uint16_t *port = nullptr)
    {
        // The time limit turns a missing datagram into a failed comparison instead of a test that
        // hangs.
        pollfd wait{m_fd, POLLIN, 0};
        if (::poll(&wait, 1, 10000) != 1)
            return {};
        std::vector<std::uint8_t> data(2048);
        sockaddr_in from{};
        socklen_t length = sizeof(from);
        const ssize_t got = ::recvfrom(m_fd, data.data(), data.size(), 0,
                                       reinterpret_cast<sockaddr *>(&from), &length);
        data.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        // Not reached on a timeout, so `port` then keeps the caller's value.
        if (port)
            *port = ntohs(from.sin_port);
        return data;
    }
    // Sends from the loopback address `source` (the device's own) to `to`:`port`.
    bool SendFrom(const char *source, const char *to, std::uint16_t port,
                  const std::vector<std::uint8_t> &bytes)
    {
        // A new socket for each send, bound to `source` and a port the system picks, lets one
        // process appear as several boards. Two sends from one board may therefore have different
        // source ports.
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const sockaddr_in local = TUdpSetup::AddressOf(*TUdpSetup::ParseIPv4(source), 0);
        const sockaddr_in target = TUdpSetup::AddressOf(*TUdpSetup::ParseIPv4(to), port);
        const bool ok =
            ::bind(fd, reinterpret_cast<const sockaddr *>(&local), sizeof(local)) == 0 &&
            ::sendto(fd, bytes.data(), bytes.size(), 0,
                     reinterpret_cast<const sockaddr *>(&target), sizeof(target)) ==
                static_cast<ssize_t>(bytes.size());
        ::close(fd);
        return ok;
    }

private:
    int m_fd = -1;
    bool m_ok = false;
};

TEST(TMulticastSearch, OnTheWire)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    ASSERT_EQ(kqtest::Shell("ip link set lo multicast on && ip route replace 224.0.0.0/4 dev lo"), 0);
    // Opened before the search starts: the request goes out during Start, and a group datagram is
    // not kept for members that join later.
    TDeviceSocket device;
    ASSERT_TRUE(device.Ok());

    TMulticastSearch search;
    std::string error;
    ASSERT_TRUE(search.Start(&error)) << error;
    const std::uint16_t port = static_cast<std::uint16_t>(search.LocalPort());
    EXPECT_GE(port, 5211);
    EXPECT_LT(port, 15000);
    EXPECT_FALSE(search.JoinedInterfaces().empty());

    // The request: sequence 01, body 8FFF000100, from the search's port.
    std::uint16_t from = 0;
    std::vector<std::uint8_t> expected;
    ASSERT_TRUE(TFrameCodec::ParseHex(TFrameBuilder::FrameFromBody(1, "8FFF000100"), &expected));
    EXPECT_EQ(device.Receive(&from), expected);
    EXPECT_EQ(from, port);

    // Three boards: one answers by unicast asking for an acknowledgement (and repeats it), one
    // to the reply group at the search's port + 2, one by unicast in two datagrams.
    const auto asking = Frame(0x21, 0x80, 0xFF, InformationPayload("127.0.0.2"));
    // All the answers are sent before Run is called; they wait in the receive queues of the
    // sockets that Start opened.
    ASSERT_TRUE(device.SendFrom("127.0.0.2", "127.0.0.1", port, asking));
    ASSERT_TRUE(device.SendFrom("127.0.0.2", "127.0.0.1", port, asking));
    ASSERT_TRUE(device.SendFrom("127.0.0.3", TUdpSetup::ReplyGroup, static_cast<std::uint16_t>(port + 2),
                                Frame(1, 0x00, 0xFF, InformationPayload("127.0.0.3", "00"))));
    const auto split = Frame(1, 0x00, 0xFF, InformationPayload("127.0.0.4", "01"));
    // Twenty of the 34 bytes go first. The halves may leave from different ports, so the search
    // has to join them by the board's address.
    ASSERT_TRUE(device.SendFrom("127.0.0.4", "127.0.0.1", port,
                                std::vector<std::uint8_t>(split.begin(), split.begin() + 20)));
    ASSERT_TRUE(device.SendFrom("127.0.0.4", "127.0.0.1", port,
                                std::vector<std::uint8_t>(split.begin() + 20, split.end())));

    // The search stops once the three are listed (the stop descriptor: a pipe written then).
    int stop[2];
    ASSERT_EQ(::pipe(stop), 0);
    std::vector<std::string> found;
    int waits = 0;
    search.Run(
        60000, stop[0],
        [&](const TDeviceRecord &d) {
            found.push_back(d.ipAddress + " " + d.typeName);
            if (found.size() == 3) {
                EXPECT_EQ(::write(stop[1], "x", 1), 1);
            }
        },
        [&] { ++waits; });
    ::close(stop[0]);
    ::close(stop[1]);
    // Answers arrive by unicast and through the reply group, so their order is not fixed.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"127.0.0.2 显示屏主板", "127.0.0.3 停车场主板",
                                               "127.0.0.4 门禁主板"}));
    EXPECT_GE(waits, 1);

    // Both copies of the request were acknowledged, through the search group, port 5000.
    std::vector<std::uint8_t> ack;
    // The acknowledgement carries the request's sequence 0x21, control 40, command FF and length
    // 0000. The repeat is acknowledged too although it is not listed again. The search request was
    // already taken from this socket above, so these are the next two datagrams in its queue.
    ASSERT_TRUE(TFrameCodec::ParseHex(TFrameBuilder::FrameFromBody(0x21, "40FF0000"), &ack));
    EXPECT_EQ(device.Receive(), ack);
    EXPECT_EQ(device.Receive(), ack);
}

} // namespace
