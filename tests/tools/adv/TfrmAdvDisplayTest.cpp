// The advertising tool against parksim's advertising board (offscreen): connection states,
// commands and the volume announcement, pictures, uploads and the heartbeat around them,
// timed sending.
#include "tools/adv/TfrmAdvDisplay.h"

#include "support/TParkSim.h"
#include "support/TToolTestKit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using kqtest::TParkSim;

QString S(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

template <typename T>
T *Get(TfrmAdvDisplay &w, const char *name)
{
    T *control = w.findChild<T *>(QLatin1String(name));
    EXPECT_TRUE(control) << name;
    return control;
}

class TfrmAdvDisplayTest : public ::testing::Test
{
protected:
    void Start(const QString &faults = {})
    {
        address = TParkSim::LoopbackAddress(44);
        ASSERT_TRUE(sim.Start({S("--no-group"), S("--adboard"), address + faults}))
            << sim.Error().toStdString();
    }
    // A window for the board, logging into `log`; not connected yet.
    std::unique_ptr<TfrmAdvDisplay> Window()
    {
        auto w = std::make_unique<TfrmAdvDisplay>();
        QObject::connect(&w->Session(), &TAdvSession::Log, w.get(),
                         [this](const QString &line) { log << line; });
        Get<QLineEdit>(*w, "edtIP")->setText(address);
        return w;
    }
    bool WaitForState(TfrmAdvDisplay &w, const char *command, const char *file = nullptr)
    {
        return TParkSim::SpinUntil(
            [&] {
                return Get<QLabel>(w, "lblCmdState")->text() == S(command) &&
                       (!file || Get<QLabel>(w, "lblFileState")->text() == S(file));
            },
            15000);
    }
    bool WaitForLog(const QString &prefix, int from = 0)
    {
        return TParkSim::SpinUntil([&] { return IndexOf(prefix, from) >= 0; }, 20000);
    }
    int IndexOf(const QString &prefix, int from = 0) const
    {
        for (int i = from; i < log.size(); ++i) {
            if (log[i].startsWith(prefix))
                return i;
        }
        return -1;
    }
    QJsonObject Advertising() { return sim.Board(address)[S("advertising")].toObject(); }
    QString MakeFile(const QString &name, qint64 size)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.resize(size);
        return path;
    }

    TParkSim sim;
    QString address;
    QStringList log;
    QTemporaryDir dir;
};

