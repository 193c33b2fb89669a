#pragma once
// Corvex::SlotReservationInfo: the place a joining player asks for, as the
// join command carries it. Binary form: profile ID (int64), team, a setting
// and the race (int32 each), statistics group ID (int64), custom bytes (a
// 16-bit count, then the bytes). Every value -1 and the bytes empty when
// reset.
#include <cstdint>

#include "corvex/internal/core/BinaryStream.h"
#include "corvex/internal/core/NetworkArray.h"

namespace Corvex {

struct SlotReservationInfo {
    int64_t profileID = -1;
    int32_t team = -1;
    int32_t setting = -1; // carried for the slot manager, not read here
    int32_t race = -1;
    int64_t statGroupID = -1;
    NetworkArray<uint8_t> customBytes;

    void Reset() { *this = SlotReservationInfo(); }
    bool ReadBinary(BinaryStream::ReadStream& stream)
    {
        return stream.ReadInt64(profileID) && stream.ReadInt32(team) && stream.ReadInt32(setting) &&
               stream.ReadInt32(race) && stream.ReadInt64(statGroupID) &&
               stream.ReadArray(customBytes, 1, [&](uint8_t& value) { return stream.ReadUInt8(value); });
    }
    bool WriteBinary(BinaryStream::WriteStream& stream) const
    {
        return stream.WriteInt64(profileID) && stream.WriteInt32(team) && stream.WriteInt32(setting) &&
               stream.WriteInt32(race) && stream.WriteInt64(statGroupID) &&
               stream.WriteArray(customBytes, [&](uint8_t value) { return stream.WriteUInt8(value); });
    }
};

} // namespace Corvex
