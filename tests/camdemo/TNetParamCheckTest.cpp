/*
 * Checks the rules for a camera's address, mask and gateway before they are sent. Check returns a
 * text that is empty when the three values fit together, and the table compares only that, not the
 * wording.
 */
#include "camdemo/TNetParamCheck.h"

#include <gtest/gtest.h>

TEST(TNetParamCheck, AddressMaskAndGatewayAreCheckedBeforeSending)
{
    struct TCase { const char *ip, *mask, *gateway; bool ok; };
    const TCase cases[] = {
        {"192.168.1.101", "255.255.255.0", "192.168.1.1", true},
        {"10.1.2.3", "255.0.0.0", "10.0.0.1", true},
        {"192.168.1.256", "255.255.255.0", "192.168.1.1", false},
        {"192.168.1", "255.255.255.0", "192.168.1.1", false},
        {"192.168.1.101", "255.0.255.0", "192.168.1.1", false}, // holes in the mask
        {"192.168.1.101", "0.0.0.0", "192.168.1.1", false},
        {"192.168.1.101", "255.255.255.255", "192.168.1.1", false},
        {"192.168.1.101", "255.255.255.0", "192.168.2.1", false}, // other subnet
        {"192.168.1.0", "255.255.255.0", "192.168.1.1", false},   // subnet address
        {"192.168.1.255", "255.255.255.0", "192.168.1.1", false}, // broadcast
        {"224.0.0.1", "255.255.255.0", "224.0.0.2", false},
        {"127.0.0.2", "255.0.0.0", "127.0.0.1", false},
        {"192.168.1.1", "255.255.255.0", "192.168.1.1", false},
        {" 192.168.1.101 ", "255.255.255.0", "192.168.1.1", true},
        {"1.2.3.4x", "255.255.255.0", "1.2.3.1", false},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(TNetParamCheck::Check(QString::fromLatin1(c.ip), QString::fromLatin1(c.mask),
                                        QString::fromLatin1(c.gateway)).isEmpty(), c.ok)
            << c.ip << " " << c.mask << " " << c.gateway;
}
