// The display protocol's receive side: one datagram scanned into frames and each frame read,
// the hex-text parser, and the reassembler of the receive path fed the input as datagrams.
//
// Input: the bytes of datagrams; a 0xFE byte followed by 0xFE 0xFE ends one datagram and
// starts the next (so that the corpus holds plain captures).
#include "protocol/TFrameCodec.h"
#include "transport/TBuffer.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Whole input as one datagram.
    const TFrameScan scan = TFrameCodec::ScanDatagram(data, size);
    for (const TFrameScan::TItem &item : scan.frames) {
        TFrame frame;
        (void)TFrameCodec::ReadFrame(item.raw.data(), item.raw.size(), &frame);
    }
    std::size_t cut = 0;
    (void)TFrameCodec::CutFrame(data, size, &cut);

    // The input as frame text (the command line and the tools' hex fields take text).
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    (void)TFrameCodec::ParseFrame(text);
    (void)TFrameCodec::ParseFrame(text, true);
    (void)TFrameCodec::HexToBytes(text);

    // The reassembler, datagram by datagram, as the transport hands it hex text.
    TBuffer buffer(QStringLiteral("10.0.0.9"));
    std::size_t from = 0;
    for (std::size_t i = 0; i <= size; ++i) {
        const bool end = i == size || (i + 2 < size && data[i] == 0xFE && data[i + 1] == 0xFE &&
                                       data[i + 2] == 0xFE);
        if (!end)
            continue;
        buffer.Process(QString::fromStdString(TFrameCodec::BytesToHex(data + from, i - from)));
        while (buffer.HasFrames()) {
            TFrameFields fields;
            (void)buffer.TakeFrame(&fields);
        }
        from = i + 3;
        i += 2;
    }
    (void)buffer.TakeRawFrame();
    return 0;
}
