/*
 * Checks the mapping between tick boxes and bit masks in both directions: reading a mask box by
 * box, and composing a mask from a list of ticks. Boxes are looked up by name in the first test
 * and by position in the second, so the second also fixes their order.
 */
#include "camdemo/TBaseCfgMasks.h"

#include <gtest/gtest.h>

TEST(TBaseCfgMasks, TwoBitTypesReadAsTickedWhenEitherBitIsSet)
{
    const auto &boxes = TBaseCfgMasks::PlateTypeBoxes();
    struct TCase { const char *box; int mask; bool ticked; };
    // Boxes with two bits are tried with each bit alone. 0x2000 belongs to chkCoach and must not
    // tick chkHkMacao, whose bits 0x0800 and 0x4000 lie on either side of it.
    const TCase cases[] = {{"chkYellow", 0x0008, true}, {"chkYellow", 0x0010, true},
                           {"chkYellow", 0x0002, false}, {"chkMilitary", 0x0100, true},
                           {"chkMilitary", 0x0200, true}, {"chkHkMacao", 0x0800, true},
                           {"chkHkMacao", 0x4000, true}, {"chkHkMacao", 0x2000, false},
                           {"chkCoach", 0x2000, true},   {"chkBlue", 0x0002, true}};
    for (const TCase &c : cases) {
        const auto it = std::find_if(boxes.begin(), boxes.end(),
                                     [&](const auto &b) { return b.name == QLatin1String(c.box); });
        // Fatal, because the next line dereferences the iterator.
        ASSERT_NE(it, boxes.end()) << c.box;
        EXPECT_EQ(TBaseCfgMasks::IsTicked(c.mask, it->bits), c.ticked) << c.box << " " << c.mask;
    }
}

TEST(TBaseCfgMasks, ComposeBuildsAfreshSoUntickedBoxesClearTheirBits)
{
    const auto &types = TBaseCfgMasks::PlateTypeBoxes();
    std::vector<bool> all(types.size(), true);
    // Together these bits make 0x6F7E.
    EXPECT_EQ(TBaseCfgMasks::Compose(types, all), 0x0002 | 0x0018 | 0x0004 | 0x2000 | 0x0020 | 0x0040
                                                      | 0x0300 | 0x4800 | 0x0400);
    std::vector<bool> yellowOnly(types.size(), false);
    // Relies on the yellow box being second in the list; its two bits are set together.
    yellowOnly[1] = true;
    EXPECT_EQ(TBaseCfgMasks::Compose(types, yellowOnly), 0x0018);

    const auto &triggers = TBaseCfgMasks::TriggerBoxes();
    // Ticks at positions 0, 2 and 4 give 0x51.
    EXPECT_EQ(TBaseCfgMasks::Compose(triggers, {true, false, true, false, true}), 0x01 | 0x10 | 0x40);
    EXPECT_EQ(TBaseCfgMasks::Compose(triggers, {false, false, false, false, false}), 0);
}
