/*
 * Turns addresses into text and back. AddressFromText has Parse check the whole text first and
 * only then lets MakeAddress take a session-heap block, so bad text costs no allocation. A failure
 * of either step comes back as an empty handle, and AddressText still gives a printable text for a
 * null pointer.
 */
#include "corvex/internal/session/NetworkAddress.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace Corvex {

void Address::ToString(basic_string<char>& out) const
{
    char text[32];
    const int length = std::snprintf(text, sizeof(text), "%u.%u.%u.%u:%u", (m_host >> 24) & 0xFF, (m_host >> 16) & 0xFF,
                                     (m_host >> 8) & 0xFF, m_host & 0xFF, unsigned(m_port));
    out.Assign(text, static_cast<uint32_t>(length));
}

bool Address::Parse(const char* text, uint32_t length, uint32_t& host, uint16_t& port)
{
    if (text == nullptr) return false;
    uint32_t position = 0;
    // Reads up to `maxDigits` decimal digits into `value`; false without one.
    auto number = [&](uint32_t maxValue, uint32_t& value) {
        const uint32_t start = position;
        value = 0;
        // Five digits at most keep the value within 99999, so it can't overflow; a sixth digit
        // stays unread and fails the separator or end check. Leading zeros pass: 007 reads as 7.
        while (position < length && text[position] >= '0' && text[position] <= '9' && position - start < 5) {
            value = value * 10 + uint32_t(text[position] - '0');
            ++position;
        }
        return position > start && value <= maxValue;
    };
    uint32_t parsedHost = 0;
    for (int octet = 0; octet < 4; ++octet) {
        uint32_t value = 0;
        if (!number(255, value)) return false;
        parsedHost = (parsedHost << 8) | value;
        const char separator = octet < 3 ? '.' : ':';
        if (position >= length || text[position] != separator) return false;
        ++position;
    }
    uint32_t parsedPort = 0;
    // A port of "80x" stops at the x, short of length, so trailing text is refused.
    if (!number(0xFFFF, parsedPort) || position != length) return false;
    host = parsedHost;
    port = static_cast<uint16_t>(parsedPort);
    return true;
}

shared_ptr<Address> MakeAddress(uint32_t host, uint16_t port)
{
    void* block = SessionMalloc(sizeof(Address));
    if (block == nullptr) {
        DiagnosticHook("address allocation failed", int64_t(sizeof(Address)));
        return shared_ptr<Address>();
    }
    return shared_ptr<Address>(::new (block) Address(host, port));
}

shared_ptr<Address> AddressFromText(const char* text)
{
    uint32_t host = 0;
    uint16_t port = 0;
    if (text == nullptr || !Address::Parse(text, static_cast<uint32_t>(std::strlen(text)), host, port)) {
        return shared_ptr<Address>();
    }
    return MakeAddress(host, port);
}

basic_string<char> AddressText(const Address* address)
{
    basic_string<char> text;
    if (address == nullptr) {
        text = "noaddr";
    } else {
        address->ToString(text);
    }
    return text;
}

} // namespace Corvex
