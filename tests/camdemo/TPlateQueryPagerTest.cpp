/*
 * Checks paging through query results at 20 records a page. Start takes the record count, Next and
 * Previous move and return false at either end without moving, and Label counts pages from 1 while
 * Page counts from 0.
 */
#include "camdemo/TPlateQueryPager.h"

#include <gtest/gtest.h>

TEST(TPlateQueryPager, PagesAndLabelsForRecordCounts)
{
    struct TCase { int count; int pages; const char *label; };
    // 20 records just fill one page and 21 need a second. A negative count is treated like zero.
    const TCase cases[] = {{0, 0, "共 0 条记录"}, {-1, 0, "共 0 条记录"}, {20, 1, "共20条记录, 1/1"},
                           {21, 2, "共21条记录, 1/2"}, {41, 3, "共41条记录, 1/3"}};
    for (const TCase &c : cases) {
        TPlateQueryPager pager;
        pager.Start(c.count);
        EXPECT_EQ(pager.PageCount(), c.pages) << c.count;
        EXPECT_EQ(pager.Label(), QString::fromUtf8(c.label)) << c.count;
        // Walk to the last page, then one press too many.
        for (int p = 1; p < c.pages; ++p)
            EXPECT_TRUE(pager.Next()) << c.count;
        EXPECT_FALSE(pager.Next()) << c.count;
        // With no pages the page number stays 0 and does not become -1.
        EXPECT_EQ(pager.Page(), std::max(c.pages - 1, 0));
    }
}

TEST(TPlateQueryPager, FortyOneRecordsWalkForwardAndBack)
{
    TPlateQueryPager pager;
    pager.Start(41);
    EXPECT_FALSE(pager.Previous());
    ASSERT_TRUE(pager.Next());
    ASSERT_TRUE(pager.Next());
    EXPECT_EQ(pager.Label(), QStringLiteral("共41条记录, 3/3"));
    // Page 2 starts at 2 * 20 = 40, and Last gives 60 although only 41 records exist.
    EXPECT_EQ(TPlateQueryPager::First(pager.Page()), 40);
    EXPECT_EQ(TPlateQueryPager::Last(pager.Page()), 60);
    EXPECT_FALSE(pager.Next());
    ASSERT_TRUE(pager.Previous());
    EXPECT_EQ(pager.Label(), QStringLiteral("共41条记录, 2/3"));
}

TEST(TPlateQueryPager, BeforeAnyQueryBothButtonsRefuse)
{
    TPlateQueryPager pager;
    EXPECT_FALSE(pager.Previous());
    EXPECT_FALSE(pager.Next());
}
