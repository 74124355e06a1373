#include "TransportTestKit.h"

#include "infra/TManualClock.h"
#include "transport/TRecvTimeOutThread.h"

#include <gtest/gtest.h>

namespace {

TDataPackage Request(const std::shared_ptr<TManualClock> &clock, const char *peer, unsigned seq)
{
    TDataPackage record;
    record.peerAddress = QString::fromLatin1(peer);
    record.body = QStringLiteral("80100001FF");
    TUDPUtils::BuildFrame(record, seq);
    record.receiveTime = clock->SteadyNow();
    return record;
}

// A request is a duplicate while the same peer's same sequence number is remembered: more than
// ten seconds after it arrived it is new again. Only the monotonic time counts: a jump of the
// calendar clock changes nothing.
TEST(TRecvTimeOutThread, DuplicateMemoryLastsTenSeconds)
{
    auto clock = std::make_shared<TManualClock>();
    TRecvTimeOutThread memory(clock);

    EXPECT_FALSE(memory.CheckAndKeep(Request(clock, "10.0.0.5", 7)));
    EXPECT_TRUE(memory.CheckAndKeep(Request(clock, "10.0.0.5", 7)));
    EXPECT_FALSE(memory.CheckAndKeep(Request(clock, "10.0.0.5", 8)));  // other sequence
    EXPECT_FALSE(memory.CheckAndKeep(Request(clock, "10.0.0.6", 7)));  // other peer

    clock->Advance(std::chrono::seconds(10));
    clock->SetLocalTime(2030, 1, 1, 0, 0, 0, 0);
    EXPECT_EQ(memory.PurgeExpired(), 0);
    EXPECT_TRUE(memory.CheckAndKeep(Request(clock, "10.0.0.5", 7)));

    clock->Advance(std::chrono::milliseconds(1));
    EXPECT_EQ(memory.PurgeExpired(), 3);
    EXPECT_FALSE(memory.CheckAndKeep(Request(clock, "10.0.0.5", 7)));
}

// Consulting the memory removes what expired: an idle memory needs no thread to shrink.
TEST(TRecvTimeOutThread, CheckRemovesExpiredRequests)
{
    auto clock = std::make_shared<TManualClock>();
    TRecvTimeOutThread memory(clock);
    EXPECT_FALSE(memory.CheckAndKeep(Request(clock, "10.0.0.5", 7)));
    clock->Advance(std::chrono::seconds(30));
    EXPECT_FALSE(memory.CheckAndKeep(Request(clock, "10.0.0.6", 1)));
    EXPECT_EQ(memory.PurgeExpired(), 0); // the old request went with the check
}

} // namespace
