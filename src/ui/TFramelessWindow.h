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
    // "Orvel显示屏配置工具v20210518." (translated) + the build number: the project's major.minor version.
    static QString ApplicationTitle();

    explicit TFramelessWindow(QWidget *parent = nullptr);

    // A mouse press (any button) on the widget moves the window with the mouse until the
    // release: by the pointer's distance from the press, from where the window really is at the
    // press (asked of the X server), so it never jumps (on Wayland the compositor moves it).
    void AddDragHandle(QWidget *handle);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_dragging = false;
    QPoint m_pressPointer;  // global pointer position at the press
    QPoint m_pressPosition; // the window's position at the press
};
