#include "TransportTestKit.h"

#include "infra/TManualClock.h"
#include "transport/TUDPServerRecvWrapper.h"

#include <gtest/gtest.h>

namespace {

using kqtest::FrameOf;

// The text form of a datagram ("peer--hex", the device port assumed) goes the same way as its
// bytes: a request comes out acknowledged once and as a duplicate after that; a frame split
// over two datagrams comes out whole; text that is not hex bytes is logged and dropped.
TEST(TUDPServerRecvWrapper, FeedTakesPeerAndHexText)
{
    kqtest::TLogCapture log;
    TUDPServerRecvWrapper receiver(std::make_shared<TManualClock>());
    const QString request = FrameOf(QStringLiteral("80100001FF"), 0x1A);

    auto first = receiver.Feed(QStringLiteral("127.9.9.9--") + request);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].kind, TReceived::TKind::Request);
    EXPECT_FALSE(first[0].duplicate);
    EXPECT_EQ(first[0].ack, FrameOf(QStringLiteral("40100000"), 0x1A));
    EXPECT_EQ(first[0].frame.peer, QStringLiteral("127.9.9.9"));
    EXPECT_EQ(first[0].frame.Body(), QStringLiteral("80100001FF"));
    EXPECT_EQ(first[0].frame.raw, QByteArray::fromHex(request.toLatin1()));

    EXPECT_TRUE(receiver.Feed(QStringLiteral("127.9.9.9--") + request.left(10)).empty());
    auto again = receiver.Feed(QStringLiteral("127.9.9.9--") + request.mid(10));
    ASSERT_EQ(again.size(), 1u);
    EXPECT_TRUE(again[0].duplicate);

    EXPECT_TRUE(receiver.Feed(QStringLiteral("127.9.9.9--AA55ZZ")).empty());
    EXPECT_EQ(log.Count(QStringLiteral("TBuffer.execute exception:not hex: 127.9.9.9--AA55ZZ")), 1);
}

} // namespace
