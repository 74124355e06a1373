// Decoding of device-information replies into TDeviceInfo, on replies as boards send them.
#include "transport/TDeviceService.h"

#include "TransportTestKit.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// result 00, status 00, type, address, mask, gateway, MAC, port, edition, lane state
QString Reply(const char *type, const char *edition = "01", const char *lane = "00000000")
{
    return QString(QStringLiteral("0000") + QString::fromLatin1(type)) +
           QStringLiteral("C0A8280F"
                          "FFFFFF00"
                          "C0A82801"
                          "001A2B3C4D5E"
                          "1388") +
           QString::fromLatin1(edition) + QString::fromLatin1(lane);
}

TEST(TDeviceService, QueryBodyIsTheSearchRequest)
{
    EXPECT_EQ(TDeviceService::QueryBody(), QStringLiteral("8FFF000100"));
    // Command and result must both match: each of the two refused pairs changes just one of them.
    EXPECT_TRUE(TDeviceService::IsDeviceInformation(QStringLiteral("FF"), QStringLiteral("00")));
    EXPECT_FALSE(TDeviceService::IsDeviceInformation(QStringLiteral("FF"), QStringLiteral("01")));
    EXPECT_FALSE(TDeviceService::IsDeviceInformation(QStringLiteral("02"), QStringLiteral("00")));
}

