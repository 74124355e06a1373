// The parksim program on loopback (no root needed): it answers the unicast search of each
// board, follows control commands, writes its state file, survives hostile datagrams and ends
// cleanly on SIGTERM.
#include "protocol/TFrameBuilder.h"
#include "protocol/TFrameCodec.h"
#include "support/TParkSim.h"

#include <QJsonArray>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using kqtest::TParkSim;

// A plain UDP socket on 127.0.0.1 standing in for the tool.
class TPeerSocket final
{
public:
    // sin_port stays zero, so the kernel picks a free port. Boards answer to the source address of
    // a datagram, which is how replies find this socket without its port being known here.
    TPeerSocket()
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr));
    }
    ~TPeerSocket() { ::close(m_fd); }

    // The socket is not connected: the target goes with each datagram, so one socket can talk to
    // several boards, and Receive takes whatever comes next from whichever board.
    void Send(const std::vector<uint8_t> &bytes, const QString &to, uint16_t port = 5000)
    {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        inet_pton(AF_INET, to.toLatin1().constData(), &addr.sin_addr);
        ::sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr *>(&addr),
                 sizeof(addr));
    }
    void SendText(const std::string &frame, const QString &to)
    {
        Send(TFrameCodec::HexToBytes(frame).bytes, to);
    }
    // The next datagram as hex text, empty after the timeout.
    std::string Receive(int timeoutMs = 10000)
    {
        // poll bounds the wait; recv alone would block the test for good when a board keeps
        // silent. A timeout, an error and an empty datagram all come back as the empty string, and
        // a datagram over 2048 bytes would be cut to the buffer.
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return {};
        uint8_t buffer[2048];
        const ssize_t got = ::recv(m_fd, buffer, sizeof(buffer), 0);
        return got > 0 ? TFrameCodec::BytesToHex(buffer, static_cast<size_t>(got)) : std::string();
    }

private:
    int m_fd = -1;
};

TEST(ParkSimProcess, AnswersTwoBoardsAndFollowsControlCommands)
{
    // The tests here use different numbers (2 and 3, then 4, then 5), so that none asks for an
    // address another may still hold.
    const QString a = TParkSim::LoopbackAddress(2);
    const QString b = TParkSim::LoopbackAddress(3);
    TParkSim sim;
    ASSERT_TRUE(
        sim.Start({QStringLiteral("--no-group"), QStringLiteral("--board"), a,
                   QStringLiteral("--board"), b + QStringLiteral(",type=00,lane=00010002")}))
        << sim.Error().toStdString();
    ASSERT_EQ(sim.Boards().size(), 2);

    TPeerSocket tool;
    for (const QString &board : {a, b}) {
        tool.SendText("AA55018FFF0001003480AF", board);
        EXPECT_EQ(tool.Receive(), "AA550140FF00008C11AF");
        const TFrameFields info = TFrameCodec::ParseFrame(tool.Receive());
        ASSERT_TRUE(info.Ok()) << info.why;
        // Two hex digits make one byte: position 4 is the type, after result and status, and
        // position 48 starts the four bytes of lane state. Board a was started without options and
        // shows 03 and 00000000.
        EXPECT_EQ(info.payload.substr(4, 2), board == a ? "03" : "00");
        EXPECT_EQ(info.payload.substr(48, 8), board == a ? "00000000" : "00010002");
    }
    EXPECT_TRUE(sim.WaitForLine(QStringLiteral("rx ") + b));

    // A QR code to the last peer, in GBK.
    EXPECT_EQ(sim.Command(QStringLiteral("qr ") + a + QStringLiteral(" 停车费 5元")),
              QStringLiteral("ok"));
    const TFrameFields qr = TFrameCodec::ParseFrame(tool.Receive());
    ASSERT_TRUE(qr.Ok());
    EXPECT_EQ(qr.command, "52");
    // CDA3 B3B5 B7D1 are the first three characters, 20 the space, 35 the digit 5 and D4AA the
    // last character.
    EXPECT_EQ(qr.payload, "CDA3B3B5B7D12035D4AA");

    // Faults and settings by command; bad commands are refused with a reason.
    EXPECT_EQ(sim.Command(QStringLiteral("fault 2 silent on")), QStringLiteral("ok"));
    // Commands count boards from 1 and the state array from 0, so fault 2 shows up in boards[1].
    EXPECT_TRUE(sim.WaitForState([&](const QJsonArray &boards) {
        return boards[1][QStringLiteral("faults")][QStringLiteral("silent")].toBool();
    }));
    tool.SendText(TFrameBuilder::FrameText(9, "80", "D6", ""), b);
    // Silence can only be shown by sitting out the timeout, hence 1500 ms in place of the default
    // 10 s.
    EXPECT_EQ(tool.Receive(1500), "");
    EXPECT_TRUE(sim.Command(QStringLiteral("fault 2 loud on")).startsWith(QLatin1String("error")));
    EXPECT_TRUE(sim.Command(QStringLiteral("qr 9 x")).startsWith(QLatin1String("error")));
    EXPECT_TRUE(sim.Command(QStringLiteral("jump")).startsWith(QLatin1String("error")));
    // Values a fault cannot hold, and a line too long to take, get one refusal each.
    EXPECT_TRUE(
        sim.Command(QStringLiteral("fault 1 drop nan")).startsWith(QLatin1String("error")));
    // 2 << 20 is 2097152 characters. The plain ok for the next command then shows that no second
    // refusal for this line was waiting to be read.
    EXPECT_EQ(sim.Command(QStringLiteral("qr 1 ") + QString(2 << 20, u'x')),
              QStringLiteral("error: control line too long"));
    EXPECT_EQ(sim.Command(QStringLiteral("state")), QStringLiteral("ok"));
    EXPECT_EQ(sim.Command(QStringLiteral("fault 1 drop 0.5")), QStringLiteral("ok"));

    EXPECT_EQ(sim.Stop(), 0);
}

