#include "jpgpane/TJpgPane.h"

#include "jpgpane/TXErrorTrap.h"

#include <cstdlib>
#include <new>

namespace {

// How many pixels a decoded picture may fall short of the window, or exceed it, in either
// direction and still be painted without a stretch: its last column and row are repeated, or
// the ones past the window are left out.
constexpr int kSlack = 2;

int Reduced(int dimension, int reduction)
{
    return (dimension + reduction - 1) / reduction;
}

// The strongest reduction (8, 4, 2 or none) that leaves at least the window's size less
// kSlack pixels in both directions: a picture a pixel or two short of the window costs a
// quarter of the whole decode and is shown with its edge repeated.
int ReductionFor(int width, int height, int windowWidth, int windowHeight)
{
    if (windowWidth <= 0 || windowHeight <= 0)
        return 1;
    for (int reduction : {8, 4, 2}) {
        if (Reduced(width, reduction) >= windowWidth - kSlack &&
            Reduced(height, reduction) >= windowHeight - kSlack)
            return reduction;
    }
    return 1;
}

bool WithinSlack(int decoded, int window)
{
    return decoded >= window - kSlack && decoded <= window + kSlack;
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

    const int reduction = ReductionFor(width, height, windowWidth, windowHeight);
    int decodedWidth = 0, decodedHeight = 0;
    if (!m_decoder->ScaledSize(reduction, &decodedWidth, &decodedHeight))
        return 1;

    // A picture of a new size gets a drawing object of its own, kept only when the picture
    // decodes.
    std::unique_ptr<TPaneDrawer> fresh;
    if (!sameSize)
        fresh = std::make_unique<TPaneDrawer>(m_display, window);
    TPaneDrawer *drawer = sameSize ? m_drawer.get() : fresh.get();
    TPaneDrawer::TDirectTarget into;
    const bool direct = WithinSlack(decodedWidth, windowWidth) &&
                        WithinSlack(decodedHeight, windowHeight) &&
                        drawer->BeginDirect(decodedWidth, decodedHeight, windowWidth,
                                            windowHeight, &into);
    std::size_t stride = 0;
    const bool decoded =
        direct ? m_decoder->DecodeInto(reduction, into.layout, into.pixels, into.stride,
                                       into.capacity, &decodedWidth, &decodedHeight)
               : m_decoder->Decode(reduction, m_pixels, kPixelBufferSize, &decodedWidth,
                                   &decodedHeight, &stride);
    if (!decoded)
        return 1;
    m_decodedWidth = decodedWidth;
    m_decodedHeight = decodedHeight;
    m_paintedDirect = direct;

    if (!sameSize) {
        m_pictureWidth = width;
        m_pictureHeight = height;
        m_drawer = std::move(fresh);
        ++m_drawerBuilds;
    }
    trap.Clear();
    const bool sent = direct ? m_drawer->PaintDirect(decodedWidth, decodedHeight)
                             : m_drawer->Paint(m_pixels, decodedWidth, decodedHeight,
                                               static_cast<int>(stride), windowWidth,
                                               windowHeight);
    if (sent && !trap.Sync())
        m_drawer->Invalidate();
    return 1;
}
