#pragma once

#include "jpgpane/TBgrStretch.h"

#include <X11/Xlib.h>
#include <cstdint>

// The drawing object of a painting context: made for one window, it stretches decoded
// pictures to the window's size on an off-screen pixmap of 2304 x 1296 pixels and copies that
// to the window. Its X resources (pixmap, graphics context, image) are rebuilt when the
// window's size changes or a copy failed; a window larger than the pixmap is painted only
// where the pixmap covers it.
//
// Threads: used by the thread of its context only. Errors: X requests are checked by the
// caller's TXErrorTrap; a failed build leaves an object that paints nothing until a later
// paint manages to rebuild it.
class TPaneDrawer final
{
public:
    static constexpr int kPixmapWidth = 2304;
    static constexpr int kPixmapHeight = 1296;

    // Builds the resources for `window` on `display` (which the caller keeps open).
    TPaneDrawer(Display *display, Window window);
    ~TPaneDrawer();
    TPaneDrawer(const TPaneDrawer &) = delete;
    TPaneDrawer &operator=(const TPaneDrawer &) = delete;

    Window TargetWindow() const { return m_window; }

    // Paints a blue-green-red picture (rows of `stride` bytes) stretched to the window's
    // current size, windowWidth x windowHeight as the caller just read it. Sends the requests
    // and returns true, or false when nothing could be sent (no resources could be built).
    // Whether the server accepted them is for the caller's TXErrorTrap to tell; after a
    // failure the caller calls Invalidate().
    bool Paint(const std::uint8_t *bgr, int width, int height, int stride, int windowWidth,
               int windowHeight);

    // Drops the X resources after a failed request, so that the next paint rebuilds them.
    void Invalidate() { ReleaseResources(); }

    // How many times the X resources were built (for tests and diagnostics).
    int ResourceBuilds() const { return m_resourceBuilds; }
    bool HasResources() const { return m_pixmap != 0; }

private:
    bool Build();
    void ReleaseResources();

    Display *m_display;
    Window m_window;
    Pixmap m_pixmap = 0;
    GC m_gc = nullptr;
    XImage *m_image = nullptr;
    int m_windowWidth = 0;
    int m_windowHeight = 0;
    int m_resourceBuilds = 0;
    TBgrStretch m_stretch;
};
