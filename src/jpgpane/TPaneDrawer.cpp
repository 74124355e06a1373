/*
 * Gets a picture into an X image, sends the image to an off-screen pixmap and copies that to the
 * window. Paint fills the image by stretching. On the direct path BeginDirect lends out the
 * image's memory, the caller decodes into it, and PaintDirect completes the edges and sends it.
 * Both paths share the one set of resources that Build makes, and m_direct records which path the
 * image was sized for, so a change of path rebuilds them.
 */
#include "jpgpane/TPaneDrawer.h"

#include <X11/Xutil.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The byte a channel of `mask` occupies in a 32-bit pixel in memory, or -1 when the channel is
// not one whole byte.
int ByteOf(unsigned long mask, int byteOrder)
{
    // A mask of 0xFF0000 matches at shift 16: byte 2 when the byte order is LSBFirst, byte 1
    // otherwise. Narrower channels, such as 5 bits, match no shift.
    for (int shift = 0; shift < 32; shift += 8) {
        if (mask == 0xFFul << shift)
            return byteOrder == LSBFirst ? shift / 8 : 3 - shift / 8;
    }
    return -1;
}

// The decoder's pixel layout that is the image's own pixel format, if there is one.
bool LayoutOf(const XImage *image, TJpegDecoder::TLayout *layout)
{
    if (image->bits_per_pixel != 32)
        return false;
    const int red = ByteOf(image->red_mask, image->byte_order);
    const int green = ByteOf(image->green_mask, image->byte_order);
    const int blue = ByteOf(image->blue_mask, image->byte_order);
    struct TOrder
    {
        int red, green, blue;
        TJpegDecoder::TLayout layout;
    };
    static constexpr TOrder kOrders[] = {
        {2, 1, 0, TJpegDecoder::TLayout::Bgrx},
        {0, 1, 2, TJpegDecoder::TLayout::Rgbx},
        {3, 2, 1, TJpegDecoder::TLayout::Xbgr},
        {1, 2, 3, TJpegDecoder::TLayout::Xrgb},
    };
    // A channel that came out as -1 equals no entry, so such a format ends in false. Masks
    // 0xFF0000, 0xFF00 and 0xFF for red, green and blue give 2, 1, 0 (Bgrx) with LSBFirst and 1,
    // 2, 3 (Xrgb) otherwise.
    for (const TOrder &order : kOrders) {
        if (order.red == red && order.green == green && order.blue == blue) {
            *layout = order.layout;
            return true;
        }
    }
    return false;
}

} // namespace

TPaneDrawer::TPaneDrawer(Display *display, Window window) : m_display(display), m_window(window)
{
}

TPaneDrawer::~TPaneDrawer()
{
    ReleaseResources();
}

bool TPaneDrawer::Build(int imageWidth, int imageHeight)
{
    // Starting from nothing means that a failure at any later step leaves HasResources false, and
    // that m_direct is false until BeginDirect sets it.
    ReleaseResources();
    XWindowAttributes attributes;
    if (XGetWindowAttributes(m_display, m_window, &attributes) == 0)
        return false;
    if (attributes.visual == nullptr ||
        (attributes.visual->c_class != TrueColor && attributes.visual->c_class != DirectColor) ||
        attributes.width <= 0 || attributes.height <= 0)
        return false;

    // Paint asks for 0 x 0 and so gets the window's size; a window 2560 wide gets an image 2304
    // wide.
    const int width = std::min(std::max(attributes.width, imageWidth), kPixmapWidth);
    const int height = std::min(std::max(attributes.height, imageHeight), kPixmapHeight);
    m_image = XCreateImage(m_display, attributes.visual, static_cast<unsigned>(attributes.depth),
                           ZPixmap, 0, nullptr, static_cast<unsigned>(width),
                           static_cast<unsigned>(height), 32, 0);
    if (m_image == nullptr)
        return false;
    // The memory must come from malloc, because XDestroyImage releases it with the image.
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
    // The window's size is kept uncapped because callers compare it with the size they read. If
    // 2304 were stored for a window 2560 wide, the two would never match and each paint would
    // rebuild.
    m_windowWidth = attributes.width;
    m_windowHeight = attributes.height;
    m_hasLayout = LayoutOf(m_image, &m_layout);
    ++m_resourceBuilds;
    return true;
}

void TPaneDrawer::ReleaseResources()
{
    // Each handle is cleared once freed, so a second call, or one after a half-finished Build,
    // frees nothing twice.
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
    m_direct = false;
    m_hasLayout = false;
}

