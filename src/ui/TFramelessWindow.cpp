#include "ui/TFramelessWindow.h"

#include "kq_version.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

QString TFramelessWindow::ApplicationTitle()
{
    return QStringLiteral("Orvel显示屏配置工具v20210518." KQ_VERSION_MAJOR_MINOR);
}

TFramelessWindow::TFramelessWindow(QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint)
{
    const int half = FramePenWidth / 2;
    setContentsMargins(half, half, half, half);
}

void TFramelessWindow::AddDragHandle(QWidget *handle)
{
    handle->installEventFilter(this);
}

void TFramelessWindow::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    QPainter painter(this);
    QPen pen(FrameColor());
    pen.setWidth(FramePenWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on the window's edge: half of it shows inside the window.
    painter.drawRect(QRect(0, 0, width(), height()));
}

bool TFramelessWindow::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (windowHandle() && windowHandle()->startSystemMove())
            return true;
        m_dragging = true;
        m_dragOffset = mouse->globalPosition().toPoint() - frameGeometry().topLeft();
        return true;
    }
    case QEvent::MouseMove:
        if (m_dragging) {
            move(static_cast<QMouseEvent *>(event)->globalPosition().toPoint() - m_dragOffset);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_dragging) {
            m_dragging = false;
            return true;
        }
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}
