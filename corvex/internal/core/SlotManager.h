#pragma once
// The seating of a party session: which player sits in which slot of the
// match. One SlotManager per session, held by the party's session record;
// it decides only on the host (players send requests, the host answers
// with the next match info). Besides the seating it keeps the session's
// swap requests and its slot behaviour.
//
// The statics at the end build and read the slot string, the text form in
// which an advertisement carries its slots to and from the online service:
// the binary form (version 12, a 16-bit count, the slots), compressed with
// zlib level 9 when that fits 4,096 bytes, then Base64 in at most 4,095
// characters. The reader decodes into 8,192 bytes and inflates into 8,192
// bytes at most, so no string makes it allocate or read more than that.
//
// Slot fields as the seating names them (OnlineRecords.h keeps the wire
// names): value64 station ID, value32 second setting, rankCondition race,
// byteValue rank byte, secondValue32 rank value, firstValue16 spare value,
// value16 ping to occupant, flag spare byte, lastValue16 ping to host, blob
// settings data, boolFlag ready, reservationProfileId reserved for,
// reservationValue reserved by, reservationTime expiry (seconds),
// trailingValue64/trailingValue32 the rankings. A player's requested slot
// index is PlayerInfo::unsignedValue (all ones for none), its settings
// nestedValues (team, second setting, race) and bytes.
//
// Main thread only.
#include <cstdint>

#include "corvex/internal/core/LeaderboardRecords.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/PartyEvents.h"
#include "corvex/internal/core/SlotBehavior.h"
#include "corvex/internal/core/SlotReservationInfo.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

class AccountInterface;

// What the slot manager reads and changes of the session it seats; the
// party service implements it over its session record, tests over a
// scripted match.
class SlotSession {
public:
    virtual ~SlotSession() = default;
    // The session's match info: its slots (advertisement.slots) and its
    // stations, in station order with their players in player order.
    virtual MatchInfo& Match() = 0;
    virtual const MatchInfo& Match() const = 0;
    virtual bool IsHost() const = 0;
    virtual int64_t HostStationID() const = 0;
    // The session's slot-rank behaviour.
    virtual UpdateSlotRankBehavior& RankBehavior() = 0;
    // The profile cache; false when the profile is not in it.
    virtual bool GetCachedProfile(int64_t profileId, ProfileInfo& out) const = 0;
    // The leaderboard service's statistics of a profile; false when none.
    virtual bool GetPlayerStats(int64_t profileId, UserStats& out) = 0;
    // Calendar time in seconds, low 32 bits.
    virtual uint32_t NowSeconds() const = 0;
    // The party's SetSlotState: the new state with the settings unchanged
    // and the given rank byte; it runs its own reassignment.
    virtual void SetSlotState(int32_t slotIndex, int32_t state, uint8_t rankByte) = 0;
    // Kicks a station out of the session (session kick).
    virtual void KickStation(int64_t stationId, int32_t reason, const char* text) = 0;
};

class SlotManager {
public:
    using SwapRequest = PartySwapSlotRequestEvent::Info;

    // The reason and text with which UpdateSlotInfo kicks a station for
    // which no slot is left.
    static constexpr int32_t kNoSlotKickReason = 109;
    static constexpr const char* kNoSlotKickText = "WorldwidePartyService::UpdateSlotInfo - No available slots";
    // How long a reservation lasts, in seconds.
    static constexpr uint32_t kReservationSeconds = 10000;
    // The slot string's version: the MatchAdvertisementInfo version.
    static constexpr uint32_t kSlotVersion = MatchAdvertisementInfo::kVersion;
    // Buffers of the slot string: written into, read into.
    static constexpr uint32_t kWriteBufferSize = 4096;
    static constexpr uint32_t kReadBufferSize = 8192;

    // Starts with an owned DefaultSlotBehavior.
    SlotManager();
    ~SlotManager();
    SlotManager(const SlotManager&) = delete;
    SlotManager& operator=(const SlotManager&) = delete;

    // Deletes the previous behaviour when it was owned; null leaves the
    // manager without one (every slot then accepts).
    void SetSlotBehavior(SlotBehavior* behavior, bool owned);
    SlotBehavior* GetSlotBehavior() const { return m_behavior; }
    bool OwnsSlotBehavior() const { return m_behaviorOwned; }

    // The swap-request list, in insertion order. Add refuses (false, with a
    // log) a request with the source and target of one already held.
    bool AddSwapRequest(const SwapRequest& request);
    bool FindSwapRequest(int32_t requestId, SwapRequest& out) const;
    void RemoveSwapRequest(int32_t requestId);
    void RemoveSwapRequestsFor(const ProfileInfo& player);
    const NetworkArray<SwapRequest>& GetSwapRequests() const { return m_swapRequests; }

