// The drawn pictures: every image index the windows use gives a distinct picture of the right
// size; other indexes give none.
#include "ui/TDrawnPictures.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

TEST(TDrawnPictures, RowIconsAndLinkStatesAreDistinctPictures)
{
    struct TCase
    {
        const char *what;
        QPixmap picture;
    };
    const TCase cases[] = {
        {"row 1", TDrawnPictures::RowIcon(1)},     {"row 2", TDrawnPictures::RowIcon(2)},
        {"row 3", TDrawnPictures::RowIcon(3)},     {"row 5", TDrawnPictures::RowIcon(5)},
        {"row 6", TDrawnPictures::RowIcon(6)},     {"link 0", TDrawnPictures::LinkState(0)},
        {"link 1", TDrawnPictures::LinkState(1)},
    };
    // Each picture is compared with the six others, so a failure names both sides of the pair that
    // looks alike.
    for (const TCase &c : cases) {
        ASSERT_FALSE(c.picture.isNull()) << c.what;
        EXPECT_EQ(c.picture.size(), QSize(16, 16)) << c.what;
        const QImage image = c.picture.toImage();
        // Counts pixels that are at least partly opaque; of the 256 in a 16x16 picture, 41 or more
        // must be drawn.
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                opaque += qAlpha(image.pixel(x, y)) > 0;
        EXPECT_GT(opaque, 40) << c.what << " is almost empty";
        for (const TCase &other : cases) {
            // Compares addresses, not contents, so a picture skips only itself and two equal
            // pictures still fail.
            if (&other != &c) {
                EXPECT_NE(image, other.picture.toImage()) << c.what << " looks like " << other.what;
            }
        }
    }
}

TEST(TDrawnPictures, UnknownIndexesGiveNoPicture)
{
    // 4 is a gap inside the range: 3 and 5 on either side of it have icons.
    for (int index : {-1, 0, 4, 7})
        EXPECT_TRUE(TDrawnPictures::RowIcon(index).isNull()) << index;
    for (int index : {-1, 2})
        EXPECT_TRUE(TDrawnPictures::LinkState(index).isNull()) << index;
}

TEST(TDrawnPictures, BarsFillTheSizeAsked)
{
    for (const QPixmap &bar : {TDrawnPictures::TitleBar(QSize(680, 33)),
                               TDrawnPictures::ButtonBar(QSize(680, 41))}) {
        const QImage image = bar.toImage();
        // Stops here on a wrong width, because reading column 679 below needs all 680 columns.
        ASSERT_EQ(image.width(), 680);
        for (const QPoint p : {QPoint(0, 10), QPoint(679, 20), QPoint(340, 5)})
            EXPECT_EQ(qAlpha(image.pixel(p)), 255);
    }
    // Both bars get the same size and are read at the same middle pixel, so only their colouring
    // can make the difference.
    EXPECT_NE(TDrawnPictures::TitleBar(QSize(10, 33)).toImage().pixel(5, 16),
              TDrawnPictures::ButtonBar(QSize(10, 33)).toImage().pixel(5, 16));
}

} // namespace
