#include "camdemo/TVideoPane.h"

#include <QMouseEvent>
#include <QPainter>

TVideoPane::TVideoPane(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // The selection frame: four thin windows of their own along the edges. The video is painted
    // into this window and never over its child windows, so the frame stays visible on it.
    for (QWidget *&edge : m_edges) {
        edge = new QWidget(this);
        edge->setAttribute(Qt::WA_NativeWindow);
        edge->setAutoFillBackground(true);
        QPalette palette = edge->palette();
        palette.setColor(QPalette::Window, FrameColour());
        edge->setPalette(palette);
        edge->hide();
    }
}

void TVideoPane::SetSelected(bool selected)
{
    m_selected = selected;
    PlaceEdges();
    for (QWidget *edge : m_edges)
        edge->setVisible(selected);
    update();
}

void TVideoPane::PlaceEdges()
{
    const int w = width(), h = height(), t = FrameWidth;
    m_edges[0]->setGeometry(0, 0, w, t);
    m_edges[1]->setGeometry(0, h - t, w, t);
    m_edges[2]->setGeometry(0, 0, t, h);
    m_edges[3]->setGeometry(w - t, 0, t, h);
}

void TVideoPane::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    PlaceEdges();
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
