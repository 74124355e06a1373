// The main window in-process (offscreen): the search against parksim boards, the tool each
// row opens, the QR lines into the display tool, the camera button and closing.
#include "main/TfrmMain.h"
#include "protocol/TFrameBuilder.h"
#include "support/TParkSim.h"
#include "support/TestEnv.h"
#include "transport/TUDPService.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using kqtest::TParkSim;

QString S(const char *text) { return QString::fromUtf8(text); }

struct TWindow
{
    TfrmMain frm;
    QStringList messages;
    QList<TfrmMain::TDisplayToolRequest> opened;
    std::function<void()> whileOpen;

    TWindow()
    {
        frm.SetRawSearchEnabled(false);
        frm.SetMessageSink([this](const QString &m) { messages << m; });
        frm.SetDisplayToolOpener([this](const TfrmMain::TDisplayToolRequest &r) {
            opened << r;
            if (whileOpen)
                whileOpen();
        });
    }
    template <typename T> T *Control(const char *name) { return frm.findChild<T *>(S(name)); }
    QStringList Rows()
    {
        auto *list = Control<QTreeWidget>("GateList");
        QStringList rows;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            rows << list->topLevelItem(i)->text(0) + S("/") + list->topLevelItem(i)->text(1);
        rows.sort();
        return rows;
    }
};

// A frame forward as the transport delivers it, from a body (control, command, length, payload).
TDeviceFrame Forward(const QString &peer, const char *body)
{
    TDeviceFrame f;
    f.peer = peer;
    f.frame = TFrameCodec::ParseFrame(TFrameBuilder::FrameFromBody(0, body));
    return f;
}

TDeviceInfo Board(const QString &ip, const char *typeCode)
{
    TDeviceInfo d;
    d.ipAddress = ip;
    d.typeCode = S(typeCode);
    d.typeName = TDeviceInfo::TypeNameOf(d.typeCode);
    return d;
}

TEST(TfrmMain, SearchListsEachBoardOnceAndCountsThem)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    ASSERT_EQ(kqtest::Shell("ip link set lo multicast on && ip route replace 224.0.0.0/4 dev lo"), 0);
    TParkSim sim;
    // 127.0.0.2 answers by unicast and on the reply group: one row all the same; a
    // door-control board (01) gets none.
    ASSERT_TRUE(sim.Start({S("--board"), S("127.0.0.2,searchreply=both"), S("--board"),
                           S("127.0.0.3,type=01"), S("--board"), S("127.0.0.4,type=04")}))
        << sim.Error().toStdString();
    TWindow w;
    w.frm.show();
    w.frm.btnSearchClick();
    EXPECT_FALSE(w.Control<QPushButton>("btnSearch")->isEnabled());
    ASSERT_TRUE(TParkSim::SpinUntil(
        [&] { return w.frm.DeviceService().Devices().size() >= 4; }, 10000));
    EXPECT_EQ(w.Rows(), (QStringList{S("127.0.0.2/显示屏主板"), S("127.0.0.4/广告机主板")}));
    EXPECT_EQ(w.Control<QLabel>("lblControllerCount")->text(), S(" 共 2 个"));
    EXPECT_TRUE(w.messages.isEmpty()) << w.messages.join(S(";")).toStdString();
    // The button comes back when the search window closes.
    EXPECT_TRUE(TParkSim::SpinUntil([&] { return w.Control<QPushButton>("btnSearch")->isEnabled(); },
                                    10000));
    // Escape leaves the window open; closing, however it happens, closes every sender.
    QTest::keyClick(&w.frm, Qt::Key_Escape);
    EXPECT_TRUE(w.frm.isVisible());
    EXPECT_FALSE(w.frm.Service().Addresses().isEmpty());
    w.frm.close();
    EXPECT_TRUE(w.frm.Service().Addresses().isEmpty());
}

