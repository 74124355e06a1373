#include "camdemo/TFormMain.h"

#include "camdemo/TDemoMessage.h"
#include "camdemo/TKqApi.h"

#include "support/TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QTreeWidget>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The main window before and without a camera (the library finds none), and over a stand-in
// library whose snapshots succeed or fail as the test says.
class TFormMainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("KQ_LPRSDK_PATH", KQLPR_LIB_PATH);
        qputenv("KQ_CAMDEMO_DATA_DIR", m_data.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", m_data.path().toUtf8());
        TDemoMessage::SetRecorder([this](const QString &text) {
            m_messages << text;
            return true;
        });
    }
    void TearDown() override
    {
        TDemoMessage::SetRecorder({});
        TKqApi::ResetForTest();
    }
    void Click(TFormMain &window, const char *name)
    {
        auto *button = window.findChild<QPushButton *>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        button->click();
    }

    QTemporaryDir m_data;
    QStringList m_messages;
};

TEST_F(TFormMainTest, ActionsNeedASelectedCamera)
{
    TFormMain window;
    for (const char *button : {"btnVideoPlay", "btnVideoStop", "btnClose", "btnManual", "btnGPIO",
                               "btnIsConnected", "btnRecord", "btnOSDCfg", "btnVideoConfig",
                               "btnBaseConfig", "btnInAndOut", "btnWhiteList", "btnPlateQuery",
                               "btnRS485", "btnPlayVoice"}) {
        m_messages.clear();
        Click(window, button);
        EXPECT_EQ(m_messages, QStringList{QStringLiteral("请选择一台列表中的设备!")}) << button;
    }
    m_messages.clear();
    Click(window, "btnNetCfg");
    EXPECT_EQ(m_messages, QStringList{QStringLiteral("请选择一台设备")});
    // A snapshot needs no camera, and with no video it reports failure.
    m_messages.clear();
    Click(window, "btnCapture");
    EXPECT_EQ(m_messages, QStringList{QStringLiteral("截图失败，请检查视频是否播放 !")});
    EXPECT_TRUE(QDir(m_data.path() + QStringLiteral("/Snap")).isEmpty());
}

TEST_F(TFormMainTest, AddressArgumentAndPortCheck)
{
    TFormMain window(QStringLiteral("192.168.7.50"));
    auto *ip = window.findChild<QLineEdit *>(QStringLiteral("edtDevIP"));
    EXPECT_EQ(ip->text(), QStringLiteral("192.168.7.50"));
    EXPECT_EQ(window.findChild<QLineEdit *>(QStringLiteral("edtPwd"))->echoMode(), QLineEdit::Password);
    EXPECT_EQ(window.findChild<QLineEdit *>(QStringLiteral("edtUserPwd"))->echoMode(), QLineEdit::Password);

    window.findChild<QLineEdit *>(QStringLiteral("edtPort"))->setText(QStringLiteral("8o"));
    Click(window, "btnOpen");
    EXPECT_EQ(m_messages, QStringList{QStringLiteral("'8o' 不是有效的整数")});
    EXPECT_FALSE(window.IsOpening());
}

