#pragma once

#include <QPoint>
#include <optional>

class QWidget;

// Where a top-level window really is on the screen, asked of the X server (a round trip), not
// taken from the position Qt last heard of: a window manager may have placed or moved the
// window without Qt's cached position following yet. Empty off X11 (offscreen, Wayland) or when
// the window has no native window.
//
// GUI thread only.
std::optional<QPoint> ScreenPositionOf(const QWidget *window);