bool TPaneDrawer::Paint(const std::uint8_t *bgr, int width, int height, int stride, int windowWidth,
                        int windowHeight)
{
    if (windowWidth <= 0 || windowHeight <= 0) {
        ReleaseResources();
        return false;
    }
    // An image made for the direct path can be larger than the window, while Paint sends the whole
    // image, so it is not reused here.
    if (!HasResources() || m_direct || windowWidth != m_windowWidth ||
        windowHeight != m_windowHeight) {
        if (!Build(0, 0))
            return false;
        m_direct = false;
    }
    // The resources were made for the size the server reported just now; a resize in between
    // is caught by the next paint.
    m_stretch.Run(bgr, width, height, stride, m_windowWidth, m_windowHeight, m_image);
    Put(m_image->width, m_image->height);
    return true;
}

bool TPaneDrawer::BeginDirect(int width, int height, int windowWidth, int windowHeight,
                              TDirectTarget *target)
{
    if (width <= 0 || height <= 0 || windowWidth <= 0 || windowHeight <= 0 ||
        width > kPixmapWidth || height > kPixmapHeight || windowWidth > kPixmapWidth ||
        windowHeight > kPixmapHeight)
        return false;
    // The window's pixel format does not change: once known to be unsuitable, no rebuild.
    if (HasResources() && !m_hasLayout)
        return false;
    // The decoder writes whole rows, so the image must hold the full picture, and it also needs
    // room for the repeated edge. A picture of 642 x 480 for a window of 640 x 481 needs 642 x
    // 481.
    const int imageWidth = std::max(width, windowWidth);
    const int imageHeight = std::max(height, windowHeight);
    if (!HasResources() || !m_direct || windowWidth != m_windowWidth ||
        windowHeight != m_windowHeight || m_image->width != imageWidth ||
        m_image->height != imageHeight) {
        if (!Build(imageWidth, imageHeight))
            return false;
        m_direct = true;
    }
    // The pixel format is known only after a build, so the first attempt on an unsuitable window
    // is refused here, and later ones before building while the resources last.
    if (!m_hasLayout || m_image->width < width || m_image->height < height)
        return false;
    target->pixels = reinterpret_cast<std::uint8_t *>(m_image->data);
    target->stride = static_cast<std::size_t>(m_image->bytes_per_line);
    target->capacity = target->stride * static_cast<std::size_t>(m_image->height);
    target->layout = m_layout;
    return true;
}

bool TPaneDrawer::PaintDirect(int width, int height)
{
    if (!HasResources() || !m_direct || !m_hasLayout || width <= 0 || height <= 0)
        return false;
    const int putWidth = std::min(m_windowWidth, m_image->width);
    const int putHeight = std::min(m_windowHeight, m_image->height);
    width = std::min(width, m_image->width);
    height = std::min(height, m_image->height);
    const std::size_t stride = static_cast<std::size_t>(m_image->bytes_per_line);
    auto *pixels = reinterpret_cast<std::uint8_t *>(m_image->data);
    // A window a pixel or two larger than the picture shows its last column and row again.
    if (width < putWidth) {
        // Columns go first, so that the row copied below already has its right edge filled. For a
        // picture of 638 x 479 in a window of 640 x 480, columns 638 and 639 repeat column 637,
        // then row 479 repeats all 640 pixels of row 478.
        for (int y = 0; y < std::min(height, putHeight); ++y) {
            std::uint8_t *row = pixels + stride * static_cast<std::size_t>(y);
            for (int x = width; x < putWidth; ++x)
                std::memcpy(row + 4 * x, row + 4 * (width - 1), 4);
        }
    }
    for (int y = height; y < putHeight; ++y)
        std::memcpy(pixels + stride * static_cast<std::size_t>(y),
                    pixels + stride * static_cast<std::size_t>(height - 1),
                    static_cast<std::size_t>(putWidth) * 4);
    Put(putWidth, putHeight);
    return true;
}

void TPaneDrawer::Put(int width, int height)
{
    const unsigned copyWidth = static_cast<unsigned>(width);
    const unsigned copyHeight = static_cast<unsigned>(height);
    // Xlib may split a large image into several requests; these land on the pixmap, and the window
    // changes in a single copy. One graphics context serves both because the pixmap has the
    // window's depth.
    XPutImage(m_display, m_pixmap, m_gc, m_image, 0, 0, 0, 0, copyWidth, copyHeight);
    XCopyArea(m_display, m_pixmap, m_window, m_gc, 0, 0, copyWidth, copyHeight, 0, 0);
}
