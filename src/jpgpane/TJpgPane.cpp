#include "jpgpane/TJpgPane.h"

#include "jpgpane/TXErrorTrap.h"

#include <cstdlib>
#include <new>

namespace {

int Reduced(int dimension, int reduction)
{
    return (dimension + reduction - 1) / reduction;
}

// The strongest reduction (8, 4, 2 or none) that still leaves at least one picture pixel per
// window pixel in both directions.
int ReductionFor(int width, int height, int windowWidth, int windowHeight)
{
    if (windowWidth <= 0 || windowHeight <= 0)
        return 1;
    for (int reduction : {8, 4, 2}) {
        if (Reduced(width, reduction) >= windowWidth && Reduced(height, reduction) >= windowHeight)
            return reduction;
    }
    return 1;
}

} // namespace

TJpgPane *TJpgPane::Create() noexcept
{
    auto *pane = new (std::nothrow) TJpgPane;
    if (pane == nullptr)
        return nullptr;
    pane->m_pixels = static_cast<std::uint8_t *>(std::calloc(kPixelBufferSize, 1));
    pane->m_decoder = std::unique_ptr<TJpegDecoder>(new (std::nothrow) TJpegDecoder);
    if (pane->m_pixels == nullptr || pane->m_decoder == nullptr || !pane->m_decoder->IsValid()) {
        delete pane;
        return nullptr;
    }
    return pane;
}

TJpgPane::~TJpgPane()
{
    m_drawer.reset();
    if (m_display != nullptr)
        XCloseDisplay(m_display);
    std::free(m_pixels);
}

bool TJpgPane::EnsureDisplay()
{
    if (m_display == nullptr)
        m_display = XOpenDisplay(nullptr);
    return m_display != nullptr;
}

std::int32_t TJpgPane::ShowPic(const std::uint8_t *data, std::int32_t size, Window window) noexcept
{
    try {
        return Show(data, size, window);
    } catch (...) {
        // Out of memory inside the stretch tables or a new drawing object: nothing painted.
        return 1;
    }
}

std::int32_t TJpgPane::Show(const std::uint8_t *data, std::int32_t size, Window window)
{
    if (data == nullptr || size <= 0)
        return 1;
    int width = 0, height = 0;
    if (!m_decoder->ReadHeader(data, static_cast<std::size_t>(size), &width, &height))
        return 1;
    // A picture whose padded rows would overrun the pixel buffer is refused, at whatever
    // scale it would be decoded.
    if (TJpegDecoder::PaddedRow(static_cast<std::size_t>(width)) *
            static_cast<std::size_t>(height) >
        kPixelBufferSize)
        return 1;
    if (!EnsureDisplay())
        return 1;

    TXErrorTrap trap(m_display);
    // A picture of the current size goes to the window its drawing object was made for.
    const bool sameSize = m_drawer && width == m_pictureWidth && height == m_pictureHeight;
    const Window target = sameSize ? m_drawer->TargetWindow() : window;
    int windowWidth = 0, windowHeight = 0;
    {
        Window root = 0;
        int x = 0, y = 0;
        unsigned w = 0, h = 0, border = 0, depth = 0;
        if (XGetGeometry(m_display, target, &root, &x, &y, &w, &h, &border, &depth) != 0) {
            windowWidth = static_cast<int>(w);
            windowHeight = static_cast<int>(h);
        }
    }

    int decodedWidth = 0, decodedHeight = 0;
    std::size_t stride = 0;
    if (!m_decoder->Decode(ReductionFor(width, height, windowWidth, windowHeight), m_pixels,
                           kPixelBufferSize, &decodedWidth, &decodedHeight, &stride))
        return 1;
    m_decodedWidth = decodedWidth;
    m_decodedHeight = decodedHeight;

    if (!sameSize) {
        m_pictureWidth = width;
        m_pictureHeight = height;
        m_drawer.reset();
        m_drawer = std::make_unique<TPaneDrawer>(m_display, window);
        ++m_drawerBuilds;
    }
    trap.Clear();
    if (m_drawer->Paint(m_pixels, decodedWidth, decodedHeight, static_cast<int>(stride),
                        windowWidth, windowHeight) &&
        !trap.Sync())
        m_drawer->Invalidate();
    return 1;
}
