// ledconf's camera binding against parksim cameras in a private network namespace: the SDK
// search, opening a "004相机" and a "005相机" row off the GUI thread, frames through the
// camera to the board behind it, the white list, closing.
#include "main/TCameraBinding.h"

#include "protocol/TFrameBuilder.h"
#include "support/TParkSim.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>
#include <gtest/gtest.h>
#include <mutex>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <optional>

namespace {

using kqtest::TParkSim;

// Reads the simulator's state file afresh on each call, so a polling loop sees the newest state.
// If the file cannot be opened or parsed, or the address is not in it, the result is an empty
// object whose fields read as empty text and empty arrays; a poll then simply tries again.
QJsonObject Camera(TParkSim &sim, const QString &address)
{
    QFile file(sim.StatePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const auto &camera : QJsonDocument::fromJson(file.readAll()).object()[QStringLiteral("cameras")].toArray()) {
        if (camera.toObject()[QStringLiteral("address")].toString() == address)
            return camera.toObject();
    }
    return {};
}

// The simulator and the panel belong to the fixture, while each binding is a local of its test. A
// binding is therefore destroyed before TearDown calls Cleanup, and before the simulator and panel
// go away.
class TCameraBindingTest : public ::testing::Test
{
protected:
    bool Start(const QStringList &cameras = {QStringLiteral("--kqcam"), QStringLiteral("127.0.0.21"),
                                             QStringLiteral("--qorcam"), QStringLiteral("lo,127.0.0.31")})
    {
        // Sends all IPv4 multicast over the loopback interface. This comes before the simulator
        // starts, so the route is in place when the cameras come up.
        if (kqtest::Shell("ip link set lo multicast on && ip route replace 224.0.0.0/4 dev lo") != 0)
            return false;
        TCameraBinding::Setup();
        return m_sim.Start(cameras);
    }

    // The SDK search's first answer, or none.
    static std::optional<TCameraSearchRecord> SearchOne()
    {
        // The callback and the polling loop both take the lock, so answers may arrive on another
        // thread. Both locals are declared before the search and so outlive it.
        std::optional<TCameraSearchRecord> found;
        std::mutex lock;
        TKqCameraSearch search;
        search.Start([&](const TCameraSearchRecord &record) {
            std::lock_guard guard(lock);
            found = record;
        });
        TParkSim::SpinUntil([&] {
            std::lock_guard guard(lock);
            return found.has_value();
        }, 10000);
        // The return below reads found without the lock, so it relies on no callback running once
        // Stop has returned.
        search.Stop();
        return found;
    }
    void TearDown() override { TCameraBinding::Cleanup(); }

    // Opens a row and waits for done(); its result, or none when it never came.
    std::optional<bool> Open(TCameraBinding &binding, int kind, const QString &ip, const TCameraLogin &login,
                             quint16 port = 0)
    {
        // Three outcomes stay apart: true, false for a login that was refused or failed, and empty
        // when no answer came in time. Tests compare with optional<bool>(false) so that a timeout
        // does not pass as a refusal.
        std::optional<bool> result;
        // Port 0 stands for the default of the kind: 80 for kind 1, 8000 for the others.
        if (port == 0)
            port = kind == 1 ? 80 : 8000;
        binding.Hooks().open(kind, ip, port, login, &m_panel, [&](bool ok) { result = ok; });
        TParkSim::SpinUntil([&] { return result.has_value(); }, 10000);
        return result;
    }

    TParkSim m_sim;
    QWidget m_panel;
};

TEST_F(TCameraBindingTest, TheSdkSearchListsTheCamera)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    ASSERT_TRUE(Start()) << m_sim.Error().toStdString();
    const std::optional<TCameraSearchRecord> found = SearchOne();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->ipAddress, QStringLiteral("127.0.0.21"));
    EXPECT_EQ(found->port, 80);
}