TEST(TfrmMain, EachKindOfRowOpensItsToolOrSaysWhyNot)
{
    const struct
    {
        char path; // U board, S sdk camera, R raw camera
        const char *type;
        const char *message; // nullptr: no message
        bool advertisingTool; // the advertising tool opens for the row's address
    } cases[] = {
        {'U', "00", "不支持设置此设备类型.", false},
        {'U', "05", "不支持设置此设备类型.", false},
        {'S', "", "设备连接失败.", false},
        {'R', "", "设备连接失败.", false},
        {'U', "04", nullptr, true},
    };
    for (const auto &c : cases) {
        TWindow w;
        // As ledconf sets it up: advertising boards open the advertising tool.
        QStringList advertising;
        w.frm.SetAdvToolOpener([&](const QString &address) { advertising << address; });
        const QString ip = TParkSim::LoopbackAddress(9);
        if (c.path == 'U')
            w.frm.Rows().AddDevice(Board(ip, c.type));
        else if (c.path == 'S')
            w.frm.Rows().AddSdkCamera(*TCameraSearchRecord::FromSdk("127.0.0.9", 16, 80, 0, 1, 2));
        else
            w.frm.Rows().AddRawCamera(ip, S("0A1B2C-3D4E5F"));
        w.frm.btnSetParamClick(); // the only row, though not selected
        EXPECT_EQ(w.messages, c.message ? QStringList{S(c.message)} : QStringList{})
            << c.path << c.type;
        EXPECT_EQ(advertising, c.advertisingTool ? QStringList{ip} : QStringList{})
            << c.path << c.type;
        EXPECT_TRUE(w.opened.isEmpty());
    }
}

TEST(TfrmMain, CameraRowsLogInThroughTheCameraHooksWithTheStoredLogin)
{
    QTemporaryDir dir;
    const QString settings = dir.filePath(S("ledconf.ini"));
    TCameraLogin stored;
    stored.user = S("operator");
    ASSERT_TRUE(stored.Save(settings));
    const struct
    {
        bool sdkRow; // "004相机" from the SDK search, else "005相机" from the raw search
        bool ok;
        quint16 searchedPort; // the SDK row's port
        quint16 loginPort;
    } cases[] = {{true, true, 80, 80}, {false, true, 0, 8000}, {true, false, 80, 80}, {true, true, 8081, 8081}};
    for (const auto &c : cases) {
        TWindow w;
        w.frm.SetSettingsFile(settings);
        int closes = 0;
        QString user;
        quint16 port = 0;
        std::function<void(bool)> finish;
        w.frm.SetCameraHooks(
            {[&](int, const QString &, quint16 loginPort, const TCameraLogin &login, QWidget *panel,
                 std::function<void(bool)> done) {
                 user = login.user;
                 port = loginPort;
                 EXPECT_EQ(panel->objectName(), S("pnlVideo"));
                 finish = std::move(done); // the login answers later
             },
             [&] { ++closes; }});
        if (c.sdkRow)
            w.frm.Rows().AddSdkCamera(*TCameraSearchRecord::FromSdk("10.0.0.9", 16, c.searchedPort, 0, 1, 2));
        else
            w.frm.Rows().AddRawCamera(S("10.0.0.9"), S("0A1B2C-3D4E5F"));
        w.frm.btnSetParamClick();
        EXPECT_EQ(closes, 1) << "the adapter of an earlier camera is closed first";
        EXPECT_EQ(user, S("operator"));
        EXPECT_EQ(port, c.loginPort) << "the port of the row";
        ASSERT_TRUE(finish);
        EXPECT_TRUE(w.opened.isEmpty());
        finish(c.ok);
        if (c.ok) {
            ASSERT_EQ(w.opened.size(), 1);
            EXPECT_EQ(w.opened[0].kind, c.sdkRow ? 1 : 2);
            EXPECT_EQ(w.opened[0].statusText,
                      (c.sdkRow ? S("004相机") : S("005相机")) + S("IP : 10.0.0.9"));
            EXPECT_TRUE(w.messages.isEmpty());
        } else {
            EXPECT_TRUE(w.opened.isEmpty());
            EXPECT_EQ(w.messages, QStringList{S("设备连接失败.")});
        }
        w.frm.close();
        EXPECT_EQ(closes, 2) << "closing the window closes the camera adapter";
    }
}

