#pragma once
// The matchmaking layer's peer messages and their payloads (the party's
// match messages, channel 253, are in corvex/internal/core/MatchMessages.h):
//
// - Corvex::BroadcastMessage (channel 0): a machine's presence broadcast
//   (kind 0, version 1): presence records and the sender's lobby address;
// - Corvex::AdvertisementMessage (channel 252): a kind byte and an
//   advertisement in its binary form (MatchAdvertisementInfo).
//
// Every payload starts with its kind byte; the readers check it and fail
// on short or over-long data (BinaryStream's rules), leaving what they
// were given to fill in an unspecified but valid state. A writer that
// meets a value beyond an encoding's limits fails and the message must not
// be sent.
#include <cstdint>

#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/PresenceBroadcast.h"
#include "corvex/internal/core/RelationshipEvents.h"
#include "corvex/internal/core/String.h"
#include "corvex/internal/session/NetworkMessage.h"

namespace Corvex {

class BroadcastMessage final : public NetworkMessage {
public:
    static constexpr uint8_t kChannel = 0;
    static constexpr uint8_t kPresence = 0;

    BroadcastMessage() = default;
    BroadcastMessage(const uint8_t* bytes, uint32_t length) { data.Assign(bytes, bytes + length); }
    uint8_t GetChannel() const override { return kChannel; }

    bool WritePresence(const PresenceBroadcast& broadcast);
    // A presence broadcast of version 1 as it was sent, whoever it names.
    bool ReadPresence(PresenceBroadcast& out) const;
    // The same, keeping only the records about `senderProfileId`, the
    // profile of the peer the message came from: a machine speaks for its
    // own player, never for others. `dropped` counts the records left out.
    bool ReadPresenceFrom(int64_t senderProfileId, PresenceBroadcast& out, uint32_t& dropped) const;
};

class AdvertisementMessage final : public NetworkMessage {
public:
    static constexpr uint8_t kChannel = 252;

    AdvertisementMessage() = default;
    AdvertisementMessage(const uint8_t* bytes, uint32_t length) { data.Assign(bytes, bytes + length); }
    uint8_t GetChannel() const override { return kChannel; }

    bool Write(uint8_t kind, const MatchAdvertisementInfo& advertisement);
    // Any kind; the advertisement's version must be 12.
    bool Read(uint8_t& kind, MatchAdvertisementInfo& advertisement) const;
};

} // namespace Corvex
