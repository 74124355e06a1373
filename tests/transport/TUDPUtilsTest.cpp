/*
 * Checks the helpers and the sequence counter of TUDPUtils against fixed frames and values. A
 * frame is hex text: the head AA55, one sequence byte, the body (control, command, two-byte
 * length, payload), a two-byte checksum and the tail AF. BuildFrame turns a body into a full
 * record, ParseFrame gets the same fields back from frame text, and FillFields takes them from a
 * frame that TFrameCodec has already parsed. The counter belongs to the object, so tests that need
 * a known first number make a fresh TUDPUtils.
 */
#include "TransportTestKit.h"

#include "protocol/TFrameCodec.h"
#include "transport/TUDPUtils.h"

#include <gtest/gtest.h>

namespace {

TEST(TUDPUtils, NextSequenceWrapsAfter255)
{
    TUDPUtils utils;
    EXPECT_EQ(utils.NextSequence(), 1u);
    // Draws 2 to 255 in 254 calls, so the next number is 0. The counter starts at 1 and takes in 0
    // only after a wrap.
    for (int i = 2; i <= 255; ++i)
        utils.NextSequence();
    EXPECT_EQ(utils.NextSequence(), 0u);
    EXPECT_EQ(utils.NextSequence(), 1u);
}

TEST(TUDPUtils, BuildFrameFillsEveryField)
{
    TDataPackage record;
    record.body = QStringLiteral("8FFF000100");
    TUDPUtils::BuildFrame(record, 1);
    EXPECT_EQ(record.frame, QStringLiteral("AA55018FFF0001003480AF"));
    EXPECT_EQ(record.sequence, 1u);
    EXPECT_EQ(record.control, QStringLiteral("8F"));
    EXPECT_EQ(record.command, QStringLiteral("FF"));
    EXPECT_EQ(record.lengthField, QStringLiteral("0001"));
    EXPECT_EQ(record.payload, QStringLiteral("00"));
    // Counts hex digits, not bytes: the single payload byte 00 gives 2, while the length field
    // says 0001.
    EXPECT_EQ(record.payloadLength, 2);
    EXPECT_EQ(record.firstPayloadByte, QStringLiteral("00"));
    EXPECT_EQ(record.checksum, QStringLiteral("3480"));
    // Control 8F has bit 0x80 set and bits 0x40 and 0x10 clear, which gives these three values.
    EXPECT_TRUE(record.needsAck);
    EXPECT_FALSE(record.isAck);
    EXPECT_EQ(record.controlBit4, 0);
    // The datagram's bytes are made with the text, once.
    EXPECT_EQ(record.bytes, (std::vector<std::uint8_t>{0xAA, 0x55, 0x01, 0x8F, 0xFF, 0x00, 0x01,
                                                       0x00, 0x34, 0x80, 0xAF}));

    TDataPackage ack;
    // The acknowledgement takes control 40, repeats the record's command FF and has length 0000
    // with no payload.
    ack.body = TUDPUtils::AckBody(record);
    EXPECT_EQ(ack.body, QStringLiteral("40FF0000"));
    TUDPUtils::BuildFrame(ack, 1);
    EXPECT_EQ(ack.frame, QStringLiteral("AA550140FF00008C11AF"));
    EXPECT_TRUE(ack.isAck);
    EXPECT_FALSE(ack.needsAck);

    TUDPUtils utils;
    // Each call draws the next number, so this frame carries 01 and the second call gives 2.
    // Checksum 8C1B is that of the body 00FE0000 alone (see HexConversion), so the sequence byte
    // does not enter it.
    EXPECT_EQ(utils.HeartbeatPackage().frame, QStringLiteral("AA550100FE00008C1BAF"));
    EXPECT_EQ(utils.HeartbeatPackage().sequence, 2u);
}

TEST(TUDPUtils, ParseFrameReadsRelativeToTheHead)
{
    TDataPackage record;
    // The bytes 0102 stand before the head. Field positions count from AA55, so the sequence is 1A
    // and not a byte at a fixed offset in the text.
    record.frame = QStringLiteral("0102AA551A8FFF00020055") + QStringLiteral("1234AF");
    ASSERT_TRUE(TUDPUtils::ParseFrame(record));
    EXPECT_EQ(record.sequence, 0x1Au);
    EXPECT_EQ(record.payload, QStringLiteral("0055"));
    EXPECT_EQ(record.firstPayloadByte, QStringLiteral("00"));
    EXPECT_EQ(record.checksum, QStringLiteral("1234"));
    EXPECT_EQ(record.body, QStringLiteral("8FFF00020055"));
    // ParseFrame returned true although the carried 1234 differs from the computed 0179. A true
    // result therefore says nothing about the checksum; the caller has to compare it.
    EXPECT_EQ(TUDPUtils::CrcOfHex(record.body), QStringLiteral("0179")); // not what it carries

    // A copy is a new record of the same peer and frame text, parsed; nothing else is taken.
    record.peerAddress = QStringLiteral("10.0.0.9");
    record.sendCount = 2;
    record.done = true;
    const TDataPackage copy = TUDPUtils::CopyPackage(record);
    EXPECT_EQ(copy.peerAddress, record.peerAddress);
    EXPECT_EQ(copy.frame, record.frame);
    EXPECT_EQ(copy.body, record.body);
    EXPECT_EQ(copy.sequence, 0x1Au);
    EXPECT_EQ(copy.sendCount, 0);
    EXPECT_FALSE(copy.done);

    TDataPackage noHead;
    noHead.frame = QStringLiteral("0102");
    // Text without a head still returns true and leaves the fields empty, so true alone does not
    // prove that a frame was found.
    EXPECT_TRUE(TUDPUtils::ParseFrame(noHead));
    EXPECT_TRUE(noHead.command.isEmpty());

    TDataPackage badLength;
    // After sequence 01, control 80 and command 02 the length field reads 00XY, which is not a hex
    // number, so the parse fails.
    badLength.frame = QStringLiteral("AA5501800200XY00AF");
    EXPECT_FALSE(TUDPUtils::ParseFrame(badLength));
}

// A frame the codec parsed fills the record as a parse of its text would, without the text.
TEST(TUDPUtils, FillFieldsTakesTheCodecsParse)
{
    const QString text = QStringLiteral("AA5507901000020102013DAF");
    TDataPackage parsed;
    parsed.frame = text;
    ASSERT_TRUE(TUDPUtils::ParseFrame(parsed));

    TDataPackage filled;
    TUDPUtils::FillFields(filled, TFrameCodec::ParseFrame(text.toStdString()));
    EXPECT_EQ(filled.sequence, 7u);
    EXPECT_EQ(filled.body, QStringLiteral("901000020102"));
    EXPECT_EQ(filled.checksum, QStringLiteral("013D"));
    EXPECT_EQ(filled.firstPayloadByte, QStringLiteral("01"));
    EXPECT_TRUE(filled.needsAck);
    // Control 90 is 0x80 plus 0x10: an acknowledgement is wanted and bit 4 is set.
    EXPECT_EQ(filled.controlBit4, 1);
    // Member pointers let one loop compare the text fields of both records; a new text field has
    // to be added to this list to be covered.
    for (auto field : {&TDataPackage::control, &TDataPackage::command, &TDataPackage::lengthField,
                       &TDataPackage::payload, &TDataPackage::firstPayloadByte,
                       &TDataPackage::checksum, &TDataPackage::body})
        EXPECT_EQ(filled.*field, parsed.*field);
    EXPECT_EQ(filled.payloadLength, parsed.payloadLength);
    EXPECT_EQ(filled.isAck, parsed.isAck);
}

TEST(TUDPUtils, DecodeControl)
{
    // The bits 0x80, 0x40 and 0x10 are decoded independently, so C0 sets both flags. An empty
    // control is refused and leaves the flags false and bit 4 at 0.
    struct
    {
        const char *control;
        bool ok, needsAck, isAck;
        int bit4;
    } cases[] = {{"80", true, true, false, 0}, {"40", true, false, true, 0},
                 {"C0", true, true, true, 0},  {"10", true, false, false, 1},
                 {"00", true, false, false, 0}, {"", false, false, false, 0}};
    for (const auto &c : cases) {
        TDataPackage record;
        record.control = QString::fromLatin1(c.control);
        EXPECT_EQ(TUDPUtils::DecodeControl(record), c.ok) << c.control;
        EXPECT_EQ(record.needsAck, c.needsAck) << c.control;
        EXPECT_EQ(record.isAck, c.isAck) << c.control;
        EXPECT_EQ(record.controlBit4, c.bit4) << c.control;
    }
}

TEST(TUDPUtils, SplitPeerText)
{
    const QString text = QStringLiteral("192.168.1.9--8010FF0001");
    EXPECT_EQ(TUDPUtils::SplitPeerText(text, QStringLiteral("0")), QStringLiteral("192.168.1.9"));
    EXPECT_EQ(TUDPUtils::SplitPeerText(text, QStringLiteral("1")), QStringLiteral("8010FF0001"));
    // Without the "--" separator both part numbers give back the whole text, so a caller cannot
    // tell from the result that the peer was missing.
    EXPECT_EQ(TUDPUtils::SplitPeerText(QStringLiteral("no separator"), QStringLiteral("0")),
              QStringLiteral("no separator"));
    EXPECT_EQ(TUDPUtils::SplitPeerText(QStringLiteral("no separator"), QStringLiteral("1")),
              QStringLiteral("no separator"));
    EXPECT_EQ(TUDPUtils::SplitPeerText(QStringLiteral("  "), QStringLiteral("0")), QString());
    EXPECT_EQ(TUDPUtils::SplitPeerText(QStringLiteral("1.2.3.4--"), QStringLiteral("1")),
              QString());
    // A part is cut to 5000 characters: 6000 go in and 5000 come out.
    const QString longBody(6000, QLatin1Char('A'));
    EXPECT_EQ(TUDPUtils::SplitPeerText(QStringLiteral("1.2.3.4--") + longBody,
                                       QStringLiteral("1"))
                  .size(),
              5000);
}

TEST(TUDPUtils, HexConversion)
{
    std::vector<std::uint8_t> bytes;
    // An odd number of digits is refused and the output stays empty. Lower-case digits are
    // accepted below, while BytesToHex writes upper case.
    EXPECT_FALSE(TUDPUtils::HexToBytes(QStringLiteral("ABC"), bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(TUDPUtils::HexToBytes(QStringLiteral("ZZ"), bytes));
    ASSERT_TRUE(TUDPUtils::HexToBytes(QStringLiteral("aa55FE"), bytes));
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0xAA, 0x55, 0xFE}));
    EXPECT_EQ(TUDPUtils::BytesToHex(bytes.data(), 3), QStringLiteral("AA55FE"));
    EXPECT_EQ(TUDPUtils::CrcOfHex(QStringLiteral("00FE0000")), QStringLiteral("8C1B"));
}

