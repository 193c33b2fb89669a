#pragma once
// The record a station sends with its request to join a party session, and
// the host's decision on it.
//
// Binary form (little-endian, lists with a 16-bit count), in this order:
//   station              StationInfo (ID, name, players, ping to host)
//   password             wide string
//   statistics           UserStats list
//   group statistics     PartyStats list
//   ping entries         JoinProfileValues list
//   statistics match     bool: the station may join a match that reports
//   reservations         SlotReservationInfo list
// Every list count is checked against the bytes left before it grows, so a
// hostile count allocates nothing. The record comes from another player:
// what it claims is checked (DecideJoin) before anything of it is kept.
//
// Main thread only.
#include <cstdint>

#include "corvex/internal/core/BinaryStream.h"
#include "corvex/internal/core/LeaderboardRecords.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/PartySessionLink.h"
#include "corvex/internal/core/SlotReservationInfo.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

// A profile with four 32-bit values: the shape of both the ranking list and
// the ping entries the advertisement service hands to a join. As a ranking,
// values[0] and values[1] are the low and high halves of the 64-bit
// ranking value and values[3] the 32-bit ranking; as a ping entry,
// values[3] is the ping in milliseconds.
struct JoinProfileValues {
    static constexpr uint32_t kBinarySize = 8 + 4 * 4;

    int64_t profileId = -1;
    int32_t values[4] = {-1, -1, -1, -1};

    int64_t RankingValue() const
    {
        return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(values[1])) << 32) |
                                    static_cast<uint32_t>(values[0]));
    }
    int32_t Ranking() const { return values[3]; }
    int32_t PingMilliseconds() const { return values[3]; }

    bool ReadBinary(BinaryStream::ReadStream& stream);
    bool WriteBinary(BinaryStream::WriteStream& stream) const;
};

struct JoinCustomData {
    StationInfo station;
    WideString password;
    NetworkArray<UserStats> statistics;
    NetworkArray<PartyStats> groupStatistics;
    NetworkArray<JoinProfileValues> pings;
    bool statisticsMatchPermission = false;
    NetworkArray<SlotReservationInfo> reservations;

    void Reset();
    // Fails on running out of bytes (the fields read so far stay); bytes
    // after the record are left to the caller.
    bool ReadBinary(BinaryStream::ReadStream& stream);
    bool WriteBinary(BinaryStream::WriteStream& stream) const;

    // The whole record from bytes: Reset, then ReadBinary.
    bool FromBytes(const NetworkArray<uint8_t>& bytes);
    // The binary form into `bytes` (replaced); false, bytes empty, when a
    // string or list is too long for its form.
    bool ToBytes(NetworkArray<uint8_t>& bytes) const;
};

// The refusal codes, in the order the host checks them (108, the station
// count, is decided after the statistics and joinable checks; 113 by the
// connection callback before any of these).
enum JoinRefusalCode : uint8_t {
    kJoinPasswordMismatch = 100,
    kJoinMultiplePlayers = 108,
    kJoinNoSlotForReservations = 109,
    kJoinPlayerAlreadyInGame = 110,
    kJoinPlayerIgnored = 111,
    kJoinNotJoinable = 112,
    kJoinCorruptData = 113,
    kJoinStatisticsMatchRefused = 114,
};
// The text sent with a refusal code; "" for a code not listed above.
const char* JoinRefusalText(uint8_t code);
// Fills the refusal (the reason the session layer sends to the refused
// peer) with the code and its text.
void SetJoinRefusal(PartySessionReason& refusal, uint8_t code);

// What the host knows of its match when it decides on a joiner. The three
// questions are asked only when their check is reached.
class JoinCheck {
public:
    virtual ~JoinCheck() = default;
    // Whether all the reservations could be placed now.
    virtual bool CanPlaceReservations(const NetworkArray<SlotReservationInfo>& reservations) = 0;
    // Whether the profile already sits in a slot.
    virtual bool HoldsSlot(int64_t profileId) = 0;
    // Whether the profile is on the host's own ignore list.
    virtual bool IsIgnored(int64_t profileId) = 0;
};

struct JoinMatchFacts {
    const WideString* password = nullptr; // the session's; null reads as empty
    int32_t statsReportType = 2;          // 0: the match reports statistics
    bool joinable = true;
    bool automatch = false;
};

// The host's checks, in their fixed order: password (100), statistics
// match (114), joinable (112), then with exactly one player reservations
// (109), a slot already held (110), the ignore list (111, skipped for an
// automatch match), and otherwise the player count (108). True admits;
// false fills the refusal. The refusal is emptied (reset) first.
bool DecideJoin(const JoinCustomData& data, const JoinMatchFacts& match, JoinCheck& check, PartySessionReason& refusal);

// The joining station's part of the record, as BuildJoinCustomData fills
// it from what the party and the caches supply: the station (the local
// peer ID, the computer's name and the one joining player), the password,
// the permission, a copy of the reservations and the pings, and the
// statistics that were found.
struct JoinBuildInput {
    uint8_t localPeerId = 0;
    WideString stationName;
    WideString password;
    ProfileInfo profile; // the joining profile, as the profile cache has it
    bool statisticsMatchPermission = false;
    const NetworkArray<SlotReservationInfo>* reservations = nullptr;
    const NetworkArray<JoinProfileValues>* rankings = nullptr;
    const NetworkArray<JoinProfileValues>* pings = nullptr;
    const UserStats* statistics = nullptr;       // the joining profile's, when known
    const PartyStats* groupStatistics = nullptr; // its reservation's stat group's, when known
};
// Resets `data` and fills it from `input`. The player's ranking values come
// from the ranking entry of its profile (-1 without one), its slot
// settings from its reservation (unset without one), its requested slot is
// -1.
void FillJoinCustomData(const JoinBuildInput& input, JoinCustomData& data);

class PartyStatsCache;
class PingCache;
class ProfileInfoByIDCache;

// The caches an admitted station's record is stored in; a null cache is
// skipped.
struct JoinCacheTargets {
    ProfileInfoByIDCache* profiles = nullptr; // with its by-name sibling
    PartyStatsCache* groupStatistics = nullptr;
    PingCache* pings = nullptr;
};
// Stores what an admitted station brings, on the host only. Everything in
// the record is the joiner's claim, so it is kept only where it speaks of
// the joiner itself: the profiles of the statistics that belong to the
// station's players, the group statistics of the stat group the joining
// player reserved with, and, for each ping entry measured to one of
// `localProfileIds`, that ping as every station player's valid entry.
void StoreJoinCustomData(const JoinCustomData& data, const NetworkArray<int64_t>& localProfileIds,
                         const JoinCacheTargets& caches);

// The whole decision of a station the session asks about a joiner: a
// match without the online service (`offline`) admits at once; a station
// that does not host the session admits and keeps nothing; the host runs
// DecideJoin and, only when it admits, stores the record's own claims
// (StoreJoinCustomData). Keeping nothing before the checks, and nothing
// anywhere but at the host, means a refused or merely watched joiner
// cannot write into any station's caches.
bool ValidateJoin(const JoinCustomData& data, bool offline, bool host, const JoinMatchFacts& match, JoinCheck& check,
                  const NetworkArray<int64_t>& localProfileIds, const JoinCacheTargets& caches,
                  PartySessionReason& refusal);

// The computer's host name as a station name (at most 255 bytes, empty
// when the system has none).
WideString GetStationName();

} // namespace Corvex