TEST(TDeviceService, DecodesEveryField)
{
    TDeviceService service;
    const auto info = service.Decode(Reply("03", "02"), QStringLiteral("192.168.40.15"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->ipAddress, QStringLiteral("192.168.40.15"));
    EXPECT_EQ(info->subnetMask, QStringLiteral("255.255.255.0"));
    EXPECT_EQ(info->gateway, QStringLiteral("192.168.40.1"));
    EXPECT_EQ(info->macAddress, QStringLiteral("001A2B3C4D5E"));
    EXPECT_EQ(info->port, 5000);
    EXPECT_EQ(info->typeCode, QStringLiteral("03"));
    EXPECT_EQ(info->typeName, QStringLiteral("显示屏主板"));
    EXPECT_EQ(info->editionCode, QStringLiteral("02"));
    EXPECT_EQ(info->edition, QStringLiteral("已授权版-四行屏"));
    EXPECT_EQ(info->laneStateCode, QString()); // only parking boards carry one
    // A decoded reply is returned and also kept in the service's list, where it stays until Clear.
    ASSERT_EQ(service.Devices().size(), 1u);
    service.Clear();
    EXPECT_TRUE(service.Devices().empty());
}

TEST(TDeviceService, TypesEditionsAndLaneStates)
{
    struct Case
    {
        // The first row of fields goes into the reply, the second is what the decoded device must
        // hold, and the third is what the static English lookups must give for the same codes.
        const char *type, *edition, *lane;
        const char *typeName, *editionText, *laneState;
        const char *typeNameEn, *editionEn, *laneStateEn;
    };
    // Each half of the lane state adds its own part: 00010002 gives entrance, then exit, while in
    // 00020077 the second half adds nothing. All zeros is a state of its own. Edition codes depend
    // on the type: 08 is a registration unit for type 00 but a licensed edition for type 02. Codes
    // without a text, such as edition 07 of type 03 or the type 0a, still decode and leave the
    // names empty.
    const Case cases[] = {
        {"00", "04", "00010002", "停车场主板", "简易IC与ID版", "-入口-出口", "parking board",
         "basic IC and ID edition", "-entrance-exit"},
        {"00", "FF", "00000000", "停车场主板", "未授权版", "未初始化", "parking board",
         "unlicensed edition", "not initialised"},
        {"00", "08", "000F0000", "停车场主板", "注册机", "-测试状态", "parking board",
         "registration unit", "-test mode"},
        {"00", "01", "00020077", "停车场主板", "专业版", "-出口", "parking board",
         "professional edition", "-exit"},
        {"01", "01", "00000000", "门禁主板", "专业版", "", "access control board",
         "professional edition", ""},
        {"02", "08", "00000000", "注册机主板", "已授权版", "", "registration board",
         "licensed edition", ""},
        {"03", "03", "00000000", "显示屏主板", "已授权版-竖屏", "", "display board",
         "licensed edition, vertical screen", ""},
        {"03", "07", "00000000", "显示屏主板", "", "", "display board", "", ""},
        {"04", "01", "00000000", "广告机主板", "", "", "advertising board", "", ""},
        {"05", "FF", "00000000", "机器人", "", "", "robot", "", ""},
        {"0a", "01", "00000000", "", "", "", "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.edition + " " + c.lane);
        TDeviceService service;
        // A peer text that is no address does not stop a reply whose own address is usable.
        const auto info = service.Decode(Reply(c.type, c.edition, c.lane), QStringLiteral("x"));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->typeName, QString::fromUtf8(c.typeName));
        EXPECT_EQ(info->edition, QString::fromUtf8(c.editionText));
        EXPECT_EQ(info->laneState, QString::fromUtf8(c.laneState));
        EXPECT_EQ(TDeviceInfo::TypeNameEnOf(info->typeCode), QString::fromUtf8(c.typeNameEn));
        // The lookup takes the type code too, because one edition code can have different texts
        // for different types.
        EXPECT_EQ(TDeviceInfo::EditionEnOf(info->typeCode, info->editionCode),
                  QString::fromUtf8(c.editionEn));
        // The lane state is read for parking boards only.
        EXPECT_EQ(TDeviceInfo::LaneStateEnOf(info->laneStateCode),
                  QString::fromUtf8(std::string_view(c.type) == "00" ? c.laneStateEn : ""));
    }
}

TEST(TDeviceService, ShortFailedAndBrokenReplies)
{
    kqtest::TLogCapture log;
    TDeviceService service;
    // Without port, edition and lane bytes: port 0, the rest empty.
    auto info = service.Decode(Reply("00").left(2 * 21), QStringLiteral("p"));
    // 21 bytes reach exactly to the end of the MAC, which is enough for a device.
    ASSERT_TRUE(info);
    // A missing port gives 0 and the device is kept, whereas port bytes of 0000 get the whole
    // reply dropped, as a later test checks.
    EXPECT_EQ(info->port, 0);
    EXPECT_EQ(info->edition, QString());
    EXPECT_EQ(info->laneStateCode, QString());
    // Lower-case hex is read as well.
    info = service.Decode(Reply("03").toLower(), QStringLiteral("p"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->macAddress, QStringLiteral("001A2B3C4D5E"));
    EXPECT_EQ(service.Devices().size(), 2u);

    // Status 01 (query failed), too short, not hex, empty: no device, nothing added.
    QString failed = Reply("03");
    // Index 3 is the second digit of the status byte, so the reply now starts with 0001.
    failed[3] = QLatin1Char('1');
    // Cut to 30 characters, the reply ends after the gateway and has no MAC. In the ZZ entry,
    // mid(6) skips the result, status and type digits, so the type byte alone is not hex.
    const QStringList bad = {failed, Reply("03").left(30),
                             QString(QStringLiteral("0000ZZ") + Reply("03").mid(6)), QString()};
    for (const QString &reply : bad) {
        SCOPED_TRACE(reply.toStdString());
        EXPECT_FALSE(service.Decode(reply, QStringLiteral("10.0.0.9")));
    }
    EXPECT_EQ(service.Devices().size(), 2u);
    // The failed query and the three broken replies are logged.
    EXPECT_TRUE(log.WaitFor(QStringLiteral("10.0.0.9 查询设备信息失败")));
    EXPECT_TRUE(log.WaitFor(QStringLiteral(" TDeviceService.GetIPAddr exception: "), 3));
}

TEST(TDeviceService, DecodesFrameForwards)
{
    TDeviceService service;
    // A frame body carries the command and length ahead of the payload: FF is the command, and
    // 001C is 28, the size of a full reply. The payload starts after these four bytes.
    const QString body = QStringLiteral("00FF001C") + Reply("03");
    const auto info =
        service.DecodeForward(kqtest::DeviceFrameOf(QStringLiteral("192.168.40.15"), body));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->ipAddress, QStringLiteral("192.168.40.15"));
    // Other frames are not device information: a QR code, an FF frame with result 01.
    const QString peer = QStringLiteral("10.0.0.2");
    EXPECT_FALSE(service.DecodeForward(kqtest::DeviceFrameOf(peer, QStringLiteral("80520002AB12"))));
    EXPECT_FALSE(service.DecodeForward(kqtest::DeviceFrameOf(peer, QStringLiteral("00FF00010100"))));
    EXPECT_FALSE(service.DecodeForward(TDeviceFrame{}));
    // The one entry comes from the first frame; the three refused ones added nothing.
    EXPECT_EQ(service.Devices().size(), 1u);
}

TEST(TDeviceService, RepliesNamingNoDeviceAddressOrPortZeroAreDropped)
{
    kqtest::TLogCapture log;
    struct TCase
    {
        const char *address; // payload bytes 3-6
        const char *port;    // payload bytes 22-23, "" for none
        const char *peer;
        // Whether Decode must return a device; rows with false are counted for the log check
        // below.
        bool listed;
    };
    const TCase cases[] = {
        {"C0A8280F", "1388", "192.0.2.7", true},   {"C0A8280F", "", "192.0.2.7", true},
        {"0A000001", "FFFF", "192.0.2.7", true},   {"00000000", "1388", "192.0.2.7", false},
        {"FFFFFFFF", "1388", "192.0.2.7", false},  {"E0000001", "1388", "192.0.2.7", false},
        {"7F000001", "1388", "192.0.2.7", false},  {"F0000001", "1388", "192.0.2.7", false},
        {"C0A8280F", "0000", "192.0.2.7", false},
        // A board simulated on this machine answers from loopback with its loopback address.
        {"7F000002", "1388", "127.0.0.2", true},  {"00000000", "1388", "127.0.0.2", false},
        {"FFFFFFFF", "1388", "127.0.0.2", false},
    };
    TDeviceService service;
    int dropped = 0;
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.address) + ":" + c.port);
        // Edition and lane bytes are left out in every row, so the outcome depends on address,
        // port and peer alone.
        const QString reply = QStringLiteral("000003") + QString::fromLatin1(c.address) +
                              QStringLiteral("FFFFFF00C0A82801001A2B3C4D5E") +
                              QString::fromLatin1(c.port);
        EXPECT_EQ(service.Decode(reply, QString::fromLatin1(c.peer)).has_value(), c.listed);
        dropped += c.listed ? 0 : 1;
    }
    EXPECT_EQ(service.Devices().size(), 4u);
    // Eight of the twelve rows are dropped, so eight such lines are expected.
    EXPECT_TRUE(log.WaitFor(QStringLiteral(": not a device address, answer dropped: "), dropped));
    // The line names the sender first, then the address and port the reply claimed: 7F000001 and
    // 1388 in readable form.
    EXPECT_EQ(log.Count(QStringLiteral("192.0.2.7: not a device address, answer dropped: 127.0.0.1:5000")), 1);
    EXPECT_TRUE(log.WaitFor(QStringLiteral("answer dropped: 255.255.255.255:5000")));
    EXPECT_TRUE(log.WaitFor(QStringLiteral("answer dropped: 192.168.40.15:0")));
}

