#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where a tool window opens next to the window that opened it, so that the opener (the main
// window with its camera video) stays in sight where the screen allows.
//
// - The tool fits on the screen right of the opener: it goes there (else left of it), its top
//   at the opener's top, moved up as far as needed to stay on the screen.
// - It fits beside the opener only when the opener moves: the pair is centred on the screen,
//   the opener left, the tool right.
// - The screen is too narrow for both: the opener stays, the tool goes to the screen's edge on
//   the side with more room, covering the opener as little as the screen allows.
//
// Plain geometry (rectangles in screen pixels), no window is touched.
struct TWindowPlacement
{
    QPoint opener; // where the opener's top-left corner goes (unchanged when it need not move)
    QPoint tool;   // where the tool's top-left corner goes

    static TWindowPlacement Beside(const QRect &opener, const QSize &tool, const QRect &screen);
};
