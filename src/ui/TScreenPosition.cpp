/*
 * Asks the X server to translate the window's own origin into root window coordinates, and gives
 * an empty result at each step that cannot be done.
 */
#include "ui/TScreenPosition.h"

#include <QGuiApplication>
#include <QWidget>

// Xlib last: its macros (None, Bool, Status) clash with Qt's names.
#include <X11/Xlib.h>

std::optional<QPoint> ScreenPositionOf(const QWidget *window)
{
    // winId() would create a native window where none exists yet, so this check must come before
    // it.
    if (!window || !window->testAttribute(Qt::WA_WState_Created))
        return std::nullopt;
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display *display = x11 ? x11->display() : nullptr;
    if (!display)
        return std::nullopt;
    const auto id = static_cast<Window>(window->winId());
    int x = 0, y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(display, id, DefaultRootWindow(display), 0, 0, &x, &y, &child))
        return std::nullopt;
    return QPoint(x, y);
}
