#include "TransportTestKit.h"

#include "infra/TManualClock.h"
#include "support/TestEnv.h"
#include "transport/TUDPPortUtils.h"
#include "transport/TUDPServerSendWrapper.h"
#include "transport/TUDPService.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <random>
#include <thread>

namespace {

using kqtest::FrameOf;
using namespace std::chrono_literals;

// A service with an owner that records its frame forwards, and a device on loopback. The
// service's deadlines run on a manual clock: the tests move time by hand.
class TUDPServiceFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.Ok());
        QObject::connect(&owner, &TFrameReceiver::FrameReceived, &owner,
                         [this](const TDeviceFrame &frame) { forwards.push_back(frame.PeerText()); });
        QObject::connect(&service, &TUDPService::OnlineChanged, &service,
                         [this](const QString &address, bool online) {
                             onlineChanges.push_back(address + (online ? QStringLiteral("+") : QStringLiteral("-")));
                         });
        QObject::connect(&service, &TUDPService::QueueDrained, &service,
                         [this](const QString &address) { drained.push_back(address); });
        QObject::connect(&service, &TUDPService::FrameFinished, &service,
                         [this](const QString &, const QString &frame, bool acknowledged) {
                             finished.push_back(frame + (acknowledged ? QStringLiteral(" ok")
                                                                      : QStringLiteral(" gave up")));
                         });
    }

    // Opens the device's sender; a random port may be taken by another program, so retry.
    bool Open(int hint)
    {
        static std::mt19937 random(std::random_device{}());
        for (int attempt = 0; attempt < 20; ++attempt) {
            const int h = hint > 0 ? std::uniform_int_distribution<int>(1, 99)(random) : hint;
            if (service.OpenSender(peer.Address(), h, TSocketType::Unicast))
                return true;
        }
        return false;
    }

    TUDPServerSendWrapper *Sender() { return service.FindSender(peer.Address()); }

    kqtest::TLogCapture log;
    kqtest::TTestPeer peer;
    // Moves the clock and lets the service act on it.
    void Advance(std::chrono::milliseconds step)
    {
        clock->Advance(step);
        kqtest::WaitUntil([] { return false; }, 20ms);
    }

    std::shared_ptr<TManualClock> clock = std::make_shared<TManualClock>();
    TFrameReceiver owner;
    TUDPService service{&owner, clock};
    std::vector<QString> forwards;
    std::vector<QString> onlineChanges;
    std::vector<QString> drained;
    std::vector<QString> finished;
};

