/*
 * Builds small matches in memory and lets the slot manager run against them. FakeSlotSession
 * answers from public fields that tests edit directly, so a change to the match, the clock or the
 * host flag shows in the next call. Slots and players are set up separately: AddPlayer puts a
 * player in a station but in no slot, and a slot's occupant need not belong to any station. The
 * profile cache is separate too and has to be filled through its map.
 */
#pragma once
// A scripted session for the slot manager: a match of slots and stations,
// a profile cache and statistics as maps, a clock, and records of the
// state changes and kicks the slot manager asks of the party.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "corvex/internal/core/SlotManager.h"

namespace SlotTest {

// One slot as a test writes it: team, state, occupant (-1 empty).
struct SlotSetup {
    int32_t team = -1;
    int32_t state = 0;
    int64_t occupant = -1;
};

// Slot indices follow the order of the setups: a first entry of {1, 0, 7} makes slot 0 team 1,
// state 0, held by profile 7. Only the occupant's ID is set, not the alias.
inline NetworkArray<Corvex::SlotInfo> MakeSlots(const std::vector<SlotSetup>& setups)
{
    NetworkArray<Corvex::SlotInfo> slots;
    for (const SlotSetup& setup : setups) {
        Corvex::SlotInfo slot;
        slot.team = setup.team;
        slot.state = setup.state;
        slot.occupant.profileId = setup.occupant;
        slots.PushBack(slot);
    }
    return slots;
}

inline Corvex::PlayerInfo MakePlayer(int64_t profileId, int64_t stationId)
{
    Corvex::PlayerInfo player;
    player.profile.profileId = profileId;
    // Only IDs 1 and 2 have aliases of their own; all others share "player", so tests can't tell
    // those apart by alias.
    player.profile.alias = Corvex::WideString(profileId == 1 ? u"one" : profileId == 2 ? u"two" : u"player");
    player.stationId = stationId;
    return player;
}

// Records every call and answers with the occupant's profile ID as rank.
class RecordingRankBehavior final : public Corvex::UpdateSlotRankBehavior {
public:
    void UpdateSlotRank(const Corvex::SlotInfo& slot, const Corvex::UserStats& stats, uint8_t& rankByte,
                        int32_t& rankValue) override
    {
        // Both lists grow by one per call, so equal positions show which occupant was ranked with
        // whose statistics.
        calls.push_back(slot.occupant.profileId);
        statProfiles.push_back(stats.profile.profileId);
        rankByte = 9;
        // Narrowed to 32 bits, so test profile IDs should fit that range to come back unchanged.
        rankValue = static_cast<int32_t>(slot.occupant.profileId);
    }
    std::vector<int64_t> calls;
    std::vector<int64_t> statProfiles;
};

class FakeSlotSession final : public Corvex::SlotSession {
public:
    Corvex::MatchInfo& Match() override { return match; }
    const Corvex::MatchInfo& Match() const override { return match; }
    bool IsHost() const override { return host; }
    int64_t HostStationID() const override { return hostStationId; }
    Corvex::UpdateSlotRankBehavior& RankBehavior() override { return ranks; }
    bool GetCachedProfile(int64_t profileId, Corvex::ProfileInfo& out) const override
    {
        const auto found = profiles.find(profileId);
        if (found == profiles.end()) return false;
        // Fills in the ID and alias alone; other fields of out keep what the caller had there.
        out.profileId = profileId;
        out.alias = Corvex::WideString(found->second.c_str());
        return true;
    }
    bool GetPlayerStats(int64_t profileId, Corvex::UserStats& out) override
    {
        // Only -1, the ID of an empty slot, has no statistics; any other ID succeeds, whether or
        // not it is in the match.
        if (profileId == -1) return false;
        out.profile.profileId = profileId;
        return true;
    }
    uint32_t NowSeconds() const override { return now; }
    void SetSlotState(int32_t slotIndex, int32_t state, uint8_t rankByte) override
    {
        // Logged even if the state stays the same. The index is used unchecked and must be a valid
        // slot.
        stateChanges.push_back(slotIndex);
        match.advertisement.slots[slotIndex].state = state;
        match.advertisement.slots[slotIndex].byteValue = rankByte;
    }
    void KickStation(int64_t stationId, int32_t reason, const char* text) override
    {
        // The three kick lists grow together, so one position describes one kick. The station
        // stays in the match.
        kicks.push_back(stationId);
        kickReasons.push_back(reason);
        kickTexts.push_back(text);
    }

    // Creates the station on first use and reuses it afterwards. The returned reference is to the
    // stored player, so edits through it reach the match. Duplicates are not filtered out.
    Corvex::PlayerInfo& AddPlayer(int64_t stationId, int64_t profileId)
    {
        Corvex::StationInfo* station = nullptr;
        for (Corvex::StationInfo& held : match.stations) {
            if (held.stationId == stationId) station = &held;
        }
        if (station == nullptr) {
            Corvex::StationInfo added;
            added.stationId = stationId;
            // Gives each station a distinct number, such as 30 for station 3; above station 6553
            // the product no longer fits 16 bits and wraps.
            added.value16 = static_cast<uint16_t>(stationId * 10);
            match.stations.PushBack(added);
            // Must point at the stored element: a player added to the local would never reach the
            // match.
            station = &match.stations[match.stations.Count() - 1];
        }
        station->players.PushBack(MakePlayer(profileId, stationId));
        return station->players[station->players.Count() - 1];
    }
    // Returns the first match in station order, or null if no station holds the profile.
    Corvex::PlayerInfo* Player(int64_t profileId)
    {
        for (Corvex::StationInfo& station : match.stations) {
            for (Corvex::PlayerInfo& player : station.players) {
                if (player.profile.profileId == profileId) return &player;
            }
        }
        return nullptr;
    }
    NetworkArray<Corvex::SlotInfo>& Slots() { return match.advertisement.slots; }
    std::vector<int64_t> Occupants() const
    {
        std::vector<int64_t> ids;
        for (const Corvex::SlotInfo& slot : match.advertisement.slots) ids.push_back(slot.occupant.profileId);
        return ids;
    }

    Corvex::MatchInfo match;
    bool host = true;
    int64_t hostStationId = 1;
    RecordingRankBehavior ranks;
    std::map<int64_t, std::u16string> profiles;
    uint32_t now = 1000;
    std::vector<int32_t> stateChanges;
    std::vector<int64_t> kicks;
    std::vector<int32_t> kickReasons;
    std::vector<std::string> kickTexts;
};

} // namespace SlotTest
