// The "004相机" adapter against a parksim camera in a private network namespace: opening and
// its failures, SendData and its refusals, white-list batches, the plate callback's tables and
// the connection monitor noticing a lost camera.
#include "TransportTestKit.h"
#include "camera/TVideoKq.h"
#include "sdk/CameraTestKit.h"

#include "protocol/TFrameBuilder.h"
#include "protocol/TGbk.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

using kqtest::TLogCapture;
using kqtest::TParkSim;

// The fault commands and expected log lines below spell this address out, so they have to change
// together with it.
const QString CameraIp = QStringLiteral("127.0.0.21");

// Counts the plate messages posted to it.
class TMessageWindow final : public QObject
{
public:
    int messages = 0;
    // Stays -1 until a plate message arrives, so the camera number expected at the end can only
    // come from a message.
    int cameraNo = -1;
    // Catches the plate event before QObject's own dispatch. The type is compared first because
    // the cast is valid only for that event; other events are passed on.
    bool event(QEvent *e) override
    {
        if (e->type() == TPlateMessageEvent::Type()) {
            ++messages;
            cameraNo = static_cast<TPlateMessageEvent *>(e)->cameraNo;
            return true;
        }
        return QObject::event(e);
    }
};

// Builds a login with working defaults, so a test names only what it wants to differ. Without a
// window there is no receiver for plate messages.
TkqLoginDto Login(const QString &password = QStringLiteral("vetra"), QObject *window = nullptr)
{
    TkqLoginDto login;
    login.ip = CameraIp;
    login.port = 80;
    login.userName = QStringLiteral("admin");
    login.password = password;
    login.cameraNo = 3;
    login.messageWindow = window;
    return login;
}

class TVideoKqTest : public ::testing::Test
{
protected:
    // Sets up the library and starts the simulator with one camera; keys, if given, follow the
    // address after a comma. A failed start is recorded without ending the test, so callers wrap
    // the call in ASSERT_TRUE.
    bool StartCamera(const QString &keys = {})
    {
        TVideoKq::Setup();
        const QString spec = CameraIp + (keys.isEmpty() ? QString() : QStringLiteral(",") + keys);
        if (!m_sim.Start({QStringLiteral("--kqcam"), spec})) {
            ADD_FAILURE() << m_sim.Error().toStdString();
            return false;
        }
        return true;
    }
    // Runs after the test body has ended, when its local adapters are already destroyed, so the
    // library is not cleaned up under an open one.
    void TearDown() override { TVideoKq::Cleanup(); }
    QJsonObject Camera() { return camtest::Camera(m_sim, CameraIp); }

    // Declared before m_sim and therefore destroyed after it, so the capture outlives the
    // simulator.
    TLogCapture m_log;
    TParkSim m_sim;
};

TEST_F(TVideoKqTest, OpenSucceedsOnlyWhenLoginCallbacksAndVideoAllSucceed)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    ASSERT_TRUE(StartCamera());
    // The cases fail at different stages: the wrong password at login, the refused callback after
    // a login that worked. The second kind leaves a session behind that OpenVideo has to close
    // itself.
    struct TCase
    {
        const char *name;
        QString password;
        const char *fault; // camera fault before the open
        bool opens;
        const char *line;
    } cases[] = {
        {"good login", QStringLiteral("vetra"), nullptr, true, "open ok, set time end: 127.0.0.21"},
        {"wrong password", QStringLiteral("nope"), nullptr, false, "Logon video fails, IP: 127.0.0.21"},
        {"plate callback refused", QStringLiteral("vetra"), "refuseplates", false, "Set callback fails,IP: 127.0.0.21"},
    };
    for (const TCase &c : cases) {
        // The fault stays in force after its case. That case is therefore the last in the table,
        // and the fault is cleared before the reopening check.
        if (c.fault)
            m_sim.Command(QStringLiteral("camfault 127.0.0.21 ") + QString::fromLatin1(c.fault));
        TVideoKq adapter(0, 1);
        EXPECT_EQ(adapter.OpenVideo(Login(c.password)), c.opens) << c.name;
        EXPECT_EQ(adapter.IsConnected(), c.opens) << c.name;
        // A failed open leaves state 1 and a successful one state 2.
        EXPECT_EQ(adapter.OpenState(), c.opens ? 2 : 1) << c.name;
        EXPECT_TRUE(m_log.WaitFor(QString::fromUtf8(c.line))) << c.name;
        // A half-done open is closed again: the camera keeps no session of ours.
        if (!c.opens) {
            // Checked before CloseVideo is called, so the logout must come from the failed open
            // itself. The camera learns of it a little later, hence the wait.
            EXPECT_TRUE(camtest::WaitCamera(m_sim, CameraIp, [](const QJsonObject &cam) {
                return cam[QStringLiteral("loggedIn")].toInt() == 0;
            })) << c.name;
        }
        adapter.CloseVideo();
        EXPECT_FALSE(adapter.IsConnected());
    }
    EXPECT_EQ(m_log.Count(QStringLiteral("vetra")), 0) << "the password is never logged";

    // A second open closes the first session.
    m_sim.Command(QStringLiteral("camfault 127.0.0.21 clear"));
    TVideoKq adapter(0, 1);
    ASSERT_TRUE(adapter.OpenVideo(Login()));
    ASSERT_TRUE(adapter.OpenVideo(Login()));
    // The same adapter was opened twice with no CloseVideo in between. A count of 2 would mean
    // that the first session had leaked.
    EXPECT_TRUE(camtest::WaitCamera(m_sim, CameraIp, [](const QJsonObject &cam) {
        return cam[QStringLiteral("loggedIn")].toInt() == 1;
    }));
}

