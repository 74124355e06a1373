// The "005相机" adapter against a parksim camera in a private network namespace: open and
// close with the UART switch, a failed open never connected, SendData to the board, white
// lists with a failing insert, snapshot, offline records, the plate callback's tables and the
// monitor.
#include "TransportTestKit.h"
#include "camera/TVideoQor.h"
#include "sdk/CameraTestKit.h"

#include "protocol/TFrameBuilder.h"
#include "protocol/TGbk.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using kqtest::TLogCapture;
using kqtest::TParkSim;

// Each test that starts a simulated camera uses this address. Several tests repeat it as literal
// text in simulator commands and expected log lines, so a change here has to be made there too.
const QString CameraIp = QStringLiteral("127.0.0.31");

// Counts the plate events delivered to it. The callback test hangs it on the result record as
// messageWindow and compares the count before and after each call.
class TMessageWindow final : public QObject
{
public:
    int messages = 0;
    bool event(QEvent *e) override
    {
        if (e->type() == TPlateMessageEvent::Type()) {
            ++messages;
            // True tells Qt the event was handled; other events go on to QObject, which still
            // needs them for timers and deferred deletion.
            return true;
        }
        return QObject::event(e);
    }
};

// Fills in the address and camera number 5 and leaves the other fields at their defaults. The
// address is a parameter so that a test can aim at one where no camera listens.
TQorLoginDto Login(const QString &ip = CameraIp)
{
    TQorLoginDto login;
    login.ip = ip;
    login.cameraNo = 5;
    return login;
}

// Members are destroyed in reverse order, so the simulator ends before the log capture. An adapter
// local to a test body is gone before TearDown calls Cleanup, and the simulator is still running
// at that point.
class TVideoQorTest : public ::testing::Test
{
protected:
    // Calls Setup before any adapter exists and returns false when the simulator does not start.
    // Callers wrap it in ASSERT_TRUE, because the failure recorded inside does not end the test by
    // itself.
    bool StartCamera(const QString &keys = {})
    {
        TVideoQor::Setup();
        const QString spec = QStringLiteral("lo,") + CameraIp + (keys.isEmpty() ? QString() : QStringLiteral(",") + keys);
        if (!m_sim.Start({QStringLiteral("--qorcam"), spec})) {
            // ASSERT and FAIL return void and cannot be used in a bool function, so the
            // simulator's error text is recorded here and the false return does the stopping.
            ADD_FAILURE() << m_sim.Error().toStdString();
            return false;
        }
        return true;
    }
    // Runs even when an ASSERT ended the test body early, and also for the test that never calls
    // StartCamera, so Cleanup has to cope with no preceding Setup.
    void TearDown() override { TVideoQor::Cleanup(); }
    QJsonObject Camera() { return camtest::Camera(m_sim, CameraIp); }

    TLogCapture m_log;
    TParkSim m_sim;
};

TEST_F(TVideoQorTest, OpenSwitchesTheSerialPortAndAFailedOpenIsNeverConnected)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    ASSERT_TRUE(StartCamera(QStringLiteral("firmware=20190510120000")));
    {
        TVideoQor adapter(0, 1, 2);
        ASSERT_TRUE(adapter.OpenVideo(Login()));
        EXPECT_TRUE(adapter.IsConnected());
        EXPECT_EQ(adapter.FirmwareVersion(), QStringLiteral("20190510120000"));
        // The open must leave two traces in the camera's state, UART mode 3 and a clock that has
        // been set. Both are waited for, as the state may lag behind the return of OpenVideo.
        EXPECT_TRUE(camtest::WaitCamera(m_sim, CameraIp, [](const QJsonObject &c) {
            return c[QStringLiteral("uartMode")].toInt() == 3 && !c[QStringLiteral("clock")].toString().isEmpty();
        }));
        adapter.CloseVideo();
        EXPECT_FALSE(adapter.IsConnected());
        EXPECT_TRUE(camtest::WaitCamera(m_sim, CameraIp, [](const QJsonObject &c) {
            return c[QStringLiteral("uartMode")].toInt() == 0;
        }));
    }
    // Reads the simulator's lines anew on each call, so the wait below sees late output. Two lines
    // are due: one for the switch to mode 3 on open and one for the return to 0 on close.
    const auto uartSets = [&] { return m_sim.Lines().filter(QStringLiteral("set uart")).size(); };
    EXPECT_TRUE(TParkSim::SpinUntil([&] { return uartSets() == 2; }, 5000));
    {
        TVideoQor adapter(0, 0, 2); // no reconfiguration: the UART is left alone
        ASSERT_TRUE(adapter.OpenVideo(Login()));
        m_sim.Command(QStringLiteral("state"));
    }
    // Asked once more after the adapter's scope has ended, so that a UART line from its
    // destruction would count as well. The total must stay at the 2 of the first block.
    m_sim.Command(QStringLiteral("state"));
    EXPECT_EQ(uartSets(), 2);
    TVideoQor adapter(0, 1, 2);
    EXPECT_FALSE(adapter.OpenVideo(Login(QStringLiteral("127.0.0.32"))));
    EXPECT_TRUE(m_log.WaitFor(QStringLiteral("005相机IP或密码验证失败")));
    EXPECT_FALSE(adapter.IsConnected()) << "a failed open is never reported as connected";
    EXPECT_FALSE(adapter.SendData(CameraIp, QStringLiteral("AA55"), QByteArray::fromHex("AA55")));
    QStringList records;
    adapter.GetOfflineRecords(records, 1, 0);
    EXPECT_TRUE(m_log.WaitFor(QStringLiteral("连接断开,不能设置")));
}

