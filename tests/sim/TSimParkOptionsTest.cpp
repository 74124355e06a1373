// The command line of parksim: boards by address or by count, per-board settings and faults,
// and the arguments it refuses.
#include "sim/TSimParkOptions.h"

#include <gtest/gtest.h>

namespace {

TEST(TSimParkOptions, BoardsSettingsAndFaults)
{
    // Parse takes the arguments without a program name. boards and faults run in step: the second
    // --board puts its mac in boards[1] and its dropnext in faults[1].
    TSimParkOptions o;
    bool help = false;
    std::string error;
    ASSERT_TRUE(TSimParkOptions::Parse({"--board", "10.0.0.5,type=00,lane=00010002,drop=0.25",
                                        "--board", "10.0.0.6,mac=a1b2c3d4e5f6,dropnext=3",
                                        "--state", "/tmp/x.json", "--seed", "9"},
                                       &o, &help, &error))
        << error;
    ASSERT_EQ(o.boards.size(), 2u);
    EXPECT_EQ(o.boards[0].typeCode, "00");
    EXPECT_EQ(o.boards[0].laneCode, "00010002");
    EXPECT_DOUBLE_EQ(o.faults[0].dropShare, 0.25);
    // Given in lower case above, so this also holds Parse to storing the address in upper case.
    EXPECT_EQ(o.boards[1].mac, "A1B2C3D4E5F6");
    EXPECT_EQ(o.faults[1].dropNext, 3);
    EXPECT_EQ(o.stateFile, "/tmp/x.json");
    EXPECT_EQ(o.seed, 9u);

    TSimParkOptions many;
    ASSERT_TRUE(
        TSimParkOptions::Parse({"--boards", "3", "--first", "127.0.0.254"}, &many, &help, &error));
    ASSERT_EQ(many.boards.size(), 3u);
    EXPECT_EQ(many.boards[2].address, "127.0.1.0");

    TSimParkOptions none;
    // An empty command line is valid and yields one board with default settings.
    ASSERT_TRUE(TSimParkOptions::Parse({}, &none, &help, &error));
    ASSERT_EQ(none.boards.size(), 1u);
    EXPECT_EQ(none.boards[0].address, "127.0.0.2");
    EXPECT_EQ(none.boards[0].typeCode, "03");
}

TEST(TSimParkOptions, RefusesBadArguments)
{
    // Each entry is a whole command line with one mistake. Numbers must be read to their end (3x),
    // shares must lie within range (1.5, nan), and 4294967296 is 2^32, one more than 32 unsigned
    // bits hold.
    const std::vector<std::vector<std::string>> cases = {
        {"--board"},
        {"--board", "10.0.0.300"},
        {"--board", "10.0.0.5,type=3"},
        {"--board", "10.0.0.5,colour=red"},
        {"--board", "10.0.0.5,noequals"},
        {"--board", "10.0.0.5,drop=1.5"},
        {"--board", "10.0.0.5", "--board", "10.0.0.5"},
        {"--boards", "0"},
        {"--boards", "many"},
        {"--boards", "3x"},
        {"--board", "10.0.0.5,drop=nan"},
        {"--seed", "-1"},
        {"--seed", "4294967296"},
        {"--group", "10.0.0.1"},
        {"--seed", "x"},
        {"--frobnicate"},
    };
    for (const auto &args : cases) {
        // Fresh outputs for each case, so an error text left by an earlier one cannot satisfy the
        // check below.
        TSimParkOptions o;
        bool help = false;
        std::string error;
        EXPECT_FALSE(TSimParkOptions::Parse(args, &o, &help, &error)) << args.back();
        EXPECT_FALSE(error.empty());
    }
}

} // namespace
