/*
 * Lists the machine's IPv4 addresses and finds a hardware address by walking the linked list
 * getifaddrs allocates. Each walk copies out what it needs before freeifaddrs, so no result points
 * into the freed list.
 */
#include "Engine/Win/NetworkInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <utility>

namespace Win {

std::vector<NetworkInterface> GetNetworkInterfaces()
{
    std::vector<NetworkInterface> list;
    ifaddrs* entries = nullptr;
    if (getifaddrs(&entries) != 0) return list;
    for (const ifaddrs* entry = entries; entry != nullptr; entry = entry->ifa_next) {
        // An interface without an address can have a null ifa_addr, so that is tested before the
        // family. One with two IPv4 addresses yields two elements.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
        NetworkInterface found;
        found.name = entry->ifa_name != nullptr ? entry->ifa_name : "";
        found.host = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
        if (entry->ifa_netmask != nullptr && entry->ifa_netmask->sa_family == AF_INET) {
            found.netmask = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr);
        }
        found.up = (entry->ifa_flags & IFF_UP) != 0;
        found.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
        list.push_back(std::move(found));
    }
    freeifaddrs(entries);
    return list;
}

uint32_t GetFirstExternalHost()
{
    for (const NetworkInterface& entry : GetNetworkInterfaces()) {
        if (entry.up && !entry.loopback && entry.host != 0) return entry.host;
    }
    return 0;
}

bool GetFirstAdapterAddress(uint8_t (&address)[6])
{
    ifaddrs* entries = nullptr;
    if (getifaddrs(&entries) != 0) return false;
    bool found = false;
    for (const ifaddrs* entry = entries; entry != nullptr && !found; entry = entry->ifa_next) {
        // Hardware addresses come in AF_PACKET entries, separate from the AF_INET ones.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET) continue;
        if ((entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        // The copy below needs exactly 6 bytes. When no entry passes, address keeps the caller's
        // bytes.
        if (link->sll_halen != 6) continue;
        std::memcpy(address, link->sll_addr, 6);
        found = true;
    }
    freeifaddrs(entries);
    return found;
}

} // namespace Win
