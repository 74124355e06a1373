// The UDP transport against simulated boards: device search (also through a second network
// card), acknowledgements, one resend, giving up, duplicates, the online flag, QR codes from a
// board, and acknowledgements through the search sender. Multicast and several interfaces run
// in a private network namespace (root); the unicast cases run on loopback without root.
#include "TransportTestKit.h"
#include "protocol/TDisplayCommands.h"
#include "protocol/TDisplayReplies.h"
#include "protocol/TFrameBuilder.h"
#include "protocol/TFrameCodec.h"
#include "support/TParkSim.h"
#include "support/TestEnv.h"
#include "transport/TDeviceService.h"
#include "transport/TFrameReceiver.h"
#include "transport/TUDPServerSendWrapper.h"
#include "transport/TUDPService.h"

#include <QJsonArray>
#include <gtest/gtest.h>
#include <random>
#include <unistd.h>

namespace {

using kqtest::TParkSim;
using kqtest::WaitUntil;
using namespace std::chrono_literals;

QString S(const char *utf8)
{
    return QString::fromUtf8(utf8);
}
QString S(const std::string &utf8)
{
    return QString::fromStdString(utf8);
}

// The tool's side: a service whose owner collects every frame forward and online change.
struct TTool
{
    TTool()
    {
        QObject::connect(&receiver, &TFrameReceiver::FrameReceived, &receiver,
                         [this](const TDeviceFrame &frame) {
                             received.push_back(frame);
                             frames << frame.PeerText();
                         });
        QObject::connect(&service, &TUDPService::OnlineChanged, &receiver,
                         [this](const QString &address, bool online) {
                             onlineChanges << address + (online ? S(" up") : S(" down"));
                         });
    }

    // A gate sender (heartbeat on) for the address; another hint when a port is taken by a
    // test running beside this one.
    bool OpenGate(const QString &address)
    {
        std::mt19937 random(static_cast<unsigned>(::getpid()));
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (service.OpenSender(address, 1 + static_cast<int>(random() % 99), TSocketType::Unicast))
                return true;
        }
        return false;
    }

    int FramesWithCommand(const QString &command) const
    {
        int n = 0;
        for (const QString &f : frames)
            n += f.section(S("--"), 1).mid(2, 2) == command ? 1 : 0;
        return n;
    }

    TFrameReceiver receiver;
    TUDPService service{&receiver};
    std::vector<TDeviceFrame> received;
    QStringList frames; // their "peer--body" texts
    QStringList onlineChanges;
};

QString Line(const QJsonObject &board, int line)
{
    return board[S("lines")].toArray()[line - 1].toObject()[S("text")].toString();
}

// Multicast on loopback inside the private namespace.
bool LoopbackMulticast()
{
    return kqtest::Shell("ip link set lo multicast on") == 0 &&
           kqtest::Shell("ip route replace 224.0.0.0/4 dev lo") == 0;
}

// A named network namespace for the far side of veth pairs; removed again at the end.
class TFarNamespace final
{
public:
    TFarNamespace() : m_name("kqsim" + std::to_string(::getpid()))
    {
        kqtest::Shell("ip netns del " + m_name + " 2>/dev/null");
        m_ok = kqtest::Shell("ip netns add " + m_name) == 0;
    }
    ~TFarNamespace() { kqtest::Shell("ip netns del " + m_name); }
    bool Ok() const { return m_ok; }
    QString Name() const { return S(m_name); }
    // A veth pair: `near` here with nearAddress, `far` in the namespace with farAddress.
    bool Link(const std::string &nearIf, const std::string &nearAddress, const std::string &farIf,
              const std::string &farAddress)
    {
        return kqtest::Shell("ip link add " + nearIf + " type veth peer name " + farIf + " netns " +
                             m_name) == 0 &&
               kqtest::Shell("ip addr add " + nearAddress + " dev " + nearIf) == 0 &&
               kqtest::Shell("ip link set " + nearIf + " up") == 0 &&
               kqtest::Shell("ip netns exec " + m_name +
                             " sh -c 'ip link set lo up && ip addr add " + farAddress + " dev " +
                             farIf + " && ip link set " + farIf + " up'") == 0;
    }

private:
    std::string m_name;
    bool m_ok = false;
};

