/*
 * Exercises TUdpSocket over real sockets: sending, receiving, buffer sizes, bind errors and
 * multicast across two network cards. OpenOnFreePort opens the socket and appends what arrives to
 * a vector owned by the test. The data callback is expected on the opening thread, so tests wait
 * with WaitUntil, which runs that thread's Qt events; a plain sleep would not. The multicast test
 * adds a second thread that plays the devices in its own network namespace and is kept in step
 * through promises.
 */
#include "TransportTestKit.h"

#include "support/TestEnv.h"
#include "transport/TUDPPortUtils.h"
#include "transport/TUDPUtils.h"
#include "transport/TUdpSocket.h"

#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <future>
#include <set>
#include <thread>

namespace {

// One datagram as the data callback delivered it: the bytes as hex text, then the sender's address
// and port.
struct TReceived
{
    QString hex;
    QString peer;
    std::uint16_t port = 0;
};

// Opens a socket on a free random port (other programs may hold some).
std::unique_ptr<TUdpSocket> OpenOnFreePort(TUdpType type, std::vector<TReceived> *received)
{
    // A bind can fail when the port is taken, so each attempt makes a new socket with a newly
    // allocated port. The failed socket is destroyed before the next try.
    for (int attempt = 0; attempt < 20; ++attempt) {
        auto socket = std::make_unique<TUdpSocket>();
        socket->SetUdpType(type);
        socket->SetLocaPort(static_cast<std::uint16_t>(TUDPPortUtils::Global().Allocate(0)));
        // The callback keeps the raw vector pointer, so the vector must outlive the socket. The
        // tests declare it first, which makes it the later one to be destroyed.
        socket->SetOnDataRead([received, thread = QThread::currentThread()](
                                  const std::uint8_t *bytes, int count, const QString &peer,
                                  std::uint16_t port) {
            EXPECT_EQ(QThread::currentThread(), thread); // the thread that opened it
            received->push_back({TUDPUtils::BytesToHex(bytes, count), peer, port});
        });
        try {
            socket->SetActive(true);
            return socket;
        } catch (const TUdpSocketError &) {
        }
    }
    // Null after 20 failed attempts; callers must check with ASSERT_TRUE before they use the
    // pointer.
    return nullptr;
}

TEST(TUdpSocket, UnicastSendsAndReportsDatagramsInOrder)
{
    kqtest::TTestPeer peer;
    ASSERT_TRUE(peer.Ok());
    std::vector<TReceived> received;
    auto socket = OpenOnFreePort(TUdpType::utSingle, &received);
    ASSERT_TRUE(socket);

    const std::uint8_t bytes[] = {0xAA, 0x55, 0x01};
    // Port 5000 is the one TTestPeer binds. The peer has to receive this datagram first, because
    // Reply sends to the address and port it last heard from.
    EXPECT_EQ(socket->UdpSendTo(bytes, 3, 5000, peer.Address()), 3);
    EXPECT_EQ(peer.Receive(), QStringLiteral("AA5501"));
    EXPECT_EQ(peer.LastPort(), socket->LocaPort());

    peer.Reply(QString());  // a zero-length datagram raises no event
    peer.Reply(QStringLiteral("01"));
    peer.Reply(QStringLiteral("0203"));
    // Waits for two entries, not three. Had the empty datagram raised an event, it would be
    // received[0] and the checks below would fail.
    ASSERT_TRUE(kqtest::WaitUntil([&] { return received.size() >= 2; }));
    EXPECT_EQ(received[0].hex, QStringLiteral("01"));
    EXPECT_EQ(received[1].hex, QStringLiteral("0203"));
    EXPECT_EQ(received[0].peer, peer.Address());
    EXPECT_EQ(received[0].port, 5000);
}

TEST(TUdpSocket, SendsOnlyWhatItsTypeAllows)
{
    std::vector<TReceived> received;
    const std::uint8_t bytes[] = {0x01};
    TUdpSocket closed;
    // A send that is not allowed, on a closed socket or of the wrong type, returns 0 and does not
    // throw.
    EXPECT_EQ(closed.UdpSendTo(bytes, 1, 5000, QStringLiteral("127.0.0.1")), 0);
    auto unicast = OpenOnFreePort(TUdpType::utSingle, &received);
    ASSERT_TRUE(unicast);
    EXPECT_EQ(unicast->MulticastSend(bytes, 1), 0);
    EXPECT_EQ(unicast->BroadcastSend(bytes, 1), 0);

    // Buffer sizes are fixed while open; negative sizes are refused.
    unicast->SetRecvBufSize(100);
    unicast->SetSendBufSize(100);
    // The calls with 100 had no effect on the open socket, so both sizes still have their
    // defaults. The closed socket below takes 4096.
    EXPECT_EQ(unicast->RecvBufSize(), TUdpSocket::DefaultRecvBufSize);
    EXPECT_EQ(unicast->SendBufSize(), 8024);
    closed.SetRecvBufSize(-1);
    EXPECT_EQ(closed.RecvBufSize(), TUdpSocket::DefaultRecvBufSize);
    closed.SetRecvBufSize(4096);
    EXPECT_EQ(closed.RecvBufSize(), 4096);
}

// The receive buffer holds a burst of search replies; what the kernel granted is logged. (Root
// may exceed the system limit; others get at most that limit.)
TEST(TUdpSocket, ReceiveBufferHoldsABurstAndIsLogged)
{
    // The capture must exist before the socket is opened, because the buffer sizes are logged on
    // opening.
    kqtest::TLogCapture log;
    std::vector<TReceived> received;
    auto socket = OpenOnFreePort(TUdpType::utSingle, &received);
    ASSERT_TRUE(socket);
    EXPECT_GT(socket->GrantedRecvBufSize(), 0);
    if (::geteuid() == 0) {
        EXPECT_GE(socket->GrantedRecvBufSize(), TUdpSocket::DefaultRecvBufSize);
    }
    // The expected text is built from GrantedRecvBufSize, so the log and the getter must agree on
    // whatever value this machine grants.
    EXPECT_TRUE(log.WaitFor(QStringLiteral("UDP receive buffer: ") +
                            QString::number(TUdpSocket::DefaultRecvBufSize) +
                            QStringLiteral(" requested, ") +
                            QString::number(socket->GrantedRecvBufSize()) +
                            QStringLiteral(" granted")));
}

TEST(TUdpSocket, BindFailureIsRaisedAndLogged)
{
    kqtest::TLogCapture log;
    std::vector<TReceived> received;
    auto first = OpenOnFreePort(TUdpType::utSingle, &received);
    ASSERT_TRUE(first);
    TUdpSocket second;
    second.SetLocaPort(first->LocaPort());
    try {
        second.SetActive(true);
        // FAIL returns from the test, so the log check below runs only after the exception was
        // caught.
        FAIL() << "bind on a taken port succeeded";
    } catch (const TUdpSocketError &e) {
        EXPECT_STREQ(e.what(), "Bind Sock Error ");
    }
    EXPECT_EQ(log.Count(QStringLiteral("Bind Sock Error,UDP Port:") +
                        QString::number(first->LocaPort())),
              1);
}

// The device search on a machine with two network cards: a multicast socket sends through
// both, and replies on either card, unicast or to the reply group at port + 2, are taken.
// The "devices" live in a second network namespace, entered by one thread of this test.
TEST(TUdpSocket, MulticastLeavesThroughEveryCardAndTakesRepliesOnAll)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    // Each veth pair works like a cable: what is sent into v0 comes out of v1, and the same for w0
    // and w1.
    ASSERT_EQ(kqtest::Shell("ip link add v0 type veth peer name v1 && "
                            "ip link add w0 type veth peer name w1"),
              0);

