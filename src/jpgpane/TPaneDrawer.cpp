#include "jpgpane/TPaneDrawer.h"

#include <X11/Xutil.h>
#include <algorithm>
#include <cstdlib>

TPaneDrawer::TPaneDrawer(Display *display, Window window) : m_display(display), m_window(window)
{
    Build();
}

TPaneDrawer::~TPaneDrawer()
{
    ReleaseResources();
}

bool TPaneDrawer::Build()
{
    ReleaseResources();
    XWindowAttributes attributes;
    if (XGetWindowAttributes(m_display, m_window, &attributes) == 0)
        return false;
    if (attributes.visual == nullptr ||
        (attributes.visual->c_class != TrueColor && attributes.visual->c_class != DirectColor) ||
        attributes.width <= 0 || attributes.height <= 0)
        return false;

    const int width = std::min(attributes.width, kPixmapWidth);
    const int height = std::min(attributes.height, kPixmapHeight);
    m_image = XCreateImage(m_display, attributes.visual, static_cast<unsigned>(attributes.depth),
                           ZPixmap, 0, nullptr, static_cast<unsigned>(width),
                           static_cast<unsigned>(height), 32, 0);
    if (m_image == nullptr)
        return false;
    m_image->data = static_cast<char *>(std::malloc(
        static_cast<std::size_t>(m_image->bytes_per_line) * static_cast<std::size_t>(height)));
    if (m_image->data == nullptr) {
        ReleaseResources();
        return false;
    }
    m_pixmap = XCreatePixmap(m_display, m_window, kPixmapWidth, kPixmapHeight,
                             static_cast<unsigned>(attributes.depth));
    XGCValues values{};
    // Copies must not queue GraphicsExpose/NoExpose events on a connection nobody reads.
    values.graphics_exposures = False;
    m_gc = XCreateGC(m_display, m_pixmap, GCGraphicsExposures, &values);
    if (m_pixmap == 0 || m_gc == nullptr) {
        ReleaseResources();
        return false;
    }
    m_windowWidth = attributes.width;
    m_windowHeight = attributes.height;
    ++m_resourceBuilds;
    return true;
}

void TPaneDrawer::ReleaseResources()
{
    if (m_image != nullptr) {
        XDestroyImage(m_image); // frees the pixel memory too
        m_image = nullptr;
    }
    if (m_gc != nullptr) {
        XFreeGC(m_display, m_gc);
        m_gc = nullptr;
    }
    if (m_pixmap != 0) {
        XFreePixmap(m_display, m_pixmap);
        m_pixmap = 0;
    }
    m_windowWidth = 0;
    m_windowHeight = 0;
}

bool TPaneDrawer::Paint(const std::uint8_t *bgr, int width, int height, int stride, int windowWidth,
                        int windowHeight)
{
    if (windowWidth <= 0 || windowHeight <= 0) {
        ReleaseResources();
        return false;
    }
    if (!HasResources() || windowWidth != m_windowWidth || windowHeight != m_windowHeight) {
        if (!Build())
            return false;
    }
    // The resources were made for the size the server reported just now; a resize in between
    // is caught by the next paint.
    m_stretch.Run(bgr, width, height, stride, m_windowWidth, m_windowHeight, m_image);
    const unsigned copyWidth = static_cast<unsigned>(m_image->width);
    const unsigned copyHeight = static_cast<unsigned>(m_image->height);
    XPutImage(m_display, m_pixmap, m_gc, m_image, 0, 0, 0, 0, copyWidth, copyHeight);
    XCopyArea(m_display, m_pixmap, m_window, m_gc, 0, 0, copyWidth, copyHeight, 0, 0);
    return true;
}
