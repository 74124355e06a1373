#include "camdemo/TFormMain.h"

#include "camdemo/TDemoMessage.h"
#include "camdemo/TKqApi.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The main window over a library whose every call fails (the placeholder library): what the
// window says before and without a camera.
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

TEST_F(TFormMainTest, AddressArgumentAndLoginFailures)
{
    TFormMain window(QStringLiteral("192.168.7.50"));
    auto *ip = window.findChild<QLineEdit *>(QStringLiteral("edtDevIP"));
    EXPECT_EQ(ip->text(), QStringLiteral("192.168.7.50"));
    EXPECT_EQ(window.findChild<QLineEdit *>(QStringLiteral("edtPwd"))->echoMode(), QLineEdit::Password);
    EXPECT_EQ(window.findChild<QLineEdit *>(QStringLiteral("edtUserPwd"))->echoMode(), QLineEdit::Password);

    window.findChild<QLineEdit *>(QStringLiteral("edtPort"))->setText(QStringLiteral("8o"));
    Click(window, "btnOpen");
    EXPECT_EQ(m_messages, QStringList{QStringLiteral("'8o' is not a valid integer value")});
    m_messages.clear();
    window.findChild<QLineEdit *>(QStringLiteral("edtPort"))->setText(QStringLiteral("80"));
    Click(window, "btnOpen");
    EXPECT_EQ(m_messages, QStringList{QStringLiteral("设备打开失败，请检查登录信息!")});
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