TEST(TfrmMain, DisplayBoardOpensTheToolOnALiveSenderAndTakesQrLinesWhileOpen)
{
    TParkSim sim;
    const QString board = TParkSim::LoopbackAddress(2);
    ASSERT_TRUE(sim.Start({S("--board"), board, S("--no-group")})) << sim.Error().toStdString();
    TWindow w;
    w.frm.Rows().AddDevice(Board(board, "03"));
    w.frm.Rows().AddDevice(Board(TParkSim::LoopbackAddress(3), "03"));
    auto *list = w.Control<QTreeWidget>("GateList");
    w.frm.btnSetParamClick(); // two rows, none selected: nothing
    EXPECT_TRUE(w.opened.isEmpty());
    EXPECT_TRUE(w.messages.isEmpty());

    // QR code frame (command 52) with the GBK text "京A12345".
    const char *qrBody = "00520008BEA9413132333435";
    QStringList toolLog;
    bool online = false;
    w.whileOpen = [&] {
        w.frm.SetDisplayToolQr([&](const QString &text) { toolLog << text; });
        online = TParkSim::SpinUntil([&] { return w.frm.Service().IsOnline(board); }, 10000);
        w.frm.FrameArrived(Forward(board, qrBody));
    };
    list->topLevelItem(0)->setSelected(true);
    w.frm.btnSetParamClick();
    ASSERT_EQ(w.opened.size(), 1);
    EXPECT_EQ(w.opened[0].address, board);
    EXPECT_EQ(w.opened[0].kind, 0);
    EXPECT_EQ(w.opened[0].statusText, S("显示屏主板IP : ") + board);
    EXPECT_TRUE(online) << "the sender for the board runs a heartbeat";
    EXPECT_EQ(toolLog, QStringList{S("京A12345")});

    // With the tool closed the same frame goes to the log file only.
    w.frm.FrameArrived(Forward(board, qrBody));
    EXPECT_EQ(toolLog.size(), 1);
}

// Another program holds every local port of the board senders' hints (11222 + 1 to 99) but
// one: the main window still opens the board, on the free one.
TEST(TfrmMain, DisplayBoardOpensWhenMostSenderPortsAreTaken)
{
    // The ports must be free: other tests running beside this one open senders in that range.
    KQ_REQUIRE_PRIVATE_NETWORK();
    TParkSim sim;
    const QString board = TParkSim::LoopbackAddress(2);
    ASSERT_TRUE(sim.Start({S("--board"), board, S("--no-group")})) << sim.Error().toStdString();
    std::vector<int> held;
    for (int hint = 1; hint < 100; ++hint) {
        if (hint == 57)
            continue;
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(static_cast<uint16_t>(11222 + hint));
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof(at)) == 0)
            held.push_back(fd);
        else if (fd >= 0)
            ::close(fd);
    }
    ASSERT_EQ(held.size(), 98u) << "ports 11223 to 11321 must be free for this test";
    TWindow w;
    w.frm.Rows().AddDevice(Board(board, "03"));
    w.Control<QTreeWidget>("GateList")->topLevelItem(0)->setSelected(true);
    w.frm.btnSetParamClick();
    EXPECT_EQ(w.opened.size(), 1);
    EXPECT_TRUE(w.messages.isEmpty()) << w.messages.join(S(" ")).toStdString();
    for (const int fd : held)
        ::close(fd);
}

TEST(TfrmMain, RepliesThatGiveNoRow)
{
    TWindow w;
    const struct
    {
        const char *what;
        const char *body;
    } cases[] = {
        {"payload too short for the MAC", "00FF000700000304050607"},
        {"status 01: query failed", "00FF001C0001030A000005FFFFFF000A000001024B5100000213880100000000"},
        {"door-control board", "00FF001C0000010A000005FFFFFF000A000001024B5100000213880100000000"},
        {"not hex", "00FF0004000003ZZ"},
        {"another command", "00D5000100"},
    };
    for (const auto &c : cases)
        w.frm.FrameArrived(Forward(S("10.0.0.5"), c.body));
    EXPECT_EQ(w.frm.Rows().Count(), 0);
    // The same reply for a display board makes its row.
    w.frm.FrameArrived(Forward(S("10.0.0.5"),
                               "00FF001C0000030A000005FFFFFF000A000001024B5100000213880100000000"));
    EXPECT_EQ(w.Rows(), QStringList{S("10.0.0.5/显示屏主板")});
}

