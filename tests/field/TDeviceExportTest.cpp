/*
 * Checks the files that ledctl hands to people and other programs: the device list as CSV and
 * JSON, and the commissioning report as one HTML page. Board builds sample devices that differ
 * only in address and finder, and the tests then put awkward text into single fields. Commas,
 * quotes, a leading equals sign and HTML markup must come out as harmless text, each by the rules
 * of its format. The results are compared in memory, so nothing is written to disk or sent.
 */
#include "field/TCommissioningReport.h"
#include "field/TFoundDevice.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

QString S(const char *text)
{
    return QString::fromUtf8(text);
}

// All sample boards share the same MAC and settings. The type name is looked up from code 03,
// which is where the 显示屏主板 expected below comes from.
TFoundDevice Board(const char *ip, const char *foundBy)
{
    TDeviceInfo info;
    info.ipAddress = S(ip);
    info.typeCode = S("03");
    info.typeName = TDeviceInfo::TypeNameOf(info.typeCode);
    info.macAddress = S("024B51000102");
    info.port = 5000;
    info.gateway = S("10.0.2.254");
    info.subnetMask = S("255.255.255.0");
    info.edition = S("已授权版-两行屏");
    return TFoundDevice::FromInfo(info, S(foundBy));
}

TEST(DeviceExport, CsvHasBomHeaderAndQuotesWhatNeedsIt)
{
    TFoundDevice odd = Board("10.0.2.9", "按地址 10.0.2.1-40, 10.0.3.0/24");
    // Begins with "=", which a spreadsheet would take as a formula; the export puts an apostrophe
    // in front so that it stays text.
    odd.edition = S("=cmd|' /C calc'!A0");
    odd.laneState = S("a \"quoted\" lane");
    const QByteArray csv = TDeviceExport::Csv({Board("10.0.2.8", "eth0"), odd});
    ASSERT_TRUE(csv.startsWith("\xEF\xBB\xBF"));
    // Skips the 3 bytes of the byte order mark, which would otherwise stick to the first column
    // name. Rows end in CR LF.
    const QStringList lines = QString::fromUtf8(csv.mid(3)).split(S("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], S("ip,type,edition,laneState,mac,port,gateway,foundBy"));
    // The two commas in a row are the empty laneState.
    EXPECT_EQ(lines[1], S("10.0.2.8,显示屏主板,已授权版-两行屏,,024B51000102,5000,10.0.2.254,eth0"));
    // Only fields with a comma or a double quote are put in quotes, with inner quotes doubled. The
    // edition has neither, so it gets just the apostrophe.
    EXPECT_EQ(lines[2], S("10.0.2.9,显示屏主板,'=cmd|' /C calc'!A0,\"a \"\"quoted\"\" lane\","
                          "024B51000102,5000,10.0.2.254,\"按地址 10.0.2.1-40, 10.0.3.0/24\""));
}

TEST(DeviceExport, JsonCarriesTheSearchKeysAndWhoFoundIt)
{
    const QJsonArray array = QJsonDocument::fromJson(TDeviceExport::Json({Board("10.0.2.8", "eth0")})).array();
    ASSERT_EQ(array.size(), 1);
    const QJsonObject o = array[0].toObject();
    EXPECT_EQ(o[S("ip")].toString(), S("10.0.2.8"));
    EXPECT_EQ(o[S("typeCode")].toString(), S("03"));
    EXPECT_EQ(o[S("typeName")].toString(), S("显示屏主板"));
    EXPECT_EQ(o[S("mac")].toString(), S("024B51000102"));
    EXPECT_EQ(o[S("port")].toInt(), 5000);
    EXPECT_EQ(o[S("foundBy")].toString(), S("eth0"));
}

TEST(CommissioningReport, GroupsByFinderEscapesTextsAndReferencesNothingOutside)
{
    TReportData data;
    data.made = QDateTime(QDate(2026, 12, 18), QTime(8, 0));
    data.site = S("<b>P1</b>");
    TFoundDevice hostile = Board("10.0.3.5", "按地址 10.0.3.0/24");
    hostile.edition = S("<script>alert(1)</script>");
    data.devices = {Board("10.0.2.8", "eth0"), hostile};
    TDeviceInfo back;
    back.typeName = S("显示屏主板");
    back.macAddress = S("024B51000102");
    // Keyed by address. The three values are whether the board answered, what it sent back, and
    // the error text if it did not.
    data.readBack.insert(S("10.0.2.8"), TReadBack{true, back, {}});
    data.readBack.insert(S("10.0.3.5"), TReadBack{false, {}, S("读取设备信息无应答")});
    data.downloads = {TWhiteListRecord{data.made, S("10.0.2.8"), S("/tmp/a&b.csv"), S("GBK"), 3,
                                       2, 2, S("下载完成")}};
    // These 4 bytes are the start and end markers of a JPEG, enough to test the embedding; in
    // base64 they are /9j/2Q==, as expected below.
    data.cameras = {TCameraShot{S("10.0.2.50"), QByteArray("\xFF\xD8\xFF\xD9", 4)}};
    const QString html = QString::fromUtf8(TCommissioningReport::Html(data));
    EXPECT_TRUE(html.startsWith(S("<!DOCTYPE html>")));
    // The edition contains this very text, so it may appear in the page only in escaped form.
    EXPECT_FALSE(html.contains(S("<script")));
    EXPECT_TRUE(html.contains(S("&lt;script&gt;alert(1)&lt;/script&gt;")));
    EXPECT_TRUE(html.contains(S("&lt;b&gt;P1&lt;/b&gt;")));
    EXPECT_TRUE(html.contains(S("/tmp/a&amp;b.csv")));
    // Strict enough to catch an xmlns address on the drawing as well; svg inside an HTML page does
    // not need one.
    EXPECT_FALSE(html.contains(S("http:")));
    EXPECT_FALSE(html.contains(S("https:")));
    EXPECT_TRUE(html.contains(S("data:image/jpeg;base64,/9j/2Q==")));
    EXPECT_TRUE(html.contains(S("@media print")));
    // One group per finder, in the order they came.
    const qsizetype eth0 = html.indexOf(S("<h3>eth0</h3>"));
    const qsizetype byAddress = html.indexOf(S("<h3>按地址 10.0.3.0/24</h3>"));
    // indexOf gives -1 for a missing heading. Without this check a missing eth0 group would let
    // the order comparison below pass.
    ASSERT_GE(eth0, 0);
    EXPECT_GT(byAddress, eth0);
    EXPECT_TRUE(html.contains(S("读取设备信息无应答")));
    EXPECT_TRUE(html.contains(S("已读取")));
    EXPECT_TRUE(html.contains(S("下载完成")));
}

} // namespace
