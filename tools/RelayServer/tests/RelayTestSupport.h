#pragma once
// Frames for the relay tests, built byte by byte as a client would send
// them.
#include <cstdint>
#include <vector>

#include "corvex/internal/session/BattleServerRelay.h"

namespace relaytest {

using Bytes = std::vector<uint8_t>;

inline Bytes Framed(const Bytes& packet)
{
    Bytes out;
    out.push_back(static_cast<uint8_t>(packet.size() & 0xFF));
    out.push_back(static_cast<uint8_t>(packet.size() >> 8));
    out.insert(out.end(), packet.begin(), packet.end());
    return out;
}

inline Bytes Hello(int64_t session, uint64_t token = 0, uint32_t received = 0)
{
    Bytes hello(Corvex::RelayFrame::kHelloSize);
    hello[0] = Corvex::RelayFrame::kHelloType;
    hello[1] = Corvex::RelayFrame::kVersion;
    Corvex::RelayFrame::PutU64(hello.data() + 2, static_cast<uint64_t>(session));
    Corvex::RelayFrame::PutU64(hello.data() + 10, token);
    Corvex::RelayFrame::PutU32(hello.data() + 18, received);
    return hello;
}

// A "data" message with an uncompressed payload (flag byte 0).
inline Bytes Data(uint8_t channel, const Bytes& data)
{
    const size_t size = data.size() + 1;
    Bytes out = {9, channel, static_cast<uint8_t>(size & 0xFF), static_cast<uint8_t>(size >> 8), 0};
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

inline Bytes Relayed(uint8_t destination, uint8_t source, const Bytes& inner)
{
    Bytes out = {19, destination, source};
    out.insert(out.end(), inner.begin(), inner.end());
    return out;
}

} // namespace relaytest