// "打开" runs beside the window and says which failure it was. In a network of the test's own:
// nobody answers at 10.9.0.2 (the connection waits its whole time), 10.77.0.1
// has no route, 127.0.0.1 refuses a port nobody listens on, a listener that hangs up at once
// refuses the login.
TEST_F(TFormMainTest, OpeningRunsBesideTheWindowAndSaysWhichFailureItWas)
{
    KQ_REQUIRE_PRIVATE_NETWORK();
    // Packets to 10.9.0.0/24 loop back to this host, which does not have the address: dropped,
    // so a connection there is never answered.
    ASSERT_EQ(kqtest::Shell("ip route add 10.9.0.0/24 dev lo"), 0);
    QTcpServer hangUp;
    ASSERT_TRUE(hangUp.listen(QHostAddress::LocalHost));
    QObject::connect(&hangUp, &QTcpServer::newConnection, &hangUp, [&hangUp] {
        while (QTcpSocket *socket = hangUp.nextPendingConnection())
            socket->abort();
    });
    const QString port = QString::number(hangUp.serverPort());

    TFormMain window;
    auto *button = window.findChild<QPushButton *>(QStringLiteral("btnOpen"));
    struct
    {
        const char *ip;
        QString port;
        QString message;
    } cases[] = {
        {"10.9.0.2", QStringLiteral("80"),
         QStringLiteral("设备打开失败，无法连接 10.9.0.2，请检查IP地址和网络!")},
        {"10.77.0.1", QStringLiteral("80"),
         QStringLiteral("设备打开失败，无法连接 10.77.0.1，请检查IP地址和网络!")},
        {"127.0.0.1", QStringLiteral("9"),
         QStringLiteral("设备打开失败，127.0.0.1 拒绝了端口 9 的连接，请检查端口!")},
        {"127.0.0.1", port, QStringLiteral("设备打开失败，请检查登录信息!")},
        {"300.1.2.3", QStringLiteral("80"), QStringLiteral("设备打开失败，IP地址 \"300.1.2.3\" 无效!")},
    };
    for (const auto &c : cases) {
        m_messages.clear();
        window.findChild<QLineEdit *>(QStringLiteral("edtDevIP"))->setText(QString::fromLatin1(c.ip));
        window.findChild<QLineEdit *>(QStringLiteral("edtPort"))->setText(c.port);
        // The window's own timer keeps running while the camera is being opened.
        int ticks = 0;
        QTimer timer;
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
        timer.start();
        Click(window, "btnOpen");
        EXPECT_TRUE(window.IsOpening()) << c.ip;
        EXPECT_FALSE(button->isEnabled()) << c.ip;
        Click(window, "btnOpen"); // a second click while it runs opens nothing more
        const int ticksAtClick = ticks;
        QElapsedTimer waited;
        waited.start();
        while (window.IsOpening() && waited.elapsed() < 20000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        ASSERT_FALSE(window.IsOpening()) << c.ip;
        EXPECT_EQ(m_messages, QStringList{c.message}) << c.ip;
        EXPECT_TRUE(button->isEnabled());
        if (QLatin1String(c.ip) == QLatin1String("10.9.0.2")) {
            EXPECT_GT(ticks - ticksAtClick, 10) << "the window's timer stalled during the open";
        }
    }
    EXPECT_EQ(window.findChild<QTreeWidget *>(QStringLiteral("tvOpenDevice"))->topLevelItemCount(), 0);
}

TEST_F(TFormMainTest, WithoutTheCameraLibraryOpeningSaysSo)
{
    TKqApi::ResetForTest();
    qputenv("KQ_LPRSDK_PATH", QByteArray("/nonexistent/libKqLPRSDK.so"));
    TFormMain window;
    window.findChild<QLineEdit *>(QStringLiteral("edtDevIP"))->setText(QStringLiteral("127.0.0.1"));
    window.findChild<QLineEdit *>(QStringLiteral("edtPort"))->setText(QStringLiteral("9"));
    Click(window, "btnOpen");
    EXPECT_FALSE(window.IsOpening());
    EXPECT_EQ(m_messages, QStringList{QStringLiteral("设备打开失败，未找到相机库 libKqLPRSDK.so!")});
}

// A snapshot of a playing pane: the file is made by the window and written by the library
// through the window's descriptor; it stays only when the library says it wrote it, and its
// name starts with a digit.
TEST_F(TFormMainTest, ASnapshotIsKeptOnlyWhenTheLibraryTookIt)
{
    const struct
    {
        const char *how;
        const char *message;
        QByteArray kept; // the file's bytes, empty when no file may stay
    } cases[] = {
        {"ok", "截图成功 !", QByteArray("\xff\xd8snapshot\xff\xd9")},
        {"fail", "截图失败，请检查视频是否播放 !", QByteArray()},
    };
    for (const auto &c : cases) {
        qputenv("KQ_LPRSDK_PATH", SNAPSHOT_LIB_PATH);
        qputenv("KQ_FAKE_SNAPSHOT", c.how);
        QDir(m_data.path() + QStringLiteral("/Snap")).removeRecursively();
        {
            TFormMain window(QStringLiteral("10.0.0.7"));
            Click(window, "btnOpen");
            QElapsedTimer waited; // the open runs beside the window
            waited.start();
            while (window.IsOpening() && waited.elapsed() < 10000)
                QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            // this library lacks most functions, which the window says once it runs
            m_messages.removeIf(
                [](const QString &m) { return m.startsWith(QStringLiteral("相机库缺少")); });
            Click(window, "btnVideoPlay");
            ASSERT_TRUE(m_messages.isEmpty()) << c.how << ": " << m_messages.join(QLatin1Char(' ')).toStdString();
            Click(window, "btnCapture");
            EXPECT_EQ(m_messages, QStringList{QString::fromUtf8(c.message)}) << c.how;
            m_messages.clear();
        }
        TKqApi::ResetForTest();
        const QDir snap(m_data.path() + QStringLiteral("/Snap"));
        const QStringList files = snap.entryList(QDir::Files);
        if (c.kept.isEmpty()) {
            EXPECT_TRUE(files.isEmpty()) << c.how << ": " << files.join(QLatin1Char(' ')).toStdString();
            continue;
        }
        ASSERT_EQ(files.size(), 1) << c.how;
        EXPECT_TRUE(files[0].front().isDigit()) << files[0].toStdString();
        QFile file(snap.filePath(files[0]));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), c.kept) << c.how;
    }
    qunsetenv("KQ_FAKE_SNAPSHOT");
}

TEST_F(TFormMainTest, OpensCentredOnItsScreen)
{
    TFormMain window;
    window.show();
    const QScreen *screen = window.screen();
    ASSERT_NE(screen, nullptr);
    const QPoint off = window.geometry().center() - screen->availableGeometry().center();
    EXPECT_LE(off.manhattanLength(), 2) << off.x() << "," << off.y();
}

// The window's own size holds the two panes and the right-hand column, the masked boxes show
// every character of their default passwords and the address box the longest address.
TEST_F(TFormMainTest, OpensAt1050By669WithThePasswordsShownWhole)
{
    TFormMain window;
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(window.size(), QSize(1050, 669));
    window.findChild<QLineEdit *>(QStringLiteral("edtDevIP"))->setText(QStringLiteral("255.255.255.255"));
    for (const char *name : {"edtPwd", "edtUserPwd", "edtDevIP"}) {
        auto *edit = window.findChild<QLineEdit *>(QString::fromLatin1(name));
        ASSERT_NE(edit, nullptr) << name;
        ASSERT_FALSE(edit->text().isEmpty()) << name;
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.rect = edit->rect();
        const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
        const QMargins margins = edit->textMargins();
        // the line edit's own inner margin of 2 pixels on each side
        const int room = contents.width() - margins.left() - margins.right() - 4;
        EXPECT_LE(edit->fontMetrics().horizontalAdvance(edit->displayText()), room)
            << name << " shows " << edit->displayText().size() << " characters";
    }
}
