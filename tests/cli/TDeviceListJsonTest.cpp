// ledctl's JSON list of found devices without Qt, against the field library's export through
// Qt's JSON document, byte for byte, on a table of lists: empty, one device, devices of every
// kind, and texts with quotes, backslashes, control characters, Chinese and bytes that are not
// UTF-8 (a network card's name is what the system gives).
#include "cli/TDeviceListJson.h"
#include "field/TFoundDevice.h"
#include "transport/TDeviceInfo.h"

#include <gtest/gtest.h>

namespace {

TDeviceListEntry Entry(const std::string &payload, const char *peer, std::string foundBy)
{
    const TDeviceReplyResult r = TDeviceReply::Decode(payload, peer);
    EXPECT_TRUE(r.Ok()) << r.why;
    return {r.device, std::move(foundBy)};
}

std::string Reply(const std::string &type, const std::string &edition, const std::string &lane)
{
    return "0000" + type + "C0A8280F" + "FFFFFF00" + "C0A82801" + "001A2B3C4D5E" + "1388" +
           edition + lane;
}

// What the module's search writes for the same entries.
std::string QtJson(const std::vector<TDeviceListEntry> &entries)
{
    TFoundDevices found;
    for (const TDeviceListEntry &e : entries)
        found << TFoundDevice::FromInfo(TDeviceInfo::FromRecord(e.device),
                                        QString::fromUtf8(e.foundBy.data(),
                                                          static_cast<qsizetype>(e.foundBy.size())));
    return TDeviceExport::Json(found).toStdString();
}

TEST(TDeviceListJson, WritesWhatTheFieldExportWrites)
{
    TDeviceListEntry odd = Entry(Reply("03", "01", ""), "192.168.40.15", "");
    odd.device.typeName = "quote \" backslash \\ slash / tab \t line \n\r bell \x07 esc \x1B"
                          " del \x7F back \b feed \f unit \x1F";
    odd.device.edition = "显示屏 ✓ 𝄞";
    struct TCase
    {
        const char *name;
        std::vector<TDeviceListEntry> entries;
    };
    const TCase cases[] = {
        {"empty", {}},
        {"one", {Entry(Reply("03", "02", ""), "192.168.40.15", "eth0")}},
        {"every kind",
         {Entry(Reply("00", "04", "00010002"), "192.168.40.15", "eth0"),
          Entry(Reply("00", "FF", "00000000"), "192.168.40.15", ""),
          Entry(Reply("01", "01", ""), "192.168.40.15", "组播"),
          Entry(Reply("05", "FF", ""), "192.168.40.15", "card 2"),
          Entry(Reply("0A", "01", ""), "192.168.40.15", "wlan0"),
          Entry(Reply("03", "", "").substr(0, 42), "192.168.40.15", "eth1")}},
        {"texts to escape", {odd}},
        {"bytes that are not UTF-8",
         {Entry(Reply("03", "01", ""), "192.168.40.15", "a\xFF" "b\xC3(c\xE4\xB8"),
          Entry(Reply("03", "01", ""), "192.168.40.15", "\xED\xA0\x80 \xF0\x82\x82\xAC \xE4")}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DeviceListJson(c.entries), QtJson(c.entries));
    }
}

} // namespace
