// The decoding of device-information replies (the search's answers) shared by the transport
// and ledctl's own search: whole replies of every board type, and replies cut short, failed,
// not hex or naming no device address.
#include "protocol/TDeviceNames.h"
#include "protocol/TDeviceReply.h"

#include <gtest/gtest.h>

namespace {

using TOutcome = TDeviceReplyResult::TOutcome;

// result 00, status 00, type, address 192.168.40.15, mask, gateway, MAC, port 5000, edition,
// lane state
std::string Reply(const std::string &type, const std::string &edition = "01",
                  const std::string &lane = "00000000")
{
    // By payload byte: result 0, status 1, type 2, address 3 to 6, mask 7 to 10, gateway 11 to 14,
    // MAC 15 to 20, port 21 and 22, edition 23, lane state 24 to 27. The table below cuts and
    // damages replies at these offsets, so a change here moves its expected byte numbers too.
    return "0000" + type + "C0A8280F" + "FFFFFF00" + "C0A82801" + "001A2B3C4D5E" + "1388" +
           edition + lane;
}

TEST(TDeviceReply, QueryBodyIsTheSearchRequest)
{
    EXPECT_EQ(TDeviceReply::QueryBody, "8FFF000100");
    // Both values have to match, and the case of the hex digits does not count.
    EXPECT_TRUE(TDeviceReply::IsDeviceInformation("FF", "00"));
    EXPECT_TRUE(TDeviceReply::IsDeviceInformation("ff", "00"));
    EXPECT_FALSE(TDeviceReply::IsDeviceInformation("FF", "01"));
    EXPECT_FALSE(TDeviceReply::IsDeviceInformation("02", "00"));
    EXPECT_FALSE(TDeviceReply::IsDeviceInformation("", ""));
}

TEST(TDeviceReply, DecodesEveryField)
{
    // The lane state is read as two groups of four digits, each with its own text: 0001 gives
    // "-入口" and 0002 gives "-出口", joined in that order. Port 1388 hex is 5000.
    const TDeviceReplyResult r = TDeviceReply::Decode(Reply("00", "04", "00010002"), "192.168.40.15");
    // An ASSERT stops the test here, since the field checks below mean nothing for a refused
    // reply.
    ASSERT_EQ(r.outcome, TOutcome::Device) << r.why;
    const TDeviceRecord &d = r.device;
    EXPECT_EQ(d.ipAddress, "192.168.40.15");
    EXPECT_EQ(d.subnetMask, "255.255.255.0");
    EXPECT_EQ(d.gateway, "192.168.40.1");
    EXPECT_EQ(d.macAddress, "001A2B3C4D5E");
    EXPECT_EQ(d.port, 5000);
    EXPECT_EQ(d.typeCode, "00");
    EXPECT_EQ(d.typeName, "停车场主板");
    EXPECT_EQ(d.editionCode, "04");
    EXPECT_EQ(d.edition, "简易IC与ID版");
    EXPECT_EQ(d.laneStateCode, "00010002");
    EXPECT_EQ(d.laneState, "-入口-出口");
    EXPECT_TRUE(r.why.empty());
}

// Shows which damage a reply survives. The first 21 bytes, up to the end of the MAC, are required;
// port, edition and lane state may be absent and then stay 0 or empty. A port that is present must
// be valid: a reply without one is still a device, but one with port 0000 is refused.
TEST(TDeviceReply, ReplyTable)
{
    struct TCase
    {
        const char *name;
        std::string payload;
        const char *peer;
        TOutcome outcome;
        const char *why;       // for what is refused
        // Chinese type text, which is empty for a type code that has no name, such as 0A.
        const char *typeName;  // for a device
        const char *edition;   // edition + lane state texts
        int port;
    };
    const std::string whole = Reply("03", "02");
    std::string failed = whole;
    // Digit 3 is the low digit of byte 1, so the status becomes 01, the value that means the query
    // failed.
    failed[3] = '1';
    std::string badMac = whole;
    // Digit 32 is the high digit of byte 16, inside the MAC, which is the byte number the expected
    // reason names.
    badMac[32] = 'G';
    std::string badStatus = whole; // the status byte is only compared with 01, never read
    badStatus[2] = 'Z';
    const TCase cases[] = {
        {"display board", whole, "192.0.2.7", TOutcome::Device, "", "显示屏主板", "已授权版-四行屏", 5000},
        {"lower case", Reply("03", "0f"), "192.0.2.7", TOutcome::Device, "", "显示屏主板", "", 5000},
        {"parking, uninitialised", Reply("00", "ff", "00000000"), "192.0.2.7", TOutcome::Device, "",
         "停车场主板", "未授权版未初始化", 5000},
        {"parking, lane cut short", Reply("00", "08", "000F00"), "192.0.2.7", TOutcome::Device, "",
         "停车场主板", "注册机", 5000},
        {"robot keeps no edition", Reply("05", "FF"), "192.0.2.7", TOutcome::Device, "", "机器人", "", 5000},
        {"unknown type", Reply("0A"), "192.0.2.7", TOutcome::Device, "", "", "", 5000},
        {"without port", whole.substr(0, 21 * 2), "192.0.2.7", TOutcome::Device, "", "显示屏主板", "", 0},
        {"without edition", whole.substr(0, 23 * 2), "192.0.2.7", TOutcome::Device, "", "显示屏主板", "", 5000},
        {"odd digit after the port", whole.substr(0, 23 * 2 + 1), "192.0.2.7", TOutcome::Device, "",
         "显示屏主板", "", 5000},
        {"status byte not hex", badStatus, "192.0.2.7", TOutcome::Device, "", "显示屏主板", "已授权版-四行屏", 5000},
        {"long tail not read", whole + std::string(400, 'Z'), "192.0.2.7", TOutcome::Device, "",
         "显示屏主板", "已授权版-四行屏", 5000},
        {"query failed", failed, "192.0.2.7", TOutcome::QueryFailed, "", "", "", 0},
        {"empty", "", "192.0.2.7", TOutcome::Malformed, "reply too short: 0 bytes", "", "", 0},
        {"result byte only", "00", "192.0.2.7", TOutcome::Malformed, "reply too short: 1 bytes", "", "", 0},
        {"cut in the MAC", whole.substr(0, 20 * 2), "192.0.2.7", TOutcome::Malformed,
         "reply too short: 20 bytes", "", "", 0},
        {"type not hex", "0000ZZ" + whole.substr(6), "192.0.2.7", TOutcome::Malformed,
         "payload byte 2 is not hex", "", "", 0},
        {"MAC not hex", badMac, "192.0.2.7", TOutcome::Malformed, "payload byte 16 is not hex", "", "", 0},
        {"port not hex", whole.substr(0, 42) + "13X8", "192.0.2.7", TOutcome::Malformed,
         "payload byte 22 is not hex", "", "", 0},
        {"bytes above 0x7F", "0000" + std::string("\xC3\xA9", 2) + whole.substr(6), "192.0.2.7",
         TOutcome::Malformed, "payload byte 2 is not hex", "", "", 0},
        {"port 0", whole.substr(0, 42) + "0000", "192.0.2.7", TOutcome::NotDeviceAddress,
         "192.168.40.15:0", "", "", 0},
        {"broadcast address", "000003FFFFFFFFFFFFFF00C0A82801001A2B3C4D5E1388", "192.0.2.7",
         TOutcome::NotDeviceAddress, "255.255.255.255:5000", "", "", 0},
        {"loopback from a device on a network", "0000037F000002FFFFFF00C0A82801001A2B3C4D5E1388",
         "192.0.2.7", TOutcome::NotDeviceAddress, "127.0.0.2:5000", "", "", 0},
        {"loopback from this machine", "0000037F000002FFFFFF00C0A82801001A2B3C4D5E1388",
         "127.0.0.2", TOutcome::Device, "", "显示屏主板", "", 5000},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The sender is passed along with the payload because the address check depends on it.
        const TDeviceReplyResult r = TDeviceReply::Decode(c.payload, c.peer);
        EXPECT_EQ(r.outcome, c.outcome) << r.why;
        EXPECT_EQ(r.Ok(), c.outcome == TOutcome::Device);
        // The whole reason text is compared, so rewording a message in the decoder requires
        // changing the table as well.
        EXPECT_EQ(r.why, c.why);
        EXPECT_EQ(r.device.typeName, c.typeName);
        // The two texts are joined without a separator: "未授权版" and "未初始化" are expected as one
        // string.
        EXPECT_EQ(r.device.edition + r.device.laneState, c.edition);
        EXPECT_EQ(r.device.port, c.port);
        // Callers can therefore not pick up an address or MAC from a reply whose outcome is not
        // Device.
        if (!r.Ok()) { // nothing of a refused reply is kept
            EXPECT_TRUE(r.device.ipAddress.empty() && r.device.macAddress.empty());
        }
    }
}

// The edition text depends on the board type as well as the code: 08 is "注册机" on type 00 but
// "已授权版" on type 02, and FF has no text on type 04.
TEST(TDeviceReply, NamesInBothLanguages)
{
    struct TCase
    {
        const char *type, *edition, *lane;
        const char *typeName, *editionText, *laneState;
        const char *typeNameEn, *editionEn, *laneStateEn;
    };
    // In the lane state a group without a name adds nothing, as 0077 after 0002 shows. Eight zeros
    // read as not initialised, whereas a shorter run of zeros gives an empty text. Codes that are
    // too short give empty texts instead of an error.
    const TCase cases[] = {
        {"00", "04", "00010002", "停车场主板", "简易IC与ID版", "-入口-出口", "parking board",
         "basic IC and ID edition", "-entrance-exit"},
        {"00", "FF", "00000000", "停车场主板", "未授权版", "未初始化", "parking board",
         "unlicensed edition", "not initialised"},
        {"00", "08", "000f0000", "停车场主板", "注册机", "-测试状态", "parking board",
         "registration unit", "-test mode"},
        {"01", "01", "00020077", "门禁主板", "专业版", "-出口", "access control board",
         "professional edition", "-exit"},
        {"02", "08", "", "注册机主板", "已授权版", "", "registration board", "licensed edition", ""},
        {"03", "03", "0000", "显示屏主板", "已授权版-竖屏", "", "display board",
         "licensed edition, vertical screen", ""},
        {"04", "FF", "00", "广告机主板", "", "", "advertising board", "", ""},
        {"0", "FF", "", "", "", "", "", "", ""},
        {"", "", "", "", "", "", "", "", ""},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.edition + " " + c.lane);
        EXPECT_EQ(TDeviceNames::TypeName(c.type), c.typeName);
        EXPECT_EQ(TDeviceNames::Edition(c.type, c.edition), c.editionText);
        EXPECT_EQ(TDeviceNames::LaneState(c.lane), c.laneState);
        // The optional last argument selects English; left out, the names are Chinese.
        EXPECT_EQ(TDeviceNames::TypeName(c.type, true), c.typeNameEn);
        EXPECT_EQ(TDeviceNames::Edition(c.type, c.edition, true), c.editionEn);
        EXPECT_EQ(TDeviceNames::LaneState(c.lane, true), c.laneStateEn);
    }
}

} // namespace
