#pragma once

#include <QPixmap>
#include <QSize>

// The pictures of the program's windows, drawn in code (no image files): the title bar and the
// button bar behind the main window's controls, the row icons of the device list and the link
// state images of the display tool's status bar.
//
// Each call draws a new pixmap; callers keep the ones they show. GUI thread only (QPixmap).
class TDrawnPictures final
{
public:
    static constexpr int IconSize = 16;

    // Dark title strip, stretched to the size given.
    static QPixmap TitleBar(QSize size);
    // Light strip behind a row of buttons.
    static QPixmap ButtonBar(QSize size);

    // Device list row icons by image index: 1 board, 2 "004相机", 3 advertising board,
    // 5 "005相机", 6 robot. A null pixmap for any other index.
    static QPixmap RowIcon(int imageIndex);

    // Link state images: 0 connected, 1 not connected. A null pixmap for any other index.
    static QPixmap LinkState(int imageIndex);
};
