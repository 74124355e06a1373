/*
 * Picks a frame's kind by the first test that fits and builds the text that acknowledges it.
 */
#include "protocol/TFrameKind.h"

#include "protocol/TFrameBuilder.h"

TFrameKind TFrameKinds::KindOf(const TFrameFields &frame)
{
    // Tested before the control bits, so FE with bit 6 set is still a heartbeat reply.
    if (frame.command == "FE")
        return TFrameKind::HeartbeatReply;
    if (frame.IsAck())
        return TFrameKind::Acknowledgement;
    if (frame.NeedsAck())
        return TFrameKind::Request;
    return TFrameKind::Frame;
}

std::string TFrameKinds::AcknowledgementOf(const TFrameFields &frame)
{
    return TFrameBuilder::FrameFromBody(frame.sequence, "40" + frame.command + "0000");
}
