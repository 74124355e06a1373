/*
 * Checks the frames built for display and advertising boards, and the reading of a QR code text
 * that a controller sends. Built frames are mostly parsed again with TFrameCodec, so the tests
 * compare command and payload while the parser confirms the framing. Each command object owns a
 * builder with a sequence counter that moves on by one per frame built. A refused value must throw
 * before a number is used, so several tests read the counter after the failures. Because of that
 * counter, the order of calls on one object matters.
 */
#include "protocol/TDisplayCommands.h"

#include "protocol/TAdvCommands.h"
#include "protocol/TDisplayReplies.h"
#include "protocol/TFrameCodec.h"
#include "protocol/TProtocolError.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// Command code + payload of a frame that must pass the receive checks.
std::string CommandAndPayload(const std::string &frame)
{
    // EXPECT is used because the fatal ASSERT macros cannot stand in a function that returns a
    // value. A frame that fails the checks is reported here, and the caller's comparison still
    // runs.
    const auto f = TFrameCodec::ParseFrame(frame);
    EXPECT_TRUE(f.Ok()) << frame << ": " << f.why;
    EXPECT_EQ(f.control, "80") << frame;
    return f.command + " " + f.payload;
}

std::tm Sunday20210516()
{
    // std::tm counts years from 1900 and months from 0, so 121 and 4 mean May 2021; weekday 0 is
    // Sunday.
    std::tm t{};
    t.tm_year = 121;
    t.tm_mon = 4;
    t.tm_mday = 16;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 7;
    t.tm_wday = 0;
    return t;
}

} // namespace

TEST(TDisplayCommandsTest, Catalogue)
{
    // One object serves the whole table, so the row order fixes the sequence number of each frame.
    TDisplayCommands d;
    using S = TScreenColourType;
    struct Case
    {
        // A function and not a finished frame, so that the number is taken when the loop reaches
        // the row.
        std::function<std::string()> build;
        const char *want; // command + " " + payload
    };
    const Case cases[] = {
        {[&] { return d.ReadDeviceInfo(); }, "02 00"},
        {[&] { return d.SetVolume(5, TVoiceModule::E6); }, "D2 0210"},
        {[&] { return d.SetVolume(5, TVoiceModule::C4); }, "D2 0205"},
        {[&] { return d.SetVolume(9, TVoiceModule::E6); }, "D2 0220"},
        {[&] { return d.SetVolume(0, TVoiceModule::E6); }, "D2 0200"},
        {[&] { return d.SetLane(0); }, "D2 0901"},
        {[&] { return d.SetLane(1); }, "D2 0902"},
        {[&] { return d.SetExpiryReminder(7); }, "D2 0A07"},
        {[&] { return d.SetExpiryReminder(100); }, "D2 0A64"},
        {[&] { return d.SetShowSpaces(1); }, "D2 0B01"},
        {[&] { return d.SetLineColour(1, 7, S::Full); }, "D2 0CFF"}, // white
        {[&] { return d.SetLineColour(4, 2, S::Tri); }, "D2 0F02"},  // yellow
        {[&] { return d.SetLineColour(2, 2, S::Full); }, "D2 0D3F"},
        {[&] { return d.SetLineColour(3, 4, S::Full); }, "D2 0EF8"},
        {[&] { return d.SetLineType(0); }, "D2 1000"},
        {[&] { return d.SetLineType(2); }, "D2 1002"},
        {[&] { return d.SetField(1); }, "D2 1201"},
        {[&] { return d.SetScreenColourType(S::Full); }, "D2 2500"},
        {[&] { return d.SetScreenColourType(S::Tri); }, "D2 2501"},
        {[&] { return d.SetFillLevel(50); }, "D2 2B32"},
        {[&] { return d.SetFillLevel(0); }, "D2 2B64"},
        {[&] { return d.SetFillLevel(80); }, "D2 2B32"},
        {[&] { return d.SetFillTime(18, 0, 6, 30); }, "D2 2C12120606"},
        {[&] { return d.Speak("AB"); }, "D3 4142"},
        {[&] { return d.SetTime(Sunday20210516()); }, "D4 07050910050015"},
        {[&] { return d.ShowText(1, TDisplayMode::Fixed, "京A"); }, "D5 4125BEA941"},
        {[&] { return d.ShowText(4, TDisplayMode::Temporary, " a "); }, "D5 4452206120"},
        {[&] { return d.ShowText(2, TDisplayMode::Advert, ""); }, "D5 4251"},
        {[&] { return d.Idle(); }, "D6 "},
        {[&] { return d.SetSignalLamp(1); }, "D7 01"},
        {[&] { return d.PlayPhrases("0952"); }, "DA 0952"},
        {[&] { return d.PlayPhrases("a8"); }, "DA A8"},
        {[&] { return d.PlayPhrases(""); }, "DA "},
        {[&] { return d.ShowQrCode(1, "1"); }, "DB 0131"},
    };
    int sequence = 0;
    for (const auto &c : cases) {
        const auto frame = c.build();
        EXPECT_EQ(CommandAndPayload(frame), c.want);
        // Numbers start at 1, and parsing the frame must not use one up.
        EXPECT_EQ(TFrameCodec::ParseFrame(frame).sequence, ++sequence) << frame;
    }
    EXPECT_EQ(TDisplayCommands::VolumeAnnouncement(5), "设置音量成功音量,5");
}

