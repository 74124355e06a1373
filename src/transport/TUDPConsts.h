#pragma once

#include "net/TUdpSetup.h"

#include <QString>

// The shared protocol constants of the UDP transport and the device search (the keywords and
// group sizes of the card download are TBusinessConsts of kq_infra). Fixed values, readable
// from any thread.
struct TProtocolConsts final
{
    // Local port of a gate sender = base + port hint.
    static constexpr int GatePortBase = 11222;
    static constexpr const char *FrameHead = "AA55";
    static constexpr const char *FrameTail = "AF";
    // Seconds an acknowledged request is remembered for duplicate suppression.
    static constexpr int DuplicateMemorySeconds = 10;
    // Transmissions of a frame that needs an acknowledgement before the sender gives up.
    static constexpr int ResendLimit = 2;
    // UDP port of every device; destination port of multicast sends.
    static constexpr int DevicePort = TUdpSetup::DevicePort;
    static constexpr const char *AckControl = "40";
    static constexpr int HeartbeatPeriodMs = 2000;
    // A device is online while its latest heartbeat reply is younger than this.
    static constexpr int HeartbeatTimeoutMs = 7000;
    static constexpr int AckWaitMs = 2200;
    // Hex digits of the sequence number.
    static constexpr int SequenceWidth = 2;
    // Multicast group of the device search.
    static constexpr const char *SearchGroup = TUdpSetup::SearchGroup;
    // Multicast group that search replies may also be sent to (at the searcher's port + 2).
    static constexpr const char *ReplyGroup = TUdpSetup::ReplyGroup;

    static QString SearchGroupText() { return QString::fromLatin1(SearchGroup); }
};
