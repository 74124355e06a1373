/*
 * Paints small pictures with QPainter on transparent pixmaps. The bars share one gradient strip
 * that differs only in colours, and the two camera icons share one shape. Row icons and link
 * states are drawn on a square of IconSize pixels, so their coordinates are fixed numbers for a
 * 16-pixel side and do not scale with that constant.
 */
#include "ui/TDrawnPictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

QPixmap Blank(QSize size)
{
    QPixmap pixmap(size);
    // A new QPixmap has undefined content, so it must be filled before anything is painted over
    // it.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// Fills the area with a vertical gradient, then draws one-pixel edges over it: `line` along the
// bottom and a 30% lighter `top` along the top. The edges come last because the fill covers the
// whole area.
QPixmap Strip(QSize size, QColor top, QColor bottom, QColor line)
{
    QPixmap pixmap = Blank(size);
    QPainter painter(&pixmap);
    QLinearGradient gradient(0, 0, 0, size.height());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    painter.fillRect(pixmap.rect(), gradient);
    painter.setPen(line);
    // The last row is height - 1: for a strip 40 high the line lies at y = 39.
    painter.drawLine(0, size.height() - 1, size.width(), size.height() - 1);
    painter.setPen(top.lighter(130));
    painter.drawLine(0, 0, size.width(), 0);
    return pixmap;
}

// Draws with the caller's painter, so antialiasing must already be switched on there. The outline
// is derived from the body colour, which lets one argument tell the icons apart.
void Camera(QPainter &painter, QColor body)
{
    painter.setPen(body.darker(150));
    painter.setBrush(body);
    // A one-pixel pen is centred on its path, so coordinates ending in .5 fill whole pixels: an
    // edge at x = 1.5 covers 1 to 2 and stays sharp under antialiasing.
    painter.drawRoundedRect(QRectF(1.5, 4.5, 11, 8), 1.5, 1.5);
    // the hood over the lens and the bracket below
    painter.drawRect(QRectF(10.5, 6.5, 4, 4));
    painter.drawLine(QPointF(6, 12.5), QPointF(6, 15));
    painter.drawLine(QPointF(3, 15), QPointF(9, 15));
    // The lens comes last so that it lies on top of the body.
    painter.setBrush(QColor(30, 30, 30));
    painter.setPen(Qt::white);
    painter.drawEllipse(QPointF(7, 8.5), 2.5, 2.5);
}

} // namespace

QPixmap TDrawnPictures::TitleBar(QSize size)
{
    return Strip(size, QColor(62, 80, 100), QColor(31, 42, 54), QColor(20, 26, 33));
}

QPixmap TDrawnPictures::ButtonBar(QSize size)
{
    return Strip(size, QColor(246, 247, 249), QColor(214, 219, 226), QColor(160, 166, 174));
}

QPixmap TDrawnPictures::RowIcon(int imageIndex)
{
    const QSize size(IconSize, IconSize);
    QPixmap pixmap = Blank(size);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (imageIndex) {
    case 1: // display board: a dark panel with two rows of lit dots
        painter.setPen(QColor(40, 40, 40));
        painter.setBrush(QColor(25, 25, 25));
        painter.drawRect(QRectF(0.5, 3.5, 15, 9));
        painter.setPen(Qt::NoPen);
        // Centres run from 2.5 to 2.5 + 5 * 2.2 = 13.5. With a radius of 0.9 the dots stay inside
        // the panel and leave a gap of 0.4 between neighbours.
        for (int x = 0; x < 6; ++x) {
            painter.setBrush(QColor(230, 40, 30));
            painter.drawEllipse(QPointF(2.5 + x * 2.2, 6.2), 0.9, 0.9);
            painter.setBrush(QColor(60, 210, 70));
            painter.drawEllipse(QPointF(2.5 + x * 2.2, 9.8), 0.9, 0.9);
        }
        break;
    case 2:
        Camera(painter, QColor(47, 111, 178));
        break;
    case 3: // advertising board: a screen on a stand with a play sign
        painter.setPen(QColor(30, 50, 90));
        painter.setBrush(QColor(60, 100, 170));
        painter.drawRect(QRectF(0.5, 1.5, 15, 10));
        painter.drawLine(QPointF(8, 11.5), QPointF(8, 15));
        painter.drawLine(QPointF(4, 15), QPointF(12, 15));
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawPolygon(QPolygonF({QPointF(6, 4), QPointF(6, 9), QPointF(10.5, 6.5)}));
        break;
    case 5:
        Camera(painter, QColor(46, 139, 87));
        break;
    case 6: { // robot: a head with an antenna and two eyes
        painter.setPen(QColor(70, 70, 80));
        // The antenna ends at y = 4, just where the outline of the head begins; its tip is drawn
        // over the line.
        painter.drawLine(QPointF(8, 1), QPointF(8, 4));
        painter.setBrush(QColor(240, 170, 40));
        painter.drawEllipse(QPointF(8, 1.5), 1.2, 1.2);
        painter.setBrush(QColor(170, 175, 185));
        painter.drawRoundedRect(QRectF(2.5, 4.5, 11, 9), 2, 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(30, 120, 220));
        painter.drawEllipse(QPointF(5.8, 8), 1.4, 1.4);
        painter.drawEllipse(QPointF(10.2, 8), 1.4, 1.4);
        painter.setBrush(QColor(70, 70, 80));
        painter.drawRect(QRectF(5.5, 11, 5, 1));
        break;
    }
    default:
        return {};
    }
    return pixmap;
}

QPixmap TDrawnPictures::LinkState(int imageIndex)
{
    if (imageIndex != 0 && imageIndex != 1)
        return {};
    QPixmap pixmap = Blank(QSize(IconSize, IconSize));
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Index 0 is the connected state, the reverse of the usual reading of 0 as false.
    const bool connected = imageIndex == 0;
    const QColor fill = connected ? QColor(40, 170, 70) : QColor(200, 50, 40);
    painter.setPen(fill.darker(140));
    painter.setBrush(fill);
    // The circle spans 1 to 15, which leaves a margin for the outline inside the 16 pixels.
    painter.drawEllipse(QRectF(1, 1, 14, 14));
    QPen mark(Qt::white);
    mark.setWidthF(2);
    mark.setCapStyle(Qt::RoundCap);
    painter.setPen(mark);
    if (connected) {
        painter.drawPolyline(QPolygonF({QPointF(4.5, 8), QPointF(7, 10.5), QPointF(11.5, 5.5)}));
    } else {
        painter.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
        painter.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
    }
    return pixmap;
}