// Sends the device search and decodes replies until `count` devices answered.
std::vector<TDeviceInfo> Search(TTool &tool, size_t count)
{
    TDeviceService devices;
    int decoded = 0;
    EXPECT_TRUE(tool.service.SendAuto(TDeviceService::QueryBody(), S("224.211.6.29"), 0,
                                      S("查找通道控制板"), &tool.receiver));
    WaitUntil([&] {
        for (; decoded < static_cast<int>(tool.received.size()); ++decoded)
            devices.DecodeForward(tool.received[decoded]);
        return devices.Devices().size() >= count;
    });
    return devices.Devices();
}

TEST(TransportParkSim, SearchFindsTwoBoards)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    ASSERT_TRUE(LoopbackMulticast());
    TParkSim sim;
    ASSERT_TRUE(sim.Start({S("--board"), S("127.0.0.2"), S("--board"),
                           S("127.0.0.3,type=00,edition=04,lane=00010002,mac=0011223344AA")}))
        << sim.Error().toStdString();
    TTool tool;
    const auto found = Search(tool, 2);
    ASSERT_EQ(found.size(), 2u);
    std::map<QString, TDeviceInfo> byAddress;
    for (const auto &info : found)
        byAddress[info.ipAddress] = info;
    ASSERT_EQ(byAddress.count(S("127.0.0.2")), 1u);
    ASSERT_EQ(byAddress.count(S("127.0.0.3")), 1u);
    EXPECT_EQ(byAddress[S("127.0.0.2")].typeName, S("显示屏主板"));
    EXPECT_EQ(byAddress[S("127.0.0.2")].port, 5000);
    const TDeviceInfo &parking = byAddress[S("127.0.0.3")];
    EXPECT_EQ(parking.typeName, S("停车场主板"));
    EXPECT_EQ(parking.macAddress, S("0011223344AA"));
    EXPECT_EQ(parking.edition, S("简易IC与ID版"));
    EXPECT_EQ(parking.laneState, S("-入口-出口"));
    // Both boards heard the request through the group.
    EXPECT_TRUE(sim.WaitForLine(S("rx 127.0.0.2 ")));
    EXPECT_TRUE(sim.WaitForLine(S("group AA55018FFF0001003480AF")));
}

// 200 boards answer a search at once (an acknowledgement and their information each, 400
// datagrams in a burst): the searcher's receive buffer holds them, so every search in a row
// finds every board.
TEST(TransportParkSim, SearchOf200BoardsFindsEveryBoardEveryTime)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    ASSERT_TRUE(LoopbackMulticast());
    TParkSim sim;
    sim.WithoutStateFile();
    ASSERT_TRUE(sim.Start({S("--boards"), S("200"), S("--first"), S("127.0.1.1")}))
        << sim.Error().toStdString();
    for (int search = 1; search <= 10; ++search) {
        TTool tool; // a new search sender each time, as the search window makes one
        EXPECT_EQ(Search(tool, 200).size(), 200u) << "search " << search;
    }
}

TEST(TransportParkSim, SearchFindsABoardBehindTheSecondInterface)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    TFarNamespace far;
    ASSERT_TRUE(far.Ok());
    ASSERT_TRUE(far.Link("kqt1", "10.71.1.1/24", "kqp1", "10.71.1.2/24"));
    ASSERT_TRUE(far.Link("kqt2", "10.71.2.1/24", "kqp2", "10.71.2.2/24"));
    // The group route names only the first card: the search must go out of every card itself.
    ASSERT_EQ(kqtest::Shell("ip route replace 224.0.0.0/4 dev kqt1"), 0);
    TParkSim sim;
    // The second board answers to the reply group (224.211.6.28, the searcher's port + 2),
    // which the search sender must hear on the second card too.
    ASSERT_TRUE(sim.Start(
        {S("--board"), S("10.71.1.2"), S("--board"), S("10.71.2.2,searchreply=group")}, far.Name()))
        << sim.Error().toStdString();
    TTool tool;
    const auto found = Search(tool, 2);
    QStringList addresses;
    for (const auto &info : found)
        addresses << info.ipAddress;
    addresses.sort();
    EXPECT_EQ(addresses, QStringList({S("10.71.1.2"), S("10.71.2.2")}));
    EXPECT_TRUE(sim.WaitForLine(S("device information sent to 224.211.6.28:")));
    sim.Stop();
}

