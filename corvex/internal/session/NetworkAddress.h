#pragma once
// Corvex::Address: where a datagram goes to or comes from. The peer-session
// layer speaks IPv4 over UDP, so an address is four octets and a port; its
// text is "a.b.c.d:port", the form that address lists carry between
// machines (joined with ";", Corvex::Peer keeps one per route).
//
// Addresses are made on the session heap and passed around in
// Corvex::shared_ptr handles; a handle's address never changes after it
// was made, so threads may share one.
#include <cstdint>

#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/String.h"
#include "corvex/internal/session/SharedPtr.h"

namespace Corvex {

class Address : public SessionMemoryPool {
public:
    Address() = default;
    // `host` holds the first octet in its highest byte (10.0.0.1 is
    // 0x0A000001).
    Address(uint32_t host, uint16_t port) : m_host(host), m_port(port) {}
    virtual ~Address() = default;

    // Appends nothing: the text replaces what `out` held.
    virtual void ToString(basic_string<char>& out) const;

    uint32_t GetHost() const { return m_host; }
    uint16_t GetPort() const { return m_port; }
    bool operator==(const Address& other) const { return m_host == other.m_host && m_port == other.m_port; }
    bool operator!=(const Address& other) const { return !(*this == other); }

    // Reads "a.b.c.d:port" (each octet 0-255, port 0-65535, nothing else
    // around it). False for any other text; `host` and `port` untouched.
    static bool Parse(const char* text, uint32_t length, uint32_t& host, uint16_t& port);

private:
    uint32_t m_host = 0;
    uint16_t m_port = 0;
};

// A new address on the session heap; the handle holds null when the text is
// no address or the heap is exhausted.
shared_ptr<Address> AddressFromText(const char* text);
shared_ptr<Address> MakeAddress(uint32_t host, uint16_t port);

// The text of an address as a std::string, for log lines and tests;
// "noaddr" for a null pointer.
basic_string<char> AddressText(const Address* address);

} // namespace Corvex
