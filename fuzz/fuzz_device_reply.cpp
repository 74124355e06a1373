// What a device answers to the search and to the display tool: the device-information reply
// decoded into a device record by the protocol's decoder (from its payload bytes and from the
// payload as the device's text), by the transport's service (the same, and as a whole frame
// forwarded by the transport), the datagram as ledctl's own search takes it (reassembly,
// checks, acknowledgements, decoding), and the QR code text of a board's frame.
//
// Input: byte 0-3 the peer address the reply came from, the rest the frame's bytes (or the
// payload's).
#include "net/TMulticastSearch.h"
#include "protocol/TDeviceReply.h"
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

    const std::string_view text(reinterpret_cast<const char *>(data), size);
    (void)TDeviceReply::Decode(hex, peer.toStdString());
    (void)TDeviceReply::Decode(text, peer.toStdString());
    // Not started: nothing goes out (its acknowledgements fail and are logged).
    TMulticastSearch search([](std::string_view) {});
    search.Take(data, size, peer.toStdString(), [](const TDeviceRecord &) {});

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