TEST(TransportParkSim, AcknowledgementThroughTheSearchSenderGoesToTheGroup)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    ASSERT_TRUE(LoopbackMulticast());
    TParkSim sim;
    ASSERT_TRUE(sim.Start({S("--board"), S("127.0.0.2")})) << sim.Error().toStdString();
    TTool tool;
    ASSERT_EQ(Search(tool, 1).size(), 1u);
    // The board's last peer is now the search sender: its QR frame asks for an
    // acknowledgement, which that multicast sender sends to the group, port 5000.
    EXPECT_TRUE(sim.Command(S("qr 1 ") + S("扫码付款")).startsWith(S("ok")));
    EXPECT_TRUE(sim.WaitForState([](const QJsonArray &boards) {
        const QJsonObject ack = boards[0][S("lastAck")].toObject();
        return ack[S("via")].toString() == S("group") && ack[S("command")].toString() == S("52") &&
               ack[S("waited")].toBool();
    })) << sim.Lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(WaitUntil([&] { return tool.FramesWithCommand(S("52")) == 1; }));
}

class TransportParkSimLoopback : public ::testing::Test
{
protected:
    void SetUp() override
    {
        address = TParkSim::LoopbackAddress(2);
        ASSERT_TRUE(sim.Start({S("--no-group"), S("--board"), address}))
            << sim.Error().toStdString();
        ASSERT_TRUE(tool.OpenGate(address));
        sender = tool.service.FindSender(address);
        ASSERT_NE(sender, nullptr);
    }

    bool Send(const std::string &frame)
    {
        return tool.service.Send(S(frame), address, TSendMode::Frame, &tool.receiver);
    }
    // The frame as the sender transmits it (same text: built anew from its body).
    static QString Ack(const std::string &frame)
    {
        return S(TFrameBuilder::FrameText(
            static_cast<uint8_t>(std::stoi(frame.substr(4, 2), nullptr, 16)), "40",
            frame.substr(8, 2), ""));
    }

    kqtest::TLogCapture log;
    TParkSim sim;
    TTool tool;
    QString address;
    TUDPServerSendWrapper *sender = nullptr;
    TDisplayCommands commands;
};

TEST_F(TransportParkSimLoopback, CommandIsAcknowledged)
{
    const std::string frame = commands.ShowText(1, TDisplayMode::Fixed, "欢迎光临");
    ASSERT_TRUE(Send(frame));
    EXPECT_TRUE(sim.WaitForState(
        [&](const QJsonArray &) { return Line(sim.Board(address), 1) == S("欢迎光临"); }));
    // The tool read the board's acknowledgement and the frame left the queue.
    EXPECT_TRUE(log.WaitFor(S("Read data: ") + Ack(frame)));
    EXPECT_TRUE(WaitUntil([&] { return sender->QueueLength() == 0; }));
    EXPECT_EQ(log.Count(S("第 1 次发送")), 0);
    EXPECT_EQ(log.Count(S("注意,重发")), 0);
    // An acknowledgement is never forwarded.
    EXPECT_EQ(tool.FramesWithCommand(S("D5")), 0);
}

TEST_F(TransportParkSimLoopback, OneDroppedDatagramIsSentAgain)
{
    ASSERT_TRUE(sim.Command(S("fault 1 dropnext 1")).startsWith(S("ok")));
    const std::string frame = commands.ShowText(2, TDisplayMode::Temporary, "请稍候");
    ASSERT_TRUE(Send(frame));
    int at = 0;
    const auto dropped = sim.WaitForLine(S(frame) + S(" dropped"), &at);
    ASSERT_TRUE(dropped);
    const auto second = sim.WaitForLine(S(frame) + S(" acknowledged"), &at);
    ASSERT_TRUE(second) << sim.Lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log.WaitFor(S("第 1 次发送")));
    EXPECT_TRUE(sim.WaitForState(
        [&](const QJsonArray &) { return Line(sim.Board(address), 2) == S("请稍候"); }));
    EXPECT_TRUE(WaitUntil([&] { return sender->QueueLength() == 0; }));
    EXPECT_EQ(log.Count(S("注意,重发")), 0);
}

