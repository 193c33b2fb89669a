/*
 * Checks the machine's own interface list, whose addresses are host-order integers with the first
 * octet on top.
 */
#include "Engine/Win/NetworkInterfaces.h"

#include <gtest/gtest.h>

namespace {

TEST(NetworkInterfacesTest, LoopbackIsListedAndNeverTakenAsTheExternalAddress)
{
    bool loopbackFound = false;
    for (const Win::NetworkInterface& entry : Win::GetNetworkInterfaces()) {
        if (entry.host == 0x7F000001) {
            loopbackFound = true;
            EXPECT_TRUE(entry.loopback);
            EXPECT_TRUE(entry.up);
            EXPECT_EQ(entry.netmask >> 24, 0xFFu);
        }
    }
    EXPECT_TRUE(loopbackFound);
    // The shift leaves the first octet, ruling out the whole loopback block.
    EXPECT_NE(Win::GetFirstExternalHost() >> 24, 127u);
}

} // namespace
