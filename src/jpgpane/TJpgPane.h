#pragma once

#include "jpgpane/TJpegDecoder.h"
#include "jpgpane/TPaneDrawer.h"

#include <X11/Xlib.h>
#include <cstddef>
#include <cstdint>
#include <memory>

struct JpgPaneContext;

// One painting context of JpgPane: the pixel buffer that decoded pictures go to, the decoder,
// the context's own X display connection (opened on the first paint) and the drawing object
// of the current picture size.
//
// The decoder produces the picture at the strongest reduction (1/2, 1/4, 1/8) that leaves at
// least the window's size less two pixels in both directions. When the decoded picture then
// has the window's size give or take two pixels, it is decoded straight into the drawing
// object's X image in the window's pixel format and painted as it is (its edge repeated or
// cut by those pixels); otherwise it is decoded into the pixel buffer as blue-green-red rows
// padded to 4 bytes and stretched to the window. The drawing object follows the picture's
// own size.
//
// Threads: one thread at a time. Errors: bad data, refused pictures and failed X requests
// paint nothing; no exception leaves ShowPic.
class TJpgPane final
{
public:
    // 2304 x 1296 pixels at 4 bytes each.
    static constexpr std::size_t kPixelBufferSize = 11943936;

    // Makes a context, or returns nullptr when its memory or decoder cannot be had.
    static TJpgPane *Create() noexcept;
    ~TJpgPane();
    TJpgPane(const TJpgPane &) = delete;
    TJpgPane &operator=(const TJpgPane &) = delete;

    static TJpgPane *FromContext(JpgPaneContext *context)
    {
        return reinterpret_cast<TJpgPane *>(context);
    }
    JpgPaneContext *AsContext() { return reinterpret_cast<JpgPaneContext *>(this); }

    // Decodes and paints one picture; always 1 (see JpgPane_showPic).
    std::int32_t ShowPic(const std::uint8_t *data, std::int32_t size, Window window) noexcept;

    // State for tests and diagnostics.
    int PictureWidth() const { return m_pictureWidth; }
    int PictureHeight() const { return m_pictureHeight; }
    int DecodedWidth() const { return m_decodedWidth; }
    int DecodedHeight() const { return m_decodedHeight; }
    // Whether the last picture went straight into the X image (no stretch).
    bool PaintedDirect() const { return m_paintedDirect; }
    // How many drawing objects were made over the context's life.
    int DrawerBuilds() const { return m_drawerBuilds; }
    const TPaneDrawer *Drawer() const { return m_drawer.get(); }
    const std::uint8_t *Pixels() const { return m_pixels; }

private:
    TJpgPane() = default;
    std::int32_t Show(const std::uint8_t *data, std::int32_t size, Window window);
    bool EnsureDisplay();

    std::uint8_t *m_pixels = nullptr;
    std::unique_ptr<TJpegDecoder> m_decoder;
    Display *m_display = nullptr;
    std::unique_ptr<TPaneDrawer> m_drawer;
    int m_pictureWidth = 0;
    int m_pictureHeight = 0;
    int m_decodedWidth = 0;
    int m_decodedHeight = 0;
    int m_drawerBuilds = 0;
    bool m_paintedDirect = false;
};