TEST_F(TfrmAdvDisplayTest, ConnectionStates)
{
    Start();
    auto w = Window();
    EXPECT_EQ(Get<QLabel>(*w, "lblCmdState")->text(), S("未连接"));
    EXPECT_FALSE(Get<QGroupBox>(*w, "grpOperate")->isEnabled());

    // Connect: both connections up, the operations enabled, heartbeats start.
    Get<QPushButton>(*w, "btnConnect")->click();
    ASSERT_TRUE(WaitForState(*w, "已连接", "已连接"));
    EXPECT_FALSE(Get<QPushButton>(*w, "btnConnect")->isEnabled());
    EXPECT_TRUE(Get<QPushButton>(*w, "btnDisconnect")->isEnabled());
    EXPECT_TRUE(Get<QGroupBox>(*w, "grpOperate")->isEnabled());
    EXPECT_EQ(log.mid(0, 2), (QStringList{S("正在连接"), S("5000 指令传输端口已连接成功")}));
    EXPECT_TRUE(w->Session().HeartbeatRunning());

    // Dropped by the board.
    EXPECT_EQ(sim.Command(S("fault 1 closecmd")), S("ok"));
    ASSERT_TRUE(WaitForState(*w, "已断开"));
    EXPECT_TRUE(log.contains(S("已断开连接")));
    EXPECT_FALSE(w->Session().HeartbeatRunning());
    EXPECT_TRUE(Get<QPushButton>(*w, "btnConnect")->isEnabled());
    // the operations cannot reach a board that closed the connection
    EXPECT_FALSE(Get<QGroupBox>(*w, "grpOperate")->isEnabled());

    // "断开" closes the file connection too.
    Get<QPushButton>(*w, "btnConnect")->click();
    ASSERT_TRUE(WaitForState(*w, "已连接", "已连接"));
    Get<QPushButton>(*w, "btnDisconnect")->click();
    ASSERT_TRUE(WaitForState(*w, "已断开", "已断开"));

    // Refused: "连接出错".
    sim.Command(S("fault 1 refusecmd"));
    log.clear();
    Get<QPushButton>(*w, "btnConnect")->click();
    ASSERT_TRUE(WaitForState(*w, "连接出错"));
    EXPECT_EQ(log, (QStringList{S("正在连接"), S("连接出错")}));

    // Accepted late (the connect request is retried): connected in the end.
    sim.Command(S("fault 1 clear"));
    sim.Command(S("fault 1 late 1500"));
    Get<QPushButton>(*w, "btnConnect")->click();
    ASSERT_TRUE(WaitForState(*w, "正在连接"));
    ASSERT_TRUE(WaitForState(*w, "已连接", "已连接"));

    // Accepted too late: the connect timeout ends in "连接出错".
    Get<QPushButton>(*w, "btnDisconnect")->click();
    sim.Command(S("fault 1 late 60000"));
    w->Session().SetConnectTimeout(1500);
    log.clear();
    Get<QPushButton>(*w, "btnConnect")->click();
    ASSERT_TRUE(WaitForState(*w, "连接出错"));
    EXPECT_EQ(log.last(), S("连接出错"));
    EXPECT_TRUE(Get<QPushButton>(*w, "btnConnect")->isEnabled());
}

TEST_F(TfrmAdvDisplayTest, CommandsPicturesAndTheVolumeAnnouncement)
{
    Start();
    auto w = Window();
    Get<QPushButton>(*w, "btnConnect")->click();
    ASSERT_TRUE(WaitForState(*w, "已连接", "已连接"));

    // A text, the volume (whose reply makes the tool announce it), a picture.
    Get<QLineEdit>(*w, "edtDisplayText")->setText(S("欢迎"));
    Get<QPushButton>(*w, "btnShowText")->click();
    Get<QComboBox>(*w, "cbbVoice")->setCurrentIndex(7);
    Get<QPushButton>(*w, "btnSetVoice")->click();
    // Typed by hand with an odd digit count: logged, not sent; the busy flag is cleared.
    Get<QLineEdit>(*w, "edtCMDStr")->setText(S("AA5"));
    Get<QPushButton>(*w, "btnSend")->click();
    EXPECT_FALSE(w->Session().Busy());
    const QString picture = MakeFile(S("a.PNG.jpg"), 300000);
    Get<QLineEdit>(*w, "edtPicFile")->setText(picture);
    Get<QPushButton>(*w, "btnShowPic")->click();

    ASSERT_TRUE(WaitForLog(S("发送图片文件完成:") + picture));
    EXPECT_LT(IndexOf(S("正在发送图片文件:")), IndexOf(S("发送图片文件完成:")));
    EXPECT_GE(IndexOf(S("数据位数异常")), 0);
    ASSERT_TRUE(sim.WaitForState([&](const QJsonArray &) {
        return Advertising()[S("display")].toObject()[S("tts")].toObject()[S("text")] ==
                   S("设置音量成功,音量7") &&
               Advertising()[S("pictures")].toArray().size() == 1;
    })) << QJsonDocument(Advertising()).toJson().toStdString();
    const QJsonObject display = Advertising()[S("display")].toObject();
    EXPECT_EQ(display[S("line1")].toObject()[S("text")], S("欢迎"));
    EXPECT_EQ(display[S("volume")].toObject()[S("level")], 7);
    const QJsonObject p = Advertising()[S("pictures")].toArray()[0].toObject();
    EXPECT_EQ(p[S("type")], S("02"));
    EXPECT_EQ(p[S("complete")], true);

    // Not connected: the picture gives the error line.
    Get<QPushButton>(*w, "btnDisconnect")->click();
    ASSERT_TRUE(WaitForState(*w, "已断开"));
    Get<QPushButton>(*w, "btnShowPic")->click();
    EXPECT_TRUE(log.last().startsWith(S("发送图片文件出错.Exception: "))) << log.last().toStdString();

    // Heartbeats resume after all that.
    Get<QPushButton>(*w, "btnConnect")->click();
    ASSERT_TRUE(WaitForState(*w, "已连接"));
    const int from = static_cast<int>(log.size());
    ASSERT_TRUE(WaitForLog(S("发送心跳:AA550100FE00008C1BAF"), from));
}

