/*
 * Scales a picture by nearest-pixel sampling and writes it in the X image's own pixel format. Run
 * brings the lookup tables up to date through Prepare, then picks a writer: RunDirect32 stores
 * whole 32-bit words where the format allows it, RunAnyFormat goes through XPutPixel otherwise.
 * Both writers rely on the tables and the clip size that Prepare left.
 */
#include "jpgpane/TBgrStretch.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstring>

namespace {

// Source index sampled for target index `i`: the source pixel under the target pixel's centre.
std::uint32_t SourceIndex(int i, int source, int target)
{
    // This is (i + 0.5) * source / target in whole numbers. Stretching 2 pixels to 4 gives 2/8,
    // 6/8, 10/8 and 14/8, so indexes 0, 0, 1, 1; shrinking 4 to 2 gives 1 and 3. The target must
    // not be zero, and long long keeps the product from overflowing.
    const long long index = ((2LL * i + 1) * source) / (2LL * target);
    return static_cast<std::uint32_t>(index < source ? index : source - 1);
}

// Where one colour lies in a pixel value: mask 0x07E0 gives shift 5 and 6 bits.
struct TChannel
{
    int shift = 0; // position of the lowest bit of the mask
    int bits = 0;  // width of the mask
};

TChannel ChannelOf(unsigned long mask)
{
    TChannel channel;
    // Without this the first loop would never end, as a zero mask has no set bit to find.
    if (mask == 0)
        return channel;
    while (!(mask & 1)) {
        mask >>= 1;
        ++channel.shift;
    }
    while (mask & 1) {
        mask >>= 1;
        ++channel.bits;
    }
    return channel;
}

// Fits an 8-bit value to the channel's width by keeping its top bits. With 5 bits at shift 11, 200
// becomes 200 >> 3 = 25, then 25 << 11 = 51200. A wider channel gets zeros in its low bits, and
// one of zero bits adds nothing.
unsigned long Place(unsigned value, TChannel channel)
{
    if (channel.bits >= 8)
        return static_cast<unsigned long>(value) << (channel.shift + channel.bits - 8);
    return static_cast<unsigned long>(value >> (8 - channel.bits)) << channel.shift;
}

bool HostIsLittleEndian()
{
    const std::uint16_t probe = 1;
    std::uint8_t first;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

} // namespace

void TBgrStretch::Prepare(int width, int height, int targetWidth, int targetHeight, int clipWidth,
                          int clipHeight)
{
    // All six sizes must match, since the tables depend on both the stretch and the clip.
    if (width == m_width && height == m_height && targetWidth == m_targetWidth &&
        targetHeight == m_targetHeight && clipWidth == m_clipWidth && clipHeight == m_clipHeight)
        return;
    m_width = width;
    m_height = height;
    m_targetWidth = targetWidth;
    m_targetHeight = targetHeight;
    m_clipWidth = clipWidth;
    m_clipHeight = clipHeight;
    // The tables are only as long as the clip, but the indexes are worked out from the full target
    // size. A clipped image therefore shows the top-left part at the right scale, not the whole
    // picture squeezed in.
    m_columnOffsets.resize(static_cast<std::size_t>(clipWidth));
    for (int x = 0; x < clipWidth; ++x)
        m_columnOffsets[static_cast<std::size_t>(x)] = 3 * SourceIndex(x, width, targetWidth);
    m_rows.resize(static_cast<std::size_t>(clipHeight));
    for (int y = 0; y < clipHeight; ++y)
        m_rows[static_cast<std::size_t>(y)] = SourceIndex(y, height, targetHeight);
}

void TBgrStretch::Run(const std::uint8_t *bgr, int width, int height, int stride, int targetWidth,
                      int targetHeight, XImage *image)
{
    Prepare(width, height, targetWidth, targetHeight, image->width, image->height);
    const TChannel red = ChannelOf(image->red_mask);
    const TChannel green = ChannelOf(image->green_mask);
    const TChannel blue = ChannelOf(image->blue_mask);
    const bool eightBitChannels = red.bits == 8 && green.bits == 8 && blue.bits == 8;
    // Whole words can be stored directly only when the image's byte order is the machine's own;
    // otherwise the colour bytes would land in the wrong places.
    const bool hostOrder = (image->byte_order == LSBFirst) == HostIsLittleEndian();
    if (image->bits_per_pixel == 32 && eightBitChannels && hostOrder)
        RunDirect32(bgr, stride, image);
    else
        RunAnyFormat(bgr, stride, image);
}

void TBgrStretch::RunDirect32(const std::uint8_t *bgr, int stride, XImage *image) const
{
    const int redShift = ChannelOf(image->red_mask).shift;
    const int greenShift = ChannelOf(image->green_mask).shift;
    const int blueShift = ChannelOf(image->blue_mask).shift;
    const std::uint32_t *columns = m_columnOffsets.data();
    const int width = m_clipWidth;
    for (int y = 0; y < m_clipHeight; ++y) {
        // Rows are found through bytes_per_line, which may be larger than width * 4.
        auto *out = reinterpret_cast<std::uint32_t *>(image->data +
                                                      static_cast<long>(y) * image->bytes_per_line);
        // Rows repeated by an enlargement are copied instead of sampled again.
        if (y > 0 &&
            m_rows[static_cast<std::size_t>(y)] == m_rows[static_cast<std::size_t>(y) - 1]) {
            // The row above is finished by now, whether sampled or itself a copy, so a run of
            // equal rows is sampled once.
            std::memcpy(out, image->data + static_cast<long>(y - 1) * image->bytes_per_line,
                        static_cast<std::size_t>(width) * 4);
            continue;
        }
        const std::uint8_t *row =
            bgr + static_cast<long>(m_rows[static_cast<std::size_t>(y)]) * stride;
        for (int x = 0; x < width; ++x) {
            const std::uint8_t *pixel = row + columns[x];
            // Source bytes are in the order blue, green, red. With shifts 16, 8 and 0 for red,
            // green and blue, the bytes 10, 20, 30 become 0x1E140A.
            out[x] = (std::uint32_t{pixel[2]} << redShift) |
                     (std::uint32_t{pixel[1]} << greenShift) |
                     (std::uint32_t{pixel[0]} << blueShift);
        }
    }
}

// Handles the remaining depths and byte orders: Place fits each colour to its mask and XPutPixel
// stores the value in the image's layout, at the price of a call per pixel.
void TBgrStretch::RunAnyFormat(const std::uint8_t *bgr, int stride, XImage *image) const
{
    const TChannel red = ChannelOf(image->red_mask);
    const TChannel green = ChannelOf(image->green_mask);
    const TChannel blue = ChannelOf(image->blue_mask);
    for (int y = 0; y < m_clipHeight; ++y) {
        const std::uint8_t *row =
            bgr + static_cast<long>(m_rows[static_cast<std::size_t>(y)]) * stride;
        for (int x = 0; x < m_clipWidth; ++x) {
            const std::uint8_t *pixel = row + m_columnOffsets[static_cast<std::size_t>(x)];
            XPutPixel(image, x, y,
                      Place(pixel[2], red) | Place(pixel[1], green) | Place(pixel[0], blue));
        }
    }
}
