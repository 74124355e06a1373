// The check every device search applies to the address and port a device names in its answer.
#include "protocol/TDeviceAddress.h"

#include <gtest/gtest.h>

namespace {

// Two separate judgements are checked for the same text. Parsing looks at form alone: four decimal
// parts from 0 to 255, with no leading zero, space or trailing dot. The unicast check also looks
// at the range, so a text that does not parse can never pass it.
TEST(TDeviceAddress, OnlyStrictDottedUnicastAddressesAreDeviceAddresses)
{
    struct TCase
    {
        const char *text;
        bool parses;
        bool unicast;
    };
    // The accepted first parts run from 1 to 223 without 127; the rows around 0, 127, 223 and 224
    // hold those edges.
    const TCase cases[] = {
        {"192.168.40.15", true, true},
        {"10.0.0.1", true, true},
        {"1.0.0.0", true, true},
        {"169.254.3.4", true, true},
        {"223.255.255.254", true, true},
        {"0.0.0.0", true, false},
        {"0.1.2.3", true, false},
        {"127.0.0.1", true, false},
        {"127.255.0.9", true, false},
        {"224.0.0.1", true, false},
        {"239.255.70.21", true, false},
        {"240.0.0.1", true, false},
        {"255.255.255.255", true, false},
        {"", false, false},
        {"../../etc", false, false},
        {"\x1b]0;owned\x07", false, false},
        {"192.168.1.1\x1b[2J", false, false},
        {"192.168.1", false, false},
        {"192.168.1.1.", false, false},
        {"192.168.1.256", false, false},
        {"192.168.01.1", false, false},
        {"192.168.1.1 ", false, false},
        {" 192.168.1.1", false, false},
        {"192.168.1.-1", false, false},
        {"0x7f.0.0.1", false, false},
        {"1234.1.1.1", false, false},
        {"3232235521", false, false},
    };
    for (const TCase &c : cases) {
        // Some rows contain terminal control sequences, so the trace shows the escaped form
        // instead of the raw text.
        SCOPED_TRACE(TDeviceAddress::Printable(c.text));
        EXPECT_EQ(TDeviceAddress::ParseDotted(c.text).has_value(), c.parses);
        EXPECT_EQ(TDeviceAddress::IsUnicastText(c.text), c.unicast);
    }
    // The first part is the highest byte: C0 A8 28 0F is 192.168.40.15.
    EXPECT_EQ(TDeviceAddress::ParseDotted("192.168.40.15"), 0xC0A8280Fu);
    EXPECT_EQ(TDeviceAddress::Dotted(0xC0A8280Fu), "192.168.40.15");
    EXPECT_TRUE(TDeviceAddress::IsUnicast(192, 168, 1, 255)); // a subnet broadcast needs the mask
    EXPECT_FALSE(TDeviceAddress::IsUnicast(255, 255, 255, 255));
}

// The second argument is the address the answer came from. A loopback address is accepted when
// that sender is this machine; an unknown sender is not enough, though it does not hinder an
// ordinary address.
TEST(TDeviceAddress, LoopbackAddressesOnlyFromThisMachine)
{
    const uint32_t simulated = 0x7F000002; // 127.0.0.2
    const uint32_t remote = 0xC0000207;    // 192.0.2.7: documentation range, nobody's address
    EXPECT_TRUE(TDeviceAddress::IsDeviceAddress(simulated, 0x7F000001u));
    EXPECT_FALSE(TDeviceAddress::IsDeviceAddress(simulated, remote));
    EXPECT_FALSE(TDeviceAddress::IsDeviceAddress(simulated, std::nullopt));
    EXPECT_TRUE(TDeviceAddress::IsDeviceAddress(remote, std::nullopt));
    EXPECT_TRUE(TDeviceAddress::IsThisMachine(0x7F0000FFu));
    EXPECT_FALSE(TDeviceAddress::IsThisMachine(remote));
    for (const uint32_t never : {0u, 0xFFFFFFFFu, 0xE0000001u, 0xF0000001u})
        EXPECT_FALSE(TDeviceAddress::IsDeviceAddress(never, 0x7F000001u)) << never;
}

TEST(TDeviceAddress, PortsAreOneTo65535)
{
    for (const int64_t port : {1, 80, 5000, 65535})
        EXPECT_TRUE(TDeviceAddress::IsPort(port)) << port;
    // The check must see the full 64-bit value: cut to 16 bits, 70000 would become 4464 and pass
    // as a port.
    for (const int64_t port : {int64_t{0}, int64_t{-1}, int64_t{65536}, int64_t{70000}, int64_t{1} << 40})
        EXPECT_FALSE(TDeviceAddress::IsPort(port)) << port;
}

TEST(TDeviceAddress, PrintableEscapesWhatADeviceCouldUseOnATerminal)
{
    EXPECT_EQ(TDeviceAddress::Printable(""), "(empty)");
    EXPECT_EQ(TDeviceAddress::Printable("../../etc"), "../../etc");
    EXPECT_EQ(TDeviceAddress::Printable("\x1b[2J\r\n"), "\\x1B[2J\\x0D\\x0A");
    // The explicit length keeps the NUL byte inside the string; from a plain literal the string
    // would end after "a".
    EXPECT_EQ(TDeviceAddress::Printable(std::string("a\0b", 3)), "a\\x00b");
    // A backslash is doubled so that real text cannot be mistaken for an escape.
    EXPECT_EQ(TDeviceAddress::Printable("a\\b\xe4"), "a\\\\b\\xE4");
    EXPECT_EQ(TDeviceAddress::Printable(std::string(100, 'x'), 8), "xxxxxxxx...");
}

} // namespace
