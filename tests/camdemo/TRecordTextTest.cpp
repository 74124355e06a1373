/*
 * Checks the conversions between record fields and display text, including codes and dates that
 * have no valid counterpart.
 */
#include "camdemo/TRecordText.h"

#include <gtest/gtest.h>

TEST(TRecordText, RowTexts)
{
    EXPECT_EQ(TRecordText::DateTime(2024, 5, 6, 7, 8, 9), QStringLiteral("2024-05-06 07:08:09"));
    // The array index is the trigger code; 0 and 5 lie outside the known codes 1 to 4 and give an
    // empty text.
    const char *const kinds[] = {"", "稳定结果", "手动触发", "地感触发", "虚拟线圈", ""};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(TRecordText::TriggerType(k), QString::fromUtf8(kinds[k])) << k;
    // Here code 0 has a text of its own, and 6 is the first code without one.
    const char *const colours[] = {"未知", "蓝色", "黄色", "白色", "黑色", "绿色", ""};
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(TRecordText::Colour(c), QString::fromUtf8(colours[c])) << c;
    EXPECT_EQ(TRecordText::Colour(-1), QString());
}

TEST(TRecordText, ExpiryTextGivesDateAndTime)
{
    EXPECT_EQ(TRecordText::ExpiryDate(QStringLiteral("2024-05-06 12:34:56")), QDate(2024, 5, 6));
    EXPECT_EQ(TRecordText::ExpiryTime(QStringLiteral("2024-05-06 12:34:56")), QTime(12, 34, 56));
    // Slashes, a missing time or month 13 give an invalid value instead of a guessed or
    // rolled-over one.
    EXPECT_FALSE(TRecordText::ExpiryDate(QStringLiteral("2024/05/06")).isValid());
    EXPECT_FALSE(TRecordText::ExpiryTime(QStringLiteral("2024-05-06")).isValid());
    EXPECT_FALSE(TRecordText::ExpiryDate(QStringLiteral("2024-13-06 00:00:00")).isValid());
}
