// The display tool in-process (offscreen), against a simulated board (parksim) on loopback.
#include "support/TToolTestKit.h"
#include "protocol/TFrameBuilder.h"
#include "support/TParkSim.h"
#include "tools/display/TfrmDisplay.h"
#include "tools/display/TfrmVoiceList.h"
#include "tools/whitelist/TfrmWhileList.h"
#include "transport/TFrameReceiver.h"
#include "transport/TUDPService.h"
#include "ui/TAccessibleNames.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <gtest/gtest.h>

#include <functional>

using kqtest::TParkSim;

namespace {

// Drives the display tool's windows through their controls, found by object name, and checks what
// comes out at both ends: the command box, log pane and status area on one side, parksim's printed
// lines or a fake camera link on the other. The fixture starts the simulated board, opens a sender
// for it and then shows the window. Expected frames are put together by TFrameBuilder from
// hand-written command codes and payloads, with the sequence number read back from the command
// box, because the counter runs on from one window to the next. Replies and heartbeats come in
// later, so those checks spin until a time limit instead of looking once.
template <typename T> T *Find(const QWidget *window, const char *name)
{
    T *child = window->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// An empty pane gives an empty list: splitting an empty text would give one empty string, and the
// log would seem to hold a line.
QStringList LogLines(const TfrmDisplay &window)
{
    const QString text = Find<QPlainTextEdit>(&window, "mmoLogMsg")->toPlainText();
    return text.isEmpty() ? QStringList{} : text.split(QLatin1Char('\n'));
}

// The message part of the log lines ("yyyy-MM-dd hh:mm:ss:zzz : " taken off).
QStringList LogMessages(const TfrmDisplay &window)
{
    QStringList out;
    for (const QString &line : LogLines(window)) {
        // The time stamp takes 23 characters and the separator three, so the message starts at 26.
        // The check stops a line of another layout from being cut in the wrong place unnoticed.
        EXPECT_EQ(line.mid(23, 3), QStringLiteral(" : ")) << line.toStdString();
        out << line.mid(26);
    }
    return out;
}

// A display tool for a board of parksim, opened as the main window opens it.
class DisplayTool : public ::testing::Test
{
protected:
    // The order matters: the board listens before anything can be sent, and the service has its
    // sender before the window uses it. Without OpenBoardSender a click would end in the "连接出错"
    // box, as NoSenderForTheBoardShowsConnectionError shows.
    void SetUp() override
    {
        board = TParkSim::LoopbackAddress(2);
        ASSERT_TRUE(sim.Start({QStringLiteral("--no-group"), QStringLiteral("--board"), board}))
            << sim.Error().toStdString();
        ASSERT_TRUE(TfrmDisplay::OpenBoardSender(service, board));
        window = std::make_unique<TfrmDisplay>(&service);
        window->SetDevice(board, 0);
        window->show();
    }
    void TearDown() override
    {
        // gtest calls TearDown even when an ASSERT in SetUp failed, and then there may be no
        // window yet.
        if (window)
            kqtest::CloseMessages(window.get());
        window.reset();
    }

    // Waits until parksim printed an rx line carrying exactly this frame.
    bool BoardGot(const QString &frame)
    {
        // The blank after the frame closes it, so a longer frame that begins with the same digits
        // is not taken for this one.
        return sim.WaitForLine(QStringLiteral(" unicast ") + frame + QLatin1Char(' '), nullptr,
                               10000)
            .has_value();
    }
    QString CommandBox() const { return Find<QLineEdit>(window.get(), "edtCMDStr")->text(); }
    void Click(const char *name) { Find<QPushButton>(window.get(), name)->click(); }

    TParkSim sim;
    QString board;
    // Members are destroyed in reverse order. The service takes the receiver's address and the
    // window takes the service's, so this order lets the window go first and the receiver last.
    TFrameReceiver owner;
    TUDPService service{&owner};
    std::unique_ptr<TfrmDisplay> window;
};

// One button press: how the controls are set before it and which frames must follow. The frames
// hold no sequence number, since that depends on the tests run before.
struct TButtonCase
{
    // gtest finds this by argument-dependent lookup and prints the case's name in its messages
    // instead of the raw bytes of the struct.
    friend void PrintTo(const TButtonCase &c, std::ostream *os) { *os << c.name; }
    const char *name;
    const char *button;
    // Left empty ({}) where the case is about the defaults of a newly opened window; the test
    // checks for that before the call, as calling an empty std::function throws.
    std::function<void(TfrmDisplay &)> prepare;
    // command code and payload of each frame the button sends, in order (hand-written)
    std::vector<std::pair<const char *, const char *>> frames;
};

void SetIndex(TfrmDisplay &w, const char *list, int index)
{
    // A change of index also runs what the window has connected to the list, such as the refill of
    // the colour lists when the colour type changes.
    Find<QComboBox>(&w, list)->setCurrentIndex(index);
}

void SetText(TfrmDisplay &w, const char *edit, const QString &text)
{
    Find<QLineEdit>(&w, edit)->setText(text);
}

// In the D5 cases the first payload byte follows the line, 41 to 44, the second the kind of
// display, and the text comes after them. Line2Temporary with "AB" gives 42, 52 and 4142; an empty
// text, as in Line4EmptyText, leaves just the first two bytes.
const TButtonCase kButtonCases[] = {
    {"LineTypeVertical", "btnSetLineType", [](auto &w) { SetIndex(w, "cbbDisplayLineType", 2); },
     {{"D2", "1002"}}},
    {"LineTypeTwoLines", "btnSetLineType", [](auto &w) { SetIndex(w, "cbbDisplayLineType", 0); },
     {{"D2", "1000"}}},
    {"ColourTypeDefaultTri", "btnSetColorType", {}, {{"D2", "2501"}}},
    {"ColourTypeFull", "btnSetColorType", [](auto &w) { SetIndex(w, "cbbDisplayColorType", 0); },
     {{"D2", "2500"}}},
    {"VolumeDefaultE6", "btnSetVoice", {},
     // D2 02 10; D3 "设置音量成功音量,5" in GBK; DA phrase 9 and the digit 5
     {{"D2", "0210"}, {"D3", "C9E8D6C3D2F4C1BFB3C9B9A6D2F4C1BF2C35"}, {"DA", "0952"}}},
    {"VolumeC4Level9", "btnSetVoice",
     [](auto &w) {
         // Level 9 shows in all three frames: as 09 in the first, as the digit 39 that ends the
         // text, and as 56 in the third, four above the 52 for level 5. The default case sends 10
         // for level 5 in the first frame, so the module type changes that byte.
         SetIndex(w, "cbbVoice", 9);
         SetIndex(w, "cbbVoiceType", 1);
     },
     {{"D2", "0209"}, {"D3", "C9E8D6C3D2F4C1BFB3C9B9A6D2F4C1BF2C39"}, {"DA", "0956"}}},
    {"LaneExit", "btnSetIOState", [](auto &w) { SetIndex(w, "cbbIOState", 1); },
     {{"D2", "0902"}}},
    {"LaneEntranceDefault", "btnSetIOState", {}, {{"D2", "0901"}}},
    {"ShowSpacesDefault", "btnShowBlance", {}, {{"D2", "0B01"}}},
    {"HideSpaces", "btnShowBlance", [](auto &w) { SetIndex(w, "cbbShowBlance", 0); },
     {{"D2", "0B00"}}},
    {"FieldInner", "btnSetInnerOutter", [](auto &w) { SetIndex(w, "cbbInnerOutter", 0); },
     {{"D2", "1200"}}},
    {"LampRed", "btnSetLight", [](auto &w) { SetIndex(w, "cbbLight", 1); }, {{"D7", "01"}}},
    {"LampGreenDefault", "btnSetLight", {}, {{"D7", "00"}}},
    {"SpeakText", "btnTTS", [](auto &w) { SetText(w, "edtVoiceContent", QStringLiteral("欢迎光临")); },
     {{"D3", "BBB6D3ADB9E2C1D9"}}},
    {"RecordedVoiceDefault", "btnRecordVoice", {}, {{"DA", "0102"}}},
    // (a voice text in which no phrase is known sends nothing: FailedSendsSayWhyInTheStatusArea)
    {"Line1FixedDefault", "btnFixedShow", {}, {{"D5", "4125BBB6D3ADB9E2C1D9"}}},
    {"Line2Temporary", "btnTempShow2",
     [](auto &w) { SetText(w, "edtDisplayText2", QStringLiteral("AB")); }, {{"D5", "42524142"}}},
    {"Line3Advert", "btnAdvert3", [](auto &w) { SetText(w, "edtDisplayText3", QStringLiteral("1")); },
     {{"D5", "435131"}}},
    {"Line4EmptyText", "btnFixedShow4", [](auto &w) { SetText(w, "edtDisplayText4", QString()); },
     {{"D5", "4425"}}},
    {"Line1ColourTriYellow", "btnSetColor", [](auto &w) { SetIndex(w, "cbbColor", 2); },
     {{"D2", "0C02"}}},
    {"Line3ColourFullWhite", "btnSetColor3",
     [](auto &w) {
         // The colour type has to come first: changing it refills the colour lists and puts them
         // back to their first entry. Index 7 exists in the list of eight colours, not in the list
         // of three.
         SetIndex(w, "cbbDisplayColorType", 0);
         SetIndex(w, "cbbColor3", 7);
     },
     {{"D2", "0EFF"}}},
    {"Line4ColourFullGreen", "btnSetColor4",
     [](auto &w) {
         // Type before colour here too, or the refill would throw the chosen colour away.
         SetIndex(w, "cbbDisplayColorType", 0);
         SetIndex(w, "cbbColor4", 1);
     },
     {{"D2", "0F38"}}},
    {"Line2ColourRedDefault", "btnSetColor2", {}, {{"D2", "0D00"}}},
    {"QrCodeType01", "btnShowQrCode",
     [](auto &w) {
         // The payload is the type index 01 followed by the text's bytes, 78 for x and 31 for 1.
         SetText(w, "edtQrCodeContent", QStringLiteral("x1"));
         SetIndex(w, "cbbQrCodeType", 1);
     },
     {{"DB", "017831"}}},
    {"ExpiryDefault", "btnSetWakeDay", {}, {{"D2", "0A07"}}},
    {"Expiry100", "btnSetWakeDay", [](auto &w) { Find<QSpinBox>(&w, "edtWakeDay")->setValue(100); },
     {{"D2", "0A64"}}},
    {"FillTimeDefault", "btnSetLightTime", {}, {{"D2", "2C12120606"}}},
    {"FillTimeHours", "btnSetLightTime",
     [](auto &w) {
         // The expected payload holds the hours alone, each one twice: 19 is 13 in hex and 5 is
         // 05, which gives 13130505. The minutes 30 and 15 do not appear in it.
         Find<QTimeEdit>(&w, "edtOnTime")->setTime(QTime(19, 30));
         Find<QTimeEdit>(&w, "edtOffTime")->setTime(QTime(5, 15));
     },
     {{"D2", "2C13130505"}}},
    {"FillLevel50", "btnSetLightLevel",
     [](auto &w) { Find<QSpinBox>(&w, "edtLightLevel")->setValue(50); }, {{"D2", "2B32"}}},
    {"FillLevel0", "btnSetLightLevel",
     [](auto &w) { Find<QSpinBox>(&w, "edtLightLevel")->setValue(0); }, {{"D2", "2B64"}}},
    // the spin box holds 0 to 50: 60 becomes 50
    {"FillLevel60", "btnSetLightLevel",
     [](auto &w) { Find<QSpinBox>(&w, "edtLightLevel")->setValue(60); }, {{"D2", "2B32"}}},
    {"Idle", "btnIdle", {}, {{"D6", ""}}},
    {"ReadDeviceInfoHidden", "btnReadInfo", {}, {{"02", "00"}}},
};

// gtest makes a new fixture for each case, so each one starts with its own board and a new window,
// and no setting is left over from the case before.
class DisplayToolButtons : public DisplayTool, public ::testing::WithParamInterface<TButtonCase>
{
};

// The command box keeps the last frame only. Its sequence number is therefore the fixed point from
// which the numbers of the earlier frames are counted back.
TEST_P(DisplayToolButtons, ShowsAndSendsTheCatalogueFrame)
{
    const TButtonCase &c = GetParam();
    if (c.prepare)
        c.prepare(*window);
    Click(c.button);

    const QString last = CommandBox();
    // The shortest frame, one without payload, has 10 bytes and so 20 digits; anything shorter
    // means that the click built no frame.
    ASSERT_GE(last.size(), 20) << "no frame in the command box";
    // Digits 0 to 3 are the AA55 head, and the next two hold the sequence number.
    const int lastSequence = last.mid(4, 2).toInt(nullptr, 16);
    const int count = static_cast<int>(c.frames.size());
    std::vector<QString> expected;
    for (int i = 0; i < count; ++i) {
        // The cast makes the count wrap at a byte. With three frames and a last number of 01, the
        // numbers expected are FF, 00 and 01.
        const auto sequence = static_cast<std::uint8_t>(lastSequence - (count - 1) + i);
        expected.push_back(QString::fromStdString(
            TFrameBuilder::FrameText(sequence, "80", c.frames[i].first, c.frames[i].second)));
    }
    EXPECT_EQ(last, expected.back());
    QStringList sentLines;
    for (const QString &frame : expected) {
        sentLines << QStringLiteral("发送指令 : ") + frame;
        EXPECT_TRUE(BoardGot(frame)) << frame.toStdString();
    }
    // Replies from the board may be logged between the sent lines, so just the sent ones are kept
    // and compared, in their order.
    QStringList logged = LogMessages(*window).filter(QStringLiteral("发送指令 : "));
    EXPECT_EQ(logged, sentLines);
    EXPECT_TRUE(kqtest::MessageTexts(window.get()).isEmpty());
}

// The case name becomes part of the test's name. gtest accepts only letters, digits and
// underscores there, and no name twice.
INSTANTIATE_TEST_SUITE_P(EveryButton, DisplayToolButtons, ::testing::ValuesIn(kButtonCases),
                         [](const auto &param) { return std::string(param.param.name); });

// The clock is read before and after the click, and the time in the frame must lie between the two
// readings, so no fixed time is needed.
TEST_F(DisplayTool, SetTimeSendsTheComputersClock)
{
    const QDateTime before = QDateTime::currentDateTime();
    Click("btnSetTime");
    const QDateTime after = QDateTime::currentDateTime();
    const QString frame = CommandBox();
    // After the head and the sequence number come control 80, command D4 and the length 0007:
    // seven bytes of payload.
    ASSERT_EQ(frame.mid(6, 8), QStringLiteral("80D40007"));
    // The payload starts at digit 14, two digits a byte: second, minute, hour, day, month, weekday
    // and the year counted from 2000. The values are plain binary, not BCD, so a year byte of 1A
    // means 2026.
    auto byte = [&](int i) { return frame.mid(14 + 2 * i, 2).toInt(nullptr, 16); };
    const QDateTime sent(QDate(2000 + byte(6), byte(4), byte(3)),
                         QTime(byte(2), byte(1), byte(0)));
    // The frame carries whole seconds. A click at 10:00:05.300 sends 10:00:05, which is earlier
    // than the first reading unless its milliseconds are taken off.
    EXPECT_GE(sent, before.addMSecs(-before.time().msec()));
    EXPECT_LE(sent, after);
    // Qt counts Monday as 1 and Sunday as 7; the remainder turns 7 into 0 and leaves the other
    // days as they are.
    EXPECT_EQ(byte(5), sent.date().dayOfWeek() % 7); // 0 Sunday
    EXPECT_TRUE(BoardGot(frame));
}

TEST_F(DisplayTool, BoardRepliesAreLoggedAsTheyCame)
{
    Click("btnIdle");
    const QString frame = CommandBox();
    // The board's acknowledgement: control 40, same command and sequence, length 0.
    const QString ack = QString::fromStdString(
        TFrameBuilder::FrameText(static_cast<std::uint8_t>(frame.mid(4, 2).toInt(nullptr, 16)),
                                 "40", "D6", ""));
    // The reply arrives some time after the click and other lines may stand around it, so the log
    // is searched again and again for this one line.
    EXPECT_TRUE(TParkSim::SpinUntil(
        [&] { return LogMessages(*window).contains(QStringLiteral("返回数据 : ") + ack); }, 10000))
        << LogMessages(*window).join(QLatin1Char('\n')).toStdString();
}

// One text typed by hand and what the send button must do with it. Being logged and being sent are
// separate: OddLength, NotHex and TooLong are logged and do not go out.
struct TTypedCase
{
    friend void PrintTo(const TTypedCase &c, std::ostream *os) { *os << c.name; }
    const char *name;
    QString typed;
    QString logged;    // the message after "发送指令 : " (empty: nothing logged at all)
    QString note;      // a second log line that must follow (empty: none)
    bool sent;         // the board gets the frame
    bool connectError; // "连接出错" is shown
};

// A typed frame goes out with the sequence number written in it, not with the tool's counter, so
// it can be built once here. The numbers 31 to 33 keep the three frames apart.
const QString kIdleFrame = QString::fromStdString(TFrameBuilder::FrameText(0x31, "80", "D6", ""));
// The longest frame a tool sends: 1024 bytes, 2048 digits (a line text of 1012 bytes).
const QString kLongest = QString::fromStdString(
    TFrameBuilder::FrameText(0x32, "80", "D5", "4125" + std::string(2024, '4')));
// One byte over the limit: 1013 bytes of text, two payload bytes before it and 10 bytes of frame
// make 1025 bytes, the 2050 digits named in the expected log line.
const QString kTooLong = QString::fromStdString(
    TFrameBuilder::FrameText(0x33, "80", "D5", "4125" + std::string(2026, '4')));

// BlanksRemoved spells out the first 14 digits with blanks and a tab between them and takes the
// rest, the checksum and the end byte, from the idle frame. LowerCaseDigits is logged just as it
// was typed.
const TTypedCase kTypedCases[] = {
    {"BlanksRemoved", QStringLiteral(" AA 55 31\t80D6 0000") + kIdleFrame.mid(14),
     kIdleFrame, {}, true, false},
    {"LowerCaseDigits", kIdleFrame.toLower(), kIdleFrame.toLower(), {}, true, false},
    {"Empty", QStringLiteral("   "), {}, {}, false, false},
    {"OddLength", QStringLiteral("AA550"), QStringLiteral("AA550"),
     QStringLiteral("数据位数异常,总长度：5 data: AA550"), false, false},
    {"NotHex", QStringLiteral("AA55ZZ"), QStringLiteral("AA55ZZ"), {}, false, true},
    {"Longest", kLongest, kLongest, {}, true, false},
    {"TooLong", kTooLong, kTooLong, QStringLiteral("数据过长,未发送,总长度：2050 最多 2048 位"),
     false, false},
};

class DisplayToolTyped : public DisplayTool, public ::testing::WithParamInterface<TTypedCase>
{
};

TEST_P(DisplayToolTyped, SendButton)
{
    const TTypedCase &c = GetParam();
    Find<QLineEdit>(window.get(), "edtCMDStr")->setText(c.typed);
    Click("btnSend");
    QStringList expected;
    if (!c.logged.isEmpty())
        expected << QStringLiteral("发送指令 : ") + c.logged;
    if (!c.note.isEmpty())
        expected << c.note;
    // Replies of the board can come in at any moment and are left out. All other lines stay in, so
    // an additional message would make the comparison fail.
    EXPECT_EQ(LogMessages(*window).filter(QRegularExpression(QStringLiteral("^(?!返回数据)"))),
              expected);
    EXPECT_EQ(kqtest::MessageTexts(window.get()),
              c.connectError ? QStringList{QStringLiteral("连接出错")} : QStringList{});
    if (c.sent) {
        // The frame typed in small letters stands for the same bytes; it is looked for in
        // capitals, the way the other frames are found in parksim's output.
        EXPECT_TRUE(BoardGot(c.logged.toUpper()));
    }
}

INSTANTIATE_TEST_SUITE_P(TypedFrames, DisplayToolTyped, ::testing::ValuesIn(kTypedCases),
                         [](const auto &param) { return std::string(param.param.name); });

TEST_F(DisplayTool, NoSenderForTheBoardShowsConnectionError)
{
    // Takes away the sender that SetUp opened, so the window has a board address but nothing to
    // send through.
    service.CloseAll();
    Click("btnIdle");
    EXPECT_EQ(kqtest::MessageTexts(window.get()), QStringList{QStringLiteral("连接出错")});
}

TEST_F(DisplayTool, LogIsEmptiedBeforeALineWhenItHoldsMoreThan2000)
{
    // The length is looked at before a line is added: at 2000 lines the next one still goes in, so
    // the pane can reach 2001.
    for (int i = 1; i <= 2001; ++i)
        window->Log(QString::number(i));
    EXPECT_EQ(LogLines(*window).size(), 2001);
    // The pane now holds 2001 lines, which is over the limit, so it is emptied first and this line
    // stands alone.
    window->Log(QStringLiteral("next"));
    EXPECT_EQ(LogMessages(*window), QStringList{QStringLiteral("next")});

    // Adds 1999 lines to the one left over, which makes 2000, the largest log that is not emptied
    // by the next line.
    for (int i = 1; i < 2000; ++i)
        window->Log(QString::number(i));
    window->Log(QStringLiteral("2001st"));
    EXPECT_EQ(LogLines(*window).size(), 2001); // 2000 lines are not "more than 2000"

    auto *menu = window->findChild<QMenu *>(QStringLiteral("pmLog"));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("清空"));
    EXPECT_EQ(menu->actions().back()->text(), QStringLiteral("保存")); // see ToolDialogs.SaveLog*
    // Runs the action directly, without opening the menu, which would wait for the user.
    menu->actions().front()->trigger();
    EXPECT_TRUE(LogLines(*window).isEmpty());
}

TEST_F(DisplayTool, QrCodeLineIsPlainTextInTheOpenTool)
{
    window->Log(QStringLiteral("before"));
    // Tags and an entity show the difference: a pane that took the line as HTML would drop the
    // tags and turn &amp; into a single sign.
    const QString qr = QStringLiteral("请扫码<b>支付</b> &amp; 5元");
    window->AddQrCode(qr);
    const QStringList lines = LogLines(*window);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(QDateTime::fromString(lines.back().left(23),
                                      QStringLiteral("yyyy-MM-dd hh:mm:ss:zzz"))
                    .isValid());
    EXPECT_EQ(lines.back().mid(23), QStringLiteral(" : 接收二维码--> ") + qr);

    // The main window's lines come made, and are written as they are.
    const QString made = QStringLiteral("2021-05-18 09:05:07:123 : 接收二维码--> <i>x</i>");
    // This line brings its own time stamp, so AppendLogLine must not put a second one in front, as
    // Log and AddQrCode do.
    window->AppendLogLine(made);
    EXPECT_EQ(LogLines(*window).back(), made);
}

TEST_F(DisplayTool, LinkStateFollowsTheBoardsHeartbeats)
{
    auto *state = Find<QLabel>(window.get(), "lblLinkState");
    auto *image = Find<QLabel>(window.get(), "imgLinkState");
    // "未连接" stands for a board not heard from yet; "已断开" below is for one that was there and went
    // away. The picture is the same for both, index 1.
    EXPECT_EQ(state->text(), QStringLiteral("连接状态:未连接"));
    EXPECT_EQ(image->property("imageIndex").toInt(), 1);
    ASSERT_TRUE(TParkSim::SpinUntil(
        [&] { return state->text() == QStringLiteral("连接状态:已连接"); }, 10000));
    EXPECT_EQ(image->property("imageIndex").toInt(), 0);
    // The simulator keeps running but goes silent. Nothing tells the tool that the board is gone,
    // so it has to conclude this from the missing heartbeats, hence the longer wait.
    ASSERT_EQ(sim.Command(QStringLiteral("fault 1 silent on")).left(2), QStringLiteral("ok"));
    ASSERT_TRUE(TParkSim::SpinUntil(
        [&] { return state->text() == QStringLiteral("连接状态:已断开"); }, 15000));
    EXPECT_EQ(image->property("imageIndex").toInt(), 1);
}

TEST_F(DisplayTool, ColourTypeRefillsTheColourListsAndLineTypeHidesLines3And4)
{
    const char *lists[] = {"cbbColor", "cbbColor2", "cbbColor3", "cbbColor4"};
    // Moves one list off its first entry, so that finding it on "红" after the refill proves that
    // the selection was really reset.
    SetIndex(*window, "cbbColor2", 2);
    SetIndex(*window, "cbbDisplayColorType", 0); // "多彩屏"
    for (const char *list : lists) {
        auto *colours = Find<QComboBox>(window.get(), list);
        EXPECT_EQ(colours->count(), 8) << list;
        EXPECT_EQ(colours->currentText(), QStringLiteral("红")) << list;
        EXPECT_EQ(colours->itemText(7), QStringLiteral("白")) << list;
    }
    SetIndex(*window, "cbbDisplayColorType", 1);
    EXPECT_EQ(Find<QComboBox>(window.get(), "cbbColor4")->count(), 3);

    // Lines 3 and 4 share the grid of lines 1 and 2; hiding them moves nothing else.
    auto geometry = [this](const char *name) {
        QWidget *w = Find<QWidget>(window.get(), name);
        // A widget's own position is relative to its parent. Mapping it to the window makes
        // controls with different parents comparable.
        return QRect(w->mapTo(window.get(), QPoint(0, 0)), w->size());
    };
    // Lets pending layout work finish; positions read before it could be out of date.
    QApplication::processEvents();
    const char *shared[] = {"edtDisplayText", "cbbColor", "btnSetColor", "btnAdvert"};
    for (const char *name : shared) {
        const QString third = QLatin1String(name) + QLatin1Char('3');
        EXPECT_EQ(geometry(name).left(), geometry(third.toLatin1().constData()).left()) << name;
        EXPECT_EQ(geometry(name).width(), geometry(third.toLatin1().constData()).width()) << name;
    }
    auto *line3 = Find<QWidget>(window.get(), "edtDisplayText3");
    EXPECT_TRUE(line3->isVisible()); // "四行屏" by default
    const QRect qr = geometry("edtQrCodeContent");
    const QRect voice = geometry("edtVoiceContent");
    // Index 0 is the two-line type. Index 2, set at the end, is the vertical one and brings the
    // lines back.
    SetIndex(*window, "cbbDisplayLineType", 0);
    QApplication::processEvents();
    EXPECT_FALSE(line3->isVisible());
    EXPECT_FALSE(Find<QWidget>(window.get(), "btnAdvert4")->isVisible());
    EXPECT_EQ(geometry("edtQrCodeContent"), qr);
    EXPECT_EQ(geometry("edtVoiceContent"), voice);
    SetIndex(*window, "cbbDisplayLineType", 2);
    EXPECT_TRUE(line3->isVisible());
}

// Commands that are not built, not sent or not acknowledged say so in the status area.
TEST_F(DisplayTool, FailedSendsSayWhyInTheStatusArea)
{
    // Reads the status area afresh on each call, since every step below replaces the text. The
    // checks look at the end or a part of it and leave open what stands before.
    auto notice = [this] { return window->Notice(); };
    // a voice text of which no part is a recorded phrase sends nothing
    Find<QLineEdit>(window.get(), "edtVoiceContent")->setText(QStringLiteral("你好"));
    Click("btnRecordVoice");
    EXPECT_TRUE(notice().endsWith(QStringLiteral("语音内容中没有可播放的语音段, 未发送")))
        << notice().toStdString();
    // No command has been sent from this window yet, so an empty box proves that the click built
    // no frame. This step must therefore stay ahead of those that do send.
    EXPECT_TRUE(CommandBox().isEmpty());
    // a text GBK cannot write
    Find<QLineEdit>(window.get(), "edtDisplayText")->setText(QStringLiteral("ü😀"));
    Click("btnFixedShow");
    EXPECT_TRUE(notice().endsWith(QStringLiteral("文字中有显示屏无法显示的字符, 未发送")))
        << notice().toStdString();
    // the log pane says why in the interface's language (the text as the board would get it)
    EXPECT_EQ(LogMessages(*window).last(), QStringLiteral("指令生成失败: 文字中有显示屏无法显示的字符: ü?"));
    // a typed frame too long to send
    Find<QLineEdit>(window.get(), "edtCMDStr")->setText(QString(2050, QLatin1Char('A')));
    // 2050 digits are an even count of valid hex, so the length is the one reason for not sending.
    Click("btnSend");
    EXPECT_TRUE(notice().contains(QStringLiteral("数据过长,未发送"))) << notice().toStdString();
    // a board that went silent: the frame is given up after its resend
    sim.Stop();
    // A UDP send does not report whether anyone received it. The missing acknowledgement is the
    // only sign, so the notice appears after the waiting time and not at the click.
    Click("btnIdle");
    EXPECT_TRUE(TParkSim::SpinUntil(
        [&] { return notice().endsWith(QStringLiteral("显示屏没有应答, 指令未送达")); }, 15000))
        << notice().toStdString();
    // All these failures stay in the status area and the log; a message box would hold up the
    // operator.
    EXPECT_TRUE(kqtest::MessageTexts(window.get()).isEmpty());
}

TEST_F(DisplayTool, PhrasePickerFillsTheVoiceText)
{
    auto *voice = Find<QLineEdit>(window.get(), "edtVoiceContent");
    // The cases run in order on the same edit: the second and third expect the text that the first
    // one left there, so they cannot be moved ahead of it.
    struct
    {
        // Rows counted from 0. The first case ticks 8 before 0, yet the text has row 0 first: the
        // phrases are joined in the order of the list, not of the ticking.
        std::vector<int> ticked;
        const char *button;
        QString expected;
    } const cases[] = {
        {{8, 0}, "btnOK", QStringLiteral("欢迎光临,设置音量成功,音量 ")},
        {{}, "btnOK", QStringLiteral("欢迎光临,设置音量成功,音量 ")}, // nothing ticked: kept
        {{1}, "btnCancel", QStringLiteral("欢迎光临,设置音量成功,音量 ")},
        {{165, 168}, "btnOK", QStringLiteral("请展示付款码,非业主车辆-禁止入场")},
    };
    for (const auto &c : cases) {
        Click("btnVoiceList");
        auto *picker = window->findChild<TfrmVoiceList *>();
        ASSERT_NE(picker, nullptr);
        EXPECT_TRUE(picker->isVisible());
        auto *list = Find<QListWidget>(picker, "chklstVoiceList");
        // The last case ticks row 168, which is the final one of these 169.
        ASSERT_EQ(list->count(), 169);
        for (int i = 0; i < list->count(); ++i)
            ASSERT_EQ(list->item(i)->checkState(), Qt::Unchecked); // a new picker each time
        for (int position : c.ticked)
            list->item(position)->setCheckState(Qt::Checked);
        Find<QPushButton>(picker, c.button)->click();
        EXPECT_FALSE(picker->isVisible());
        EXPECT_EQ(voice->text(), c.expected) << c.button;
        // Carries out a pending deleteLater of the closed picker now. No event loop does it in
        // between, and findChild could return the old window in the next round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(DisplayTool, WhiteListButtonOpensTheWindowForABoard)
{
    EXPECT_FALSE(Find<QPushButton>(window.get(), "btnWhiteList")->isVisible());
    window->SetWhiteListVisible(true);
    EXPECT_TRUE(Find<QPushButton>(window.get(), "btnWhiteList")->isVisible());
    // With kind 0 the window opens inside this tool. For camera kinds the same button calls the
    // camera tool starter instead, which DisplayToolCamera checks.
    Click("btnWhiteList");
    auto *whiteList = window->findChild<TfrmWhileList *>();
    ASSERT_NE(whiteList, nullptr);
    EXPECT_TRUE(whiteList->isVisible());
    EXPECT_EQ(whiteList->windowTitle(), QStringLiteral("白名单下载"));
    // It downloads to this tool's board, as a board over UDP (kind 0).
    EXPECT_EQ(whiteList->Address(), board);
    EXPECT_EQ(whiteList->Kind(), 0);
}

TEST(ToolWindowNames, EveryControlHasAUniqueAccessibleNameFromWhatTheOperatorReads)
{
    TFrameReceiver owner;
    TUDPService service(&owner);
    TfrmDisplay display(&service);
    // Declared before the picker, which is given its address, so it outlives it.
    QLineEdit target;
    TfrmVoiceList picker(&target);
    TfrmWhileList whiteList;
    // The casts give the three windows one common pointer type, which the braced list needs.
    for (QWidget *window : {static_cast<QWidget *>(&display), static_cast<QWidget *>(&picker),
                            static_cast<QWidget *>(&whiteList)})
        EXPECT_TRUE(TAccessibleNames::Duplicates(window).isEmpty())
            << window->objectName().toStdString() << ": "
            << TAccessibleNames::Duplicates(window).join(QStringLiteral(", ")).toStdString();
    // The same captions stand on all four text lines, so the name of the line goes in front to
    // tell the controls apart: "第四行 广告词设置".
    const struct
    {
        QWidget *window;
        const char *control;
        QString name;
    } names[] = {
        {&display, "btnFixedShow", QStringLiteral("第一行 固定显示")},
        {&display, "btnAdvert4", QStringLiteral("第四行 广告词设置")},
        {&display, "edtDisplayText3", QStringLiteral("第三行")},
        {&display, "edtVoiceContent", QStringLiteral("语音内容")},
        {&display, "edtWakeDay", QStringLiteral("有效期提醒")},
        {&display, "edtCMDStr", QStringLiteral("指令")},
        {&display, "btnSend", QStringLiteral("发送")},
        {&display, "mmoLogMsg", QStringLiteral("信息")},
        {&picker, "btnOK", QStringLiteral("确定")},
        {&whiteList, "btnDownloadCar", QStringLiteral("下载车牌")},
    };
    for (const auto &n : names)
        EXPECT_EQ(Find<QWidget>(n.window, n.control)->accessibleName(), n.name) << n.control;
    EXPECT_EQ(display.windowTitle(), QStringLiteral("Orvel显示屏配置工具v20210518.1.0"));
    EXPECT_EQ(picker.windowTitle(), QStringLiteral("播报语音选择"));
}

TEST(DisplayToolPorts, PortHintIsAlways1To99)
{
    bool low = false, high = false;
    // If all 99 values are equally likely, the chance that 5000 draws miss a given one is about e
    // to the power of minus 50, so the check for both ends does not fail by bad luck.
    for (int i = 0; i < 5000; ++i) {
        const int hint = TfrmDisplay::RandomPortHint();
        ASSERT_GE(hint, 1);
        ASSERT_LE(hint, 99);
        low = low || hint == 1;
        high = high || hint == 99;
    }
    EXPECT_TRUE(low && high);
}

// Needs no simulated board: the frames end in a fake camera link. The parameter is the device kind
// given to SetDevice.
class DisplayToolCamera : public ::testing::TestWithParam<int>
{
};

TEST_P(DisplayToolCamera, FramesGoThroughTheCameraAndTheLinkStateIsTheCameras)
{
    const QString camera = QStringLiteral("192.0.2.7"); // never reached: the fake takes it
    TFrameReceiver owner;
    TUDPService service(&owner); // no sender: a frame sent over UDP would show "连接出错"
    // Created before the window, which keeps using it through its address, and so destroyed after
    // it.
    kqtest::TFakeCamera link;
    link.connected = false;
    TfrmDisplay window(&service);
    window.SetDevice(camera, GetParam());
    window.SetCameraLink(&link);
    QStringList started;
    window.SetCameraToolStarter([&](int kind, const QString &address) {
        // Notes the call instead of starting anything; the kind and the address are compared at
        // the end.
        started << QString::number(kind) + QLatin1Char(' ') + address;
    });
    window.show();

    Find<QPushButton>(&window, "btnFixedShow")->click();
    Find<QPushButton>(&window, "btnSetVoice")->click();
    const QString box = Find<QLineEdit>(&window, "edtCMDStr")->text();
    // One frame from the text button and three from the volume button, which also sends a text and
    // a voice command.
    ASSERT_EQ(link.frames.size(), 4);
    EXPECT_TRUE(link.frames.at(0).startsWith(camera + QStringLiteral(" AA55")));
    // The fake stores address, blank, frame. Seven characters after the address, one blank, four
    // of head and two of sequence number, stand the control and the command.
    EXPECT_EQ(link.frames.at(0).mid(camera.size() + 7, 4), QStringLiteral("80D5"));
    // The command box and the link must agree on the last of the volume button's frames.
    EXPECT_EQ(link.frames.back(), camera + QLatin1Char(' ') + box);
    EXPECT_TRUE(kqtest::MessageTexts(&window).isEmpty());

    auto *state = Find<QLabel>(&window, "lblLinkState");
    EXPECT_EQ(state->text(), QStringLiteral("连接状态:未连接"));
    link.connected = true;
    // The window asks the link from time to time, so a change of the flag shows up a little later.
    ASSERT_TRUE(TParkSim::SpinUntil(
        [&] { return state->text() == QStringLiteral("连接状态:已连接"); }, 5000));
    link.connected = false;
    ASSERT_TRUE(TParkSim::SpinUntil(
        [&] { return state->text() == QStringLiteral("连接状态:已断开"); }, 5000));

    // From here on the link turns frames down, and the tool has to write that to the log.
    link.acceptFrames = false;
    Find<QPushButton>(&window, "btnIdle")->click();
    EXPECT_TRUE(LogMessages(window).back().startsWith(QStringLiteral("发送失败,相机未接收指令 : ")));

    window.SetWhiteListVisible(true);
    Find<QPushButton>(&window, "btnWhiteList")->click();
    EXPECT_EQ(started, QStringList{QString::number(GetParam()) + QLatin1Char(' ') + camera});
    // For a camera the white list belongs to the tool that the starter opens, so no window for it
    // may be created here.
    EXPECT_EQ(window.findChild<TfrmWhileList *>(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DisplayToolCamera, ::testing::Values(1, 2));

TEST(DisplayToolLink, MinimisedToolStopsPollingAndCatchesUpWhenRestored)
{
    TFrameReceiver owner;
    TUDPService service(&owner);
    kqtest::TFakeCamera link;
    TfrmDisplay window(&service);
    window.SetDevice(QStringLiteral("192.0.2.8"), 1);
    window.SetCameraLink(&link);
    window.show();
    auto *timer = window.findChild<QTimer *>(QStringLiteral("BeatTimer"));
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 200);
    auto *state = Find<QLabel>(&window, "lblLinkState");
    // The fake link counts as connected from the start, and the label shows it without waiting for
    // a tick of the timer.
    EXPECT_EQ(state->text(), QStringLiteral("连接状态:已连接"));

    window.setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(TParkSim::SpinUntil([&] { return !timer->isActive(); }, 2000));
    // Changed while the timer stands still, so the window cannot have noticed it before it is
    // restored.
    link.connected = false;
    window.setWindowState(Qt::WindowNoState);
    ASSERT_TRUE(TParkSim::SpinUntil([&] { return timer->isActive(); }, 2000));
    // Not waited for: restoring the window is expected to read the link at once, along with
    // starting the timer.
    EXPECT_EQ(state->text(), QStringLiteral("连接状态:已断开"));
}

// The display tool's sequence counter lives for the whole run: a window opened again goes on
// counting where the last one stopped.
TEST_F(DisplayTool, TheSequenceCounterGoesOnInTheNextWindow)
{
    Click("btnFixedShow");
    const int first = CommandBox().mid(4, 2).toInt(nullptr, 16);
    // The first window is gone before the second is made, so the count must be kept outside the
    // window.
    window.reset();
    window = std::make_unique<TfrmDisplay>(&service);
    window->SetDevice(board, 0);
    window->show();
    Click("btnFixedShow");
    // This button sends a single frame, so the number goes up by exactly one; after 255 it starts
    // again at 0.
    EXPECT_EQ(CommandBox().mid(4, 2).toInt(nullptr, 16), (first + 1) % 256) << CommandBox().toStdString();
}

} // namespace