TEST(TDisplayCommandsTest, VolumeSendsThreeFrames)
{
    TDisplayCommands d;
    // One volume change needs the setting itself, a spoken announcement and the matching phrase
    // codes, in this order, with three consecutive numbers.
    const auto frames = d.SetVolumeFrames(5, TVoiceModule::E6);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(CommandAndPayload(frames[0]), "D2 0210");
    EXPECT_EQ(CommandAndPayload(frames[1]),
              "D3 " + TCommandValues::TextBytes("设置音量成功音量,5"));
    EXPECT_EQ(CommandAndPayload(frames[2]), "DA 0952");
    EXPECT_EQ(d.Builder().LastSequence(), 3);
    EXPECT_EQ(CommandAndPayload(d.SetVolumeFrames(0, TVoiceModule::C4)[0]), "D2 0200");
    // The bad level is refused before the first of the three frames, so the counter ends at 3 + 3
    // = 6.
    EXPECT_THROW(d.SetVolumeFrames(10, TVoiceModule::E6), TProtocolError);
    EXPECT_EQ(d.Builder().LastSequence(), 6);

    // A voice text with no phrase still sends DA, with an empty payload.
    EXPECT_EQ(CommandAndPayload(d.PlayVoiceText("你好")), "DA ");
    // Two phrases are found and yield 01 and 02; the comma between them adds no code.
    EXPECT_EQ(CommandAndPayload(d.PlayVoiceText("欢迎光临,一路顺风")), "DA 0102");
}

TEST(TDisplayCommandsTest, EmptyTextAndIdleLengths)
{
    TDisplayCommands d;
    // Digits 10 to 13 hold the payload length, after AA55, sequence, control and command. An empty
    // text still has two bytes, the line letter and the mode.
    EXPECT_EQ(d.ShowText(1, TDisplayMode::Fixed, "").substr(10, 4), "0002");
    // The sequence is 02 because ShowText took 01. The CRC 0E04 is that of 80D60000, so the number
    // is not part of it.
    EXPECT_EQ(d.Idle(), "AA550280D600000E04AF");
    TAdvCommands a;
    EXPECT_EQ(a.PlayVideo().substr(10, 4), "0000");
}

