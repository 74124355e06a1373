/*
 * Checks the list of voice phrases offered for ticking and the comma-joined text Compose makes
 * from the chosen indexes, which EncodeVoiceText can then encode.
 */
#include "protocol/TVoicePickList.h"

#include "protocol/TVoiceChangeUtils.h"

#include <gtest/gtest.h>

TEST(TVoicePickListTest, EntriesFollowThePhraseTableWithTwoDifferences)
{
    const auto entries = TVoicePickList::Entries();
    ASSERT_EQ(entries.size(), 169u);
    const auto phrases = TVoiceChangeUtils::Phrases();
    // Index 165 is an extra entry, so later ones sit one place after their phrase: entry 166 is
    // phrase 165, code 166.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i == 8)
            EXPECT_EQ(entries[i], "设置音量成功,音量 ");
        else if (i == 165)
            EXPECT_EQ(entries[i], "请展示付款码");
        else
            EXPECT_EQ(entries[i], phrases[i < 165 ? i : i - 1].phrase) << i;
    }
    EXPECT_EQ(entries[164], "预留");
    EXPECT_EQ(entries[166], "一路平安");
    EXPECT_EQ(entries[168], "非业主车辆-禁止入场");
}

TEST(TVoicePickListTest, ComposeJoinsTickedEntriesInListOrder)
{
    // Indexes past the end are ignored; 169 is the first of them, and with no valid index left
    // there is no text.
    EXPECT_EQ(TVoicePickList::Compose({}), std::nullopt);
    EXPECT_EQ(TVoicePickList::Compose({169, 500}), std::nullopt);
    EXPECT_EQ(TVoicePickList::Compose({1, 0}), "欢迎光临,一路顺风");
    EXPECT_EQ(TVoicePickList::Compose({0, 0, 50}), "欢迎光临,A");
    // The ninth entry and the extra entry make parts without codes.
    const auto text = TVoicePickList::Compose({0, 8, 165, 166});
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "欢迎光临,设置音量成功,音量 ,请展示付款码,一路平安");
    // Entry 0 has code 1 and entry 166 has code 166, hex A6.
    EXPECT_EQ(TVoiceChangeUtils::EncodeVoiceText(*text), "01A6");
}
