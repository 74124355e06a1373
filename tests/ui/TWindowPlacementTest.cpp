// Where a tool window opens beside its opener: beside it when the screen has room, the pair
// centred when only moving the opener makes room, the screen edge with more room when nothing
// fits.
#include "ui/TWindowPlacement.h"

#include <gtest/gtest.h>

namespace {

TEST(TWindowPlacement, BesideTheOpenerWhereTheScreenAllows)
{
    const QSize tool(1000, 720);
    struct
    {
        const char *what;
        QRect screen;
        QRect opener;
        QPoint openerAt;
        QPoint toolAt;
    } cases[] = {
        {"room on the right", {0, 0, 2560, 1600}, {100, 557, 690, 486}, {100, 557}, {790, 557}},
        {"room on the left only", {0, 0, 2560, 1600}, {1800, 100, 690, 486}, {1800, 100}, {800, 100}},
        {"room once the opener moves", {0, 0, 1920, 1080}, {615, 297, 690, 486}, {115, 297},
         {805, 297}},
        {"too narrow: the edge with more room", {0, 0, 1280, 1024}, {295, 269, 690, 486},
         {295, 269}, {280, 269}},
        {"too narrow, opener on the right", {0, 0, 1280, 1024}, {500, 269, 690, 486}, {500, 269},
         {0, 269}},
        {"kept on the screen at the bottom", {0, 0, 2560, 1000}, {100, 600, 690, 486}, {100, 600},
         {790, 280}},
        {"a screen that does not start at 0", {1920, 0, 2560, 1600}, {1920, 0, 690, 486},
         {1920, 0}, {2610, 0}},
    };
    for (const auto &c : cases) {
        const TWindowPlacement placed = TWindowPlacement::Beside(c.opener, tool, c.screen);
        EXPECT_EQ(placed.opener, c.openerAt) << c.what;
        EXPECT_EQ(placed.tool, c.toolAt) << c.what;
        // whenever both fit, they do not overlap
        if (c.opener.width() + tool.width() <= c.screen.width())
            EXPECT_FALSE(QRect(placed.opener, c.opener.size()).intersects(QRect(placed.tool, tool)))
                << c.what;
    }
}

} // namespace