// Only an acknowledgement from the device, with the waiting frame's command code and sequence
// number, finishes the frame: others leave it waiting (and resent after 2200 ms).
TEST_F(TUDPServiceFixture, OnlyTheMatchingAcknowledgementEndsTheWait)
{
    ASSERT_TRUE(Open(-1));
    const auto port = static_cast<std::uint16_t>(Sender()->LocalPort());
    const QString first = FrameOf(QStringLiteral("80D50003412531"), 0x1A);
    ASSERT_TRUE(service.Send(first, peer.Address(), TSendMode::Frame, nullptr));
    ASSERT_TRUE(service.Send(QStringLiteral("80D6000100"), peer.Address(), TSendMode::Body,
                             nullptr));
    EXPECT_EQ(peer.Receive(), first); // TSendMode::Frame keeps the frame's sequence number
    // The second frame waits behind the first until it is acknowledged.
    EXPECT_TRUE(peer.Silent(100ms));

    kqtest::TTestPeer other;
    ASSERT_TRUE(other.Ok());
    peer.Reply(FrameOf(QStringLiteral("40D50000"), 0x1B));  // other sequence
    peer.Reply(FrameOf(QStringLiteral("40FF0000"), 0x1A));  // other command
    other.SendTo(FrameOf(QStringLiteral("40D50000"), 0x1A), port, QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(peer.Silent(100ms));
    EXPECT_TRUE(finished.empty());
    Advance(2200ms);
    EXPECT_EQ(peer.Receive(), first); // still waiting: sent again

    peer.Reply(FrameOf(QStringLiteral("40D50000"), 0x1A));
    EXPECT_EQ(peer.Receive(), FrameOf(QStringLiteral("80D6000100"), 1)); // sender's counter
    peer.Reply(FrameOf(QStringLiteral("40D60000"), 1));
    ASSERT_TRUE(kqtest::WaitUntil([&] { return drained.size() == 1; }));
    EXPECT_EQ(finished, (std::vector<QString>{first + QStringLiteral(" ok"),
                                              FrameOf(QStringLiteral("80D6000100"), 1) +
                                                  QStringLiteral(" ok")}));
    Advance(2500ms);
    EXPECT_TRUE(peer.Silent(100ms)); // no resend
    EXPECT_EQ(log.Count(QStringLiteral(" -- Begin to send content: ") + first +
                        QStringLiteral(" --IP: ") + peer.Address() +
                        QStringLiteral(" 第 0 次发送")),
              1);
    EXPECT_TRUE(forwards.empty()); // acknowledgements are not forwarded
}

// A hand-made frame with command FE that asks for an acknowledgement is finished by it (the
// acknowledgement is not only taken for a heartbeat reply).
TEST_F(TUDPServiceFixture, FeFrameAskingForAnAcknowledgementIsAcknowledged)
{
    ASSERT_TRUE(Open(0));
    const QString frame = FrameOf(QStringLiteral("80FE0000"), 0x33);
    service.Send(frame, peer.Address(), TSendMode::Frame, nullptr);
    EXPECT_EQ(peer.Receive(), frame);
    peer.Reply(FrameOf(QStringLiteral("40FE0000"), 0x33));
    ASSERT_TRUE(kqtest::WaitUntil([&] { return !finished.empty(); }));
    EXPECT_EQ(finished[0], frame + QStringLiteral(" ok"));
}

TEST_F(TUDPServiceFixture, SilentDeviceGetsOneResendThenTheQueueIsEmptied)
{
    ASSERT_TRUE(Open(0));
    const QString first = FrameOf(QStringLiteral("80D6000100"), 5);
    const QString second = FrameOf(QStringLiteral("80D6000101"), 6);
    service.Send(first, peer.Address(), TSendMode::Frame, nullptr);
    service.Send(second, peer.Address(), TSendMode::Frame, nullptr);
    EXPECT_EQ(peer.Receive(), first);
    Advance(2199ms);
    EXPECT_TRUE(peer.Silent(100ms));
    Advance(1ms);
    EXPECT_EQ(peer.Receive(), first);
    const QString giveUp = QStringLiteral("注意,重发 2 次都没有应答,IP: ") + peer.Address() +
                           QStringLiteral(" --data:") + first;
    Advance(2199ms);
    EXPECT_EQ(log.Count(giveUp), 0);
    Advance(1ms);
    ASSERT_TRUE(log.WaitFor(giveUp));
    EXPECT_EQ(Sender()->QueueLength(), 0);
    EXPECT_TRUE(peer.Silent(100ms)); // the frame behind it was dropped with it
    EXPECT_EQ(finished, std::vector<QString>{first + QStringLiteral(" gave up")});
    EXPECT_EQ(log.Count(QStringLiteral("Begin to send content: ") + first +
                        QStringLiteral(" --IP: ") + peer.Address() +
                        QStringLiteral(" 第 1 次发送")),
              1);
}

TEST_F(TUDPServiceFixture, FrameWithoutAcknowledgementRequestIsSentOnce)
{
    ASSERT_TRUE(Open(0));
    service.Send(QStringLiteral("00D2000102"), peer.Address(), TSendMode::Body, nullptr);
    EXPECT_EQ(peer.Receive(), FrameOf(QStringLiteral("00D2000102"), 1));
    EXPECT_TRUE(kqtest::WaitUntil([&] { return drained.size() == 1; }));
    EXPECT_EQ(drained[0], peer.Address());
    EXPECT_EQ(Sender()->QueueLength(), 0);
    Advance(2500ms);
    EXPECT_TRUE(peer.Silent(100ms));
}

TEST_F(TUDPServiceFixture, RequestsAreAcknowledgedAndForwardedOnce)
{
    ASSERT_TRUE(Open(0));
    const int port = Sender()->LocalPort();
    const QString request = FrameOf(QStringLiteral("80520003303132"), 9);
    const QString ack = FrameOf(QStringLiteral("40520000"), 9);
    peer.SendTo(request, static_cast<std::uint16_t>(port), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(peer.Receive(), ack);
    ASSERT_TRUE(kqtest::WaitUntil([&] { return forwards.size() == 1; }));
    EXPECT_EQ(forwards[0], peer.Address() + QStringLiteral("--80520003303132"));

    // The same request again: acknowledged again, logged, not forwarded.
    peer.SendTo(request, static_cast<std::uint16_t>(port), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(peer.Receive(), ack);
    EXPECT_TRUE(log.WaitFor(QStringLiteral("重复包，不处理业务")));
    // A frame without acknowledgement request is forwarded, not acknowledged; one with C0
    // counts as an acknowledgement only.
    peer.SendTo(FrameOf(QStringLiteral("00D2000102"), 9) + FrameOf(QStringLiteral("C0520000"), 3),
                static_cast<std::uint16_t>(port), QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(kqtest::WaitUntil([&] { return forwards.size() == 2; }));
    EXPECT_EQ(forwards[1], peer.Address() + QStringLiteral("--00D2000102"));
    EXPECT_TRUE(peer.Silent(300ms));
    EXPECT_EQ(forwards.size(), 2u);
    EXPECT_EQ(log.Count(QStringLiteral("handle: ") + QString::number(owner.Handle()) +
                        QStringLiteral(" -- Send copy data -- ") + peer.Address() +
                        QStringLiteral("--80520003303132")),
              1);
}

// A burst of requests sent back to back (one split over two datagrams): every request is
// acknowledged and forwarded once, in the order sent.
TEST_F(TUDPServiceFixture, BurstIsAcknowledgedAndForwardedInOrder)
{
    ASSERT_TRUE(Open(0));
    const auto port = static_cast<std::uint16_t>(Sender()->LocalPort());
    constexpr int count = 10;
    auto body = [](int i) -> QString {
        return QStringLiteral("80520001") + QStringLiteral("%1").arg(i, 2, 16, QLatin1Char('0')).toUpper();
    };
    for (int i = 1; i <= count; ++i) {
        const QString frame = FrameOf(body(i), static_cast<std::uint32_t>(i));
        if (i == count / 2) {
            peer.SendTo(frame.left(10), port, QStringLiteral("127.0.0.1"));
            peer.SendTo(frame.mid(10), port, QStringLiteral("127.0.0.1"));
        } else {
            peer.SendTo(frame, port, QStringLiteral("127.0.0.1"));
        }
    }
    for (int i = 1; i <= count; ++i)
        peer.Receive(5s);
    ASSERT_TRUE(kqtest::WaitUntil([&] { return forwards.size() >= count; }));
    EXPECT_TRUE(peer.Silent(300ms));
    ASSERT_EQ(forwards.size(), static_cast<size_t>(count));
    for (int i = 1; i <= count; ++i)
        EXPECT_EQ(forwards[i - 1], peer.Address() + QStringLiteral("--") + body(i)) << i;
}

// A reply with a payload longer than 127 bytes (here 1000) reaches the owner whole.
TEST_F(TUDPServiceFixture, LongReplyIsDelivered)
{
    ASSERT_TRUE(Open(0));
    QString payload;
    for (int i = 0; i < 1000; ++i)
        payload += QStringLiteral("%1").arg(i % 256, 2, 16, QLatin1Char('0')).toUpper();
    const QString body = QStringLiteral("0052") + QStringLiteral("03E8") + payload;
    peer.SendTo(FrameOf(body, 1), static_cast<std::uint16_t>(Sender()->LocalPort()),
                QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(kqtest::WaitUntil([&] { return forwards.size() == 1; }));
    EXPECT_EQ(forwards[0], peer.Address() + QStringLiteral("--") + body);
}

// Raw datagrams go to the receiver of the most recently queued frame; one that is gone gets
// nothing, and an acknowledgement queued after it turns raw forwarding off.
TEST_F(TUDPServiceFixture, RawForwardsFollowTheLatestFrame)
{
    ASSERT_TRUE(Open(0));
    const auto port = static_cast<std::uint16_t>(Sender()->LocalPort());
    std::vector<QString> raw;
    TFrameReceiver window;
    QObject::connect(&window, &TFrameReceiver::RawReceived, &window,
                     [&](const QString &from, const QByteArray &datagram) {
                         EXPECT_EQ(from, peer.Address());
                         raw.push_back(QString::fromLatin1(datagram.toHex().toUpper()));
                     });
    service.Send(QStringLiteral("00D6000100"), peer.Address(), TSendMode::Body, &window);
    peer.Receive();
    peer.SendTo(QStringLiteral("0102"), port, QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(kqtest::WaitUntil([&] { return raw.size() == 1; }));
    EXPECT_EQ(raw[0], QStringLiteral("0102"));

    {
        auto gone = std::make_unique<TFrameReceiver>();
        service.Send(QStringLiteral("00D6000100"), peer.Address(), TSendMode::Body,
                     gone.get());
        peer.Receive();
        EXPECT_EQ(Sender()->RawForwardWindow(), gone.get());
        // The receiver goes away before the datagram is handled: it gets nothing and the
        // earlier receiver does not get it either.
        peer.SendTo(QStringLiteral("0304"), port, QStringLiteral("127.0.0.1"));
    }
    peer.SendTo(FrameOf(QStringLiteral("80520000"), 1), port, QStringLiteral("127.0.0.1"));
    peer.Receive(); // the acknowledgement, queued without receiver
    EXPECT_TRUE(kqtest::WaitUntil([&] { return Sender()->RawForwardWindow() == nullptr; }));
    peer.SendTo(QStringLiteral("0506"), port, QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(kqtest::WaitUntil([&] { return raw.size() > 1; }, 300ms));
}

// The transport never waits for the owner: while the owner's handler of the first forward
// blocks, the requests that arrived with it have been acknowledged already.
TEST_F(TUDPServiceFixture, WorkerNeverWaitsForTheOwner)
{
    ASSERT_TRUE(Open(0));
    const auto port = static_cast<std::uint16_t>(Sender()->LocalPort());
    QString burst;
    for (unsigned seq = 1; seq <= 3; ++seq)
        burst += FrameOf(QStringLiteral("80520000"), seq);
    std::promise<int> acks;
    std::thread device([&] {
        int count = 0;
        // Receive without the Qt event loop: this thread is not the owner's.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (count < 3 && std::chrono::steady_clock::now() < deadline) {
            const QString got = peer.ReceiveRaw(100ms);
            if (got.contains(QStringLiteral("40520000")))
                ++count;
        }
        acks.set_value(count);
    });
    int acknowledged = -1;
    auto result = acks.get_future();
    QObject::disconnect(&owner, nullptr, nullptr, nullptr);
    QObject::connect(&owner, &TFrameReceiver::FrameReceived, &owner, [&](const TDeviceFrame &) {
        if (acknowledged < 0)
            acknowledged = result.wait_for(10s) == std::future_status::ready ? result.get() : 0;
    });
    peer.SendTo(burst, port, QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(kqtest::WaitUntil([&] { return acknowledged >= 0; }));
    device.join();
    EXPECT_EQ(acknowledged, 3);
}

TEST_F(TUDPServiceFixture, HeartbeatRepliesKeepTheDeviceOnline)
{
    EXPECT_FALSE(service.IsOnline(peer.Address()));
    ASSERT_TRUE(Open(1)); // a gate sender: heartbeat at once, then every 2000 ms
    EXPECT_FALSE(service.IsOnline(peer.Address()));
    for (int beat = 0; beat < 2; ++beat) {
        if (beat > 0) {
            Advance(1999ms);
            EXPECT_TRUE(peer.Silent(50ms));
            Advance(1ms);
        }
        const QString heartbeat = peer.Receive(5s);
        ASSERT_TRUE(heartbeat.startsWith(QStringLiteral("AA55"))) << heartbeat.toStdString();
        ASSERT_EQ(heartbeat.mid(6, 8), QStringLiteral("00FE0000"));
        peer.Reply(heartbeat); // devices echo the heartbeat
    }
    kqtest::WaitUntil([] { return false; }, 100ms); // the last reply is read (at this time)
    ASSERT_TRUE(kqtest::WaitUntil([&] { return service.IsOnline(peer.Address()); }));
    ASSERT_TRUE(kqtest::WaitUntil([&] { return onlineChanges.size() == 1; }));
    EXPECT_EQ(onlineChanges[0], peer.Address() + QStringLiteral("+"));
    EXPECT_TRUE(forwards.empty()); // heartbeat replies are not forwarded
    // No more replies: offline 7000 ms after the last one.
    Advance(6999ms);
    EXPECT_TRUE(service.IsOnline(peer.Address()));
    Advance(1ms);
    ASSERT_TRUE(kqtest::WaitUntil([&] { return onlineChanges.size() == 2; }));
    EXPECT_EQ(onlineChanges[1], peer.Address() + QStringLiteral("-"));
    EXPECT_FALSE(service.IsOnline(peer.Address()));
    EXPECT_EQ(log.Count(QStringLiteral("Begin to send content: AA55")), 0); // heartbeats unlogged
}

TEST_F(TUDPServiceFixture, SendersAreMadeFoundAndClosed)
{
    const QString address = peer.Address();
    EXPECT_FALSE(service.Send(QStringLiteral("00D6000100"), address, TSendMode::Frame,
                              nullptr));
    EXPECT_EQ(log.Count(QStringLiteral("UDP Server does not exist,can not send data: 00D6000100")),
              1);
    EXPECT_FALSE(service.Close(address));
    EXPECT_FALSE(service.IsOnline(address));

    ASSERT_TRUE(service.SendAuto(QStringLiteral("00D6000100"), address, 0,
                                 QStringLiteral("note"), nullptr));
    EXPECT_EQ(log.Count(QStringLiteral("UDP Server does not exist,System will create send obj "
                                       "automatically ")),
              1);
    EXPECT_EQ(log.Count(QStringLiteral("Send Cmd: ") + address +
                        QStringLiteral(" -- 00D6000100; note")),
              1);
    EXPECT_EQ(peer.Receive(), FrameOf(QStringLiteral("00D6000100"), 1));
    TUDPServerSendWrapper *sender = service.FindSender(address);
    ASSERT_TRUE(sender);
    EXPECT_EQ(sender->SocketType(), TUdpType::utSingle);
    EXPECT_TRUE(service.OpenSender(address, 0, TSocketType::Unicast)); // exists: nothing made
    EXPECT_EQ(service.Addresses().size(), 1);

    const int port = sender->LocalPort();
    EXPECT_TRUE(TUDPPortUtils::Global().InUse(port));
    EXPECT_TRUE(service.Close(address));
    EXPECT_FALSE(TUDPPortUtils::Global().InUse(port));
    EXPECT_EQ(service.FindSender(address), nullptr);
}

// The device search sender: "224.211.6.29" gets a multicast sender, whose frames go to the
// group once, and whose acknowledgements of device requests go to the group too.
TEST(TUDPServiceMulticast, SearchSenderSendsAndAcknowledgesToTheGroup)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    ASSERT_EQ(kqtest::Shell("ip link set lo multicast on"), 0);
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(5000);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&any), sizeof(any)), 0);
    ip_mreqn join{};
    ::inet_pton(AF_INET, "224.211.6.29", &join.imr_multiaddr);
    join.imr_ifindex = static_cast<int>(::if_nametoindex("lo"));
    ASSERT_EQ(::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof(join)), 0);
    auto receive = [&](sockaddr_in *from) {
        QString hex;
        kqtest::WaitUntil([&] {
            std::uint8_t data[256];
            socklen_t len = sizeof(*from);
            const ssize_t got =
                ::recvfrom(fd, data, sizeof(data), 0, reinterpret_cast<sockaddr *>(from), &len);
            if (got > 0)
                hex = TUDPUtils::BytesToHex(data, static_cast<int>(got));
            return got > 0;
        });
        return hex;
    };

    TFrameReceiver owner;
    TUDPService service(&owner);
    const QString group = QStringLiteral("224.211.6.29");
    ASSERT_TRUE(service.SendAuto(QStringLiteral("8F02000100"), group, 0, QStringLiteral("查找"),
                                 &owner));
    TUDPServerSendWrapper *sender = service.FindSender(group);
    ASSERT_TRUE(sender);
    EXPECT_EQ(sender->SocketType(), TUdpType::utMulticast);
    sockaddr_in from{};
    EXPECT_EQ(receive(&from), FrameOf(QStringLiteral("8F02000100"), 1));
    EXPECT_EQ(ntohs(from.sin_port), sender->LocalPort());
    // Sent once and dropped although it asks for an acknowledgement.
    EXPECT_TRUE(kqtest::WaitUntil([&] { return sender->QueueLength() == 0; }));

    // A device request to the search sender is acknowledged to the group, port 5000. (It comes
    // from an address other than 127.0.0.1, which is this namespace's own local address.)
    const int device = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in deviceAddress{};
    deviceAddress.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.5", &deviceAddress.sin_addr);
    ASSERT_EQ(::bind(device, reinterpret_cast<sockaddr *>(&deviceAddress), sizeof(deviceAddress)),
              0);
    std::vector<std::uint8_t> bytes;
    TUDPUtils::HexToBytes(FrameOf(QStringLiteral("80520000"), 4), bytes);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(sender->LocalPort()));
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    ::sendto(device, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to));
    EXPECT_EQ(receive(&from), FrameOf(QStringLiteral("40520000"), 4));
    ::close(device);
    ::close(fd);
}

} // namespace