TEST_F(TCameraBindingTest, ACameraOnAPortOfItsOwnIsLoggedInOnThePortItsSearchAnswerGave)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    // This replaces the default camera list, so a single camera is simulated and the search answer
    // can only be its own.
    ASSERT_TRUE(Start({QStringLiteral("--kqcam"), QStringLiteral("127.0.0.22:8081")})) << m_sim.Error().toStdString();
    const std::optional<TCameraSearchRecord> found = SearchOne();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->ipAddress, QStringLiteral("127.0.0.22"));
    ASSERT_EQ(found->port, 8081);

    TCameraBinding binding;
    // The same binding is used again right after this failure, so the test also shows that a
    // failed login does not block the next one.
    EXPECT_EQ(Open(binding, 1, found->ipAddress, TCameraLogin(), 80), std::optional<bool>(false))
        << "nothing listens on the default port";
    ASSERT_EQ(Open(binding, 1, found->ipAddress, TCameraLogin(), found->port), std::optional<bool>(true));
    EXPECT_TRUE(binding.IsConnected());
    // SendData gets the frame twice, as hex text and as the bytes that text stands for; the two
    // must match.
    const std::string frame = TFrameBuilder::FrameText(4, "80", "D5", "4125414243");
    EXPECT_TRUE(binding.SendData(found->ipAddress, QString::fromStdString(frame),
                                 QByteArray::fromHex(QByteArray::fromStdString(frame))));
    // A true result from SendData is not taken as proof of delivery. The simulator's own record of
    // the board is polled until the first line shows the text.
    EXPECT_TRUE(TParkSim::SpinUntil([&] {
        return Camera(m_sim, found->ipAddress)[QStringLiteral("board")][QStringLiteral("lines")][0]
                   [QStringLiteral("text")].toString() == QStringLiteral("ABC");
    }, 10000));
}

TEST_F(TCameraBindingTest, RowsOpenOffTheGuiThreadAndFramesReachTheBoardBehindTheCamera)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    ASSERT_TRUE(Start()) << m_sim.Error().toStdString();
    TCameraBinding binding;
    TCameraLogin wrong;
    wrong.password = QStringLiteral("wrong");
    EXPECT_EQ(Open(binding, 1, QStringLiteral("127.0.0.21"), wrong), std::optional<bool>(false));
    EXPECT_FALSE(binding.IsConnected());

    struct TCase
    {
        int kind;
        QString ip;
    } cases[] = {{1, QStringLiteral("127.0.0.21")}, {2, QStringLiteral("127.0.0.31")}};
    // Both kinds run on one binding with no Close between them, so opening the second camera has
    // to take over from the first. The kind also serves as the camera number expected from the
    // login record.
    for (const TCase &c : cases) {
        ASSERT_EQ(Open(binding, c.kind, c.ip, TCameraLogin()), std::optional<bool>(true)) << c.kind;
        EXPECT_TRUE(binding.IsConnected()) << c.kind;
        EXPECT_EQ(binding.CameraNo(), c.kind) << "the login record's camera number";
        // (a "004相机" pictures its video: the first frame comes a moment after the login)
        QByteArray shot;
        // Snapshot returns nothing until a picture is there, and shot keeps the last result for
        // the check below. FF D8 FF are the bytes a JPEG starts with.
        TParkSim::SpinUntil([&] { return !(shot = binding.Snapshot(c.ip)).isEmpty(); }, 5000);
        EXPECT_TRUE(shot.startsWith("\xFF\xD8\xFF")) << c.kind << ": " << shot.size() << " bytes";
        EXPECT_TRUE(binding.Snapshot(QStringLiteral("127.0.0.99")).isEmpty()) << "not the open camera";
        const std::string frame = TFrameBuilder::FrameText(3, "80", "D5", "4125414243");
        const QByteArray bytes = QByteArray::fromHex(QByteArray::fromStdString(frame));
        EXPECT_TRUE(binding.SendData(c.ip, QString::fromStdString(frame), bytes)) << c.kind;
        EXPECT_TRUE(binding.DownloadWhiteList(0, {{QStringLiteral("京A12345"), QDateTime(QDate(2027, 1, 1), QTime(0, 0)),
                                                   QDateTime(QDate(2026, 1, 1), QTime(0, 0))}}))
            << c.kind;
        // Text and white list are checked in one reading of the state, so both must hold at the
        // same moment. A fresh camera per case means exactly one entry is expected.
        EXPECT_TRUE(TParkSim::SpinUntil([&] {
            const QJsonObject camera = Camera(m_sim, c.ip);
            return camera[QStringLiteral("board")][QStringLiteral("lines")][0][QStringLiteral("text")].toString() ==
                       QStringLiteral("ABC") &&
                   camera[QStringLiteral("whiteList")].toArray().size() == 1;
        }, 10000)) << c.kind;
    }
    binding.Close();
    EXPECT_FALSE(binding.IsConnected());
    EXPECT_TRUE(binding.Snapshot(QStringLiteral("127.0.0.31")).isEmpty()) << "closed";
    EXPECT_FALSE(binding.SendData(QStringLiteral("127.0.0.31"), QStringLiteral("AA55"), QByteArray::fromHex("AA55")));
}

