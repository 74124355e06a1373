#include "protocol/TCRC.h"

#include <gtest/gtest.h>

TEST(TCRCTest, TableStartsWithThePolynomialEntries)
{
    const auto &t = TCRC::Table();
    EXPECT_EQ(t[0], 0x0000);
    EXPECT_EQ(t[1], 0x8005);
    EXPECT_EQ(t[2], 0x800F);
    EXPECT_EQ(t[3], 0x000A);
    EXPECT_EQ(&t, &TCRC::Table()); // one shared table
}

TEST(TCRCTest, CrcOfHexCases)
{
    struct Case
    {
        const char *hex;
        const char *crc;
    };
    const Case cases[] = {
        {"00FE0000", "8C1B"},   // heartbeat body
        {"8002000100", "9203"}, // read device information
        {"80D60000", "0E04"},   // idle
        {"8FFF000100", "3480"},
        {"40FF0000", "8C11"}, // acknowledgement body
        {"", "0000"},
        {"313233343536373839", "FEE8"}, // "123456789": the published check value of CRC-16/UMTS
        {"00fe0000", "8C1B"},           // lower case digits
        {"00FE00000", "8C1B"},          // a last single digit is ignored
        {"ZZ", "0000"},                 // a pair that is not hex counts as 00
    };
    for (const auto &c : cases)
        EXPECT_EQ(TCRC::CrcOfHex(c.hex), c.crc) << c.hex;
    EXPECT_EQ(TCRC::CrcOfHex("8002ZZ0100"), TCRC::CrcOfHex("8002000100"));
}

TEST(TCRCTest, UpdateCrcAgreesWithCrcOfBytes)
{
    const std::uint8_t bytes[] = {0x80, 0x02, 0x00, 0x01, 0x00};
    std::uint16_t crc = 0;
    for (auto b : bytes)
        crc = TCRC::UpdateCrc(crc, b);
    EXPECT_EQ(crc, 0x9203);
    EXPECT_EQ(TCRC::CrcOfBytes(bytes, sizeof bytes), 0x9203);
}

TEST(TCRCTest, TextToHexWritesEveryByte)
{
    EXPECT_EQ(TCRC::TextToHex(""), "");
    EXPECT_EQ(TCRC::TextToHex("AB1"), "414231");
    EXPECT_EQ(TCRC::TextToHex(std::string("\x00\xFF\xBE\xA9", 4)), "00FFBEA9");
}
