/*
 * Checks how ports are handed out, marked as used and given back. A positive hint asks for a fixed
 * port above a base, with a random one as fallback; 0 and -1 go straight to a random port. Such a
 * random port also reserves the one two above it, and that companion stays reserved after a
 * release.
 */
#include "TransportTestKit.h"

#include "transport/TUDPPortUtils.h"

#include <gtest/gtest.h>

namespace {

TEST(TUDPPortUtils, GatePortIsBasePlusHintThenRandom)
{
    kqtest::TLogCapture log;
    TUDPPortUtils ports;
    EXPECT_EQ(ports.Allocate(49), 11271);
    // 11222 + 49 = 11271 is taken by now, so the same hint must give other ports.
    for (int i = 0; i < 200; ++i) {
        const int again = ports.Allocate(49);
        EXPECT_GE(again, 11222);
        EXPECT_LT(again, 15000);
        EXPECT_NE(again, 11271);
    }
    EXPECT_EQ(log.Count(QStringLiteral("Gate UDP Port: 11271")), 1);
    EXPECT_EQ(log.Count(QStringLiteral("GetNewUDPPort: 11271")), 1);
}

TEST(TUDPPortUtils, OtherPortsAvoidReservedAndTakeTheCompanion)
{
    TUDPPortUtils ports;
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        const int port = ports.Allocate(i % 2 == 0 ? 0 : -1);
        ASSERT_GE(port, 5211);
        ASSERT_LT(port, 15000);
        ASSERT_NE(port, 11023);
        ASSERT_NE(port, 11025);
        ASSERT_NE(port, 11027);
        ASSERT_TRUE(seen.insert(port).second) << "handed out twice: " << port;
        ASSERT_TRUE(ports.InUse(port + 2));
    }
}

TEST(TUDPPortUtils, ReleaseGivesBackOnlyThePort)
{
    kqtest::TLogCapture log;
    TUDPPortUtils ports;
    const int port = ports.Allocate(0);
    ports.Release(port);
    EXPECT_FALSE(ports.InUse(port));
    EXPECT_TRUE(ports.InUse(port + 2));
    // A second release changes nothing and is only logged.
    ports.Release(port);
    EXPECT_EQ(log.Count(QStringLiteral("Delete UDP port: ") + QString::number(port)), 1);
    EXPECT_EQ(log.Count(QStringLiteral("Does not exist UDP port: ") + QString::number(port)), 1);
    EXPECT_TRUE(ports.InUse(11023));
}

} // namespace
