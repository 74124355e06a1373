// The JPEG pane's decode path: the header, then the picture decoded at the reduction the last
// input byte picks into a buffer of the pane's size (a picture that does not fit is refused).
// The same decoder object takes every picture, as the pane's does.
#include "jpgpane/TJpegDecoder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static TJpegDecoder decoder;
    static std::vector<std::uint8_t> pane(TJpegDecoder::PaddedRow(1920) * 1080);
    if (size == 0 || !decoder.IsValid())
        return 0;
    int width = 0, height = 0;
    if (!decoder.ReadHeader(data, size, &width, &height))
        return 0;
    static const int reductions[] = {1, 2, 4, 8};
    std::size_t stride = 0;
    (void)decoder.Decode(reductions[data[size - 1] % 4], pane.data(), pane.size(), &width, &height,
                         &stride);
    return 0;
}