    // The three promises fix the order. The device thread enters its namespace and gives its
    // thread id, the test moves v1 and w1 there, and then the device sets up its addresses, binds
    // and joins. Only after that does the test open its socket.
    std::promise<pid_t> deviceTid;
    std::promise<void> linksMoved;
    std::promise<bool> deviceReady;
    std::atomic<bool> stop{false};
    std::set<std::string> seenOn; // interfaces the search request arrived on (device thread)
    std::mutex seenMutex;

    std::thread device([&] {
        // Unshare moves only the calling thread, so the rest of the test stays in the first
        // namespace. Commands this thread starts afterwards act on the new one.
        if (::unshare(CLONE_NEWNET) != 0) {
            deviceTid.set_value(-1);
            return;
        }
        deviceTid.set_value(static_cast<pid_t>(::syscall(SYS_gettid)));
        linksMoved.get_future().wait();
        const bool up = kqtest::Shell("ip link set lo up && "
                                      "ip addr add 10.1.0.2/24 dev v1 && ip link set v1 up && "
                                      "ip addr add 10.2.0.2/24 dev w1 && ip link set w1 up") == 0;
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        // The socket is bound to all interfaces, so the kernel is asked to attach the arrival
        // interface to each datagram.
        int one = 1;
        ::setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &one, sizeof(one));
        // A receive gives up after 50 ms, so the loop sees the stop flag even when nothing
        // arrives.
        timeval tick{0, 50000};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof(tick));
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_port = htons(5000);
        bool ok = up && ::bind(fd, reinterpret_cast<sockaddr *>(&any), sizeof(any)) == 0;
        // Group membership belongs to one interface, so the group is joined once for v1 and once
        // for w1.
        for (const char *name : {"v1", "w1"}) {
            ip_mreqn join{};
            ::inet_pton(AF_INET, "224.211.6.29", &join.imr_multiaddr);
            join.imr_ifindex = static_cast<int>(::if_nametoindex(name));
            ok = ok && ::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof(join)) == 0;
        }
        deviceReady.set_value(ok);
        while (!stop.load()) {
            std::uint8_t data[64];
            char control[256];
            sockaddr_in from{};
            iovec iov{data, sizeof(data)};
            msghdr msg{};
            msg.msg_name = &from;
            msg.msg_namelen = sizeof(from);
            msg.msg_iov = &iov;
            msg.msg_iovlen = 1;
            msg.msg_control = control;
            msg.msg_controllen = sizeof(control);
            const ssize_t got = ::recvmsg(fd, &msg, 0);
            if (got <= 0)
                continue;
            unsigned index = 0;
            // Searches the attached control messages for the packet info; its interface index
            // tells which link the request came through.
            for (cmsghdr *c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
                if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO)
                    index = static_cast<unsigned>(
                        reinterpret_cast<in_pktinfo *>(CMSG_DATA(c))->ipi_ifindex);
            char name[IF_NAMESIZE] = {};
            ::if_indextoname(index, name);
            {
                std::lock_guard lock(seenMutex);
                seenOn.insert(name);
            }
            // Answer by unicast from v1's side and to the reply group from w1's side.
            if (std::string(name) == "v1") {
                const std::uint8_t reply[] = {0x01};
                ::sendto(fd, reply, 1, 0, reinterpret_cast<sockaddr *>(&from), sizeof(from));
            } else {
                // Sets the outgoing interface for multicast to the one the request came from;
                // otherwise routing would choose the link.
                ip_mreqn out{};
                out.imr_ifindex = static_cast<int>(index);
                ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &out, sizeof(out));
                sockaddr_in group = from;
                ::inet_pton(AF_INET, "224.211.6.28", &group.sin_addr);
                // A request sent from port 6000, for instance, is answered at port 6002 of the
                // reply group.
                group.sin_port = htons(static_cast<std::uint16_t>(ntohs(from.sin_port) + 2));
                const std::uint8_t reply[] = {0x02};
                ::sendto(fd, reply, 1, 0, reinterpret_cast<sockaddr *>(&group), sizeof(group));
            }
        }
        ::close(fd);
    });
    // Stops and joins the thread on every way out, including a failed ASSERT that returns early.
    // Destroying a std::thread that is still joinable would end the program.
    struct Joiner
    {
        std::thread &t;
        std::atomic<bool> &stop;
        ~Joiner()
        {
            stop = true;
            t.join();
        }
    } joiner{device, stop};

    const pid_t tid = deviceTid.get_future().get();
    ASSERT_GT(tid, 0);
    const std::string ns = std::to_string(tid);
    const int moved = kqtest::Shell("ip link set v1 netns " + ns + " && ip link set w1 netns " +
                                    ns +
                                    " && ip addr add 10.1.0.1/24 dev v0 && ip link set v0 up && "
                                    "ip addr add 10.2.0.1/24 dev w0 && ip link set w0 up");
    // Set before the result is checked. If the ASSERT returned first, the device thread would wait
    // for this promise forever and the join would hang.
    linksMoved.set_value();
    ASSERT_EQ(moved, 0);
    ASSERT_TRUE(deviceReady.get_future().get());

    std::vector<TReceived> received;
    auto socket = OpenOnFreePort(TUdpType::utMulticast, &received);
    ASSERT_TRUE(socket);
    EXPECT_EQ(socket->JoinedInterfaces().size(), 2u); // v0 and w0; lo cannot multicast

    const std::uint8_t request[] = {0xAA, 0x55};
    // Links that have just come up may take a moment to pass traffic; ask again until both
    // replies are in.
    auto both = [&] {
        bool unicast = false, group = false;
        for (const TReceived &r : received) {
            unicast = unicast || (r.peer == QStringLiteral("10.1.0.2") && r.hex == QStringLiteral("01"));
            group = group || (r.peer == QStringLiteral("10.2.0.2") && r.hex == QStringLiteral("02"));
        }
        return unicast && group;
    };
    // At most 20 rounds of 500 ms, about 10 seconds; the loop ends as soon as both replies are in.
    for (int round = 0; round < 20 && !both(); ++round) {
        // The result is the request's length, 2, and not a sum over the two cards.
        EXPECT_EQ(socket->MulticastSend(request, 2), 2);
        kqtest::WaitUntil(both, std::chrono::milliseconds(500));
    }
    EXPECT_TRUE(both());
    // The device thread is still running and may be inserting. This lock is declared after joiner,
    // so it is released before the join, and the thread cannot block on it.
    std::lock_guard lock(seenMutex);
    EXPECT_EQ(seenOn, (std::set<std::string>{"v1", "w1"}));
}

} // namespace