TEST_F(TVideoKqTest, SendDataReachesTheBoardAndRefusesBadFramesBeforeTheLibrary)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    ASSERT_TRUE(StartCamera());
    // Three adapters for three conditions: one with a serial channel, one opened in preview-only
    // mode without it, and one on which OpenVideo is not called.
    TVideoKq adapter(0, 1), preview(0, kPreviewOnlyMode), closed(0, 1);
    ASSERT_TRUE(adapter.OpenVideo(Login()));
    ASSERT_TRUE(preview.OpenVideo(Login()));
    // The data digits end in 414243, the ASCII codes of "ABC", which is the text looked for on the
    // board at the end.
    const QString frame = QString::fromStdString(TFrameBuilder::FrameText(9, "80", "D5", "4125414243"));
    // 2050 is an even number of valid hex digits, so only the length limit of 2048 can refuse it.
    const QString huge(2050, QLatin1Char('0'));
    struct TCase
    {
        const char *name;
        TVideoKq *adapter;
        QString text;
        bool sent;
        const char *line;
    } cases[] = {
        {"frame", &adapter, frame, true, "KQ发送485指令成功:IP -- 127.0.0.21; Data -- "},
        {"odd length", &adapter, frame.left(frame.size() - 1), false, "KQ发送485指令失败:IP -- 127.0.0.21"},
        {"over 2048 digits", &adapter, huge, false, "KQ发送485指令失败:IP -- 127.0.0.21"},
        {"not hex", &adapter, QStringLiteral("AA5G"), false, "KQ发送485指令失败:IP -- 127.0.0.21"},
        {"preview only: no serial channel", &preview, frame, false, "(no serial channel)"},
        {"never opened", &closed, frame, false, "连接断开,不能发送485指令KQ"},
    };
    for (const TCase &c : cases) {
        // Several refusals log the same line, so a case must wait for one more than were there
        // before and not accept the line of its predecessor.
        const int before = m_log.Count(QString::fromUtf8(c.line));
        // QByteArray::fromHex skips characters that are not hex instead of failing, so "AA5G"
        // still yields bytes and the refusal has to come from SendData.
        EXPECT_EQ(c.adapter->SendData(CameraIp, c.text, QByteArray::fromHex(c.text.toLatin1())), c.sent) << c.name;
        EXPECT_TRUE(m_log.WaitFor(QString::fromUtf8(c.line), before + 1)) << c.name;
    }
    // Only the one good frame reached the camera, and the board behind it shows the text.
    EXPECT_TRUE(camtest::WaitCamera(m_sim, CameraIp, [](const QJsonObject &cam) {
        return cam[QStringLiteral("serialFrames")].toInt() == 1 &&
               cam[QStringLiteral("board")][QStringLiteral("lines")][0][QStringLiteral("text")].toString() ==
                   QStringLiteral("ABC");
    }));
}

