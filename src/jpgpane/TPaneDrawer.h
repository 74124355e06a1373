#pragma once

#include "jpgpane/TBgrStretch.h"
#include "jpgpane/TJpegDecoder.h"

#include <X11/Xlib.h>
#include <cstddef>
#include <cstdint>

// The drawing object of a painting context: made for one window, it puts decoded pictures on
// an off-screen pixmap of 2304 x 1296 pixels and copies that to the window. A picture comes
// either as blue-green-red pixels that it stretches to the window's size, or, when the
// picture has the window's size give or take a pixel or two, decoded by the caller straight
// into its X image in the window's own pixel format (no stretch pass): the picture's last
// column and row are then repeated where the window is larger, and what lies past the window
// is left out. Its X resources (pixmap, graphics context, image) are built on the first paint
// and rebuilt when the window's size or the image's size changes, or after a copy failed; a
// window larger than the pixmap is painted only where the pixmap covers it.
//
// Threads: used by the thread of its context only. Errors: X requests are checked by the
// caller's TXErrorTrap; a failed build leaves an object that paints nothing until a later
// paint manages to rebuild it.
class TPaneDrawer final
{
public:
    static constexpr int kPixmapWidth = 2304;
    static constexpr int kPixmapHeight = 1296;

    // A drawing object for `window` on `display` (which the caller keeps open); its resources
    // are built by the first paint.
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

    // Where the caller decodes a picture for PaintDirect: row y at pixels + y * stride, in
    // `layout`, the window's pixel format.
    struct TDirectTarget
    {
        std::uint8_t *pixels = nullptr;
        std::size_t stride = 0;
        std::size_t capacity = 0;
        TJpegDecoder::TLayout layout = TJpegDecoder::TLayout::Bgrx;
    };

    // Makes the image ready for a picture of width x height painted without stretching into
    // the window of windowWidth x windowHeight (as the caller just read it). False, with
    // nothing changed in the window, when the window's pixel format is not one the decoder
    // writes (32-bit pixels of 8-bit channels), when a size exceeds the pixmap or when the
    // resources cannot be built: the caller then decodes for Paint instead.
    bool BeginDirect(int width, int height, int windowWidth, int windowHeight,
                     TDirectTarget *target);

    // Paints the picture of width x height that the caller decoded into the target of
    // BeginDirect: repeats its last column and row where the window is larger and copies
    // the window's part to the window. Sends the requests and returns true, as Paint does.
    bool PaintDirect(int width, int height);

    // Drops the X resources after a failed request, so that the next paint rebuilds them.
    void Invalidate() { ReleaseResources(); }

    // How many times the X resources were built (for tests and diagnostics).
    int ResourceBuilds() const { return m_resourceBuilds; }
    bool HasResources() const { return m_pixmap != 0; }

private:
    // Builds the resources for the window's current size with an image of at least
    // imageWidth x imageHeight (and at least the window's size), both within the pixmap.
    bool Build(int imageWidth, int imageHeight);
    void Put(int width, int height);
    void ReleaseResources();

    Display *m_display;
    Window m_window;
    Pixmap m_pixmap = 0;
    GC m_gc = nullptr;
    XImage *m_image = nullptr;
    int m_windowWidth = 0;
    int m_windowHeight = 0;
    int m_resourceBuilds = 0;
    bool m_direct = false; // the image was built for PaintDirect
    bool m_hasLayout = false;
    TJpegDecoder::TLayout m_layout = TJpegDecoder::TLayout::Bgrx; // the image's, when it has one
    TBgrStretch m_stretch;
};
