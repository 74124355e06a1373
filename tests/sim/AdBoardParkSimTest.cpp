// parksim's advertising boards on loopback: the device search answers type 04, the command
// port reassembles frames however TCP cuts them, answers 02 and the volume command, takes
// pictures, and the file port checks and stores uploads by a cleaned name.
#include "protocol/TAdvMessages.h"
#include "protocol/TFrameBuilder.h"
#include "protocol/TFrameCodec.h"
#include "support/TParkSim.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using kqtest::TParkSim;
using TBytes = std::vector<uint8_t>;

// A blocking TCP client standing in for the tool.
class TTcpPeer final
{
public:
    bool Connect(const QString &address, uint16_t port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        inet_pton(AF_INET, address.toLatin1().constData(), &addr.sin_addr);
        return ::connect(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0;
    }
    ~TTcpPeer()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    void Send(const TBytes &bytes)
    {
        ASSERT_EQ(::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    // What arrives within the timeout, as hex; stops at the first pause after some bytes.
    std::string Receive(int timeoutMs = 10000)
    {
        std::string hex;
        pollfd p{m_fd, POLLIN, 0};
        while (::poll(&p, 1, hex.empty() ? timeoutMs : 200) > 0) {
            uint8_t buffer[4096];
            const ssize_t got = ::recv(m_fd, buffer, sizeof(buffer), 0);
            if (got <= 0)
                break;
            hex += TFrameCodec::BytesToHex(buffer, static_cast<size_t>(got));
        }
        return hex;
    }
    // True when the board closed the connection within the timeout.
    bool ClosedByPeer(int timeoutMs = 10000)
    {
        pollfd p{m_fd, POLLIN, 0};
        uint8_t byte;
        return ::poll(&p, 1, timeoutMs) > 0 && ::recv(m_fd, &byte, 1, 0) <= 0;
    }

private:
    int m_fd = -1;
};

TBytes Bytes(const std::string &hex)
{
    return TFrameCodec::HexToBytes(hex, 1 << 20).bytes;
}

TBytes Concat(std::initializer_list<TBytes> parts)
{
    TBytes all;
    for (const TBytes &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

QJsonObject Advertising(TParkSim &sim, const QString &address)
{
    return sim.Board(address).value(QStringLiteral("advertising")).toObject();
}

int Counter(TParkSim &sim, const QString &address, const char *name)
{
    return Advertising(sim, address)
        .value(QStringLiteral("counters"))
        .toObject()
        .value(QLatin1String(name))
        .toInt(-1);
}

class AdBoardParkSim : public ::testing::Test
{
protected:
    void SetUp() override
    {
        address = TParkSim::LoopbackAddress(40);
        ASSERT_TRUE(sim.Start({QStringLiteral("--no-group"), QStringLiteral("--adboard"), address}))
            << sim.Error().toStdString();
    }
    TParkSim sim;
    QString address;
};

TEST_F(AdBoardParkSim, CommandStreamCutAnywhere)
{
    // The search reply says advertising board (type 04).
    EXPECT_EQ(sim.Board(address).value(QStringLiteral("type")).toString(), QStringLiteral("04"));

    TTcpPeer tool;
    ASSERT_TRUE(tool.Connect(address, 5000));
    TFrameBuilder b;
    const TBytes text = Bytes(b.BuildCommandFrame("80", "D5", "41", "52", "C4E3BAC3"));
    const TBytes idle = Bytes(b.BuildCommandFrame("80", "D6"));
    const TBytes heartbeat = Bytes("AA550100FE00008C1BAF");
    TBytes badCrc = Bytes(b.BuildCommandFrame("80", "DC"));
    badCrc[badCrc.size() - 2] ^= 0xFF;
    const TBytes falseHead = Bytes("AA550180020000123400"); // a head whose frame ends in 00
    const TBytes volume = Bytes(b.BuildCommandFrame("80", "D2", "02", "10"));
    const TBytes info = Bytes(b.BuildCommandFrame("80", "02", "00"));

    // Noise, then a frame in three pieces (each its own read), then several frames in one read.
    const TBytes first = Concat({Bytes("0102AA"), text});
    tool.Send(TBytes(first.begin(), first.begin() + 4));
    usleep(100 * 1000);
    tool.Send(TBytes(first.begin() + 4, first.begin() + 11));
    usleep(100 * 1000);
    tool.Send(TBytes(first.begin() + 11, first.end()));
    tool.Send(Concat({heartbeat, badCrc, idle, falseHead, Bytes("00000000000000"), volume}));

    // The volume reply: control 00, D2, length 1, payload 02.
    const TFrameFields reply = TFrameCodec::ParseFrame(tool.Receive());
    ASSERT_TRUE(reply.Ok()) << reply.why;
    EXPECT_EQ(reply.Body(), "00D2000102");

    tool.Send(info);
    const TFrameFields device = TFrameCodec::ParseFrame(tool.Receive());
    ASSERT_TRUE(device.Ok()) << device.why;
    EXPECT_EQ(device.command, "02");
    EXPECT_EQ(device.payload.substr(4, 2), "04");

    ASSERT_TRUE(sim.WaitForState([&](const QJsonArray &) {
        return Counter(sim, address, "frames") == 4;
    })) << QJsonDocument(Advertising(sim, address)).toJson().toStdString();
    const QJsonObject ad = Advertising(sim, address);
    const QJsonObject display = ad.value(QStringLiteral("display")).toObject();
    EXPECT_EQ(display.value(QStringLiteral("line1")).toObject().value(QStringLiteral("text")),
              QStringLiteral("你好"));
    EXPECT_EQ(display.value(QStringLiteral("idle")).toBool(), true);
    EXPECT_EQ(display.value(QStringLiteral("volume")).toObject().value(QStringLiteral("level")), 5);
    EXPECT_EQ(Counter(sim, address, "heartbeats"), 1);
    EXPECT_EQ(Counter(sim, address, "crcErrors"), 1);
    // "0102AA" before the first head, the false frame's 10 bytes and the 7 zeros.
    EXPECT_EQ(Counter(sim, address, "noiseBytes"), 3 + 10 + 7);
}

TEST_F(AdBoardParkSim, PictureMessageThenFrame)
{
    TTcpPeer tool;
    ASSERT_TRUE(tool.Connect(address, 5000));
    TBytes picture(70000);
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<uint8_t>(i * 7);
    const auto head = TAdvMessages::PictureHead(5, TAdvMessages::PictureType("C:\\a.PNG.jpg"),
                                                picture.size());
    const auto tail = TAdvMessages::PictureTail();
    TFrameBuilder b;
    // Head and the first bytes in one read; the tail and a frame behind it in another.
    tool.Send(Concat({TBytes(head.begin(), head.end()), TBytes(picture.begin(), picture.begin() + 5)}));
    usleep(100 * 1000);
    tool.Send(Concat({TBytes(picture.begin() + 5, picture.end()), TBytes(tail.begin(), tail.begin() + 1)}));
    usleep(100 * 1000);
    tool.Send(Concat({TBytes(tail.begin() + 1, tail.end()), Bytes(b.BuildCommandFrame("80", "DC"))}));

    ASSERT_TRUE(sim.WaitForState([&](const QJsonArray &) {
        return Counter(sim, address, "frames") == 1;
    }));
    const QJsonObject p =
        Advertising(sim, address).value(QStringLiteral("pictures")).toArray().at(0).toObject();
    EXPECT_EQ(p.value(QStringLiteral("type")), QStringLiteral("02"));
    EXPECT_EQ(p.value(QStringLiteral("complete")), true);
    EXPECT_EQ(p.value(QStringLiteral("md5")).toString().toLatin1(),
              QCryptographicHash::hash(QByteArrayView(reinterpret_cast<const char *>(picture.data()),
                                                      static_cast<qsizetype>(picture.size())),
                                       QCryptographicHash::Md5)
                  .toHex());
    EXPECT_EQ(Advertising(sim, address)
                  .value(QStringLiteral("display"))
                  .toObject()
                  .value(QStringLiteral("video")),
              true);
}

// Names come from the network: only a plain base name is stored; the stream goes on either way.
TEST_F(AdBoardParkSim, UploadsStoredByCleanNameOnly)
{
    const std::string content = "0123456789";
    const std::string md5 =
        QCryptographicHash::hash(QByteArray::fromStdString(content), QCryptographicHash::Md5)
            .toHex()
            .toStdString();
    struct Case
    {
        std::string name; // GBK bytes as they go into the header
        bool stored;
    };
    const Case cases[] = {
        {"ok.mp4", true},           {"a/b.txt", false},         {"a\\b.txt", false},
        {"..", false},              {"x..y", false},            {std::string("a\0b", 3), false},
        {"", false},                {"/etc/passwd", false},     {"\xCA\xD3\xC6\xB5.mp4", true},
    };
    TTcpPeer tool;
    ASSERT_TRUE(tool.Connect(address, 12021));
    for (const Case &c : cases) {
        TBytes header(128, 0);
        const TBytes fixed = Bytes("AA55010" "4D90076040" "0");
        std::copy(fixed.begin(), fixed.end(), header.begin());
        header[9] = static_cast<uint8_t>(c.name.size());
        std::copy(c.name.begin(), c.name.end(), header.begin() + 10);
        header[10 + c.name.size() + 3] = static_cast<uint8_t>(content.size());
        std::copy(md5.begin(), md5.end(), header.begin() + 14 + static_cast<long>(c.name.size()));
        tool.Send(Concat({header, TBytes(content.begin(), content.end())}));
    }
    // A wrong digest is stored but marked as not matching.
    const auto wrong = TAdvMessages::UploadHeader(2, 4, "wrong.bin", content.size(),
                                                  std::string(32, '0'));
    tool.Send(Concat({TBytes(wrong.begin(), wrong.end()), TBytes(content.begin(), content.end())}));

    const int total = static_cast<int>(std::size(cases)) + 1;
    ASSERT_TRUE(sim.WaitForState([&](const QJsonArray &) {
        return Counter(sim, address, "uploads") == total;
    })) << QJsonDocument(Advertising(sim, address)).toJson().toStdString();
    const QJsonArray uploads = Advertising(sim, address).value(QStringLiteral("uploads")).toArray();
    const QString store = Advertising(sim, address).value(QStringLiteral("store")).toString();
    for (int i = 0; i < total - 1; ++i) {
        const QJsonObject u = uploads.at(i).toObject();
        SCOPED_TRACE(QJsonDocument(u).toJson().toStdString());
        EXPECT_EQ(u.value(QStringLiteral("match")), true);
        EXPECT_EQ(u.value(QStringLiteral("stored")).isString(), cases[i].stored);
        EXPECT_EQ(u.value(QStringLiteral("refused")).isString(), !cases[i].stored);
    }
    EXPECT_EQ(uploads.at(total - 1).toObject().value(QStringLiteral("match")), false);
    // Nothing but the stored files (and the picture-less store) in the folder.
    QDir dir(store);
    EXPECT_EQ(dir.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{QStringLiteral("ok.mp4"), QStringLiteral("wrong.bin"),
                           QStringLiteral("视频.mp4")}));
    QFile stored(dir.filePath(QStringLiteral("视频.mp4")));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll().toStdString(), content);

    // A header that is not one ends the connection: nothing after it has a known length.
    const TBytes junk(128, 0x41);
    tool.Send(junk);
    EXPECT_TRUE(tool.ClosedByPeer());
}

} // namespace