// The service keeps what the protocol's decoder gives, field for field, and refuses what it
// refuses (ledctl's own search decodes with the protocol's decoder alone).
TEST(TDeviceService, KeepsWhatTheProtocolDecoderGives)
{
    kqtest::TLogCapture log;
    // Five replies decode, including the unknown type and the one that ends after the MAC. Four do
    // not: no MAC, status 01, a type byte that is not hex, and an empty text.
    const QStringList replies = {Reply("00", "04", "00010002"), Reply("03", "02"),
                                 Reply("05"), Reply("0a").toLower(), Reply("00").left(2 * 21),
                                 Reply("03").left(30), QStringLiteral("0001") + Reply("03").mid(4),
                                 QStringLiteral("0000ZZ") + Reply("03").mid(6), QString()};
    for (const QString &reply : replies) {
        SCOPED_TRACE(reply.toStdString());
        TDeviceService service;
        const auto info = service.Decode(reply, QStringLiteral("192.0.2.7"));
        // The same text and peer go straight to the protocol's decoder, so a difference would come
        // from the service's own handling.
        const TDeviceReplyResult plain =
            TDeviceReply::Decode(reply.toStdString(), "192.0.2.7");
        // Both must agree on acceptance before fields are compared; a refused reply has no info to
        // read, so the loop moves on.
        ASSERT_EQ(info.has_value(), plain.Ok());
        if (!info)
            continue;
        const TDeviceRecord &d = plain.device;
        EXPECT_EQ(info->ipAddress.toStdString(), d.ipAddress);
        EXPECT_EQ(info->subnetMask.toStdString(), d.subnetMask);
        EXPECT_EQ(info->gateway.toStdString(), d.gateway);
        EXPECT_EQ(info->macAddress.toStdString(), d.macAddress);
        EXPECT_EQ(info->port, d.port);
        EXPECT_EQ(info->typeCode.toStdString(), d.typeCode);
        // toStdString gives UTF-8, so the Chinese texts are compared byte for byte with the
        // record's.
        EXPECT_EQ(info->typeName.toStdString(), d.typeName);
        EXPECT_EQ(info->editionCode.toStdString(), d.editionCode);
        EXPECT_EQ(info->edition.toStdString(), d.edition);
        EXPECT_EQ(info->laneStateCode.toStdString(), d.laneStateCode);
        EXPECT_EQ(info->laneState.toStdString(), d.laneState);
    }
}

} // namespace
