// What a frame from a device asks of the receive paths, by its control byte and command, and
// the acknowledgement of a request.
#include "protocol/TFrameBuilder.h"
#include "protocol/TFrameKind.h"

#include <gtest/gtest.h>

namespace {

TEST(TFrameKind, ByControlByteAndCommand)
{
    struct TCase
    {
        const char *body; // control + command + length + payload
        TFrameKind kind;
        const char *ackHead; // for a request: the acknowledgement up to its checksum
    };
    const TCase cases[] = {
        {"00FE0000", TFrameKind::HeartbeatReply, ""},
        {"40FE0000", TFrameKind::HeartbeatReply, ""}, // also an acknowledgement
        {"80FE0000", TFrameKind::HeartbeatReply, ""}, // never acknowledged
        {"40FF0000", TFrameKind::Acknowledgement, ""},
        {"C0520000", TFrameKind::Acknowledgement, ""}, // bit 6 wins over bit 7
        {"80520002AB12", TFrameKind::Request, "AA552A40520000"},
        {"8FFF000100", TFrameKind::Request, "AA552A40FF0000"},
        {"00FF000100", TFrameKind::Frame, ""},
        {"3F520000", TFrameKind::Frame, ""},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.body);
        const TFrameFields f = TFrameCodec::ParseFrame(TFrameBuilder::FrameFromBody(0x2A, c.body));
        ASSERT_TRUE(f.Ok()) << f.why;
        EXPECT_EQ(TFrameKinds::KindOf(f), c.kind);
        if (c.kind == TFrameKind::Request) {
            const std::string ack = TFrameKinds::AcknowledgementOf(f);
            EXPECT_EQ(ack, TFrameBuilder::FrameFromBody(0x2A, "40" + f.command + "0000"));
            EXPECT_EQ(ack.substr(0, 14), c.ackHead);
            EXPECT_TRUE(TFrameCodec::ParseFrame(ack).Ok());
        }
    }
}

} // namespace