TEST(TfrmMain, CameraButtonFollowsTheSelectedRow)
{
    TWindow w;
    auto *list = w.Control<QTreeWidget>("GateList");
    auto *setVideo = w.Control<QPushButton>("btnSetVideo");
    EXPECT_FALSE(setVideo->isEnabled());
    w.frm.Rows().AddDevice(Board(S("10.0.0.1"), "03"));
    w.frm.Rows().AddRawCamera(S("10.0.0.2"), S("0A1B2C-3D4E5F"));
    w.frm.Rows().AddSdkCamera(*TCameraSearchRecord::FromSdk("10.0.0.3", 16, 80, 0, 1, 2));
    const struct
    {
        int row;
        bool enabled;
    } cases[] = {{1, true}, {0, false}, {2, true}, {0, false}};
    for (const auto &c : cases) {
        list->setCurrentItem(list->topLevelItem(c.row));
        EXPECT_EQ(setVideo->isEnabled(), c.enabled) << c.row;
    }
    // Without the maker's program beside ledconf the operator is told so.
    list->setCurrentItem(list->topLevelItem(1));
    w.frm.btnSetVideoClick();
    EXPECT_EQ(w.messages, QStringList{S("当前安装目录中没有 005 工具 ")});
}

// "按地址添加" lists boards that never hear the search group; the address is remembered; the
// list goes to the clipboard, to CSV and JSON, and into the commissioning report with each
// board's read-back.
TEST(TfrmMain, AddByAddressExportAndReport)
{
    const QString a = TParkSim::LoopbackAddress(40);
    const QString b = TParkSim::LoopbackAddress(41);
    TParkSim sim;
    ASSERT_TRUE(sim.Start({S("--no-group"), S("--board"), a, S("--board"), b + S(",type=04")}))
        << sim.Error().toStdString();
    QTemporaryDir dir;
    TWindow w;
    w.frm.SetSettingsFile(dir.filePath(S("ledconf.ini")));
    w.frm.show();
    const QString range = a.section(QLatin1Char('.'), 0, 2) + S(".39-42");
    EXPECT_FALSE(w.frm.AddByAddress(S("10.0.0.0/16")));
    ASSERT_EQ(w.messages.size(), 1);
    EXPECT_TRUE(w.messages[0].startsWith(S("地址无效")));
    ASSERT_TRUE(w.frm.AddByAddress(range));
    ASSERT_TRUE(TParkSim::SpinUntil([&] { return w.Rows().size() == 2; }, 10000));
    EXPECT_EQ(w.Rows(), (QStringList{a + S("/显示屏主板"), b + S("/广告机主板")}));
    EXPECT_EQ(w.frm.RememberedAddresses(), QStringList{range});

    const TFoundDevices found = w.frm.FoundDevices();
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].foundBy, S("按地址 ") + range);

    w.frm.CopyDevices();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(a + S(",显示屏主板")));
    const QString json = dir.filePath(S("devices.json"));
    ASSERT_TRUE(w.frm.ExportDevices(json, true));
    QFile jsonFile(json);
    ASSERT_TRUE(jsonFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(jsonFile.readAll()).array().size(), 2);

    const QString report = dir.filePath(S("report.html"));
    bool written = false;
    QObject::connect(&w.frm, &TfrmMain::ReportWritten, &w.frm,
                     [&](const QString &, bool ok) { written = ok; });
    w.frm.WriteReport(report);
    ASSERT_TRUE(TParkSim::SpinUntil([&] { return written; }, 10000));
    QFile html(report);
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(html.readAll());
    EXPECT_TRUE(page.contains(S("已读取"))) << "the display board's read-back";
    EXPECT_TRUE(page.contains(b));
    EXPECT_FALSE(page.contains(S("读取设备信息无应答")));
}

} // namespace
