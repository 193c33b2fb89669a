/*
 * Checks the interface queries against the live machine: loopback must be listed but not chosen as
 * external, and the first adapter address must be one that sysfs reports.
 */
#include "Engine/Win/NetworkInterfaces.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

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
    EXPECT_NE(Win::GetFirstExternalHost() >> 24, 127u);
}

// The system's own account of its adapters' addresses (sysfs), loopback
// left out, as "xx:xx:xx:xx:xx:xx".
std::set<std::string> SysfsAdapterAddresses()
{
    std::set<std::string> addresses;
    std::error_code error;
    // Given an error code, a directory that cannot be opened yields an empty range instead of
    // throwing.
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/net", error)) {
        if (entry.path().filename() == "lo") continue;
        std::ifstream file(entry.path() / "address");
        std::string text;
        // Six hex pairs and five colons make 17 characters; blank or longer hardware addresses are
        // left out.
        if (std::getline(file, text) && text.size() == 17) addresses.insert(text);
    }
    return addresses;
}

TEST(NetworkInterfacesTest, TheFirstAdapterAddressIsOneTheSystemLists)
{
    uint8_t address[6] = {};
    const std::set<std::string> listed = SysfsAdapterAddresses();
    // Failure is accepted only when sysfs gave no address either.
    if (!Win::GetFirstAdapterAddress(address)) {
        EXPECT_TRUE(listed.empty());
        return;
    }
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", address[0], address[1], address[2], address[3],
                  address[4], address[5]);
    EXPECT_EQ(listed.count(text), 1u) << text;
}

} // namespace