TEST(ParkSimProcess, HostileDatagramsDoNotStopIt)
{
    const QString a = TParkSim::LoopbackAddress(4);
    TParkSim sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--no-group"), QStringLiteral("--board"), a}))
        << sim.Error().toStdString();
    TPeerSocket tool;
    tool.Send({}, a);
    tool.Send(std::vector<uint8_t>(65000, 0xAA), a);
    // The length field claims FFFF, 65535 bytes, while a single byte 41 follows.
    std::vector<uint8_t> lying = {0xAA, 0x55, 0x01, 0x80, 0xD5, 0xFF, 0xFF, 0x41};
    tool.Send(lying, a);
    tool.SendText(TFrameBuilder::FrameText(3, "80", "D5", "4125FFFF80FE"), a); // not GBK
    tool.SendText(TFrameBuilder::FrameText(4, "80", "D2", ""), a);             // no sub-command
    tool.SendText(TFrameBuilder::FrameText(5, "80", "D4", "01"), a);           // short clock
    // The first answer belongs to sequence 3, so the empty, the huge and the lying datagram drew
    // none. The three bad payloads are still acknowledged, because the frames around them are well
    // formed.
    EXPECT_EQ(tool.Receive(), TFrameBuilder::FrameText(3, "40", "D5", ""));
    EXPECT_EQ(tool.Receive(), TFrameBuilder::FrameText(4, "40", "D2", ""));
    EXPECT_EQ(tool.Receive(), TFrameBuilder::FrameText(5, "40", "D4", ""));
    tool.SendText("AA550100FE00008C1BAF", a);
    EXPECT_EQ(tool.Receive(), "AA550100FE00008C1BAF");
    EXPECT_TRUE(sim.Running());
    EXPECT_EQ(sim.Stop(), 0);
    // The state file was written whole at the end.
    EXPECT_EQ(sim.Board(a)[QStringLiteral("counters")][QStringLiteral("heartbeats")].toInt(), 1);
}

TEST(ParkSimProcess, RefusesBadArgumentsAndTakenAddresses)
{
    TParkSim bad;
    EXPECT_FALSE(bad.Start({QStringLiteral("--board"), QStringLiteral("300.1.1.1")}, {}, 5000));
    const QString a = TParkSim::LoopbackAddress(5);
    // first lives to the end of the scope and so holds the address while second tries to take it.
    TParkSim first;
    ASSERT_TRUE(first.Start({QStringLiteral("--no-group"), QStringLiteral("--board"), a}));
    TParkSim second;
    EXPECT_FALSE(
        second.Start({QStringLiteral("--no-group"), QStringLiteral("--board"), a}, {}, 5000));
}

} // namespace
