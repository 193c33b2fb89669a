/*
 * Builds handshake, message and ping datagrams byte by byte and reads tokens back out of captured
 * ones. The builders write type and version first, then append the tokens through PutU64, low byte
 * first, which GetU64 reverses. They check nothing, so a test can also produce wrong tokens and
 * kinds.
 */
#pragma once
// Transport datagrams written by hand, as a machine without our transport
// sends them (the layouts are in Transport.h): for the tests that play such
// a machine over the memory transport and over real UDP.
#include <cstdint>
#include <string>
#include <vector>

#include "corvex/internal/session/Transport.h"

namespace transportdatagrams {

using Corvex::Transport;

inline void PutU64(std::vector<uint8_t>& out, uint64_t value)
{
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline uint64_t GetU64(const std::vector<uint8_t>& bytes, size_t offset)
{
    // Starts at the highest offset, so the byte at `offset` ends up lowest: 02 01 and six zeros
    // give 0x0102. Eight bytes must be there.
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[offset + i];
    return value;
}

inline std::vector<uint8_t> Handshake(uint8_t kind, uint64_t senderToken, uint64_t echoedToken)
{
    // Three bytes precede the tokens, which therefore start at offsets 3 and 11; the whole is 19
    // bytes.
    std::vector<uint8_t> datagram = {Transport::kHandshakeType, Transport::kVersion, kind};
    PutU64(datagram, senderToken);
    PutU64(datagram, echoedToken);
    return datagram;
}

inline std::vector<uint8_t> MessageDatagram(uint64_t receiverToken, uint64_t senderToken,
                                            const std::vector<std::string>& records)
{
    std::vector<uint8_t> datagram = {Transport::kMessageType, Transport::kVersion};
    PutU64(datagram, receiverToken);
    PutU64(datagram, senderToken);
    for (const std::string& record : records) {
        // Length in two bytes, low byte first: a 5-byte record after the 18 header bytes makes 25.
        datagram.push_back(static_cast<uint8_t>(record.size()));
        datagram.push_back(static_cast<uint8_t>(record.size() >> 8));
        datagram.insert(datagram.end(), record.begin(), record.end());
    }
    return datagram;
}

inline std::vector<uint8_t> PingDatagram(uint64_t receiverToken, uint64_t senderToken, uint8_t kind, uint32_t stamp)
{
    std::vector<uint8_t> datagram = {Transport::kPingType, Transport::kVersion};
    PutU64(datagram, receiverToken);
    PutU64(datagram, senderToken);
    datagram.push_back(kind);
    for (int i = 0; i < 4; ++i) datagram.push_back(static_cast<uint8_t>(stamp >> (8 * i)));
    return datagram;
}

} // namespace transportdatagrams
