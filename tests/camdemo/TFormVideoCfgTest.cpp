/*
 * Drives the video settings dialog and reads the result back from the simulated camera through the
 * library's getters. Start values are set on the camera before a dialog is built, because the
 * dialog selects its list entries from what it reads there. Settings then travel in two ways:
 * frame size, frame rate, bit rate and encode type go out on btnOK, shutter and flip as soon as
 * the selection changes. The helpers Get and BitRate use m_device, so a test must assign it from
 * OpenCamera first.
 */
#include "camdemo/TFormVideoCfg.h"

#include "TCamDemoKit.h"

// The video dialog against a simulated camera: what "确定" sends is read back from the camera.
class TFormVideoCfgTest : public camdemotest::TCameraFixture
{
protected:
    void SetUp() override { StartCameras({QStringLiteral("127.0.0.2,user=admin,password=vetra")}); }
    // Takes any getter with the signature of KqLPRClient_GetVideoFrameRate: a device and one
    // int32_t to fill. If the call fails, the caller gets -100, which matches none of the expected
    // values.
    int Get(decltype(&::KqLPRClient_GetVideoFrameRate) get)
    {
        int32_t value = -100;
        EXPECT_EQ(get(m_device, &value), 0);
        return value;
    }
    // This getter fills two values and so does not fit Get; max is only there to satisfy the call.
    int BitRate()
    {
        int32_t rate = -1, max = -1;
        EXPECT_EQ(KQ(KqLPRClient_GetVideoCBR)(m_device, &rate, &max), 0);
        return rate;
    }
    int m_device = 0;
};

TEST_F(TFormVideoCfgTest, FrameSizePositionsReachTheCameraAsIndexes)
{
    m_device = OpenCamera(QStringLiteral("127.0.0.2"));
    ASSERT_EQ(KQ(KqLPRClient_SetVideoFrameSizeIndex)(m_device, 0), 0);
    {
        TFormVideoCfg dialog(m_device);
        // Index 0 read from the camera selects "704x576".
        EXPECT_EQ(Child<QComboBox>(&dialog, "cbbFrameSize")->currentText(), QStringLiteral("704x576"));
    }
    struct TCase { int position; int index; };
    // The first two positions are crossed: position 0 is sent as index 1 and position 1 as index
    // 0, while 2 and 3 stay as they are. A new dialog per case starts from what the previous case
    // left on the camera.
    for (const TCase c : {TCase{0, 1}, TCase{1, 0}, TCase{2, 2}, TCase{3, 3}}) {
        TFormVideoCfg dialog(m_device);
        Child<QComboBox>(&dialog, "cbbFrameSize")->setCurrentIndex(c.position);
        // The rate list starts at 1, so a position stands for the rate one higher: position 0 + 10
        // is sent as 11. Moving it with the case makes a rate left from the case before show up.
        Child<QComboBox>(&dialog, "cbbFrameRate")->setCurrentIndex(c.position + 10);
        Child<QLineEdit>(&dialog, "edtBitRate")->setText(QStringLiteral("2048"));
        Click(&dialog, "btnOK");
        EXPECT_EQ(TakeMessage(), QStringLiteral("设置成功 !")) << c.position;
        EXPECT_EQ(Get(KQ(KqLPRClient_GetVideoFrameSizeIndex)), c.index) << c.position;
        EXPECT_EQ(Get(KQ(KqLPRClient_GetVideoFrameRate)), c.position + 11) << c.position;
    }
}

TEST_F(TFormVideoCfgTest, BitRateBoundsAreCheckedBeforeAnythingIsSent)
{
    m_device = OpenCamera(QStringLiteral("127.0.0.2"));
    // With type 0 and compress mode 0 the bit rate box is enabled, which the cases below need in
    // order to type into it.
    ASSERT_EQ(KQ(KqLPRClient_SetVideoEncodeType)(m_device, 0), 0);
    ASSERT_EQ(KQ(KqLPRClient_SetVideoCompressMode)(m_device, 0), 0);
    ASSERT_EQ(KQ(KqLPRClient_SetVideoFrameRate)(m_device, 25), 0);
    ASSERT_EQ(KQ(KqLPRClient_SetVideoCBR)(m_device, 100), 0);
    struct TCase { const char *text; bool accepted; };
    for (const TCase c : {TCase{"0", false}, TCase{"4097", false}, TCase{"1", true}, TCase{"4096", true}}) {
        TFormVideoCfg dialog(m_device);
        ASSERT_TRUE(Child<QLineEdit>(&dialog, "edtBitRate")->isEnabled());
        // Position 19 means rate 20 and position 4 means rate 5. The refused cases change the rate
        // as well, so a dialog that sent it before checking the bit rate would leave 5 on the
        // camera instead of 25.
        Child<QComboBox>(&dialog, "cbbFrameRate")->setCurrentIndex(c.accepted ? 19 : 4);
        Child<QLineEdit>(&dialog, "edtBitRate")->setText(QString::fromLatin1(c.text));
        Click(&dialog, "btnOK");
        if (c.accepted) {
            EXPECT_EQ(TakeMessage(), QStringLiteral("设置成功 !")) << c.text;
            EXPECT_EQ(BitRate(), QByteArray(c.text).toInt()) << c.text;
            EXPECT_EQ(Get(KQ(KqLPRClient_GetVideoFrameRate)), 20) << c.text;
        } else {
            EXPECT_EQ(TakeMessage(), QStringLiteral("码流范围为0-4096，请重新输入!")) << c.text;
            EXPECT_EQ(Get(KQ(KqLPRClient_GetVideoFrameRate)), 25) << c.text; // nothing sent
        }
    }
}