TEST_F(TVideoQorTest, SendDataSnapshotAndOfflineRecords)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    ASSERT_TRUE(StartCamera());
    TVideoQor adapter(0, 1, 2);
    ASSERT_TRUE(adapter.OpenVideo(Login()));
    // The data end in the bytes of ABC, the text the board's first line must show further down.
    const QString frame = QString::fromStdString(TFrameBuilder::FrameText(4, "80", "D5", "4125414243"));
    EXPECT_TRUE(adapter.SendData(CameraIp, frame, QByteArray::fromHex(frame.toLatin1())));
    // Only the text is cut, to five characters, while the bytes stay whole. The call must fail on
    // that mismatch, and the serialFrames count of 1 below shows that nothing of it reached the
    // camera.
    EXPECT_FALSE(adapter.SendData(CameraIp, frame.left(5), QByteArray::fromHex(frame.toLatin1())));
    EXPECT_TRUE(m_log.WaitFor(QStringLiteral("Qor发送485指令成功:IP -- 127.0.0.31; Data -- ") + frame));
    EXPECT_TRUE(m_log.WaitFor(QStringLiteral("Qor发送485指令失败:IP -- 127.0.0.31")));
    EXPECT_TRUE(camtest::WaitCamera(m_sim, CameraIp, [](const QJsonObject &c) {
        return c[QStringLiteral("serialFrames")].toInt() == 1 &&
               c[QStringLiteral("board")][QStringLiteral("lines")][0][QStringLiteral("text")].toString() ==
                   QStringLiteral("ABC");
    }));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("snap.jpg"));
    ASSERT_TRUE(adapter.CreateJPEGPic(path));
    QFile picture(path);
    ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
    // FF D8 is the start marker of a JPEG file.
    EXPECT_TRUE(picture.readAll().startsWith("\xFF\xD8"));
    m_sim.Command(QStringLiteral("camfault 127.0.0.31 fail=capture"));
    EXPECT_FALSE(adapter.CreateJPEGPic(dir.filePath(QStringLiteral("none.jpg")))) << "nothing written";
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("none.jpg"))));

    // Two plates are recorded while the adapter is connected. The list comes back in the order
    // they were given, with the plate as the first comma-separated field of an entry.
    m_sim.Command(QStringLiteral("plate 127.0.0.31 粤B12345"));
    m_sim.Command(QStringLiteral("plate 127.0.0.31 粤B67890"));
    QStringList records;
    adapter.GetOfflineRecords(records, 1, 0);
    ASSERT_EQ(records.size(), 2);
    EXPECT_TRUE(records[1].startsWith(QStringLiteral("粤B67890,")));
}

TEST_F(TVideoQorTest, OldFirmwareHasNoOfflineRecords)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    ASSERT_TRUE(StartCamera(QStringLiteral("firmware=20170101000000")));
    TVideoQor adapter(0, 1, 2);
    ASSERT_TRUE(adapter.OpenVideo(Login()));
    // The list starts with an entry of its own, so the test can tell that a refused query leaves
    // the caller's list alone instead of clearing it.
    QStringList records{QStringLiteral("kept")};
    adapter.GetOfflineRecords(records, 1, 0);
    EXPECT_TRUE(m_log.WaitFor(QStringLiteral("此版本无脱机记录功能:20170101000000")));
    EXPECT_EQ(records, QStringList{QStringLiteral("kept")});
}

