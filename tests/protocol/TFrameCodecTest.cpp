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
    EXPECT_EQ(f.frameChars, 22u);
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
    const auto withRest = TFrameCodec::ParseFrame("AA550180020001009203AFAA55", true);
    EXPECT_TRUE(withRest.Ok());
    EXPECT_EQ(withRest.frameChars, 22u);
}