TEST_F(TFormVideoCfgTest, JpegSendsNoRateControl)
{
    m_device = OpenCamera(QStringLiteral("127.0.0.2"));
    ASSERT_EQ(KQ(KqLPRClient_SetVideoEncodeType)(m_device, 0), 0);
    ASSERT_EQ(KQ(KqLPRClient_SetVideoCompressMode)(m_device, 0), 0);
    // 300 marks the old bit rate; it must still be there after the JPEG settings are sent.
    ASSERT_EQ(KQ(KqLPRClient_SetVideoCBR)(m_device, 300), 0);
    TFormVideoCfg dialog(m_device);
    auto *rateControl = Child<QComboBox>(&dialog, "cbbRateControl");
    rateControl->setCurrentIndex(1); // "变码流" chosen while H264: the bit rate box goes off
    EXPECT_FALSE(Child<QLineEdit>(&dialog, "edtBitRate")->isEnabled());
    // Back to position 0, which enables the bit rate box again, so that the next step shows the
    // effect of "JPEG" alone.
    rateControl->setCurrentIndex(0);
    Child<QComboBox>(&dialog, "cbbEncodeType")->setCurrentIndex(1); // "JPEG"
    EXPECT_FALSE(rateControl->isEnabled());
    rateControl->setCurrentIndex(1); // changing a disabled list sends nothing either
    EXPECT_FALSE(Child<QLineEdit>(&dialog, "edtBitRate")->isEnabled());
    // 4000 lies within the accepted range, so if it were sent the camera would hold 4000 and not
    // 300.
    Child<QLineEdit>(&dialog, "edtBitRate")->setText(QStringLiteral("4000"));
    Click(&dialog, "btnOK");
    EXPECT_EQ(TakeMessage(), QStringLiteral("设置成功 !"));
    // List position 1 is sent as type 2, so position and type must not be mixed up.
    EXPECT_EQ(Get(KQ(KqLPRClient_GetVideoEncodeType)), 2);
    EXPECT_EQ(Get(KQ(KqLPRClient_GetVideoCompressMode)), 0);
    EXPECT_EQ(BitRate(), 300);
}

TEST_F(TFormVideoCfgTest, SourceChangesAreSentAtOnceAndDefaultsRestore)
{
    m_device = OpenCamera(QStringLiteral("127.0.0.2"));
    ASSERT_EQ(KQ(KqLPRClient_SetShutter)(m_device, 1), 0); // outside the list: selects nothing
    TFormVideoCfg dialog(m_device);
    EXPECT_EQ(Child<QComboBox>(&dialog, "cbbShutter")->currentIndex(), -1);
    // No button is pressed here: the selection itself sends. Position 2 stands for value 4, as the
    // list begins at value 2.
    Child<QComboBox>(&dialog, "cbbShutter")->setCurrentIndex(2);
    EXPECT_EQ(Get(KQ(KqLPRClient_GetShutter)), 4);
    Child<QComboBox>(&dialog, "cbbFlip")->setCurrentIndex(3);
    EXPECT_EQ(Get(KQ(KqLPRClient_GetFlip)), 3);
    Click(&dialog, "btnDefault");
    int32_t b = 0, c = 0, s = 0, d = 0;
    ASSERT_EQ(KQ(KqLPRClient_GetVideoPara)(m_device, &b, &c, &s, &d), 0);
    EXPECT_EQ((std::vector<int>{b, c, s, d}), (std::vector<int>{50, 40, 30, 50}));
    EXPECT_EQ(Get(KQ(KqLPRClient_GetFrequency)), 1);
    EXPECT_EQ(Get(KQ(KqLPRClient_GetShutter)), 3);
    EXPECT_EQ(Get(KQ(KqLPRClient_GetFlip)), 0);
    // The restored value 3 is position 1 of the list. The blank at the end belongs to the entry's
    // text.
    EXPECT_EQ(Child<QComboBox>(&dialog, "cbbShutter")->currentText(), QStringLiteral("0~4ms "));
}