TEST_F(TVideoQorTest, WhiteListFailsWhenAnyInsertFailsAndDatesUseSlashes)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    ASSERT_TRUE(StartCamera());
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); // dates with "."
    TVideoQor adapter(0, 1, 2);
    ASSERT_TRUE(adapter.OpenVideo(Login()));
    std::vector<TBlackWhiteDto> list;
    // The fields are plate, end, start: 31 December 2027 comes before 2 January 2026. The camera
    // must hold them the other way round, as "2026/01/02 2027/12/31", without the times and with
    // slashes in spite of the German locale.
    for (int i = 0; i < 3; ++i)
        list.push_back({QStringLiteral("苏E0000%1").arg(i), QDateTime(QDate(2027, 12, 31), QTime(23, 0)),
                        QDateTime(QDate(2026, 1, 2), QTime(0, 0))});
    EXPECT_TRUE(adapter.DownloadWhiteList(0, list));
    EXPECT_TRUE(m_log.WaitFor(QStringLiteral("下载白名单结束: 127.0.0.31,成功: 3,失败: 0")));
    EXPECT_TRUE(camtest::WaitCamera(m_sim, CameraIp, [](const QJsonObject &c) {
        const QJsonArray rows = c[QStringLiteral("whiteList")].toArray();
        return rows.size() == 3 && rows[0].toString() == QStringLiteral("苏E00000 2026/01/02 2027/12/31");
    }));

    // The fault hits the second insert, which is index 1 and so 苏E00001. The third plate is still
    // sent, giving 2 successes and 1 failure, yet the whole call returns false.
    m_sim.Command(QStringLiteral("camfault 127.0.0.31 fail=wlinsert#2"));
    EXPECT_FALSE(adapter.DownloadWhiteList(0, list));
    EXPECT_TRUE(m_log.WaitFor(QStringLiteral("下载白名单失败: 127.0.0.31, CarNo: 苏E00001")));
    EXPECT_TRUE(m_log.WaitFor(QStringLiteral("下载白名单结束: 127.0.0.31,成功: 2,失败: 1")));
    // An empty list counts as a failed download, not as a trivially successful one.
    EXPECT_FALSE(adapter.DownloadWhiteList(0, {}));
    // The default locale belongs to the whole process, so later tests must not inherit the German
    // one.
    QLocale::setDefault(QLocale::c());
}