TEST(TDisplayCommandsTest, RefusedValuesLeaveTheCounterAlone)
{
    TDisplayCommands d;
    // The calls are wrapped so that none throws while the list is being built.
    const std::vector<std::function<void()>> bad = {
        [&] { d.SetVolume(10, TVoiceModule::E6); },
        [&] { d.SetVolume(-1, TVoiceModule::C4); },
        [&] { d.SetLane(2); },
        [&] { d.SetExpiryReminder(101); },
        [&] { d.SetLineColour(5, 0, TScreenColourType::Full); },
        [&] { d.SetLineColour(0, 0, TScreenColourType::Full); },
        [&] { d.SetLineColour(1, 3, TScreenColourType::Tri); }, // orange: not on tri-colour
        [&] { d.SetLineType(3); },
        [&] { d.SetFillLevel(-10); },
        [&] { d.SetFillTime(24, 0, 6, 0); },
        [&] { d.SetFillTime(18, 60, 6, 0); },
        [&] { d.ShowText(1, TDisplayMode::Fixed, "\xF0\x9F\x98\x80"); }, // not in GBK
        [&] { d.Speak("\xFF"); },                                        // not UTF-8
        [&] { d.PlayVoiceText("\xF0\x9F\x98\x80"); },
        [&] { d.PlayPhrases("095"); },
        [&] { d.PlayPhrases("XY"); },
        [&] { d.ShowQrCode(2, "x"); },
    };
    for (std::size_t i = 0; i < bad.size(); ++i)
        EXPECT_THROW(bad[i](), TProtocolError) << "case " << i;
    // A number lost to a refused call would leave a gap in the sequence of the frames sent.
    EXPECT_EQ(d.Builder().LastSequence(), 0);
}

