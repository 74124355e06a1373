/*
 * Pins down the plate, date and hex-field conversions through tables of inputs and exact results.
 * Plates go from UTF-8 to GBK bytes and on to hex digits, padded with FF pairs up to ten bytes,
 * and the reverse conversion drops that padding again. Dates become three hex bytes, and date
 * differences are counted in a unit picked by number. Values that cannot be represented are
 * expected to raise TProtocolError, except in the plate validity check, which answers false. The
 * tests share no state, so their order does not matter.
 */
#include "protocol/TCommFuncUtils.h"

#include "protocol/TProtocolError.h"

#include <gtest/gtest.h>

using namespace std::chrono;

namespace {

// Builds a zone-free local time, so differences between two results are not shifted by daylight
// saving. Left-out time parts are zero, which makes At(2021, 5, 19) midnight.
TCommFuncUtils::TDateTime At(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0,
                             int ms = 0)
{
    return local_days(year(y) / mo / d) + hours(h) + minutes(mi) + seconds(s) + milliseconds(ms);
}

} // namespace

TEST(TCommFuncUtilsTest, IsValidPlateField)
{
    // The limit of ten counts GBK bytes, not characters: "京A1234567" is 2 + 1 + 7 = 10 and passes,
    // one more digit fails. A plate beginning with "00" is refused whatever its length, while a
    // single leading zero and an empty plate are accepted.
    const struct
    {
        const char *plate;
        bool valid;
    } cases[] = {
        {"京A12345", true},     // 8 GBK bytes
        {"京A1234567", true},   // 10
        {"京A12345678", false}, // 11
        {"1234567890", true},
        {"12345678901", false},
        {"0012345", false},
        {"00", false},
        {"0A12345", true},
        {"", true},
        {"A\xF0\x9F\x98\x80", false}, // not representable in a frame
    };
    for (const auto &c : cases)
        EXPECT_EQ(TCommFuncUtils::IsValidPlateField(c.plate), c.valid) << c.plate;
}