// Calls the static callback directly on an adapter that is never opened, so this test needs
// neither a camera nor a private network.
TEST_F(TVideoQorTest, PlateCallbackTables)
{
    TMessageWindow window;
    TVideoQor adapter(0, 0, kPreviewOnlyMode);
    // Result() gives a const reference, but the callback writes into the record through its user
    // pointer. The window is declared before the adapter and therefore outlives the record that
    // points to it.
    TResult &record = const_cast<TResult &>(adapter.Result());
    record.messageWindow = &window;
    const std::string longIp(40, '1');
    // One byte over the limit is the smallest picture that must be dropped.
    const std::string bigPicture(TResult::FullPictureSize + 1, 'x');
    const std::string smallPicture(100, 'y');
    struct TCase
    {
        const char *name;
        std::string plate, colour, ip;
        // A pointer, so that null can mean no picture and the oversized case can be recognised by
        // its address below.
        const std::string *full;
        uint16_t flag;
        bool posted;
        QString storedPlate;
        // Blue is 0, yellow 1, white 2 and black 3; any other colour, such as green here, falls
        // back to 0.
        const char *colourCode;
        int fullLength;
    } cases[] = {
        {"blue", *TGbk::Utf8ToGbk("京A12345"), *TGbk::Utf8ToGbk("蓝色"), "127.0.0.31", &smallPicture, 1, true,
         QStringLiteral("京A12345"), "0", 100},
        {"yellow", *TGbk::Utf8ToGbk("京A12346"), *TGbk::Utf8ToGbk("黄色"), "127.0.0.31", &smallPicture, 0, true,
         QStringLiteral("京A12346"), "1", 100},
        {"white", *TGbk::Utf8ToGbk("京A12347"), *TGbk::Utf8ToGbk("白色"), "127.0.0.31", nullptr, 0, true,
         QStringLiteral("京A12347"), "2", 0},
        {"black", *TGbk::Utf8ToGbk("京A12348"), *TGbk::Utf8ToGbk("黑色"), "127.0.0.31", nullptr, 0, true,
         QStringLiteral("京A12348"), "3", 0},
        {"other colour", *TGbk::Utf8ToGbk("京A12349"), *TGbk::Utf8ToGbk("绿色"), "127.0.0.31", nullptr, 0, true,
         QStringLiteral("京A12349"), "0", 0},
        {"oversized picture dropped", *TGbk::Utf8ToGbk("京A12350"), *TGbk::Utf8ToGbk("蓝色"), "127.0.0.31",
         &bigPicture, 0, true, QStringLiteral("京A12350"), "0", 0},
        {"long texts cut to their fields", std::string(30, 'P'), *TGbk::Utf8ToGbk("蓝色"), longIp, nullptr, 0,
         true, QString(16, QLatin1Char('P')), "0", 0},
        {"no plate", *TGbk::Utf8ToGbk("无车牌"), *TGbk::Utf8ToGbk("蓝色"), "127.0.0.31", nullptr, 0, false,
         QStringLiteral("无车牌"), "0", 0},
        {"plate car reversed", *TGbk::Utf8ToGbk("牌车"), *TGbk::Utf8ToGbk("蓝色"), "127.0.0.31", nullptr, 0,
         false, QStringLiteral("牌车"), "0", 0},
    };
    // All cases share one record, so each call must also overwrite what the last one left:
    // fullLength is 100 after "yellow" and has to be 0 after "white".
    for (const TCase &c : cases) {
        const int before = window.messages;
        const int dropped = m_log.Count(QStringLiteral("full picture of "));
        TVideoQor::OnPlate(&record, c.ip.c_str(), c.plate.c_str(), c.colour.c_str(),
                           c.full ? reinterpret_cast<const unsigned char *>(c.full->data()) : nullptr,
                           c.full ? static_cast<int32_t>(c.full->size()) : 0, nullptr, 0, 0, 0, c.flag, 0);
        // The callback posts its event to the window, and nothing is delivered until the event
        // loop runs here.
        QCoreApplication::processEvents();
        EXPECT_EQ(window.messages - before, c.posted ? 1 : 0) << c.name;
        // The record keeps the plate in GBK, cut to its field: 30 letters P come back as 16.
        // Plates that are not posted are stored all the same.
        EXPECT_EQ(QString::fromStdString(*TGbk::GbkToUtf8(record.plateNumber)), c.storedPlate) << c.name;
        EXPECT_EQ(record.colourCodeText, QString::fromLatin1(c.colourCode)) << c.name;
        EXPECT_EQ(record.fullLength, c.fullLength) << c.name;
        EXPECT_EQ(record.flag, c.flag == 1 ? 1 : 0) << c.name;
        // A length below the field size means there is a terminating NUL inside it, even after the
        // 40-character address was cut.
        EXPECT_LT(strnlen(record.addressText, sizeof record.addressText), sizeof record.addressText) << c.name;
        if (c.full == &bigPicture) {
            EXPECT_TRUE(m_log.WaitFor(QStringLiteral("full picture of "), dropped + 1)) << c.name;
        }
    }
    // Both spellings, 无车牌 and the reversed 牌车, must have logged the skip, hence two lines.
    EXPECT_TRUE(m_log.WaitFor(QStringLiteral("无车牌不发送处理"), 2));
}

TEST_F(TVideoQorTest, TheMonitorNoticesALostCameraWithinOneCycle)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    ASSERT_TRUE(StartCamera());
    TVideoQor adapter(0, 1, 2);
    ASSERT_TRUE(adapter.OpenVideo(Login()));
    m_sim.Command(QStringLiteral("camfault 127.0.0.31 down"));
    // One monitor cycle plus two seconds of slack for a loaded machine.
    EXPECT_TRUE(TParkSim::SpinUntil([&] { return !adapter.IsConnected(); },
                                    TConnMonitorThread::CycleMs + 2000));
    EXPECT_FALSE(adapter.OpenGate());
    EXPECT_TRUE(m_log.WaitFor(QStringLiteral("连接断开,不能开闸")));
}

} // namespace
