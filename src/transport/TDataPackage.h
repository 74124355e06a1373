#pragma once

#include "infra/TClock.h"
#include "transport/TFrameReceiver.h"
#include "transport/TUDPConsts.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <vector>

// One frame in transit, with the fields parsed from its text (TUDPUtils::ParseFrame fills
// them, TUDPUtils::BuildFrame makes the text from the body). Frame texts are upper-case hex,
// two digits per byte, no separators.
//
// A plain value record: copy it freely; it belongs to one thread at a time (the send queue and
// the kept-request list guard theirs with their locks).
struct TDataPackage final
{
    // Receiver of raw forwards while this is the newest queued frame; null for frames the
    // transport makes itself (heartbeats, acknowledgements).
    QPointer<TFrameReceiver> window;
    std::uint32_t sequence = 0;  // 0 to 255
    QString control;             // 2 hex digits, first body byte
    QString command;             // 2 hex digits
    QString firstPayloadByte;    // 2 hex digits; replies carry their result code here
    int payloadLength = 0;       // hex characters of the payload (twice the byte count)
    QString lengthField;         // 4 hex digits, payload byte count
    QString payload;             // hex
    QString checksum;            // 4 hex digits as written in the frame
    QString peerAddress;         // dotted IPv4 of the device
    int controlBit4 = 0;         // bit 4 of the control byte
    std::uint32_t peerPort = TProtocolConsts::DevicePort;
    QString body;                // control + command + length field + payload
    QString frame;               // the whole frame text
    // The frame's bytes as they go on the wire, made with the text by TUDPUtils::BuildFrame;
    // empty: made from the text when sent.
    std::vector<std::uint8_t> bytes;
    bool needsAck = false;       // bit 7 of the control byte
    bool isAck = false;          // bit 6 of the control byte
    TClock::SteadyTime lastSendTime{};
    TClock::SteadyTime receiveTime{}; // monotonic, for the duplicate memory
    // Send side: acknowledged by the peer. Receive side: our acknowledgement was queued.
    bool done = false;
    // Receive side: same peer and sequence seen within the duplicate memory.
    bool duplicate = false;
    int sendCount = 0;
};