    // A copy of a slot with its index set and its occupant's profile from
    // the cache; false out of range, or when the occupant's profile is not
    // cached (the copy is still made).
    static bool GetSlotInfo(const SlotSession& session, int32_t slotIndex, SlotInfo& out);
    static bool GetSlotInfoByProfileID(const SlotSession& session, int64_t profileId, SlotInfo& out);
    // Copies of every slot in `state`, in slot order; true when any.
    static bool GetSlotsInState(const SlotSession& session, int32_t state, NetworkArray<SlotInfo>& out);

    bool CanPlayerTakeSlot(const NetworkArray<SlotInfo>& slots, int32_t slotIndex, int64_t profileId,
                           const SlotSettings& settings) const;
    static bool IsSlotFreeFor(const NetworkArray<SlotInfo>& slots, int32_t slotIndex, int64_t profileId);
    // The slot for a player: a slot reserved for it, else the first
    // takeable slot of the team with the fewest filled slots, else any
    // takeable slot; -1 when none.
    int32_t FindFreeSlot(const NetworkArray<SlotInfo>& slots, int64_t profileId, const SlotSettings& settings) const;
    static void ClearSlot(NetworkArray<SlotInfo>& slots, int32_t slotIndex);
    // Seats `player` (the session's own record, whose requested slot index
    // is reset) in the slot.
    void AssignPlayerToSlot(SlotSession& session, int32_t slotIndex, PlayerInfo& player);
    // Exchanges the occupants of two slots, each with the given settings,
    // and their states; false out of range or when an occupant is not a
    // player of the session.
    bool SwapPlayers(SlotSession& session, int32_t sourceIndex, int32_t targetIndex, const SlotSettings& sourceSettings,
                     const SlotSettings& targetSettings);

    // The host game's swap of two slots: the behaviour's AssignSlot for each
    // player with fresh settings, SwapPlayers with them, the reassignment
    // run. False off the host, out of range, or when SwapPlayers fails; the
    // caller announces the new match info.
    bool DirectSwap(SlotSession& session, int32_t firstIndex, int32_t secondIndex);

    // Reservations a joining party leader makes for its members.
    bool ReserveSlot(SlotSession& session, int32_t slotIndex, int64_t reservingProfileId,
                     const SlotReservationInfo& request);
    bool ReserveSlots(SlotSession& session, int64_t reservingProfileId,
                      const NetworkArray<SlotReservationInfo>& requests);
    static void ClearReservationsFor(NetworkArray<SlotInfo>& slots, int64_t profileId);
    static void ExpireReservations(SlotSession& session);
    bool CanPlaceReservations(const SlotSession& session, const NetworkArray<SlotReservationInfo>& requests) const;

    // The host's reassignment run: release, place, seat the host, kick
    // those left without a slot, sweep.
    void UpdateSlotInfo(SlotSession& session);

    // Copies each player's ranking values into the slot it occupies.
    static void CopyRankings(MatchInfo& match);
    // Logs every occupied slot at the start of a game and hands back the
    // platform IDs of the occupants ("/steam/<decimal>" aliases, else 0).
    static void LogMatchStarted(const NetworkArray<SlotInfo>& slots, NetworkArray<uint64_t>& playedWith);

    // The slot string of `slots`; false (and `out` empty) when it does not
    // fit its buffer.
    static bool GetStringFromSlots(const NetworkArray<SlotInfo>& slots, NarrowString& out);
    // Rebuilds `slots` from a slot string; false on any failure (the slots
    // read so far stay).
    static bool GetSlotsFromString(NetworkArray<SlotInfo>& slots, const NarrowString& text);
    static bool GetSlotsFromString(NetworkArray<SlotInfo>& slots, const char* text);
    // Numbers the slots and fills each occupant's profile from the profile
    // cache; a slot whose profile is not known logs and keeps its ID alone.
    static void UpdateSlots(NetworkArray<SlotInfo>& slots, const AccountInterface& account);
    // True when every occupied slot's player has a cached profile; asking
    // starts the fetch of those that have none.
    static bool AreSlotProfilesKnown(const NetworkArray<SlotInfo>& slots, const AccountInterface& account);

private:
    // Step of UpdateSlotInfo: the host's first player into a slot when it
    // holds none (a state-2 slot opened first, else the first open one).
    void SeatHost(SlotSession& session);

    NetworkArray<SwapRequest> m_swapRequests;
    bool m_behaviorOwned = false;
    SlotBehavior* m_behavior = nullptr;
};

} // namespace Corvex
