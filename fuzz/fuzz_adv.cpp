// The advertising board's connections as the tool and the simulated board read them: the
// watcher of the command connection for the volume reply, fed the input in reads of the sizes
// the input's first byte picks, and the 128-byte upload header and 10-byte picture head
// readers on every offset of the input.
#include "protocol/TAdvMessages.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t step = 1 + data[0] % 16;
    TAdvReplyWatch watch;
    for (std::size_t at = 1; at < size; at += step)
        (void)watch.Feed(data + at, at + step <= size ? step : size - at);
    TAdvReplyWatch whole;
    (void)whole.Feed(data, size);

    for (std::size_t at = 0; at + TAdvMessages::UploadHeaderSize <= size && at < 64; ++at)
        (void)TAdvMessages::ReadUploadHeader(data + at);
    for (std::size_t at = 0; at + TAdvMessages::PictureHeadSize <= size && at < 64; ++at) {
        if (TAdvMessages::IsPictureHead(data + at))
            (void)TAdvMessages::ReadPictureHead(data + at);
        (void)TAdvMessages::IsPictureTail(data + at);
    }
    return 0;
}