TEST_F(TfrmAdvDisplayTest, UploadKeepsTheHeartbeatOutAndTheWindowFree)
{
    Start();
    auto w = Window();
    w->Session().SetUploadPause(100);
    Get<QPushButton>(*w, "btnConnect")->click();
    ASSERT_TRUE(WaitForState(*w, "已连接", "已连接"));
    ASSERT_TRUE(WaitForLog(S("发送心跳:")));

    const QString big = MakeFile(S("视频3.mp4"), 48 * 1024 * 1024);
    const QString small = MakeFile(S("b.txt"), 10);
    Get<QPlainTextEdit>(*w, "edtPicPath")->clear();
    w->AddFile(big, 2);
    Get<QPlainTextEdit>(*w, "edtPicPath")->appendPlainText(small); // typed by hand: type 4

    // The board stops reading: the upload stalls while the window goes on.
    sim.Command(S("fault 1 stall"));
    Get<QPushButton>(*w, "btnSendFile")->click();
    EXPECT_FALSE(Get<QPushButton>(*w, "btnSendFile")->isEnabled());
    EXPECT_FALSE(Get<QPushButton>(*w, "btnAddFile")->isEnabled());
    const int started = static_cast<int>(log.size());
    TParkSim::SpinUntil([] { return false; }, 4500); // more than two heartbeat periods
    EXPECT_TRUE(w->Session().Uploading());
    sim.Command(S("fault 1 stall off"));
    ASSERT_TRUE(TParkSim::SpinUntil([&] { return Get<QPushButton>(*w, "btnSendFile")->isEnabled(); }, 60000));
    const int finished = static_cast<int>(log.size());
    EXPECT_EQ(IndexOf(S("发送心跳:"), started), -1) << log.join(S("\n")).toStdString();
    EXPECT_EQ(IndexOf(S("上传文件出错")), -1) << log.join(S("\n")).toStdString();
    ASSERT_TRUE(WaitForLog(S("发送心跳:"), finished));

    ASSERT_TRUE(sim.WaitForState(
        [&](const QJsonArray &) { return Advertising()[S("uploads")].toArray().size() == 2; }));
    const QJsonArray uploads = Advertising()[S("uploads")].toArray();
    EXPECT_EQ(uploads[0][S("type")], S("02"));
    EXPECT_EQ(uploads[1][S("type")], S("04"));
    for (const QJsonValue &u : uploads)
        EXPECT_TRUE(u[S("match")].toBool());

    // "断开" cancels an upload under way.
    sim.Command(S("fault 1 stall"));
    Get<QPushButton>(*w, "btnSendFile")->click();
    ASSERT_TRUE(TParkSim::SpinUntil([&] { return w->Session().Uploading(); }, 10000));
    Get<QPushButton>(*w, "btnDisconnect")->click();
    EXPECT_TRUE(Get<QPushButton>(*w, "btnSendFile")->isEnabled());
    EXPECT_FALSE(w->Session().Busy());
    EXPECT_GE(IndexOf(S("上传文件出错.Exception: ")), 0);
}

