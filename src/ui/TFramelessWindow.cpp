#include "ui/TFramelessWindow.h"

#include "kq_version.h"
#include "ui/TScreenPosition.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

QString TFramelessWindow::ApplicationTitle()
{
    return QCoreApplication::translate("TFramelessWindow", "Orvel显示屏配置工具v20210518.")
           + QLatin1String(KQ_VERSION_MAJOR_MINOR);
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
        // On X11 the window follows the pointer by itself: the move is the pointer's distance
        // from the press, added to where the X server has the window at the press. Handing the
        // move to the window manager (or starting from Qt's cached position) let the window
        // jump on the first drag when the cached position was stale.
        const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
        if (!x11 && windowHandle() && windowHandle()->startSystemMove())
            return true;
        m_dragging = true;
        m_pressPointer = mouse->globalPosition().toPoint();
        m_pressPosition = ScreenPositionOf(this).value_or(geometry().topLeft());
        return true;
    }
    case QEvent::MouseMove:
        if (m_dragging) {
            const QPoint pointer = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
            // The client area's position, not move(): Qt's idea of the window manager's frame
            // round a frameless window can be wrong (margins as large as the window's
            // position), and move() adds those margins.
            setGeometry(QRect(m_pressPosition + (pointer - m_pressPointer), size()));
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
