#pragma once

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

// Ends a window program as its close button does (used on SIGTERM, SIGINT and SIGHUP): the
// open modal dialogs are closed first, so that their loops return, then, from the main loop,
// the main window (whose close does the program's shut-down: cameras logged out, recordings
// finished), every other window, and the event loop with status 0. Header only: the window
// programs share it without linking more.
inline void CloseAllLikeTheCloseButton(QWidget *mainWindow)
{
    for (int i = 0; i < 16; ++i) {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == mainWindow || !modal->close())
            break;
    }
    QTimer::singleShot(0, mainWindow, [window = QPointer<QWidget>(mainWindow)] {
        if (window)
            window->close();
        QApplication::closeAllWindows();
        QApplication::exit(0);
    });
}