TEST(TDisplayCommandsTest, ColourLists)
{
    using S = TScreenColourType;
    EXPECT_EQ(TCommandValues::DisplayColourNames(S::Tri).size(), 3u);
    EXPECT_EQ(TCommandValues::DisplayColourNames(S::Full).size(), 8u);
    // Names map to positions, and -1 marks a colour the screen type lacks: white is at 7 in the
    // full list and absent from the three tri-colour names.
    EXPECT_EQ(TCommandValues::IndexOf(TCommandValues::DisplayColourNames(S::Full), "白"), 7);
    EXPECT_EQ(TCommandValues::IndexOf(TCommandValues::DisplayColourNames(S::Tri), "白"), -1);
    EXPECT_EQ(TCommandValues::IndexOf(TCommandValues::AdvColourNames(), "紫"), 6);
    const char *full[] = {"07", "38", "3F", "0F", "F8", "C0", "C7", "FF"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(TCommandValues::DisplayColourByte(S::Full, i), full[i]);
}

// The order is second, minute, hour, day, month, weekday, year, in hex: day 16 becomes 10. The
// year byte counts from 2000, so 2000 gives 00 and 2099 gives 63.
TEST(TDisplayCommandsTest, TimeBytesYearAndWeekday)
{
    std::tm t = Sunday20210516();
    t.tm_year = 100; // 2000
    t.tm_wday = 6;
    EXPECT_EQ(TCommandValues::TimeBytes(t), "07050910050600");
    t.tm_year = 199; // 2099
    EXPECT_EQ(TCommandValues::TimeBytes(t).substr(12), "63");
}

TEST(TAdvCommandsTest, Catalogue)
{
    // The advertising board takes no voice module, and level 5 gives the same byte 10 as E6 does
    // on the display. Its line colour is sent as the plain index.
    TAdvCommands a;
    EXPECT_EQ(CommandAndPayload(a.ReadDeviceInfo()), "02 00");
    EXPECT_EQ(CommandAndPayload(a.SetVolume(5)), "D2 0210");
    EXPECT_EQ(CommandAndPayload(a.SetLineColour(2, 6)), "D2 0D06");
    EXPECT_EQ(CommandAndPayload(a.Speak("A")), "D3 41");
    EXPECT_EQ(CommandAndPayload(a.SetTime(Sunday20210516())), "D4 07050910050015");
    EXPECT_EQ(CommandAndPayload(a.ShowText(2, TDisplayMode::Temporary, "A")), "D5 425241");
    EXPECT_EQ(CommandAndPayload(a.ShowText(1, TDisplayMode::Advert, "")), "D5 4151");
    EXPECT_EQ(CommandAndPayload(a.Idle()), "D6 ");
    EXPECT_EQ(CommandAndPayload(a.ShowQrText("ab")), "DB 6162");
    EXPECT_EQ(CommandAndPayload(a.PlayVideo()), "DC ");
    // Ten frames were built above; the announcement that follows is the eleventh.
    EXPECT_EQ(a.Builder().LastSequence(), 10);
    // This builds a whole frame, unlike the display's function of the same name, which returns the
    // text, and the comma stands before "音量".
    EXPECT_EQ(CommandAndPayload(a.VolumeAnnouncement("5")),
              "D3 " + TCommandValues::TextBytes("设置音量成功,音量5"));

    EXPECT_TRUE(TFrameCodec::ParseFrame(TAdvCommands::HeartbeatFrame).Ok());
    // The two frames differ in the control byte alone: 00 is taken as a reply, 80 is not.
    EXPECT_TRUE(TAdvCommands::IsVolumeReply("AA550100D20001020000AF"));
    EXPECT_FALSE(TAdvCommands::IsVolumeReply("AA550180D20001020000AF"));

    EXPECT_THROW(a.SetLineColour(3, 0), TProtocolError);
    EXPECT_THROW(a.SetLineColour(1, 7), TProtocolError);
    EXPECT_THROW(a.ShowText(1, TDisplayMode::Fixed, "x"), TProtocolError);
    EXPECT_THROW(a.SetVolume(10), TProtocolError);
    // Still 11, so the four refused calls took no number.
    EXPECT_EQ(a.Builder().LastSequence(), 11);
}

TEST(TDisplayRepliesTest, QrCodeText)
{
    // "  请扫码A \r\n" in GBK as sent by a controller
    const std::string payload = "2020" + TCommandValues::TextBytes("请扫码A") + "200D0A";
    // Command 52 carries the QR code text; the frame with command 02 checked below yields no text
    // although it is well formed.
    const auto frame = TFrameBuilder::FrameText(3, "80", "52", payload);
    const auto text = TDisplayReplies::QrCodeText(TFrameCodec::ParseFrame(frame));
    ASSERT_TRUE(text.has_value());
    // The two leading spaces and the trailing space, CR and LF are trimmed.
    EXPECT_EQ(*text, "请扫码A");

    EXPECT_FALSE(TDisplayReplies::QrCodeText(TFrameCodec::ParseFrame("AA550180020001009203AF")));
    std::string broken = frame;
    // The frame ends with the two digits AF, so size - 3 is the last CRC digit. Swapping it for a
    // different one makes the CRC check fail, and no text may come out.
    broken[frame.size() - 3] = broken[frame.size() - 3] == '0' ? '1' : '0';
    EXPECT_FALSE(TDisplayReplies::QrCodeText(TFrameCodec::ParseFrame(broken)));
    // Bytes that are not GBK do not stop the text.
    const auto odd = TFrameBuilder::FrameText(4, "80", "52", "41FF42");
    const std::string replacement = "\xEF\xBF\xBD"; // U+FFFD
    EXPECT_EQ(TDisplayReplies::QrCodeText(TFrameCodec::ParseFrame(odd)), "A" + replacement + "B");

    std::tm t{};
    t.tm_year = 121;
    t.tm_mon = 4;
    t.tm_mday = 18;
    t.tm_hour = 8;
    t.tm_min = 3;
    t.tm_sec = 9;
    // The milliseconds come as a separate argument because std::tm has none, and they are padded
    // to three digits: 7 becomes 007.
    EXPECT_EQ(TDisplayReplies::QrCodeLogLine(t, 7, "abc"),
              "2021-05-18 08:03:09:007 : 接收二维码--> abc");
}
