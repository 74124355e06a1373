/*
 * Exercises the frame codec in both forms, hex text and raw bytes. ToSendBytes turns loosely typed
 * text into bytes or one error, ParseFrame splits strict upper-case text into fields, and
 * ReadFrame and ScanDatagram work on received bytes. The vectors share one layout: AA55, sequence,
 * control, command, two-byte length, payload, two-byte checksum, AF. Some frames come from
 * TFrameBuilder, so builder and codec must agree on that layout.
 */
#include "protocol/TFrameCodec.h"

#include "protocol/TFrameBuilder.h"

#include <gtest/gtest.h>

TEST(TFrameCodecTest, SendConversionAcceptsBlanksAndLowerCase)
{
    const auto r = TFrameCodec::ToSendBytes(" aa55 01 80 02 0001 00\t92 03 af\n");
    ASSERT_TRUE(r.Ok()) << r.message;
    const std::vector<std::uint8_t> want = {0xAA, 0x55, 0x01, 0x80, 0x02, 0x00,
                                            0x01, 0x00, 0x92, 0x03, 0xAF};
    EXPECT_EQ(r.bytes, want);
    EXPECT_EQ(TFrameCodec::BytesToHex(r.bytes), "AA550180020001009203AF");
    EXPECT_TRUE(TFrameCodec::ToSendBytes("").Ok());
}

TEST(TFrameCodecTest, OddLengthIsRefusedWithTheLogLine)
{
    const auto r = TFrameCodec::ToSendBytes("AB C");
    // The count is taken after blanks are dropped: "AB C" has three digits, and the message shows
    // both the 3 and the stripped text ABC.
    EXPECT_EQ(r.error, TFrameTextError::OddLength);
    EXPECT_TRUE(r.bytes.empty());
    EXPECT_EQ(r.message, "数据位数异常,总长度：3 data: ABC");
}

TEST(TFrameCodecTest, NonHexPairIsAnError)
{
    const auto r = TFrameCodec::ToSendBytes("AA55G1");
    EXPECT_EQ(r.error, TFrameTextError::NotHex);
    EXPECT_TRUE(r.bytes.empty());
    EXPECT_NE(r.message.find("G1"), std::string::npos) << r.message;
}

TEST(TFrameCodecTest, OverLongTextIsRefusedWhole)
{
    // 2048 digits make exactly 1024 bytes, which is still accepted; with two digits more nothing
    // is converted, not even the part that would fit.
    const std::string full(2048, 'A');
    const auto ok = TFrameCodec::ToSendBytes(full);
    ASSERT_TRUE(ok.Ok());
    EXPECT_EQ(ok.bytes.size(), 1024u);

    const auto r = TFrameCodec::ToSendBytes(full + "AB");
    EXPECT_EQ(r.error, TFrameTextError::TooLong);
    EXPECT_TRUE(r.bytes.empty());
    EXPECT_NE(r.message.find("2050"), std::string::npos) << r.message;
    // Blanks do not count.
    EXPECT_TRUE(TFrameCodec::ToSendBytes(full + "   ").Ok());
}

