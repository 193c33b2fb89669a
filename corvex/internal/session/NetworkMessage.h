#pragma once
// The session library's message kinds over Corvex::NetworkMessage (the
// payload object of the message channels, in corvex/internal/core): the
// game hands one to the message interface with its bytes; its class
// answers the channel it travels on. Corvex::CheckSumMessage is the
// game's checksum report, channel 251: a kind byte and two u32 values
// (little-endian); a report of kind 0 carries a frame's checksums.
// Corvex::LobbyDataMessage carries the lobby's messages between the machines
// of a match before the game starts, channel 20.
#include <cstdint>

#include "corvex/internal/core/ChecksumRecords.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/NetworkMessage.h"

namespace Corvex {

class CheckSumMessage final : public NetworkMessage {
public:
    static constexpr uint8_t kChannel = 251;
    // The report's size: kind byte and two values.
    static constexpr uint32_t kReportSize = 9;

    // Copies the bytes.
    CheckSumMessage(const uint8_t* bytes, uint32_t length) { data.Assign(bytes, bytes + length); }
    explicit CheckSumMessage(const NetworkArray<uint8_t>& bytes) { data = bytes; }
    uint8_t GetChannel() const override { return kChannel; }

    // The two values of a report of kind 0 (CMT_FrameChecksum); false, and
    // `out` untouched, for another kind or a report shorter than 9 bytes.
    bool GetFrameChecksum(ChecksumInfo& out) const;
};

class LobbyDataMessage final : public NetworkMessage {
public:
    static constexpr uint8_t kChannel = 20;

    LobbyDataMessage() = default;
    // Copies the bytes.
    LobbyDataMessage(const uint8_t* bytes, uint32_t length) { data.Assign(bytes, bytes + length); }
    uint8_t GetChannel() const override { return kChannel; }
};

} // namespace Corvex
