/*
 * Checks the conversions between UTF-8 text, numbers and hex digits. Text travels as GBK bytes in
 * both directions. Characters without a GBK form and characters that are no hex digits raise
 * TProtocolError, while NumberToHexField answers numbers it does not take with zeros.
 */
#include "protocol/THex.h"

#include "protocol/TProtocolError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(THexTest, TextToHexCarriesGbkBytes)
{
    EXPECT_EQ(THex::TextToHex(""), "");
    EXPECT_EQ(THex::TextToHex("京A12345"), "BEA9413132333435");
    EXPECT_EQ(THex::TextToHex("AB c"), "41422063");
    EXPECT_THROW(THex::TextToHex("A\xF0\x9F\x98\x80"), TProtocolError); // no GBK for it
}

TEST(THexTest, HexToText)
{
    const struct
    {
        const char *hex;
        const char *text;
    } cases[] = {
        {"", ""},
        {"BEA9413132333435", "京A12345"},
        {"bea9", "京"},  // either letter case
        {"414", "A@"},   // an odd digit count is completed with "0"
        {"41FF42", "A\xEF\xBF\xBD" "B"}, // a byte that is no GBK shows as U+FFFD
    };
    for (const auto &c : cases)
        EXPECT_EQ(THex::HexToText(c.hex), c.text) << c.hex;
    // HexToBytes leaves the GBK bytes undecoded. The literal is split because "\xA9A" would be
    // read as one longer escape.
    EXPECT_EQ(THex::HexToBytes("BEA941"), "\xBE\xA9" "A");
    // Blanks are refused here, unlike in TFrameCodec::ParseHex.
    for (const char *bad : {"4G", "G4", "41 42", "4-"})
        EXPECT_THROW(THex::HexToText(bad), TProtocolError) << bad;
}

TEST(THexTest, HexToInt)
{
    const struct
    {
        const char *hex;
        long long value;
    } cases[] = {{"0", 0}, {"FF", 255}, {"ff", 255}, {"0012", 18}, {"FFFFFFFF", 4294967295LL}};
    for (const auto &c : cases)
        EXPECT_EQ(THex::HexToInt(c.hex), c.value) << c.hex;
    // Eight digits are read as unsigned, so FFFFFFFF is 4294967295, while nine digits throw.
    for (const char *bad : {"", "G1", "1 2", "123456789", "-1"})
        EXPECT_THROW(THex::HexToInt(bad), TProtocolError) << bad;
}

TEST(THexTest, NumberToHexField)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Width counts bytes, yet width 1 lets 256 through as "100" and 625 as "271". With width 2, a
    // number outside 0 to 65535 gives "0000", and so does 65535.5.
    const struct
    {
        int width;
        double number;
        const char *field;
    } cases[] = {
        {1, 7, "07"},       {1, 700, "00"},      {1, 0, "00"},       {1, 7.9, "07"},
        {1, 255, "FF"},     {1, 256, "100"},     {1, 625, "271"},    {1, 625.5, "00"},
        {1, -3, "00"},      {1, nan, "0000"},    {2, 18, "0012"},    {2, 0x1234, "1234"},
        {2, 65535, "FFFF"}, {2, 65535.5, "0000"}, {2, 70000, "0000"}, {2, -3, "0000"},
        {2, inf, "0000"},   {2, -inf, "0000"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(THex::NumberToHexField(c.width, c.number), c.field)
            << c.width << " " << c.number;
}
