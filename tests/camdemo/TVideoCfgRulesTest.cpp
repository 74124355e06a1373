/*
 * Checks the tables that translate between list positions in the video dialog and the values the
 * camera uses, and the parsing of the bit rate. Position and value often differ, so the tables are
 * tested in both directions. A value without a list entry gives position -1, which selects
 * nothing.
 */
#include "camdemo/TVideoCfgRules.h"

#include <gtest/gtest.h>

TEST(TVideoCfgRules, FrameSizePositionsMapToIndexesBothWays)
{
    struct TCase { int position; int index; const char *text; };
    const TCase cases[] = {{0, 1, "352x288"}, {1, 0, "704x576"}, {2, 2, "1280x720"}, {3, 3, "1920x1080"}};
    for (const TCase &c : cases) {
        EXPECT_EQ(TVideoCfgRules::FrameSizeIndexOf(c.position), c.index) << c.text;
        EXPECT_EQ(TVideoCfgRules::FrameSizePositionOf(c.index), c.position) << c.text;
        EXPECT_EQ(TVideoCfgRules::FrameSizes().at(c.position), QString::fromUtf8(c.text));
    }
    EXPECT_EQ(TVideoCfgRules::FrameSizeIndexOf(-1), -1);
    EXPECT_EQ(TVideoCfgRules::FrameSizePositionOf(4), -1);
}

TEST(TVideoCfgRules, BitRateAcceptsOneTo4096Only)
{
    using B = TVideoCfgRules::TBitRate;
    struct TCase { const char *text; B expected; int value; };
    // A number outside 1 to 4096 is told apart from text that is no decimal number: "-5" is out of
    // range, "0x10" is not a number. Blanks around the digits are accepted.
    const TCase cases[] = {{"0", B::OutOfRange, 0},  {"1", B::Ok, 1},          {"4096", B::Ok, 4096},
                           {"4097", B::OutOfRange, 0}, {"-5", B::OutOfRange, 0}, {" 512 ", B::Ok, 512},
                           {"", B::NotNumber, 0},     {"12a", B::NotNumber, 0}, {"0x10", B::NotNumber, 0}};
    for (const TCase &c : cases) {
        int value = 0;
        EXPECT_EQ(TVideoCfgRules::CheckBitRate(QString::fromUtf8(c.text), &value), c.expected) << c.text;
        // The output is compared only after Ok; what it holds after a refusal is left open.
        if (c.expected == B::Ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(TVideoCfgRules, EncodeShutterAndRateTables)
{
    EXPECT_EQ(TVideoCfgRules::EncodeTypeOf(0), 0);
    EXPECT_EQ(TVideoCfgRules::EncodeTypeOf(1), 2);
    // Types 1, 2 and 7 all show as position 1, yet position 1 is sent as 2. A camera set to type 1
    // therefore does not get its own value back.
    for (int type : {1, 2, 7})
        EXPECT_EQ(TVideoCfgRules::EncodePositionOf(type), 1) << type;
    EXPECT_EQ(TVideoCfgRules::EncodePositionOf(0), 0);

    struct TShutter { int position; int value; };
    // The value is the position plus 2.
    for (const TShutter s : {TShutter{0, 2}, TShutter{1, 3}, TShutter{2, 4}}) {
        EXPECT_EQ(TVideoCfgRules::ShutterOf(s.position), s.value);
        EXPECT_EQ(TVideoCfgRules::ShutterPositionOf(s.value), s.position);
    }
    // Having no selection gives 0, which itself has no position in the list, as the loop below
    // shows.
    EXPECT_EQ(TVideoCfgRules::ShutterOf(-1), 0); // nothing selected
    for (int value : {0, 1, 5})
        EXPECT_EQ(TVideoCfgRules::ShutterPositionOf(value), -1) << value;

    EXPECT_EQ(TVideoCfgRules::FrameRates().size(), 25);
    // Rates run from 1 to 25, so rate 25 sits at position 24 and 26 has no entry.
    EXPECT_EQ(TVideoCfgRules::FrameRatePositionOf(25), 24);
    EXPECT_EQ(TVideoCfgRules::FrameRatePositionOf(26), -1);
    EXPECT_EQ(TVideoCfgRules::FrameRateOf(0), 1);
}
