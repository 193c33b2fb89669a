#pragma once
// Corvex::JoinCustomData: what a joining station sends with its join
// request, and what the stations the session asks decode to decide.
// Binary form: the station (ID, name, players, ping), the password, the
// players' statistics, the group statistics, the ping entries, the
// statistics-match permission, the slot reservations.
#include <cstdint>

#include "corvex/internal/core/BinaryStream.h"
#include "corvex/internal/core/LeaderboardRecords.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/SlotReservationInfo.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

// A measured ping of a profile; the last value is the ping in milliseconds.
struct JoinPingEntry {
    int64_t profileId = -1;
    int32_t values[4] = {0, 0, 0, 0};
};

struct JoinCustomData {
    StationInfo station;
    WideString password;
    NetworkArray<UserStats> statistics;
    NetworkArray<PartyStats> groupStatistics;
    NetworkArray<JoinPingEntry> pings;
    bool statsMatchPermission = false;
    NetworkArray<SlotReservationInfo> reservations;

    void Reset() { *this = JoinCustomData(); }
    // False on a stream failure (too few bytes, a count beyond them).
    bool ReadBinary(BinaryStream::ReadStream& stream);
    bool WriteBinary(BinaryStream::WriteStream& stream) const;
};

} // namespace Corvex