TEST_F(TVideoKqTest, WhiteListGoesInBatchesOfNineAndAFailedBatchFailsTheDownload)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    ASSERT_TRUE(StartCamera());
    TVideoKq adapter(0, 1);
    ASSERT_TRUE(adapter.OpenVideo(Login()));
    // Plates are numbered from 10000, so entry i is 京A followed by 10000 + i and a plate in the
    // log can be traced to its batch.
    auto list = [](int count) {
        std::vector<TBlackWhiteDto> entries;
        for (int i = 0; i < count; ++i)
            entries.push_back({QStringLiteral("京A%1").arg(10000 + i), QDateTime(QDate(2027, 1, 2), QTime(3, 4, 5)),
                               QDateTime(QDate(2026, 1, 1), QTime(0, 0))});
        return entries;
    };
    // Batches of nine give 1 import for 9 entries, 2 for 10 and 3 for 19. In the last case the
    // second batch fails but the third is still sent: 9 + 1 = 10 succeed, 9 fail and the result is
    // false. An empty list also returns false, without an import.
    struct TCase
    {
        int entries;
        bool failSecondBatch;
        bool result;
        int imports;
        bool countLine;
        int listed; // rows the camera holds afterwards
        const char *summary;
    } cases[] = {
        {0, false, false, 0, false, -1, "下载白名单结束: 127.0.0.21,成功: 0,失败: 0"},
        {9, false, true, 1, false, 9, "下载白名单结束: 127.0.0.21,成功: 9,失败: 0"},
        {10, false, true, 2, true, 10, "下载白名单结束: 127.0.0.21,成功: 10,失败: 0"},
        {19, true, false, 3, true, 10, "下载白名单结束: 127.0.0.21,成功: 10,失败: 9"},
    };
    int listedBefore = 0;
    for (const TCase &c : cases) {
        // Set directly before its download, so that the second import to fail is the one of this
        // case.
        if (c.failSecondBatch)
            m_sim.Command(QStringLiteral("camfault 127.0.0.21 fail=wlimport#2"));
        // The log grows over all cases, so imports and count lines are measured as differences.
        const int importsBefore = m_log.Count(QStringLiteral("下载白名单1: "));
        const int countBefore = m_log.Count(QStringLiteral("下载白名单数量: "));
        EXPECT_EQ(adapter.DownloadWhiteList(0, list(c.entries)), c.result) << c.entries;
        // The closing line is waited for first; the counts below are read at once and would be too
        // low while the download was still being logged.
        ASSERT_TRUE(m_log.WaitFor(QString::fromUtf8(c.summary))) << c.entries;
        EXPECT_EQ(m_log.Count(QStringLiteral("下载白名单1: ")) - importsBefore, c.imports) << c.entries;
        EXPECT_EQ(m_log.Count(QStringLiteral("下载白名单数量: ")) - countBefore, c.countLine ? 1 : 0) << c.entries;
        // -1 stands for a list that must not change, so an empty download is compared with the
        // size the case before left behind.
        const int listed = c.listed < 0 ? listedBefore : c.listed;
        // A download replaces the camera's list. After the 19 entries the 10 rows are those of
        // batches one and three; rows kept from the case before would make it more.
        EXPECT_TRUE(camtest::WaitCamera(m_sim, CameraIp, [&](const QJsonObject &cam) {
            return cam[QStringLiteral("whiteList")].toArray().size() == listed;
        })) << c.entries;
        listedBefore = listed;
    }
    EXPECT_GE(m_log.Count(QStringLiteral("下载白名单数量: 10")), 1);
    // 京A10017 is entry 17, the last one of the failed second batch, which holds entries 9 to 17.
    EXPECT_TRUE(m_log.WaitFor(QStringLiteral("下载白名单失败: 127.0.0.21,CarMark: 京A10017")));

    TVideoKq closed(0, 1);
    EXPECT_FALSE(closed.DownloadWhiteList(0, list(3)));
    EXPECT_TRUE(m_log.WaitFor(QStringLiteral("一体机连接失败，不能下载黑白名单")));
}

