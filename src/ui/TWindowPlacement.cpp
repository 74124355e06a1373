/*
 * Picks a position by trying the cases in order of preference: right, left, both moved, then
 * overlapping. The first that fits wins, and only the third moves the opener.
 */
#include "ui/TWindowPlacement.h"

#include <algorithm>

namespace {

// The top of a window of that height: `wanted`, moved up (then down) to stay on the screen.
int FitTop(int wanted, int height, const QRect &screen)
{
    // On a screen from 0 to 1080, a wanted top of 500 with height 800 gives 280. With height 1200
    // the inner value is -120, and max() keeps the top edge visible at 0.
    return std::max(screen.top(), std::min(wanted, screen.top() + screen.height() - height));
}

} // namespace

TWindowPlacement TWindowPlacement::Beside(const QRect &opener, const QSize &tool,
                                          const QRect &screen)
{
    TWindowPlacement placed{opener.topLeft(), {}};
    const int top = FitTop(opener.top(), tool.height(), screen);
    // QRect::right() is left + width - 1, so the ends are computed by hand.
    const int screenEnd = screen.left() + screen.width(); // one past the last column
    const int openerEnd = opener.left() + opener.width();
    if (openerEnd + tool.width() <= screenEnd) {
        placed.tool = QPoint(openerEnd, top);
    } else if (opener.left() - tool.width() >= screen.left()) {
        placed.tool = QPoint(opener.left() - tool.width(), top);
    } else if (opener.width() + tool.width() <= screen.width()) {
        // Screen width 1920, opener 1000, tool 800: left is 60 and the tool starts at 1060.
        const int left = screen.left() + (screen.width() - opener.width() - tool.width()) / 2;
        placed.opener = QPoint(left, opener.top());
        placed.tool = QPoint(left + opener.width(), top);
    } else if (screenEnd - openerEnd >= opener.left() - screen.left()) {
        // A tool wider than the screen starts at the left edge.
        placed.tool = QPoint(std::max(screen.left(), screenEnd - tool.width()), top);
    } else {
        placed.tool = QPoint(screen.left(), top);
    }
    return placed;
}
