/*
 * Builds, serializes, judges and stores the record that travels with a request to join a session.
 * On the joining side, FillJoinCustomData gathers the station, its one player and the statistics,
 * and ToBytes flattens them. On the host, FromBytes rebuilds the record and ValidateJoin runs
 * DecideJoin on it, then StoreJoinCustomData copies the accepted claims into the caches. That
 * order matters, because storing does not repeat the checks of the decision. These functions keep
 * no state of their own between calls; all of it sits in the arguments.
 */
#include "corvex/internal/core/JoinCustomData.h"

#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "corvex/internal/core/PartyStatsCaches.h"
#include "corvex/internal/core/ServiceCaches.h"

namespace Corvex {

namespace {

// The fewest bytes one list element's binary form takes, so that a count
// is checked against what is left before the list grows.
constexpr uint32_t kMinUserStatsSize = ProfileInfo::kFullMinBinarySize + 2;
// The sums follow the fields' fixed widths plus two bytes for a count or length, giving 12 here
// and 30 for a reservation. With 100 bytes left, a claimed count of 9 parties needs at least 108
// and cannot be genuine. A minimum set above the true smallest form would reject valid lists, so
// keep these in step with the element formats.
constexpr uint32_t kMinPartyStatsSize = 8 + 2 + 2;
constexpr uint32_t kMinReservationSize = 8 + 4 + 4 + 4 + 8 + 2;

// Returns a pointer into the caller's list, so it must not outlive that list or a change to it. A
// null list counts as having no entry, and with duplicate profiles the first one wins.
const JoinProfileValues* JoinEntryOf(const NetworkArray<JoinProfileValues>* list, int64_t profileId)
{
    if (list == nullptr) return nullptr;
    for (const JoinProfileValues& entry : *list) {
        if (entry.profileId == profileId) return &entry;
    }
    return nullptr;
}

// Follows the same rules as JoinEntryOf; both building and storing use it to find the joining
// player's own reservation.
const SlotReservationInfo* JoinReservationOf(const NetworkArray<SlotReservationInfo>* list, int64_t profileId)
{
    if (list == nullptr) return nullptr;
    for (const SlotReservationInfo& reservation : *list) {
        if (reservation.profileID == profileId) return &reservation;
    }
    return nullptr;
}

} // namespace

// The read order is the wire order and must mirror WriteBinary. The chain stops at the first
// failed read, which leaves the later values as they were.
bool JoinProfileValues::ReadBinary(BinaryStream::ReadStream& stream)
{
    return stream.ReadInt64(profileId) && stream.ReadInt32(values[0]) && stream.ReadInt32(values[1]) &&
           stream.ReadInt32(values[2]) && stream.ReadInt32(values[3]);
}

bool JoinProfileValues::WriteBinary(BinaryStream::WriteStream& stream) const
{
    return stream.WriteInt64(profileId) && stream.WriteInt32(values[0]) && stream.WriteInt32(values[1]) &&
           stream.WriteInt32(values[2]) && stream.WriteInt32(values[3]);
}

// Must cover every field: FillJoinCustomData and FromBytes start here so that a reused record
// carries nothing over from an earlier joiner, such as a password or a granted permission.
void JoinCustomData::Reset()
{
    station.Clear();
    password.Clear();
    statistics.Clear();
    groupStatistics.Clear();
    pings.Clear();
    statisticsMatchPermission = false;
    reservations.Clear();
}

// Does not reset first, so a caller reading into a used record should go through FromBytes. The &&
// chain fixes the field order and stops at the first failure; a field added here has to be added
// at the same place in WriteBinary, or everything after it is misread.
bool JoinCustomData::ReadBinary(BinaryStream::ReadStream& stream)
{
    return station.ReadBinary(true, stream) && stream.ReadWString(password) &&
           stream.ReadArray(statistics, kMinUserStatsSize,
                            [&](UserStats& stats) { return stats.ReadBinary(stream); }) &&
           stream.ReadArray(groupStatistics, kMinPartyStatsSize,
                            [&](PartyStats& party) { return party.ReadBinary(stream); }) &&
           stream.ReadArray(pings, JoinProfileValues::kBinarySize,
                            [&](JoinProfileValues& entry) { return entry.ReadBinary(stream); }) &&
           stream.ReadBool(statisticsMatchPermission) &&
           stream.ReadArray(reservations, kMinReservationSize,
                            [&](SlotReservationInfo& reservation) { return reservation.ReadBinary(stream); });
}

bool JoinCustomData::WriteBinary(BinaryStream::WriteStream& stream) const
{
    return station.WriteBinary(true, stream) && stream.WriteWString(password) &&
           stream.WriteArray(statistics, [&](const UserStats& stats) { return stats.WriteBinary(stream); }) &&
           stream.WriteArray(groupStatistics, [&](const PartyStats& party) { return party.WriteBinary(stream); }) &&
           stream.WriteArray(pings, [&](const JoinProfileValues& entry) { return entry.WriteBinary(stream); }) &&
           stream.WriteBool(statisticsMatchPermission) &&
           stream.WriteArray(reservations,
                             [&](const SlotReservationInfo& reservation) { return reservation.WriteBinary(stream); });
}

bool JoinCustomData::FromBytes(const NetworkArray<uint8_t>& bytes)
{
    Reset();
    NetworkArray<char> buffer;
    // The stream reads chars, so the bytes are copied over unchanged. Empty input skips the copy
    // and reaches ReadBinary with nothing to read.
    if (!bytes.IsEmpty() && !buffer.Append(reinterpret_cast<const char*>(bytes.begin()), bytes.Count())) return false;
    BinaryStream::ReadStream stream(buffer);
    return ReadBinary(stream);
}

bool JoinCustomData::ToBytes(NetworkArray<uint8_t>& bytes) const
{
    bytes.Clear();
    BinaryStream::WriteStream stream;
    if (!WriteBinary(stream)) return false;
    const auto* written = reinterpret_cast<const uint8_t*>(stream.GetData());
    // A stream without data is not an error and leaves the output empty; a failed append clears
    // it, so the caller never sees half a record.
    if (written != nullptr && !bytes.Append(written, stream.GetSize())) {
        bytes.Clear();
        return false;
    }
    return true;
}

const char* JoinRefusalText(uint8_t code)
{
    switch (code) {
    case kJoinPasswordMismatch: return "password mismatch";
    case kJoinMultiplePlayers: return "unable to handle multiple players per station!";
    case kJoinNoSlotForReservations: return "no slot available for this user and slot reservations";
    case kJoinPlayerAlreadyInGame: return "same player already exists in game";
    // An ignored player is told the same as a duplicate one, so that the
    // refusal does not reveal the host's ignore list.
    case kJoinPlayerIgnored: return "same player already exists in game";
    case kJoinNotJoinable: return "match is not joinable";
    case kJoinCorruptData: return "stream failure - corrupt data";
    case kJoinStatisticsMatchRefused: return "not joinable, can't join stats reporting match";
    default: return "";
    }
}

void SetJoinRefusal(PartySessionReason& refusal, uint8_t code)
{
    refusal.code = code;
    refusal.text = JoinRefusalText(code);
}

// The first failing check decides the code, so reordering changes what the joiner is told: a wrong
// password on a match that is also closed gives 100, not 112. The plain comparisons run before the
// questions put to JoinCheck.
bool DecideJoin(const JoinCustomData& data, const JoinMatchFacts& match, JoinCheck& check, PartySessionReason& refusal)
{
    refusal = PartySessionReason();
    const WideString empty;
    // Both arms are named objects, so the reference binds without copying the password. With no
    // match password set, a joiner who sends one is refused as well.
    const WideString& password = match.password != nullptr ? *match.password : empty;
    if (!(data.password == password)) {
        SetJoinRefusal(refusal, kJoinPasswordMismatch);
        return false;
    }
    // Report type 0 alone demands the permission; any other type passes whatever the joiner sent.
    if (match.statsReportType == 0 && !data.statisticsMatchPermission) {
        SetJoinRefusal(refusal, kJoinStatisticsMatchRefused);
        return false;
    }
    if (!match.joinable) {
        SetJoinRefusal(refusal, kJoinNotJoinable);
        return false;
    }
    // Zero players are refused here as well as two or more. The players[0] access further down
    // relies on this check.
    if (data.station.players.Count() != 1) {
        SetJoinRefusal(refusal, kJoinMultiplePlayers);
        return false;
    }
    if (!check.CanPlaceReservations(data.reservations)) {
        SetJoinRefusal(refusal, kJoinNoSlotForReservations);
        return false;
    }
    for (const PlayerInfo& player : data.station.players) {
        if (check.HoldsSlot(player.profile.profileId)) {
            SetJoinRefusal(refusal, kJoinPlayerAlreadyInGame);
            return false;
        }
    }
    // An automatch join is admitted at this point, before the ignore list is consulted.
    if (match.automatch) return true;
    if (check.IsIgnored(data.station.players[0].profile.profileId)) {
        SetJoinRefusal(refusal, kJoinPlayerIgnored);
        return false;
    }
    return true;
}

// Adds exactly one player, which is what DecideJoin requires. Null inputs are skipped, leaving the
// matching list empty or the player's fields at their defaults.
void FillJoinCustomData(const JoinBuildInput& input, JoinCustomData& data)
{
    data.Reset();
    data.password = input.password;
    data.statisticsMatchPermission = input.statisticsMatchPermission;
    if (input.reservations != nullptr) data.reservations = *input.reservations;
    data.station.stationId = input.localPeerId;
    data.station.wideText = input.stationName;
    if (input.groupStatistics != nullptr) data.groupStatistics.PushBack(*input.groupStatistics);

    PlayerInfo player;
    player.profile = input.profile;
    player.stationId = input.localPeerId;
    if (const JoinProfileValues* ranking = JoinEntryOf(input.rankings, input.profile.profileId)) {
        // The 64-bit value is joined from two halves: values[0] = 5 and values[1] = 1 give
        // 4294967301.
        player.value64 = ranking->RankingValue();
        player.value32 = ranking->Ranking();
    }
    player.unsignedValue = 0xFFFFFFFFu; // no slot asked for
    if (const SlotReservationInfo* reservation = JoinReservationOf(input.reservations, input.profile.profileId)) {
        player.nestedValues[0] = reservation->team;
        player.nestedValues[1] = reservation->setting;
        player.nestedValues[2] = reservation->race;
        player.bytes = reservation->customBytes;
    }
    if (input.statistics != nullptr) data.statistics.PushBack(*input.statistics);
    if (input.pings != nullptr) data.pings = *input.pings;
    // Appended last because the list takes the player as it stands; anything set on the local
    // afterwards would not reach the record.
    data.station.players.PushBack(player);
}

void StoreJoinCustomData(const JoinCustomData& data, const NetworkArray<int64_t>& localProfileIds,
                         const JoinCacheTargets& caches)
{
    const NetworkArray<PlayerInfo>& players = data.station.players;
    const auto isStationPlayer = [&](int64_t profileId) {
        // An unset ID must not match, or statistics without a profile would pair with a player
        // that has none.
        if (profileId == -1) return false;
        for (const PlayerInfo& player : players) {
            if (player.profile.profileId == profileId) return true;
        }
        return false;
    };
    if (caches.profiles != nullptr) {
        for (const UserStats& stats : data.statistics) {
            if (isStationPlayer(stats.profile.profileId)) UpdateProfileCaches(*caches.profiles, stats.profile);
        }
    }
    if (caches.groupStatistics != nullptr && !players.IsEmpty()) {
        // The group is taken from the first player's reservation. Without a reservation, or with a
        // group of -1, no group statistics are stored, however many the record carries.
        const SlotReservationInfo* own = JoinReservationOf(&data.reservations, players[0].profile.profileId);
        for (const PartyStats& party : data.groupStatistics) {
            if (own != nullptr && own->statGroupID != -1 && party.statGroupID == own->statGroupID)
                caches.groupStatistics->StoreParty(party);
        }
    }
    if (caches.pings != nullptr) {
        for (const JoinProfileValues& entry : data.pings) {
            bool local = false;
            // Pings measured to other stations are dropped, since they say nothing about the
            // distance to this one.
            for (int64_t profileId : localProfileIds) local = local || profileId == entry.profileId;
            if (!local) continue;
            const int32_t ms = entry.PingMilliseconds();
            // Clamped before narrowing to 16 bits, which could otherwise wrap: 40000 becomes
            // 32767, and any negative value becomes -1.
            const int16_t ping = static_cast<int16_t>(ms < 0 ? -1 : (ms > INT16_MAX ? INT16_MAX : ms));
            for (const PlayerInfo& player : players) {
                if (player.profile.profileId != -1) caches.pings->StorePing(player.profile.profileId, ping);
            }
        }
    }
}

bool ValidateJoin(const JoinCustomData& data, bool offline, bool host, const JoinMatchFacts& match, JoinCheck& check,
                  const NetworkArray<int64_t>& localProfileIds, const JoinCacheTargets& caches,
                  PartySessionReason& refusal)
{
    // Returns before the refusal is reset, so an offline caller finds it untouched, while a
    // station that is not the host gets it emptied.
    if (offline) return true;
    refusal = PartySessionReason();
    if (!host) return true;
    if (!DecideJoin(data, match, check, refusal)) return false;
    StoreJoinCustomData(data, localProfileIds, caches);
    return true;
}

WideString GetStationName()
{
    char name[256] = {};
    // One byte is held back and set to zero afterwards, because gethostname need not terminate a
    // name it had to cut short.
    if (gethostname(name, sizeof name - 1) != 0) return WideString();
    name[sizeof name - 1] = '\0';
    const NarrowString narrow(name, static_cast<uint32_t>(std::strlen(name)));
    WideString wide;
    if (!narrow.ToWide(wide)) return WideString();
    return wide;
}

} // namespace Corvex
