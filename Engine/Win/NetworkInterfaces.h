#pragma once
// The machine's IPv4 network interfaces (getifaddrs), for a program that
// must name the address other machines reach it at.
#include <cstdint>
#include <string>
#include <vector>

namespace Win {

struct NetworkInterface {
    std::string name;
    uint32_t host = 0;    // IPv4 address, host byte order
    uint32_t netmask = 0; // host byte order; 0 when the system gave none
    bool up = false;
    bool loopback = false;
};

// Every IPv4 address of every interface, in the system's order; empty when
// the system cannot list them.
std::vector<NetworkInterface> GetNetworkInterfaces();

// The first interface that is up and not loopback; 0 when there is none.
uint32_t GetFirstExternalHost();

// The hardware (MAC) address of the first adapter the system lists that is
// not loopback and has a 6-byte address; false when the list cannot be
// read or holds none.
bool GetFirstAdapterAddress(uint8_t (&address)[6]);

} // namespace Win
