/*
 * Checks the hex text of command frames, from the AA55 head to the AF tail, against fixed strings.
 * A builder owns a one-byte sequence counter that each built frame advances, so the tests depend
 * on call order; the static functions take the sequence as an argument instead. Fields are picked
 * out by character offset: sequence at 4, length at 10, payload at 14.
 */
#include "protocol/TFrameBuilder.h"

#include <gtest/gtest.h>

TEST(TFrameBuilderTest, ExampleFrames)
{
    TFrameBuilder b;
    EXPECT_EQ(b.BuildCommandFrame("80", "02", "00"), "AA550180020001009203AF");
    EXPECT_EQ(b.BuildCommandFrame("80", "D6"), "AA550280D600000E04AF");
    EXPECT_EQ(TFrameBuilder::FrameText(1, "00", "FE", ""), "AA550100FE00008C1BAF");
    EXPECT_EQ(TFrameBuilder::FrameFromBody(1, "8FFF000100"), "AA55018FFF0001003480AF");
    EXPECT_EQ(TFrameBuilder::FrameFromBody(1, "40FF0000"), "AA550140FF00008C11AF");
}

TEST(TFrameBuilderTest, PartsAreJoinedAndCounted)
{
    TFrameBuilder a, b;
    const auto joined = a.BuildCommandFrame("80", "D5", "41", "25", "313233");
    EXPECT_EQ(joined, b.BuildCommandFrame("80", "D5", "4125313233"));
    // The ten payload digits are counted as 5 bytes, not as 10 characters.
    EXPECT_EQ(joined.substr(10, 4), "0005");
    EXPECT_EQ(joined.substr(14, 10), "4125313233");
    // An odd payload length is counted rounded towards zero.
    EXPECT_EQ(TFrameBuilder().BuildCommandFrame("80", "D3", "123").substr(10, 4), "0001");
    // A long payload: the length field is four digits, high byte first.
    const std::string payload(2 * 300, 'A');
    // 600 digits are 300 bytes, 0x012C.
    EXPECT_EQ(TFrameBuilder().BuildCommandFrame("80", "D3", payload).substr(10, 4), "012C");
}

TEST(TFrameBuilderTest, CounterWrapsAfterFF)
{
    TFrameBuilder b;
    EXPECT_EQ(b.LastSequence(), 0);
    // The counter starts at 0, so 254 steps leave it one short of FF; after FF comes 00, which is
    // not skipped.
    for (int i = 1; i <= 254; ++i)
        b.NextSequence();
    EXPECT_EQ(b.BuildCommandFrame("80", "D6").substr(4, 2), "FF");
    EXPECT_EQ(b.BuildCommandFrame("80", "D6").substr(4, 2), "00");
    EXPECT_EQ(b.BuildCommandFrame("80", "D6").substr(4, 2), "01");
    EXPECT_EQ(b.LastSequence(), 1);
}

TEST(TFrameBuilderTest, EachBuilderCountsOnItsOwn)
{
    TFrameBuilder display, advert;
    display.BuildCommandFrame("80", "D6");
    display.BuildCommandFrame("80", "D6");
    EXPECT_EQ(advert.BuildCommandFrame("80", "D6").substr(4, 2), "01");
    EXPECT_EQ(display.BuildCommandFrame("80", "D6").substr(4, 2), "03");
}

TEST(TFrameBuilderTest, SetNextSequence)
{
    TFrameBuilder b;
    // The value set here is the one the next frame carries, not the last one used.
    b.SetNextSequence(0x10);
    EXPECT_EQ(b.BuildCommandFrame("80", "D6").substr(4, 2), "10");
    b.SetNextSequence(0);
    EXPECT_EQ(b.BuildCommandFrame("80", "D6").substr(4, 2), "00");
    EXPECT_EQ(b.BuildCommandFrame("80", "D6").substr(4, 2), "01");
}
