// The frameless window: no system title bar, the grey frame painted round the window and
// kept clear of the controls, and dragging by a handle.
#include "ui/TFramelessWindow.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

TEST(TFramelessWindow, PaintsAGreyFrameThatControlsDoNotCover)
{
    TFramelessWindow window;
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *fill = new QLabel(&window);
    fill->setAutoFillBackground(true);
    QPalette palette = fill->palette();
    palette.setColor(QPalette::Window, Qt::white);
    fill->setPalette(palette);
    layout->addWidget(fill);
    window.resize(200, 120);
    const QImage image = window.grab().toImage();
    const QColor grey = TFramelessWindow::FrameColor();
    for (const QPoint p : {QPoint(0, 0), QPoint(4, 60), QPoint(199, 119), QPoint(100, 2),
                           QPoint(195, 60), QPoint(100, 117)})
        EXPECT_EQ(image.pixelColor(p), grey) << p.x() << "," << p.y();
    EXPECT_EQ(image.pixelColor(100, 60), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(6, 6), QColor(Qt::white));
}

TEST(TFramelessWindow, DraggingTheHandleMovesTheWindow)
{
    TFramelessWindow window;
    auto *title = new QLabel(QStringLiteral("title"), &window);
    auto *button = new QPushButton(QStringLiteral("ok"), &window);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(title);
    layout->addWidget(button);
    window.AddDragHandle(title);
    window.move(100, 100);
    window.show();
    const QPoint start = window.pos();
    const QPoint grab = title->mapToGlobal(QPoint(3, 3));
    auto send = [](QWidget *to, QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
        QMouseEvent event(type, to->mapFromGlobal(global), global, Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(to, &event);
    };
    send(title, QEvent::MouseButtonPress, grab, Qt::LeftButton);
    send(title, QEvent::MouseMove, grab + QPoint(30, 12), Qt::LeftButton);
    send(title, QEvent::MouseButtonRelease, grab + QPoint(30, 12), Qt::NoButton);
    EXPECT_EQ(window.pos(), start + QPoint(30, 12));
    // The same gesture on a control that is no handle leaves the window where it is.
    const QPoint at = button->mapToGlobal(QPoint(3, 3));
    send(button, QEvent::MouseButtonPress, at, Qt::LeftButton);
    send(button, QEvent::MouseMove, at + QPoint(30, 12), Qt::LeftButton);
    send(button, QEvent::MouseButtonRelease, at + QPoint(30, 12), Qt::NoButton);
    EXPECT_EQ(window.pos(), start + QPoint(30, 12));
}

} // namespace

TEST(TFramelessWindow, TheTitlesBuildNumberIsTheProjectsVersion)
{
    // The project's version is 1.0.x: the title is the one the users know.
    EXPECT_EQ(TFramelessWindow::ApplicationTitle(), QStringLiteral("Orvel显示屏配置工具v20210518.1.0"));
}