// A stall the upload gives up on leaves the file connection closed: the next "发送文件" makes it
// again by itself. A missing file gets a line, and the run ends with a closing line.
TEST_F(TfrmAdvDisplayTest, TheNextUploadReconnectsTheFileConnectionAndEveryFileIsAccountedFor)
{
    Start();
    auto w = Window();
    w->Session().SetUploadPause(100);
    w->Session().SetStallTimeout(1500);
    Get<QPushButton>(*w, "btnConnect")->click();
    ASSERT_TRUE(WaitForState(*w, "已连接", "已连接"));

    const QString big = MakeFile(S("big.mp4"), 48 * 1024 * 1024);
    Get<QPlainTextEdit>(*w, "edtPicPath")->clear();
    w->AddFile(big, 2);
    sim.Command(S("fault 1 stall"));
    Get<QPushButton>(*w, "btnSendFile")->click();
    ASSERT_TRUE(TParkSim::SpinUntil([&] { return Get<QPushButton>(*w, "btnSendFile")->isEnabled(); }, 30000));
    EXPECT_GE(IndexOf(S("文件上传结束: 共1个, 成功0个, 失败1个")), 0) << log.join(S("\n")).toStdString();
    // The file connection is made again: by the session once the run ended, or by the next
    // upload when it is still down then.
    sim.Command(S("fault 1 stall off"));

    const QString small = MakeFile(S("b.txt"), 10);
    Get<QPlainTextEdit>(*w, "edtPicPath")->setPlainText(dir.filePath(S("missing.jpg")) + S("\n") + small);
    log.clear();
    Get<QPushButton>(*w, "btnSendFile")->click();
    ASSERT_TRUE(WaitForLog(S("文件上传结束:")));
    EXPECT_GE(IndexOf(S("文件不存在, 未上传:") + dir.filePath(S("missing.jpg"))), 0)
        << log.join(S("\n")).toStdString();
    EXPECT_GE(IndexOf(S("文件上传结束: 共2个, 成功1个, 失败1个")), 0) << log.join(S("\n")).toStdString();
    // (the session makes the file connection again after the run: it may still be on its way)
    EXPECT_TRUE(TParkSim::SpinUntil([&] { return Get<QLabel>(*w, "lblFileState")->text() == S("已连接"); }, 10000))
        << Get<QLabel>(*w, "lblFileState")->text().toStdString() << "\n" << log.join(S("\n")).toStdString();
}

TEST(TfrmAdvDisplayWindow, ExampleFilesAreInTheUsersFoldersAndTheWindowFitsALaptopScreen)
{
    TfrmAdvDisplay w;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    EXPECT_TRUE(Get<QLineEdit>(w, "edtPicFile")->text().startsWith(pictures));
    EXPECT_TRUE(Get<QLineEdit>(w, "edtPicFile")->text().endsWith(S("Orvel.jpg")));
    for (const QString &line : Get<QPlainTextEdit>(w, "edtPicPath")->toPlainText().split(QLatin1Char('\n')))
        EXPECT_TRUE(line.startsWith(videos)) << line.toStdString();
    // its laid-out size fits the free area of a 1366 x 768 screen (a task bar of 40)
    EXPECT_LE(w.minimumSizeHint().height(), 728);
    EXPECT_LE(w.height(), 728);
    EXPECT_LE(w.width(), 1366);
}

TEST_F(TfrmAdvDisplayTest, TimedSendingRepeatsEveryLine)
{
    Start();
    auto w = Window();
    Get<QPushButton>(*w, "btnConnect")->click();
    ASSERT_TRUE(WaitForState(*w, "已连接"));
    Get<QPlainTextEdit>(*w, "Memo2")->setPlainText(S("AA550180D600000E04AF\n\nAA550180DC0000 0E8CAF\n"));
    Get<QSpinBox>(*w, "SpinEdit1")->setValue(1);
    Get<QCheckBox>(*w, "chkAutoSend")->setChecked(true);
    ASSERT_TRUE(sim.WaitForState([&](const QJsonArray &) {
        return Advertising()[S("counters")].toObject()[S("frames")].toInt() >= 4;
    }));
    EXPECT_EQ(Advertising()[S("counters")].toObject()[S("crcErrors")].toInt(), 0);
    EXPECT_EQ(Advertising()[S("display")].toObject()[S("video")], true);
}