TEST(TFrameCodecTest, ParseSoundFrames)
{
    const auto f = TFrameCodec::ParseFrame("AA550180020001009203AF");
    ASSERT_TRUE(f.Ok()) << f.why;
    EXPECT_EQ(f.sequence, 1);
    EXPECT_EQ(f.control, "80");
    EXPECT_TRUE(f.NeedsAck());
    EXPECT_FALSE(f.IsAck());
    EXPECT_EQ(f.command, "02");
    EXPECT_EQ(f.lengthText, "0001");
    EXPECT_EQ(f.length, 1u);
    EXPECT_EQ(f.payload, "00");
    EXPECT_EQ(f.subCommand, "00");
    EXPECT_EQ(f.crcReceived, "9203");
    EXPECT_EQ(f.crcComputed, "9203");
    EXPECT_EQ(f.tail, "AF");
    // 4 head + 2 sequence + 2 control + 2 command + 4 length + 2 payload + 4 checksum + 2 tail =
    // 22 characters.
    EXPECT_EQ(f.frameChars, 22u);
    // The body runs from control to payload, without sequence and checksum, which is the form
    // FrameFromBody takes.
    EXPECT_EQ(f.Body(), "8002000100");

    const auto hb = TFrameCodec::ParseFrame("AA550100FE00008C1BAF");
    ASSERT_TRUE(hb.Ok()) << hb.why;
    EXPECT_EQ(hb.payload, "");
    EXPECT_EQ(hb.subCommand, "");
    EXPECT_FALSE(hb.NeedsAck());

    const auto ack = TFrameCodec::ParseFrame("AA550140FF00008C11AF");
    ASSERT_TRUE(ack.Ok());
    EXPECT_TRUE(ack.IsAck());

    // Round trip of a long frame with sequence FF.
    TFrameBuilder b;
    b.SetNextSequence(0xFF);
    const auto long_frame = b.BuildCommandFrame("80", "D3", std::string(2 * 500, '5'));
    const auto lf = TFrameCodec::ParseFrame(long_frame);
    ASSERT_TRUE(lf.Ok()) << lf.why;
    EXPECT_EQ(lf.sequence, 0xFF);
    EXPECT_EQ(lf.length, 500u);
}

TEST(TFrameCodecTest, ParseRefusesBrokenFrames)
{
    struct Case
    {
        const char *text;
        TFrameCheck check;
    };
    // A prefix of a good frame is Incomplete, but text that already departs from the head is
    // BadHead however short: "AA" against "AB". A length of 0002 asks for 24 characters where 22
    // are present, so that is Incomplete too.
    const Case cases[] = {
        {"", TFrameCheck::Incomplete},
        {"AA", TFrameCheck::Incomplete},
        {"AA550180", TFrameCheck::Incomplete},
        {"AA55018002000100", TFrameCheck::Incomplete},       // payload, no checksum
        {"AA550180020001009203", TFrameCheck::Incomplete},   // no tail
        {"AA550180020002009203AF", TFrameCheck::Incomplete}, // length says 2 bytes
        {"BB550180020001009203AF", TFrameCheck::BadHead},
        {"55AA0180020001009203AF", TFrameCheck::BadHead},
        {"AB", TFrameCheck::BadHead},
        {"AA5501800200X1009203AF", TFrameCheck::NotHex},
        {"AA550180020001Z09203AF", TFrameCheck::NotHex},
        {"AA550180020001009203AE", TFrameCheck::BadTail},
        {"AA550180020001009204AF", TFrameCheck::BadChecksum},
        {"AA550180020001019203AF", TFrameCheck::BadChecksum}, // payload changed
        {"AA550180020001009203af", TFrameCheck::BadTail},     // received text is upper case
        {"AA550180020001009203AFAA", TFrameCheck::TrailingData},
    };
    for (const auto &c : cases) {
        const auto f = TFrameCodec::ParseFrame(c.text);
        EXPECT_EQ(f.check, c.check) << c.text << ": " << f.why;
        EXPECT_FALSE(f.Ok());
        EXPECT_FALSE(f.why.empty()) << c.text;
    }
    // With true as second argument, text after the frame is allowed; frameChars then tells where
    // the rest begins, here at 22.
    const auto withRest = TFrameCodec::ParseFrame("AA550180020001009203AFAA55", true);
    EXPECT_TRUE(withRest.Ok());
    EXPECT_EQ(withRest.frameChars, 22u);
}

namespace {

// Turns a hex literal into bytes. A bad literal is reported through EXPECT_TRUE, since ASSERT_TRUE
// cannot be used in a function that returns a value, and the test goes on.
std::vector<std::uint8_t> Bytes(std::string_view hex)
{
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(TFrameCodec::ParseHex(hex, &bytes)) << hex;
    return bytes;
}

} // namespace

