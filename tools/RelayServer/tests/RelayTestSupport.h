#pragma once
// Frames for the relay tests, built byte by byte as a client would send
// them. Each is sized first and filled in: g++ 12 at -O3 takes an insert
// after a few bytes for an overflow.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "corvex/internal/session/BattleServerRelay.h"

namespace relaytest {

using Bytes = std::vector<uint8_t>;

inline Bytes Framed(const Bytes& packet)
{
    Bytes out(2 + packet.size());
    out[0] = static_cast<uint8_t>(packet.size() & 0xFF);
    out[1] = static_cast<uint8_t>(packet.size() >> 8);
    std::copy(packet.begin(), packet.end(), out.begin() + 2);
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
    Bytes out(5 + data.size());
    out[0] = 9, out[1] = channel, out[2] = static_cast<uint8_t>(size & 0xFF), out[3] = static_cast<uint8_t>(size >> 8);
    std::copy(data.begin(), data.end(), out.begin() + 5);
    return out;
}

inline Bytes Relayed(uint8_t destination, uint8_t source, const Bytes& inner)
{
    Bytes out(3 + inner.size());
    out[0] = 19, out[1] = destination, out[2] = source;
    std::copy(inner.begin(), inner.end(), out.begin() + 3);
    return out;
}

} // namespace relaytest
