// What a device answers to the search and to the display tool: the device-information reply
// decoded into a device record (from its payload bytes, from the payload as the device's text,
// and as a whole frame forwarded by the transport), and the QR code text of a board's frame.
//
// Input: byte 0-3 the peer address the reply came from, the rest the frame's bytes (or the
// payload's).
#include "protocol/TDisplayReplies.h"
#include "protocol/TFrameCodec.h"
#include "transport/TDeviceService.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    const QString peer = QStringLiteral("%1.%2.%3.%4").arg(data[0]).arg(data[1]).arg(data[2]).arg(data[3]);
    data += 4;
    size -= 4;
    const std::string hex = TFrameCodec::BytesToHex(data, size);

    TDeviceService service;
    (void)service.Decode(QString::fromStdString(hex), peer);
    (void)service.Decode(QString::fromLatin1(reinterpret_cast<const char *>(data),
                                             static_cast<qsizetype>(size)),
                         peer);

    TDeviceFrame forward;
    forward.peer = peer;
    forward.frame = TFrameCodec::ParseFrame(hex);
    (void)service.DecodeForward(forward);
    (void)TDisplayReplies::QrCodeText(forward.frame);
    for (const TFrameScan::TItem &item : TFrameCodec::ScanDatagram(data, size).frames) {
        forward.frame = TFrameCodec::ParseFrame(TFrameCodec::BytesToHex(item.raw));
        (void)service.DecodeForward(forward);
        (void)TDisplayReplies::QrCodeText(forward.frame);
    }
    return 0;
}
