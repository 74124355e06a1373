#pragma once

#include <QColor>
#include <QCoreApplication>
#include <QDialog>
#include <QPoint>
#include <QString>

// The window shape of the program's tools: no system title bar, a grey frame painted around
// the whole window, and the window moved by dragging its title picture or title text (any
// widget registered with AddDragHandle).
//
// A QDialog, so tool windows can be shown modally with exec(); the main window uses show().
// The frame is painted in the window's own paint event; the window keeps a margin of half the
// pen width so that child widgets laid out in it never cover the frame.
//
// GUI thread only.
class TFramelessWindow : public QDialog
{
    Q_OBJECT

public:
    static constexpr int FramePenWidth = 10;
    static QColor FrameColor() { return QColor(108, 108, 108); }
    // The program's title, the caption of its main window and tool windows.
    static QString ApplicationTitle()
    {
        return QCoreApplication::translate("TFramelessWindow", "Orvel显示屏配置工具v20210518.1.0");
    }

    explicit TFramelessWindow(QWidget *parent = nullptr);

    // A mouse press (any button) on the widget moves the window with the mouse: through the
    // window manager when there is one, else by following the mouse until the release.
    void AddDragHandle(QWidget *handle);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_dragging = false;
    QPoint m_dragOffset;
};