// The advertising tool's counter (frames, upload headers, pictures) lives for the whole run
// too: a window opened again continues it.
TEST_F(TfrmAdvDisplayTest, TheSequenceCounterGoesOnInTheNextWindow)
{
    Start();
    int last = -1;
    for (int round = 0; round < 2; ++round) {
        auto w = Window();
        Get<QPushButton>(*w, "btnConnect")->click();
        ASSERT_TRUE(WaitForState(*w, "已连接"));
        Get<QPushButton>(*w, "btnIdle")->click();
        const QString frame = Get<QLineEdit>(*w, "edtCMDStr")->text();
        ASSERT_GE(frame.size(), 20);
        const int sequence = frame.mid(4, 2).toInt(nullptr, 16);
        if (last >= 0)
            EXPECT_EQ(sequence, (last + 1) % 256) << frame.toStdString();
        last = sequence;
    }
}

// A frame typed by hand that is no hex: logged, not sent, and the "连接出错" box, as in the
// display tool.
TEST_F(TfrmAdvDisplayTest, ATypedFrameThatIsNoHexShowsTheConnectionErrorBox)
{
    Start();
    auto w = Window();
    w->show();
    Get<QPushButton>(*w, "btnConnect")->click();
    ASSERT_TRUE(WaitForState(*w, "已连接"));
    Get<QLineEdit>(*w, "edtCMDStr")->setText(S("AA55ZZ"));
    Get<QPushButton>(*w, "btnSend")->click();
    EXPECT_EQ(kqtest::MessageTexts(w.get()), QStringList{S("连接出错")});
    EXPECT_FALSE(w->Session().Busy());
    kqtest::CloseMessages(w.get());
    // An odd digit count stays a log line only.
    Get<QLineEdit>(*w, "edtCMDStr")->setText(S("AA5"));
    Get<QPushButton>(*w, "btnSend")->click();
    EXPECT_TRUE(kqtest::MessageTexts(w.get()).isEmpty());
}

// "发送文件": a file the board does not confirm (it stops reading after 1,128 bytes) is an
// upload error, not a success; the file connection comes back and the next upload goes.
TEST_F(TfrmAdvDisplayTest, AFileTheBoardDoesNotConfirmIsAnUploadError)
{
    Start();
    auto w = Window();
    w->Session().SetUploadPause(100);
    w->Session().SetStallTimeout(1500);
    Get<QPushButton>(*w, "btnConnect")->click();
    ASSERT_TRUE(WaitForState(*w, "已连接", "已连接"));
    const QString file = MakeFile(S("c.txt"), 300000);
    Get<QPlainTextEdit>(*w, "edtPicPath")->clear();
    w->AddFile(file, 3);

    ASSERT_TRUE(sim.Command(S("fault 1 stopfile 1128")).startsWith(S("ok")));
    Get<QPushButton>(*w, "btnSendFile")->click();
    ASSERT_TRUE(WaitForLog(S("上传文件出错.Exception: ")));
    ASSERT_TRUE(TParkSim::SpinUntil([&] { return Get<QPushButton>(*w, "btnSendFile")->isEnabled(); }, 20000));

    sim.Command(S("fault 1 clear"));
    ASSERT_TRUE(WaitForState(*w, "已连接", "已连接"));
    const int from = static_cast<int>(log.size());
    Get<QPushButton>(*w, "btnSendFile")->click();
    ASSERT_TRUE(TParkSim::SpinUntil([&] { return !w->Session().Uploading(); }, 20000));
    EXPECT_EQ(IndexOf(S("上传文件出错"), from), -1) << log.join(S("\n")).toStdString();
    ASSERT_TRUE(sim.WaitForState([&](const QJsonArray &) {
        const QJsonArray uploads = Advertising()[S("uploads")].toArray();
        return !uploads.isEmpty() && uploads.last()[S("match")].toBool() &&
               uploads.last()[S("type")] == S("03");
    }));
}

} // namespace
