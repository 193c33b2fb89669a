#pragma once
// A machine's presence broadcast as it travels between peers (kind 0,
// version 1): the presence records of its players and the lobby address
// it is reached at. The session layer wraps the payload in its broadcast
// message; the advertisement service reads it when a session hands one
// over. Readers fail on short, over-long or foreign data (BinaryStream's
// rules) and leave what they were given in a valid state.
#include <cstdint>

#include "corvex/internal/core/BinaryStream.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/RelationshipEvents.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

// The lobby server a client is connected through. Only clients of the same
// lobby hear each other's broadcasts; `flag` is not carried and reads as 0.
struct LobbyAddress {
    NarrowString host;
    uint16_t port = 0;
    NarrowString text; // the login keeps "null" here until a lobby names another
    uint8_t flag = 0;

    bool operator==(const LobbyAddress& other) const
    {
        return host == other.host && port == other.port && text == other.text && flag == other.flag;
    }
};

struct PresenceBroadcast {
    static constexpr uint8_t kKind = 0;
    static constexpr int32_t kVersion = 1;
    NetworkArray<RelationshipInfo> presences;
    LobbyAddress address;
};

// The presence record's binary form: profile ID, the full profile, the
// relationship type (one byte), the presence type, the presence text and
// the pending flag.
bool ReadPresenceRecord(BinaryStream::ReadStream& stream, RelationshipInfo& record);
bool WritePresenceRecord(BinaryStream::WriteStream& stream, const RelationshipInfo& record);

// The whole payload, kind byte first. A write that meets a value beyond an
// encoding's limits fails and leaves `out` empty.
bool WritePresenceBroadcast(const PresenceBroadcast& broadcast, NetworkArray<uint8_t>& out);
// False for an empty payload, another kind, another version or a body that
// does not read whole.
bool ReadPresenceBroadcast(const NetworkArray<uint8_t>& payload, PresenceBroadcast& out);

} // namespace Corvex