namespace {

// A receiver may close the sender (or drop the whole service) from inside its handler of a
// forward or an online change: nothing is touched afterwards.
TEST_F(TUDPServiceFixture, HandlersMayCloseTheSenderThatDeliversToThem)
{
    ASSERT_TRUE(Open(0));
    const auto port = static_cast<std::uint16_t>(Sender()->LocalPort());
    int closed = 0;
    QObject::connect(&owner, &TFrameReceiver::FrameReceived, &owner, [&](const TDeviceFrame &) {
        if (service.Close(peer.Address()))
            ++closed;
    });
    TFrameReceiver window;
    int raw = 0;
    QObject::connect(&window, &TFrameReceiver::RawReceived, &window,
                     [&](const QString &, const QByteArray &) { ++raw; });
    service.Send(QStringLiteral("00D6000100"), peer.Address(), TSendMode::Body, &window);
    peer.Receive();
    // Two frames in one datagram: the second forward is still queued when the first handler
    // closes the sender.
    peer.SendTo(FrameOf(QStringLiteral("00D2000102"), 1) + FrameOf(QStringLiteral("00D2000103"), 2),
                port, QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(kqtest::WaitUntil([&] { return closed == 1; }));
    EXPECT_EQ(service.FindSender(peer.Address()), nullptr);
    kqtest::WaitUntil([] { return false; }, 200ms); // let anything still queued run
    EXPECT_EQ(closed, 1);
    EXPECT_LE(forwards.size(), 2u);
}

} // namespace