TEST(TFrameCodecTest, ByteFramesMatchHandWrittenVectors)
{
    TFrame heartbeat;
    heartbeat.sequence = 1;
    heartbeat.command = 0xFE;
    EXPECT_EQ(heartbeat.Build(), Bytes("AA 55 01 00 FE 0000 8C1B AF"));

    TFrame request;
    request.sequence = 1;
    request.control = 0x80;
    request.command = 0x02;
    request.payload = {0x00};
    EXPECT_EQ(request.Build(), Bytes("AA55 01 80 02 0001 00 9203 AF"));
    EXPECT_TRUE(request.NeedsAck());
    // The acknowledgement keeps sequence and command, sets control to 40 and drops the payload, so
    // length and checksum change.
    EXPECT_EQ(request.AckOf().Build(), Bytes("AA55 01 40 02 0000 0036 AF"));
    EXPECT_TRUE(request.AckOf().IsAck());
    request.command = 0xFF;
    EXPECT_EQ(request.AckOf().Build(), Bytes("AA550140FF00008C11AF"));

    TFrame read;
    const auto sound = Bytes("AA55018FFF0001003480AF");
    EXPECT_TRUE(TFrameCodec::ReadFrame(sound.data(), sound.size(), &read));
    EXPECT_EQ(read.sequence, 1);
    EXPECT_EQ(read.control, 0x8F);
    EXPECT_EQ(read.command, 0xFF);
    EXPECT_EQ(read.payload, std::vector<std::uint8_t>{0x00});
    const auto damaged = Bytes("AA55018FFF0001003481AF");
    EXPECT_FALSE(TFrameCodec::ReadFrame(damaged.data(), damaged.size(), &read));
}

TEST(TFrameCodecTest, DatagramScanSkipsNoiseBrokenTailsAndShortFrames)
{
    struct Case
    {
        const char *hex;
        std::size_t frames, skipped;
        bool truncated, firstCrcOk;
    };
    // A frame with a bad checksum is still returned, with crcOk false, whereas a wrong tail costs
    // all 10 bytes and the scan goes on to the next frame. In the 11-byte row a length of 2 needs
    // 12 bytes, so the scan is truncated. Where no frame is expected, firstCrcOk is never looked
    // at.
    const Case cases[] = {
        {"AA550100FE00008C1BAF", 1, 0, false, true},
        {"0102AA550100FE00008C1BAFAA550140FF00008C11AF", 2, 2, false, true},
        {"AA550100FE00008C1CAF", 1, 0, false, false},                     // checksum damaged
        {"AA550100FE00008C1BAEAA550100FE00008C1BAF", 1, 10, false, true}, // wrong tail
        {"AA550180020002009203AF", 0, 11, true, true}, // length runs past the end
        {"AA5501", 0, 3, true, true},
        {"55AA", 0, 2, false, true},
    };
    for (const auto &c : cases) {
        const auto bytes = Bytes(c.hex);
        const TFrameScan scan = TFrameCodec::ScanDatagram(bytes.data(), bytes.size());
        EXPECT_EQ(scan.frames.size(), c.frames) << c.hex;
        EXPECT_EQ(scan.skippedBytes, c.skipped) << c.hex;
        EXPECT_EQ(scan.truncated, c.truncated) << c.hex;
        if (!scan.frames.empty()) {
            EXPECT_EQ(scan.frames[0].crcOk, c.firstCrcOk) << c.hex;
            // The first frame of each row that finds one has no payload: 2 + 1 + 1 + 1 + 2 + 2 + 1
            // = 10 bytes.
            EXPECT_EQ(scan.frames[0].raw.size(), 10u) << c.hex;
        }
    }
}

TEST(TFrameCodecTest, ParseHexIgnoresBlanksAndRefusesOddOrForeignDigits)
{
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(TFrameCodec::ParseHex(" 0a\tFF ", &bytes));
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x0A, 0xFF}));
    // The vector still holds 0A FF from the call before, so a refused text must clear it.
    EXPECT_FALSE(TFrameCodec::ParseHex("ABC", &bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(TFrameCodec::ParseHex("0G", &bytes));
}