TEST(TCommFuncUtilsTest, DateDiff)
{
    // The result is a minus b, and a non-zero absolute drops the sign. Both times are cut to the
    // unit before subtracting: 10:01:00 and 10:00:59 differ by one minute although a second apart.
    // Months come from year and month alone, so January 2020 minus December 2021 is -12 - 11 =
    // -23. Weeks are whole days divided by 7, so -13 days give -1. Units 0 and 8 give 0.
    const struct
    {
        int unit;
        int absolute;
        TCommFuncUtils::TDateTime a, b;
        long long result;
    } cases[] = {
        {1, 1, At(2021, 5, 18, 9, 3, 7), At(2021, 5, 18, 9, 4, 7), 60},
        {1, 0, At(2021, 5, 18, 9, 3, 7), At(2021, 5, 18, 9, 4, 7), -60},
        {1, 0, At(2021, 5, 18, 10, 0, 0, 900), At(2021, 5, 18, 10, 0, 0, 100), 0},
        {1, 0, At(2021, 5, 19, 0, 0, 1), At(2021, 5, 18, 23, 59, 59), 2},
        {2, 0, At(2021, 5, 18, 10, 1, 0), At(2021, 5, 18, 10, 0, 59), 1}, // seconds ignored
        {2, 0, At(2021, 5, 19), At(2021, 5, 18), 1440},
        {3, 0, At(2021, 5, 19, 1, 0), At(2021, 5, 18, 23, 59), 2},
        {4, 0, At(2021, 5, 19, 0, 0), At(2021, 5, 18, 23, 59), 1},
        {4, 0, At(2021, 3, 1), At(2020, 2, 28), 367},
        {5, 0, At(2021, 5, 31), At(2021, 5, 18), 1},
        {5, 0, At(2021, 5, 18), At(2021, 5, 31), -1}, // rounded towards zero
        {5, 1, At(2021, 5, 18), At(2021, 5, 31), 1},
        {6, 0, At(2021, 5, 31), At(2021, 4, 1), 1},  // days ignored
        {6, 0, At(2022, 1, 1), At(2021, 12, 31), 1},
        {6, 0, At(2020, 1, 1), At(2021, 12, 31), -23},
        {7, 0, At(2022, 1, 1), At(2021, 12, 31), 1},
        {8, 0, At(2022, 1, 1), At(2021, 12, 31), 0},
        {0, 1, At(2022, 1, 1), At(2021, 12, 31), 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TCommFuncUtils::DateDiff(c.unit, c.absolute, c.a, c.b), c.result)
            << "unit " << c.unit << " absolute " << c.absolute;
}

TEST(TCommFuncUtilsTest, DateToHexField)
{
    // The bytes are year within the century, month and day, in hex: 2021-05-18 is 21, 5, 18 and so
    // 15 05 12. The date 1899-12-30 is an exception to the year range and gets year byte 00.
    const struct
    {
        year_month_day date;
        const char *field;
    } cases[] = {
        {year(2021) / 5 / 18, "150512"},
        {year(1899) / 12 / 30, "000C1E"}, // the empty date
        {year(2000) / 1 / 1, "000101"},
        {year(2099) / 12 / 31, "630C1F"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TCommFuncUtils::DateToHexField(c.date), c.field) << c.field;
    // Years the field cannot hold are refused, not sent changed (1999 as 2000, 2100 as year
    // byte 64) or as three digits (2300 gives 12C).
    for (const int y : {1000, 1999, 2100, 2256, 2300, 2625, 9999})
        EXPECT_THROW(TCommFuncUtils::DateToHexField(year(y) / 1 / 1), TProtocolError) << y;
}

TEST(TCommFuncUtilsTest, TextToHexPaddedAndBack)
{
    // Ten bytes make twenty digits, so an empty text is all padding. Padding only fills up: the
    // eleven-byte plate two lines below comes back whole with 22 digits.
    EXPECT_EQ(TCommFuncUtils::TextToHexPadded(""), std::string(20, 'F'));
    EXPECT_EQ(TCommFuncUtils::TextToHexPadded("AB"), "4142" + std::string(16, 'F'));
    EXPECT_EQ(TCommFuncUtils::TextToHexPadded("京A12345678"), "BEA9413132333435363738");
    EXPECT_THROW(TCommFuncUtils::TextToHexPadded("A\xF0\x9F\x98\x80"), TProtocolError);

    // Trailing FF pairs are removed in upper or lower case before the rest is decoded as GBK. An
    // FF between other bytes stays and decodes to U+FFFD, the replacement character.
    const struct
    {
        const char *hex;
        const char *text;
    } cases[] = {
        {"4142FFFF", "AB"},
        {"4142ffFf", "AB"},
        {"FFFF", ""},
        {"", ""},
        {"BEA9413132333435FFFFFF", "京A12345"},
        {"41FF42", "A\xEF\xBF\xBD" "B"}, // only trailing pairs go
    };
    for (const auto &c : cases)
        EXPECT_EQ(TCommFuncUtils::HexToTextTrimmed(c.hex), c.text) << c.hex;
    EXPECT_THROW(TCommFuncUtils::HexToTextTrimmed("4X42FF"), TProtocolError);
}

// The input here is already hex. Its trailing FF pairs are taken off and the field is padded
// afresh: the first input has 14 bytes, yet the result has the usual ten, because 京 (BE A9)
// shrinks to the single byte 00.
TEST(TCommFuncUtilsTest, EncodePlateField)
{
    // As the white list import stores it: GBK bytes, FF pairs.
    EXPECT_EQ(TCommFuncUtils::EncodePlateField("BEA9413132333435FFFFFFFFFFFF"),
              "00413132333435FFFFFF");
    EXPECT_EQ(TCommFuncUtils::EncodePlateField("bea9413132333435ffffff"),
              "00413132333435FFFFFF");
    EXPECT_EQ(TCommFuncUtils::EncodePlateField(""), std::string(20, 'F'));
    EXPECT_THROW(TCommFuncUtils::EncodePlateField("BEA9G1"), TProtocolError);

    // Province and suffix characters become one-byte codes: in "粤Z1234港" 粤 gives 12 and 港 gives
    // 1F, with Z1234 kept as ASCII between them. Replacement has to work on whole characters,
    // since the second byte of one and the first byte of the next can together look like a
    // province.
    const struct
    {
        const char *plate;
        const char *field;
    } cases[] = {
        {"京A12345", "00413132333435FFFFFF"},
        {"粤Z1234港", "125A313233341FFFFFFF"},
        {"WJ京12345", "24003132333435FFFFFF"}, // armed police with a province
        {"WJ12345", "574A3132333435FFFFFF"},   // no province after it: letters stay
        {"临A1234", "46464131323334FFFFFF"},   // "临" becomes the characters "FF"
        {"京A1234警", "00413132333422FFFFFF"},
        {"使A1234领", "23413132333425FFFFFF"},
        {"京A京123", "004100313233FFFFFFFF"}, // every occurrence of a prefix is replaced
        {"粤B港123学", "12421F31323326FFFFFF"},
        {"京A123456789", "0041313233343536373839"}, // longer fields are not cut
        {"本─1", "B1BEA9A431FFFFFFFFFF"}, // bytes BE A9 across two characters are no "京"
    };
    for (const auto &c : cases) {
        std::string want = c.field;
        std::erase(want, ' ');
        EXPECT_EQ(TCommFuncUtils::PlateField(c.plate), want) << c.plate;
    }
}
