// The JPEG pane's decode paths: the header, then the picture decoded at the reduction the last
// input byte picks, either as padded blue-green-red rows into a buffer of the pane's size or,
// as for a window of the picture's size, in a 4-byte layout (the last byte picks it too) into
// rows of a 1920-pixel image (a picture that does not fit is refused). The same decoder object
// takes every picture, as the pane's does.
#include "jpgpane/TJpegDecoder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static TJpegDecoder decoder;
    static std::vector<std::uint8_t> pane(TJpegDecoder::PaddedRow(1920) * 1080);
    static std::vector<std::uint8_t> image(std::size_t{1920} * 4 * 1080);
    if (size == 0 || !decoder.IsValid())
        return 0;
    int width = 0, height = 0;
    if (!decoder.ReadHeader(data, size, &width, &height))
        return 0;
    static const int reductions[] = {1, 2, 4, 8};
    const int reduction = reductions[data[size - 1] % 4];
    using TLayout = TJpegDecoder::TLayout;
    static const TLayout layouts[] = {TLayout::Bgr, TLayout::Bgrx, TLayout::Rgbx, TLayout::Xbgr,
                                      TLayout::Xrgb};
    const TLayout layout = layouts[(data[size - 1] / 4) % 5];
    if (layout == TLayout::Bgr) {
        std::size_t stride = 0;
        (void)decoder.Decode(reduction, pane.data(), pane.size(), &width, &height, &stride);
    } else {
        int scaledWidth = 0, scaledHeight = 0;
        (void)decoder.ScaledSize(reduction, &scaledWidth, &scaledHeight);
        (void)decoder.DecodeInto(reduction, layout, image.data(), std::size_t{1920} * 4,
                                 image.size(), &width, &height);
    }
    return 0;
}
