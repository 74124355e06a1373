/*
 * Drives the serial console through its widgets and checks both ends of the line: the message the
 * console shows, and the "lastSerial" and "serialFrames" values the simulated camera reports. Each
 * test opens a camera, hands the device to a console and presses btnStart before a send can
 * succeed. Sending is asynchronous, so effects at the board and answers in mmoRecv are polled with
 * Spin rather than read straight after the click.
 */
#include "camdemo/TFormSerialControl.h"

#include "TCamDemoKit.h"

#include <QCheckBox>
#include <QPlainTextEdit>

// The console against the display board behind a simulated camera's RS-485 port.
class TFormSerialControlTest : public camdemotest::TCameraFixture
{
protected:
    void SetUp() override { StartCameras({QStringLiteral("127.0.0.2,user=admin,password=vetra")}); }
    // A heartbeat frame to the board: it answers on the same port.
    static QString Heartbeat() { return QStringLiteral("AA 55 01 80 FE 00 00 0C 24 AF"); }
};

TEST_F(TFormSerialControlTest, HexTextsReachTheBoardOrAreRefused)
{
    const int device = OpenCamera(QStringLiteral("127.0.0.2"));
    TFormSerialControl console(device);
    // No channel is open yet, so this press has to end in the message.
    Click(&console, "btnSend");
    EXPECT_EQ(TakeMessage(), QStringLiteral("请先打开出口通道!"));
    Click(&console, "btnStart");
    // A handle above 0 means the channel is open. The later cases depend on it, so the test stops
    // here otherwise and prints the console's message as the reason.
    ASSERT_GT(console.SerialHandle(), 0) << TakeMessage().toStdString();
    Child<QCheckBox>(&console, "chkHexSend")->setChecked(true);
    struct TCase { const char *text; const char *message; const char *atBoard; };
    // "01FE" fails on format because no blank follows its first pair, while "0X FE" has the right
    // shape and fails on the digit, so its message names the group. A null atBoard marks a text
    // that must not arrive.
    const TCase cases[] = {{"01 FE", "发送成功!", "01FE"},
                           {"01 FE 7A ", "发送成功!", "01FE7A"},
                           {"01FE", "16进制数据输入格式不正确，参考(00 01 02 F1 F3... )", nullptr},
                           {"0X FE", "'$0X' 不是有效的整数", nullptr}};
    for (const TCase &c : cases) {
        // Counted before the click, because after a refusal "lastSerial" would still show the
        // frame of an earlier case and prove nothing.
        const int before = Camera(QStringLiteral("127.0.0.2")).value(QStringLiteral("serialFrames")).toInt();
        Child<QPlainTextEdit>(&console, "mmoSend")->setPlainText(QString::fromLatin1(c.text));
        Click(&console, "btnSend");
        EXPECT_EQ(TakeMessage(), QString::fromUtf8(c.message)) << c.text;
        if (c.atBoard) {
            EXPECT_TRUE(Spin([&] {
                return Camera(QStringLiteral("127.0.0.2")).value(QStringLiteral("lastSerial")).toString()
                       == QLatin1String(c.atBoard);
            })) << c.text;
        } else {
            // A frame that should not come cannot be waited for, so the condition stays false and
            // the full 200 ms pass before the count is compared.
            Spin([] { return false; }, 200);
            EXPECT_EQ(Camera(QStringLiteral("127.0.0.2")).value(QStringLiteral("serialFrames")).toInt(), before)
                << c.text;
        }
    }
}

TEST_F(TFormSerialControlTest, TheBoardsAnswerIsShown)
{
    const int device = OpenCamera(QStringLiteral("127.0.0.2"));
    TFormSerialControl console(device);
    Click(&console, "btnStart");
    ASSERT_GT(console.SerialHandle(), 0);
    Child<QCheckBox>(&console, "chkHexSend")->setChecked(true);
    Child<QCheckBox>(&console, "chkHexShow")->setChecked(true);
    Child<QPlainTextEdit>(&console, "mmoSend")->setPlainText(Heartbeat());
    Click(&console, "btnSend");
    auto *received = Child<QPlainTextEdit>(&console, "mmoRecv");
    EXPECT_TRUE(Spin([&] { return received->toPlainText().startsWith(QLatin1String("AA 55 ")); }))
        << received->toPlainText().toStdString();
}

TEST_F(TFormSerialControlTest, ClosingWhileBytesArriveIsSafe)
{
    const int device = OpenCamera(QStringLiteral("127.0.0.2"));
    for (int round = 0; round < 5; ++round) {
        auto *console = new TFormSerialControl(device);
        Click(console, "btnStart");
        ASSERT_GT(console->SerialHandle(), 0);
        Child<QCheckBox>(console, "chkHexSend")->setChecked(true);
        Child<QPlainTextEdit>(console, "mmoSend")->setPlainText(Heartbeat());
        for (int i = 0; i < 20; ++i)
            Click(console, "btnSend");
        // Just 20 ms for 20 heartbeats, so that the delete falls among the answers.
        Spin([] { return false; }, 20);
        delete console; // answers are still on their way
    }
    // Keeps running after the last delete, so answers that come late arrive while no console
    // exists.
    Spin([] { return false; }, 200);
}