TEST(TUDPUtils, BroadcastAddressRule)
{
    EXPECT_EQ(TUDPUtils::BroadcastAddressOf(QStringLiteral("192.168.40.15")),
              QStringLiteral("192.168.40.255"));
    EXPECT_EQ(TUDPUtils::BroadcastAddressOf(QStringLiteral("172.16.3.9")),
              QStringLiteral("172.16.255.255"));
    EXPECT_EQ(TUDPUtils::BroadcastAddressOf(QStringLiteral("10.1.2.3")),
              QStringLiteral("10.255.255.255"));
    EXPECT_EQ(TUDPUtils::BroadcastAddressOf(QStringLiteral("224.1.2.3")),
              QStringLiteral("224.1.2.255"));
    EXPECT_EQ(TUDPUtils::BroadcastAddressOf(QStringLiteral("nonsense")), QString());
}

TEST(TUDPUtils, LocalAddressIsNeverTheHostNameLoopback)
{
    const QString address = TUDPUtils::LocalAddress();
    EXPECT_FALSE(address.isEmpty());
    EXPECT_NE(address, QStringLiteral("127.0.1.1"));
}

TEST(TUDPUtils, TimeBetweenWorksOnCalendarFields)
{
    const QDateTime a(QDate(2021, 5, 18), QTime(9, 59, 59, 900));
    const QDateTime b(QDate(2021, 5, 18), QTime(10, 0, 0, 100));
    // Only 200 ms lie between the two times, but they fall in different calendar seconds, so the
    // result is 1. The last argument is subtracted from the one before it; a second argument of 1
    // drops the sign.
    EXPECT_EQ(TUDPUtils::TimeBetween(TUDPUtils::Seconds, 0, b, a), 1);
    EXPECT_EQ(TUDPUtils::TimeBetween(TUDPUtils::Seconds, 0, a, b), -1);
    EXPECT_EQ(TUDPUtils::TimeBetween(TUDPUtils::Seconds, 1, a, b), 1);
    EXPECT_EQ(TUDPUtils::TimeBetween(TUDPUtils::Milliseconds, 0, b, a), 200);
    EXPECT_EQ(TUDPUtils::TimeBetween(TUDPUtils::Minutes, 0, b, a), 1);
    const QDateTime c(QDate(2022, 2, 1), QTime(0, 0));
    // Months come from the calendar fields: 12 + 2 - 5 = 9. In the same way Years gives 1 although
    // less than a full year has passed.
    EXPECT_EQ(TUDPUtils::TimeBetween(TUDPUtils::Months, 0, c, a), 9);
    EXPECT_EQ(TUDPUtils::TimeBetween(TUDPUtils::Days, 0, c, a), 259);
    EXPECT_EQ(TUDPUtils::TimeBetween(TUDPUtils::Weeks, 0, c, a), 37);
    EXPECT_EQ(TUDPUtils::TimeBetween(TUDPUtils::Years, 0, c, a), 1);
    // An unknown unit gives 0, which looks the same as no difference.
    EXPECT_EQ(TUDPUtils::TimeBetween(99, 0, c, a), 0);
}

TEST(TUDPUtils, FlagsAndWaits)
{
    // The text picks 0x80 or 0x90 and the number goes into the low bits, so "0" with 2 gives 82.
    // The text "2" and the number 3 are out of range and give an empty string.
    EXPECT_EQ(TUDPUtils::FlagsFor(QStringLiteral("0"), 2), QStringLiteral("82"));
    EXPECT_EQ(TUDPUtils::FlagsFor(QStringLiteral("1"), 0), QStringLiteral("90"));
    EXPECT_EQ(TUDPUtils::FlagsFor(QStringLiteral("2"), 0), QString());
    EXPECT_EQ(TUDPUtils::FlagsFor(QStringLiteral("0"), 3), QString());
    EXPECT_EQ(TUDPUtils::ExchangeWait(QStringLiteral("D8"), QStringLiteral("00")), 4600);
}

} // namespace