// A camera that takes the connection and never says hello keeps its login waiting until the
// library gives up. Opening another row meanwhile must not wait for that, and the abandoned
// login must neither stay open nor report to the window.
TEST_F(TCameraBindingTest, ARowOpenedWhileAnotherLoginStillRunsDoesNotWaitForIt)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    ASSERT_TRUE(Start()) << m_sim.Error().toStdString();
    // A plain listening socket plays the silent camera: it accepts the connection and never writes
    // a byte. Its address is not among the simulated cameras, so port 80 is free there.
    const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(80);
    ::inet_pton(AF_INET, "127.0.0.23", &at.sin_addr);
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr *>(&at), sizeof at), 0);
    ASSERT_EQ(::listen(silent, 4), 0);

    TCameraBinding binding;
    std::optional<bool> first;
    // The hook is called directly because the Open helper would wait for a result, and the point
    // is to go on while this login is pending.
    binding.Hooks().open(1, QStringLiteral("127.0.0.23"), 80, TCameraLogin(), &m_panel,
                         [&](bool ok) { first = ok; });
    // Waits up to ten seconds for the first connection. Without this the second row could be
    // opened before the first login had begun, and the test would prove nothing.
    pollfd waiting{silent, POLLIN, 0};
    ASSERT_EQ(::poll(&waiting, 1, 10000), 1) << "the first login reaches the silent camera";
    const int login = ::accept4(silent, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(login, 0);
    const auto loginOpen = [login] {
        char byte;
        // MSG_PEEK leaves data in the queue and MSG_DONTWAIT keeps the call from blocking. EAGAIN
        // means open but quiet, 0 means the other side closed, and other errors count as closed.
        // Unread bytes would hide a normal close, so this counts on the client sending nothing
        // before the hello.
        const ssize_t got = ::recv(login, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
        return got > 0 || (got < 0 && errno == EAGAIN);
    };

    ASSERT_EQ(Open(binding, 1, QStringLiteral("127.0.0.21"), TCameraLogin()), std::optional<bool>(true));
    // This must be checked directly after the second open: a login still connected at this point
    // shows that the second row did not wait for the first to end.
    EXPECT_TRUE(loginOpen()) << "the second row opened while the first login was still waiting";
    EXPECT_TRUE(binding.IsConnected());
    const std::string frame = TFrameBuilder::FrameText(6, "80", "D5", "4125414243");
    EXPECT_TRUE(binding.SendData(QStringLiteral("127.0.0.21"), QString::fromStdString(frame),
                                 QByteArray::fromHex(QByteArray::fromStdString(frame))));

    // The library gives the first login up; its thread closes it and tells nobody.
    EXPECT_TRUE(TParkSim::SpinUntil([&] { return !loginOpen(); }, 15000));
    // The condition is never true, so this just lets the full time pass, giving a late report from
    // the first login the chance to arrive before first is checked.
    TParkSim::SpinUntil([] { return false; }, 200);
    EXPECT_FALSE(first.has_value());
    EXPECT_TRUE(binding.IsConnected()) << "the second camera stays the current one";
    ::close(login);
    ::close(silent);
}

// The commissioning report holds a picture of the camera that is open (the one last used through
// the display tool), taken when the report is made, and says "无抓拍" for the others.
TEST_F(TCameraBindingTest, TheReportShowsAPictureOfTheOpenCamera)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    ASSERT_TRUE(Start()) << m_sim.Error().toStdString();
    QTemporaryDir dir;
    TCameraBinding binding;
    TfrmMain frm;
    frm.SetRawSearchEnabled(false);
    // Settings go to the temporary directory, which is removed with dir, so no run depends on what
    // an earlier one saved.
    frm.SetSettingsFile(dir.filePath(QStringLiteral("ledconf.ini")));
    frm.SetCameraHooks(binding.Hooks());
    QStringList messages;
    frm.SetMessageSink([&](const QString &m) { messages << m; });
    bool toolOpened = false;
    // The opener only notes that it was called. The wait after the click uses this to know that
    // the window has got past opening the camera.
    frm.SetDisplayToolOpener([&](const TfrmMain::TDisplayToolRequest &) { toolOpened = true; });
    frm.show();
    frm.Rows().AddSdkCamera(*TCameraSearchRecord::FromSdk("127.0.0.21", 16, 80, 0, 1, 2));
    // No camera is simulated at this address and the row is never opened; it is there to give the
    // report an entry without a picture.
    frm.Rows().AddSdkCamera(*TCameraSearchRecord::FromSdk("127.0.0.22", 16, 80, 0, 1, 2));
    auto *list = frm.findChild<QTreeWidget *>(QStringLiteral("GateList"));
    // The row is found by its address, so the test does not depend on the order of the list.
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0) == QStringLiteral("127.0.0.21"))
            list->setCurrentItem(list->topLevelItem(i));
    frm.btnSetParamClick();
    ASSERT_TRUE(TParkSim::SpinUntil([&] { return toolOpened; }, 10000)) << messages.join(u'|').toStdString();
    // The report takes its picture at the moment it is made, so the video must already be
    // delivering frames or the entry would have none.
    ASSERT_TRUE(TParkSim::SpinUntil([&] { return !binding.Snapshot(QStringLiteral("127.0.0.21")).isEmpty(); }, 5000))
        << "the camera's video has not started";

    const QString path = dir.filePath(QStringLiteral("report.html"));
    std::optional<bool> written;
    // Connected before WriteReport so that a signal sent at once is not missed. An empty written
    // means no signal came, false means the report failed.
    QObject::connect(&frm, &TfrmMain::ReportWritten, &frm, [&](const QString &, bool ok) { written = ok; });
    frm.WriteReport(path);
    ASSERT_TRUE(TParkSim::SpinUntil([&] { return written.has_value(); }, 15000));
    ASSERT_TRUE(*written);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(file.readAll());
    // Address and image data must stand in the same tag, so a picture placed under another camera
    // does not match. Group 1 is the base64 text, decoded below to check that it starts like a
    // JPEG.
    const QRegularExpression img(QStringLiteral("alt=\"127\\.0\\.0\\.21\" src=\"data:image/jpeg;base64,([A-Za-z0-9+/=]+)\""));
    const QRegularExpressionMatch match = img.match(page);
    ASSERT_TRUE(match.hasMatch()) << "no picture of the open camera";
    EXPECT_TRUE(QByteArray::fromBase64(match.captured(1).toLatin1()).startsWith("\xFF\xD8\xFF"));
    EXPECT_TRUE(page.contains(QStringLiteral("<figcaption>127.0.0.22</figcaption><p>无抓拍</p>")))
        << "the camera that is not open";
    frm.close();
}

} // namespace
