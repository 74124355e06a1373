#include "camdemo/TVideoPane.h"

#include <QMouseEvent>
#include <QPainter>

TVideoPane::TVideoPane(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

void TVideoPane::SetSelected(bool selected)
{
    m_selected = selected;
    update();
}

void TVideoPane::SetPlaying(bool playing)
{
    m_playing = playing;
    setAttribute(Qt::WA_PaintOnScreen, playing);
    update();
}

unsigned long TVideoPane::WindowId()
{
    return static_cast<unsigned long>(winId());
}

QPaintEngine *TVideoPane::paintEngine() const
{
    // Painting on screen is switched on only while the library paints the window.
    return m_playing ? nullptr : QWidget::paintEngine();
}

void TVideoPane::paintEvent(QPaintEvent *)
{
    if (m_playing)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), m_selected ? QColor(Qt::gray) : QColor(0xC0, 0xC0, 0xC0));
}

void TVideoPane::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit Clicked();
    QWidget::mousePressEvent(event);
}