TEST_F(TransportParkSimLoopback, GivesUpAfterTheSecondTransmissionAndEmptiesTheQueue)
{
    ASSERT_TRUE(sim.Command(S("fault 1 dropnext 2")).startsWith(S("ok")));
    const std::string first = commands.ShowText(1, TDisplayMode::Fixed, "one");
    const std::string behind = commands.ShowText(2, TDisplayMode::Fixed, "two");
    ASSERT_TRUE(Send(first));
    ASSERT_TRUE(Send(behind));
    EXPECT_TRUE(
        log.WaitFor(S("注意,重发 2 次都没有应答,IP: ") + address + S(" --data:") + S(first)));
    EXPECT_TRUE(WaitUntil([&] { return sender->QueueLength() == 0; }));
    // The sender goes on with what is queued later; the frame that waited behind the given-up
    // one was dropped with it and never reached the board.
    const std::string later = commands.ShowText(3, TDisplayMode::Fixed, "three");
    ASSERT_TRUE(Send(later));
    EXPECT_TRUE(sim.WaitForState(
        [&](const QJsonArray &) { return Line(sim.Board(address), 3) == S("three"); }));
    const QStringList lines = sim.Lines();
    EXPECT_EQ(lines.filter(S(first) + S(" dropped")).size(), 2);
    EXPECT_TRUE(lines.filter(S(behind)).isEmpty());
    EXPECT_EQ(Line(sim.Board(address), 2), QString());
}

TEST_F(TransportParkSimLoopback, QrCodeIsForwardedAndItsDuplicateIsAcknowledgedButNotForwarded)
{
    // The heartbeat made the sender the board's last peer.
    ASSERT_TRUE(sim.WaitForState(
        [&](const QJsonArray &) { return !sim.Board(address)[S("lastPeer")].isNull(); }));
    ASSERT_TRUE(sim.Command(S("fault 1 duplicate on")).startsWith(S("ok")));
    ASSERT_TRUE(sim.Command(S("qr 1 京A12345 付款 8.50元")).startsWith(S("ok")));
    // Both copies are acknowledged.
    EXPECT_TRUE(sim.WaitForState([&](const QJsonArray &) {
        return sim.Board(address)[S("counters")][S("acksReceived")].toInt() >= 2;
    }));
    EXPECT_TRUE(log.WaitFor(S("重复包，不处理业务")));
    // A later command, acknowledged, is a sync point: anything forwarded before it has
    // arrived by the time its acknowledgement was read.
    ASSERT_TRUE(sim.Command(S("fault 1 clear")).startsWith(S("ok")));
    const std::string idle = commands.Idle();
    ASSERT_TRUE(Send(idle));
    ASSERT_TRUE(log.WaitFor(S("Read data: ") + Ack(idle)));
    ASSERT_TRUE(WaitUntil([&] { return tool.FramesWithCommand(S("52")) >= 1; }));
    WaitUntil([] { return false; }, 200ms);
    ASSERT_EQ(tool.FramesWithCommand(S("52")), 1);

    const auto qr = std::find_if(tool.received.begin(), tool.received.end(),
                                 [](const TDeviceFrame &f) { return f.Command() == S("52"); });
    ASSERT_NE(qr, tool.received.end());
    EXPECT_EQ(qr->peer, address);
    const auto text = TDisplayReplies::QrCodeText(qr->frame);
    ASSERT_TRUE(text);
    EXPECT_EQ(S(*text), S("京A12345 付款 8.50元"));
}

TEST_F(TransportParkSimLoopback, OnlineFlagFollowsHeartbeatReplies)
{
    EXPECT_TRUE(WaitUntil([&] { return tool.service.IsOnline(address); }));
    ASSERT_TRUE(sim.Command(S("fault 1 silent on")).startsWith(S("ok")));
    EXPECT_TRUE(WaitUntil([&] { return !tool.service.IsOnline(address); }, 20s));
    ASSERT_TRUE(sim.Command(S("fault 1 silent off")).startsWith(S("ok")));
    EXPECT_TRUE(WaitUntil([&] { return tool.service.IsOnline(address); }, 20s));
    EXPECT_TRUE(WaitUntil([&] { return tool.onlineChanges.size() >= 3; }));
    EXPECT_EQ(tool.onlineChanges,
              QStringList({address + S(" up"), address + S(" down"), address + S(" up")}));
}

} // namespace
