/*
 * Checks the serial port, output matrix and fuzzy search settings of one dialog against a
 * simulated camera. The tests change or open the dialog, press a set button, take the success
 * message, and then read the camera directly through the library. Where the camera's own values
 * matter, they are put there before the dialog is constructed, because the dialog shows what it
 * read.
 */
#include "camdemo/TFormInAndOut.h"

#include "TCamDemoKit.h"

#include <QCheckBox>

class TFormInAndOutTest : public camdemotest::TCameraFixture
{
protected:
    void SetUp() override { StartCameras({QStringLiteral("127.0.0.2,user=admin,password=vetra")}); }
};

TEST_F(TFormInAndOutTest, SerialParametersRoundTrip)
{
    const int device = OpenCamera(QStringLiteral("127.0.0.2"));
    struct TCase { int port; int baudPosition; int baud; int parity; int stopPosition; int stopBits; };
    // Baud rate and stop bits are list positions on the dialog but real values on the camera:
    // position 6 must arrive as 115200, and stop position 1 as 2 stop bits. Parity is the same
    // number on both sides.
    const TCase cases[] = {{0, 0, 2400, 2, 1, 2}, {1, 6, 115200, 1, 0, 1}, {0, 3, 19200, 0, 0, 1}};
    for (const TCase &c : cases) {
        TFormInAndOut dialog(device);
        // The port is chosen first because the other boxes follow it, as the second dialog below
        // shows; chosen last, it could replace the values just picked.
        Child<QComboBox>(&dialog, "cbbSerialPort")->setCurrentIndex(c.port);
        Child<QComboBox>(&dialog, "cbbBaudRate")->setCurrentIndex(c.baudPosition);
        Child<QComboBox>(&dialog, "cbbParity")->setCurrentIndex(c.parity);
        Child<QComboBox>(&dialog, "cbbStopBits")->setCurrentIndex(c.stopPosition);
        Click(&dialog, "btnSetSerial");
        EXPECT_EQ(TakeMessage(), QStringLiteral("设置串口参数成功!"));
        KqLPRSerialParameter read{};
        ASSERT_EQ(KQ(KqLPRClient_GetSerialParameter)(device, c.port, &read), 0);
        EXPECT_EQ(read.baudRate, c.baud);
        EXPECT_EQ(read.parity, c.parity);
        EXPECT_EQ(read.dataBits, 8);
        EXPECT_EQ(read.stopBits, c.stopBits);
        // A new dialog shows what the camera holds for that port.
        TFormInAndOut again(device);
        Child<QComboBox>(&again, "cbbSerialPort")->setCurrentIndex(c.port);
        EXPECT_EQ(Child<QComboBox>(&again, "cbbBaudRate")->currentText(), QString::number(c.baud));
        EXPECT_EQ(Child<QComboBox>(&again, "cbbStopBits")->currentIndex(), c.stopPosition);
    }
}

TEST_F(TFormInAndOutTest, OutputMatrixKeepsTheInputRowsRs485Words)
{
    const int device = OpenCamera(QStringLiteral("127.0.0.2"));
    KqLPROutputConfig matrix{};
    // The chequered pattern makes neighbouring words differ, so a shifted row or column would
    // show. It gives [0][0] = 0 and [5][0] = 1, the two words that the boxes flip below.
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 9; ++c)
            matrix.rows[r][c] = (r + c) % 2;
    ASSERT_EQ(KQ(KqLPRClient_SetOutputConfig)(device, &matrix), 0);
    TFormInAndOut dialog(device);
    // This word has no box, so the dialog can only send back what it read for it.
    EXPECT_EQ(dialog.findChild<QCheckBox *>(QStringLiteral("chkOut4_6")), nullptr);
    auto *box = Child<QCheckBox>(&dialog, "chkOut0_0");
    EXPECT_FALSE(box->isChecked());
    box->setChecked(true);
    Child<QCheckBox>(&dialog, "chkOut5_0")->setChecked(false);
    Click(&dialog, "btnSetOutput");
    EXPECT_EQ(TakeMessage(), QStringLiteral("设置输出配置成功!"));
    KqLPROutputConfig read{};
    ASSERT_EQ(KQ(KqLPRClient_GetOutputConfig)(device, &read), 0);
    matrix.rows[0][0] = 1;
    matrix.rows[5][0] = 0;
    // The whole structure is compared, so a change to a word other than the two flipped ones fails
    // as well.
    EXPECT_EQ(std::memcmp(&read, &matrix, sizeof matrix), 0);
}

TEST_F(TFormInAndOutTest, FuzzyModeTwoOffersLengths)
{
    const int device = OpenCamera(QStringLiteral("127.0.0.2"));
    ASSERT_EQ(KQ(KqLPRClient_SetWLFuzzy)(device, 2, 3, 1), 0);
    TFormInAndOut dialog(device);
    EXPECT_TRUE(Child<QAbstractButton>(&dialog, "rbLength3")->isChecked());
    EXPECT_TRUE(Child<QAbstractButton>(&dialog, "chkIgnoreChinese")->isChecked());
    Click(&dialog, "rbExact");
    EXPECT_FALSE(Child<QAbstractButton>(&dialog, "rbLength1")->isEnabled());
    Click(&dialog, "btnSetFuzzy");
    EXPECT_EQ(TakeMessage(), QStringLiteral("设置模糊查询方式成功 !"));
    // Starting from -1 makes a value that the call did not write fail the comparison.
    int32_t mode = -1, length = -1, ignore = -1;
    ASSERT_EQ(KQ(KqLPRClient_GetWLFuzzy)(device, &mode, &length, &ignore), 0);
    // Choosing exact search by a click sends length 0 in place of the 3 that was read, while the
    // ignore flag stays. Merely opening in mode 0 keeps the length, which the next test checks.
    EXPECT_EQ((std::vector<int>{mode, length, ignore}), (std::vector<int>{0, 0, 1}));
}

// Opening selects the length read in every mode (in modes 0 and 1 its buttons are disabled but
// the length stays selected), so "设置" right after opening sends back what was read.
TEST_F(TFormInAndOutTest, OpeningKeepsTheLengthReadInEveryMode)
{
    const int device = OpenCamera(QStringLiteral("127.0.0.2"));
    for (const int readMode : {0, 1, 2}) {
        ASSERT_EQ(KQ(KqLPRClient_SetWLFuzzy)(device, readMode, 2, 0), 0);
        TFormInAndOut dialog(device);
        EXPECT_TRUE(Child<QAbstractButton>(&dialog, "rbLength2")->isChecked()) << readMode;
        EXPECT_EQ(Child<QAbstractButton>(&dialog, "rbLength2")->isEnabled(), readMode == 2);
        Click(&dialog, "btnSetFuzzy");
        EXPECT_EQ(TakeMessage(), QStringLiteral("设置模糊查询方式成功 !"));
        int32_t mode = -1, length = -1, ignore = -1;
        ASSERT_EQ(KQ(KqLPRClient_GetWLFuzzy)(device, &mode, &length, &ignore), 0);
        EXPECT_EQ((std::vector<int>{mode, length, ignore}), (std::vector<int>{readMode, 2, 0}))
            << readMode;
    }
}
