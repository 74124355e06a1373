#pragma once

#include "protocol/TFrameCodec.h"

#include <string>

// What a checked frame from a device asks of the program's receive paths (the transport's and
// ledctl's own search take them alike):
//   HeartbeatReply   command FE: the device is online (one with control bit 6 set is also an
//                    acknowledgement);
//   Acknowledgement  control bit 6: may finish the frame the sender waits with;
//   Request          control bit 7: acknowledged (AcknowledgementOf), and read unless it repeats
//                    one acknowledged within the duplicate memory;
//   Frame            anything else: read.
// Pure functions; any thread.
enum class TFrameKind
{
    HeartbeatReply,
    Acknowledgement,
    Request,
    Frame,
};

namespace TFrameKinds {

TFrameKind KindOf(const TFrameFields &frame);
// The frame text that acknowledges a request: control 40, its command and sequence, no payload.
std::string AcknowledgementOf(const TFrameFields &frame);

} // namespace TFrameKinds