TEST_F(TVideoKqTest, PlateCallbackTables)
{
    TMessageWindow window;
    TVideoKq adapter(0, kPreviewOnlyMode);
    // No camera is opened here, so the test fills in the record itself. OnPlateInfo receives it as
    // its context pointer, stores the plate in it and posts to its messageWindow.
    TResult &record = const_cast<TResult &>(adapter.Result());
    record.messageWindow = &window;
    record.cameraNo = 3;
    // Colours 1 to 4 become codes "0" to "3"; colours 0 and 5 fall back to "0". "无车牌" is stored
    // but not posted. Row order matters: the kind 0 row expects the plate of the row before it,
    // since that call must leave the record alone.
    struct TCase
    {
        const char *name;
        std::string plate; // GBK, up to 16 bytes (no terminator when 16)
        int colour;
        uint8_t kind;
        bool posted;
        QString stored;
        const char *colourCode;
    } cases[] = {
        {"blue", *TGbk::Utf8ToGbk("京A12345"), 1, 1, true, QStringLiteral("京A12345"), "0"},
        {"yellow", *TGbk::Utf8ToGbk("京B12345"), 2, 1, true, QStringLiteral("京B12345"), "1"},
        {"white", *TGbk::Utf8ToGbk("京C12345"), 3, 2, true, QStringLiteral("京C12345"), "2"},
        {"black", *TGbk::Utf8ToGbk("京D12345"), 4, 3, true, QStringLiteral("京D12345"), "3"},
        {"unknown 0", *TGbk::Utf8ToGbk("京E12345"), 0, 4, true, QStringLiteral("京E12345"), "0"},
        {"green 5", *TGbk::Utf8ToGbk("京F123456"), 5, 1, true, QStringLiteral("京F123456"), "0"},
        {"no plate", *TGbk::Utf8ToGbk("无车牌"), 0, 1, false, QStringLiteral("无车牌"), "0"},
        {"16 bytes without terminator", "ABCDEFGHIJKLMNOP", 1, 1, true, QStringLiteral("ABCDEFGHIJKLMNOP"), "0"},
        {"kind 0: ignored", *TGbk::Utf8ToGbk("沪A00000"), 1, 0, false, QStringLiteral("ABCDEFGHIJKLMNOP"), "0"},
    };
    for (const TCase &c : cases) {
        KqLPRPlateResult result{};
        // A shorter plate is ended by the zeros of the fresh result. One of 16 bytes fills the
        // field and leaves no terminator, so the callback has to limit its reading by the field's
        // size.
        std::memcpy(result.plate, c.plate.data(), std::min<size_t>(c.plate.size(), 16));
        result.colour = c.colour;
        const int before = window.messages;
        const int ignored = m_log.Count(QStringLiteral("无车牌不发送处理"));
        const int entered = m_log.Count(QStringLiteral("FCS_PlateKq.Enter"));
        TVideoKq::OnPlateInfo(1, &record, &result, 1, c.kind, nullptr, nullptr);
        // The message is posted, not sent, so the window counts it only once pending events have
        // been processed.
        QCoreApplication::processEvents();
        EXPECT_EQ(window.messages - before, c.posted ? 1 : 0) << c.name;
        EXPECT_EQ(record.PlateText(), c.stored) << c.name;
        // A kind 0 call returns before the colour is set or a line is logged, so only the other
        // rows are checked for these.
        if (c.kind != 0) {
            EXPECT_EQ(record.colourCodeText, QString::fromLatin1(c.colourCode)) << c.name;
            EXPECT_TRUE(m_log.WaitFor(QStringLiteral("无车牌不发送处理"), ignored + (c.posted ? 0 : 1))) << c.name;
        } else {
            m_log.WaitFor(QStringLiteral("离开回调"), 1);
            EXPECT_EQ(m_log.Count(QStringLiteral("FCS_PlateKq.Enter")), entered) << "kind 0 stops at once";
        }
    }
    // The number comes from the record filled in above and has to travel with the message.
    EXPECT_EQ(window.cameraNo, 3);
}

TEST_F(TVideoKqTest, TheMonitorNoticesALostCameraWithinOneCycle)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    ASSERT_TRUE(StartCamera());
    TVideoKq adapter(0, 1);
    ASSERT_TRUE(adapter.OpenVideo(Login()));
    ASSERT_TRUE(adapter.IsConnected());
    // Takes the camera away without a call on the adapter, so only the monitor can find out.
    m_sim.Command(QStringLiteral("camfault 127.0.0.21 down"));
    // A camera lost just after a check is noticed at the next one, so a full cycle is allowed,
    // plus 2000 ms for the check itself.
    EXPECT_TRUE(TParkSim::SpinUntil([&] { return !adapter.IsConnected(); },
                                    TConnMonitorThread::CycleMs + 2000));
    // Once the loss is known, sending and opening the gate must fail at the adapter. "AA55" is
    // even and valid hex, so its format is no reason for the refusal.
    EXPECT_FALSE(adapter.SendData(CameraIp, QStringLiteral("AA55"), QByteArray::fromHex("AA55")));
    EXPECT_FALSE(adapter.OpenGate());
    EXPECT_TRUE(m_log.WaitFor(QStringLiteral("一体机网络断开，不能开闸:127.0.0.21")));
}

} // namespace
