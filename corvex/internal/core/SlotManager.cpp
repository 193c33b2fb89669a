/*
 * Seats a session's players in the slots of its match advertisement and turns those slots into a
 * compact text and back. UpdateSlotInfo is the centre on the host: it releases slots that no
 * longer suit their players, places players through FindFreeSlot and AssignPlayerToSlot, seats the
 * host, kicks stations left without a seat and sweeps stale occupants. Profile id -1 stands for
 * nobody throughout, both as occupant and as reservation holder, so the searches refuse it.
 * Reservations live in the slots themselves, while swap requests are held by the manager and
 * dropped once one of their players is seated anew. The text form is a version, a count and the
 * slot records, deflated when that works and then Base64 encoded; the reader undoes these steps in
 * reverse.
 */
#include "corvex/internal/core/SlotManager.h"

#include <cstring>
#include <zlib.h>

#include "corvex/internal/core/Base64.h"
#include "corvex/internal/core/BinaryStream.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/WorldwideLeaderboardService.h"

namespace Corvex {

namespace {

// Stored in a player's unsignedValue when it asks for no slot. UpdateSlotInfo casts that field to
// int32_t, where this value becomes -1.
constexpr uint32_t kNoRequestedSlot = 0xFFFFFFFFu;

// With 8 slots, 0 to 7 pass and -1 and 8 fail. The public methods rely on this before they index
// the array.
bool InRange(const NetworkArray<SlotInfo>& slots, int32_t index)
{
    return index >= 0 && static_cast<uint32_t>(index) < slots.Count();
}

// States 1 to 4 are closed to a player, whatever else holds.
bool IsClosedState(int32_t state)
{
    return state >= 1 && state <= 4;
}

// Gives the first slot the profile occupies, or -1. Empty slots carry -1 as their occupant, so
// without the guard a search for -1 would report an empty slot as held.
int32_t SlotOfProfile(const NetworkArray<SlotInfo>& slots, int64_t profileId)
{
    if (profileId == -1) return -1;
    for (uint32_t i = 0; i < slots.Count(); ++i) {
        if (slots[i].occupant.profileId == profileId) return static_cast<int32_t>(i);
    }
    return -1;
}

// The pointer leads into the match's own station records, so writes through it change the session.
// It must not be kept across a call that can move those records; SeatHost looks its player up
// again for that reason.
PlayerInfo* FindPlayer(MatchInfo& match, int64_t profileId)
{
    if (profileId == -1) return nullptr;
    for (StationInfo& station : match.stations) {
        for (PlayerInfo& player : station.players) {
            if (player.profile.profileId == profileId) return &player;
        }
    }
    return nullptr;
}

const StationInfo* FindStationOfPlayer(const MatchInfo& match, int64_t profileId)
{
    if (profileId == -1) return nullptr;
    for (const StationInfo& station : match.stations) {
        for (const PlayerInfo& player : station.players) {
            if (player.profile.profileId == profileId) return &station;
        }
    }
    return nullptr;
}

// The order of nestedValues is team, second setting, race. GiveSettings writes the same order, and
// AssignPlayerToSlot reads the indices directly, so the three must change together.
SlotSettings SettingsOf(const PlayerInfo& player)
{
    SlotSettings settings;
    settings.team = player.nestedValues[0];
    settings.secondSetting = player.nestedValues[1];
    settings.race = player.nestedValues[2];
    settings.data = player.bytes;
    return settings;
}

// Overwrites all four settings, unset ones included. What a slot then takes from them is decided
// in AssignPlayerToSlot, which passes over -1 and empty bytes.
void GiveSettings(PlayerInfo& player, const SlotSettings& settings)
{
    player.nestedValues[0] = settings.team;
    player.nestedValues[1] = settings.secondSetting;
    player.nestedValues[2] = settings.race;
    player.bytes = settings.data;
}

SlotSettings SettingsOf(const SlotReservationInfo& request)
{
    SlotSettings settings;
    settings.team = request.team;
    settings.secondSetting = request.setting;
    settings.race = request.race;
    settings.data = request.customBytes;
    return settings;
}

// The three fields are reset together; reservationProfileId being -1 is what the other methods
// test for an unreserved slot.
void ClearReservation(SlotInfo& slot)
{
    slot.reservationProfileId = -1;
    slot.reservationValue = -1;
    slot.reservationTime = 0;
}

// The profile holds no slot or exactly this one, the slot is reserved for
// nobody else, and the player may take it.
bool CanReserve(const SlotManager& manager, const NetworkArray<SlotInfo>& slots, int32_t slotIndex,
                const SlotReservationInfo& request)
{
    if (!InRange(slots, slotIndex)) return false;
    const int32_t held = SlotOfProfile(slots, request.profileID);
    // A player seated in slot 2 may reserve slot 2 again but not slot 5, so nobody ties up a
    // second place.
    if (held != -1 && held != slotIndex) return false;
    const int64_t reservedFor = slots[slotIndex].reservationProfileId;
    if (reservedFor != -1 && reservedFor != request.profileID) return false;
    return manager.CanPlayerTakeSlot(slots, slotIndex, request.profileID, SettingsOf(request));
}

// zlib's one-shot uncompress sets up and frees an inflater (its state and
// 32 KiB window) per call; a find reply reads one slot string per
// advertisement, so the main thread keeps one inflater and resets it.
class SlotInflater {
public:
    // When the inflater cannot be set up, m_ready stays false and each later Inflate call refuses
    // its input, with nothing to free at the end.
    SlotInflater() { m_ready = inflateInit(&m_stream) == Z_OK; }
    ~SlotInflater()
    {
        if (m_ready) inflateEnd(&m_stream);
    }
    // A copy would share zlib's internal state, and both destructors would then end the same
    // inflater.
    SlotInflater(const SlotInflater&) = delete;
    SlotInflater& operator=(const SlotInflater&) = delete;

    // As uncompress: true when the input holds one whole zlib stream that
    // fits `capacity` bytes of output.
    bool Inflate(const uint8_t* input, uint32_t length, uint8_t* output, uint32_t capacity, uint32_t& produced)
    {
        // Set before the first exit, so a failed call reports 0 bytes.
        produced = 0;
        // The reset drops whatever the previous call left, including the state after a broken or
        // unfinished stream.
        if (!m_ready || inflateReset(&m_stream) != Z_OK) return false;
        // zlib's input pointer is not const unless configured so, but inflate does not write to
        // its input.
        m_stream.next_in = const_cast<Bytef*>(input);
        m_stream.avail_in = length;
        m_stream.next_out = output;
        m_stream.avail_out = capacity;
        // Z_FINISH asks for the whole stream in one call. Input that is cut short or output that
        // does not fit ends in another code than Z_STREAM_END, so a partial result counts as
        // failure.
        if (inflate(&m_stream, Z_FINISH) != Z_STREAM_END) return false;
        // avail_out has been counted down by the bytes written: with a capacity of 1000 and 400
        // left over, 600 were produced.
        produced = capacity - m_stream.avail_out;
        return true;
    }

private:
    z_stream m_stream{};
    bool m_ready = false;
};

// The output buffer must have room for kReadBufferSize bytes, since that is the capacity given to
// the inflater.
bool InflateSlotBytes(const uint8_t* input, uint32_t length, uint8_t* output, uint32_t& produced)
{
    // Made at a thread's first call and kept until the thread ends. Being per thread, the stream
    // needs no lock.
    static thread_local SlotInflater inflater;
    return inflater.Inflate(input, length, output, SlotManager::kReadBufferSize, produced);
}

} // namespace

void DefaultUpdateSlotRankBehavior::UpdateSlotRank(const SlotInfo& slot, const UserStats&, uint8_t& rankByte,
                                                   int32_t& rankValue)
{
    // Leaving state 2 alone goes with ClearSlot, which also keeps byteValue in that state;
    // AssignPlayerToSlot passes that same field here as the rank byte.
    if (slot.rankCondition == -1 || !slot.IsOccupied() || slot.state == 2) return;
    rankByte = 0;
    rankValue = -1;
}

// The manager starts with a behaviour of its own that restricts nothing and is deleted when it is
// replaced or the manager ends.
SlotManager::SlotManager() : m_behaviorOwned(true), m_behavior(new DefaultSlotBehavior) {}

SlotManager::~SlotManager()
{
    if (m_behaviorOwned) delete m_behavior;
}

// Installs the policy for placements. With `owned` the manager deletes it later, otherwise the
// caller must keep it alive while it is installed. Null is allowed: the placement checks then ask
// nobody, and ownership is forced to false.
void SlotManager::SetSlotBehavior(SlotBehavior* behavior, bool owned)
{
    // Passing the installed behaviour again changes only who owns it. Going on to the delete below
    // would free the very object that is then stored.
    if (behavior == m_behavior) {
        m_behaviorOwned = owned && behavior != nullptr;
        return;
    }
    if (m_behaviorOwned) delete m_behavior;
    m_behavior = behavior;
    m_behaviorOwned = owned && behavior != nullptr;
}

// A duplicate has the same source and the same target; the request id is not compared. A request
// from A to B and one from B to A can therefore be held together.
bool SlotManager::AddSwapRequest(const SwapRequest& request)
{
    for (const SwapRequest& held : m_swapRequests) {
        if (held.sourceProfile.profileId == request.sourceProfile.profileId &&
            held.targetProfile.profileId == request.targetProfile.profileId) {
            NetworkLog("Ignoring duplicate swap request for source = %ws, target = %ws",
                       request.sourceProfile.alias.c_str(), request.targetProfile.alias.c_str());
            return false;
        }
    }
    return m_swapRequests.PushBack(request);
}

// `out` is written only on a match, so it keeps its old content when false is returned.
bool SlotManager::FindSwapRequest(int32_t requestId, SwapRequest& out) const
{
    for (const SwapRequest& held : m_swapRequests) {
        if (held.swapRequestID == requestId) {
            out = held;
            return true;
        }
    }
    return false;
}

void SlotManager::RemoveSwapRequest(int32_t requestId)
{
    for (uint32_t i = 0; i < m_swapRequests.Count();) {
        if (m_swapRequests[i].swapRequestID == requestId) {
            NetworkLog("Removing obsolete swap request id = %u", static_cast<uint32_t>(requestId));
            // The next request moves into index i, so i advances only when nothing was erased;
            // otherwise that request would be skipped.
            m_swapRequests.Erase(m_swapRequests.begin() + i, m_swapRequests.begin() + i + 1);
        } else {
            ++i;
        }
    }
}

// Drops requests in which the player is the source or the target, since a new seat makes the swap
// they describe obsolete.
void SlotManager::RemoveSwapRequestsFor(const ProfileInfo& player)
{
    for (uint32_t i = 0; i < m_swapRequests.Count();) {
        // Refers into the array, so the alias has to be logged before Erase moves or destroys the
        // entry.
        const SwapRequest& held = m_swapRequests[i];
        if (held.sourceProfile.profileId == player.profileId) {
            NetworkLog("Removing obsolete swap request for source user = %ws", held.sourceProfile.alias.c_str());
        } else if (held.targetProfile.profileId == player.profileId) {
            NetworkLog("Removing obsolete swap request for target user = %ws", held.targetProfile.alias.c_str());
        } else {
            ++i;
            continue;
        }
        m_swapRequests.Erase(m_swapRequests.begin() + i, m_swapRequests.begin() + i + 1);
    }
}

// Copies the slot and fills its occupant from the session's cached profile. With an uncached
// profile the result is false, yet `out` already holds the raw slot with its index; with an index
// out of range `out` is untouched.
bool SlotManager::GetSlotInfo(const SlotSession& session, int32_t slotIndex, SlotInfo& out)
{
    const NetworkArray<SlotInfo>& slots = session.Match().advertisement.slots;
    if (!InRange(slots, slotIndex)) return false;
    out = slots[slotIndex];
    out.slotIndex = slotIndex;
    if (!out.IsOccupied()) return true;
    ProfileInfo profile;
    if (!session.GetCachedProfile(out.occupant.profileId, profile)) return false;
    // The cached profile replaces the whole occupant, so the slot's own profile id is kept aside
    // and put back.
    const int64_t profileId = out.occupant.profileId;
    out.occupant = profile;
    out.occupant.profileId = profileId;
    return true;
}

bool SlotManager::GetSlotInfoByProfileID(const SlotSession& session, int64_t profileId, SlotInfo& out)
{
    const int32_t index = SlotOfProfile(session.Match().advertisement.slots, profileId);
    if (index == -1) return false;
    return GetSlotInfo(session, index, out);
}

bool SlotManager::GetSlotsInState(const SlotSession& session, int32_t state, NetworkArray<SlotInfo>& out)
{
    out.Clear();
    const NetworkArray<SlotInfo>& slots = session.Match().advertisement.slots;
    for (uint32_t i = 0; i < slots.Count(); ++i) {
        if (slots[i].state != state) continue;
        SlotInfo copy;
        // The result is ignored on purpose of the listing: a slot whose occupant is not cached is
        // still in the state asked for, and its slotIndex is already set.
        GetSlotInfo(session, static_cast<int32_t>(i), copy);
        out.PushBack(copy);
    }
    return !out.IsEmpty();
}

// The full test for one placement: open state, reservation, occupant, then the installed
// behaviour. The first call also checks the range, so the index is valid for the lines after it.
bool SlotManager::CanPlayerTakeSlot(const NetworkArray<SlotInfo>& slots, int32_t slotIndex, int64_t profileId,
                                    const SlotSettings& settings) const
{
    if (!IsSlotFreeFor(slots, slotIndex, profileId)) return false;
    const int64_t occupant = slots[slotIndex].occupant.profileId;
    // The player's own slot passes, which lets UpdateSlotInfo ask whether a seated player may
    // stay.
    if (occupant != -1 && occupant != profileId) return false;
    return m_behavior == nullptr || m_behavior->CanTakeSlot(slots, slotIndex, settings);
}

// Looks at state and reservation alone; an occupied slot can pass, and CanPlayerTakeSlot adds the
// occupant test.
bool SlotManager::IsSlotFreeFor(const NetworkArray<SlotInfo>& slots, int32_t slotIndex, int64_t profileId)
{
    if (!InRange(slots, slotIndex)) return false;
    const SlotInfo& slot = slots[slotIndex];
    if (IsClosedState(slot.state)) return false;
    return slot.reservationProfileId == -1 || slot.reservationProfileId == profileId;
}

// Searches in three passes: a slot reserved for the player, a slot in the team with the fewest
// filled slots, then any slot it can take. Returns -1 when all three find nothing.
int32_t SlotManager::FindFreeSlot(const NetworkArray<SlotInfo>& slots, int64_t profileId,
                                  const SlotSettings& settings) const
{
    const int32_t count = static_cast<int32_t>(slots.Count());
    for (int32_t i = 0; i < count; ++i) {
        // The -1 test keeps an unreserved slot from counting as reserved for a player without a
        // valid profile.
        if (slots[i].reservationProfileId == profileId && profileId != -1 &&
            CanPlayerTakeSlot(slots, i, profileId, settings)) {
            return i;
        }
    }
    // Team -1 (not set) is balanced like any other team value: a match
    // without teams is one team, and a mixed one keeps its unset slots as
    // a group of their own.
    NetworkArray<int32_t> teams;
    // Runs parallel to `teams`: filled[t] counts the filled slots of teams[t].
    NetworkArray<uint32_t> filled;
    for (const SlotInfo& slot : slots) {
        uint32_t t = 0;
        while (t < teams.Count() && teams[t] != slot.team) ++t;
        if (t == teams.Count()) {
            teams.PushBack(slot.team);
            filled.PushBack(0);
        }
        // State 2 counts as filled even without an occupant. With slots of teams 0, 1, 0, 1 and
        // the first one occupied, filled is {1, 0} and team 1 is chosen, so slot 1 is tried first.
        if (slot.IsOccupied() || slot.state == 2) ++filled[t];
    }
    if (teams.IsEmpty()) return -1;
    uint32_t chosen = 0;
    for (uint32_t t = 1; t < teams.Count(); ++t) {
        // The strict comparison lets the team met first in slot order win a tie.
        if (filled[t] < filled[chosen]) chosen = t;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (slots[i].team == teams[chosen] && CanPlayerTakeSlot(slots, i, profileId, settings)) return i;
    }
    // The least filled team may have no slot this player can take, for example when its free ones
    // are closed or reserved, so the other teams get a turn.
    for (int32_t i = 0; i < count; ++i) {
        if (CanPlayerTakeSlot(slots, i, profileId, settings)) return i;
    }
    return -1;
}

// Empties the seat but keeps what belongs to the slot itself, such as its state, team and race. An
// index out of range is ignored.
void SlotManager::ClearSlot(NetworkArray<SlotInfo>& slots, int32_t slotIndex)
{
    if (!InRange(slots, slotIndex)) return;
    SlotInfo& slot = slots[slotIndex];
    // Read before the occupant is wiped. A reservation for the leaving occupant goes with it,
    // while one for somebody else stays.
    if (slot.reservationProfileId != -1 && slot.reservationProfileId == slot.occupant.profileId) {
        ClearReservation(slot);
    }
    slot.occupant.Clear();
    slot.occupant.profileId = -1;
    slot.value64 = -1;
    slot.boolFlag = false;
    slot.lastValue16 = 0;
    slot.firstValue16 = 0;
    slot.value16 = 0;
    slot.flag = 0;
    // In state 2 the bytes and the rank byte outlive the occupant, as they are not the player's.
    if (slot.state != 2) {
        slot.blob.Clear();
        slot.byteValue = 0;
    }
}

// Writes the player into the slot without checking whether it may sit there or freeing the slot it
// held. Callers do both first, or the profile would occupy two slots.
void SlotManager::AssignPlayerToSlot(SlotSession& session, int32_t slotIndex, PlayerInfo& player)
{
    NetworkArray<SlotInfo>& slots = session.Match().advertisement.slots;
    if (!InRange(slots, slotIndex)) return;
    SlotInfo& slot = slots[slotIndex];
    slot.occupant = player.profile;
    slot.value64 = player.stationId;
    slot.boolFlag = false;
    slot.firstValue16 = 0;
    slot.value16 = 0;
    slot.flag = 0;
    // An unset value leaves the slot's own in place: nested values 1, -1, 3 set the team to 1 and
    // the race to 3 and keep value32.
    if (player.nestedValues[0] != -1) slot.team = player.nestedValues[0];
    if (player.nestedValues[1] != -1) slot.value32 = player.nestedValues[1];
    if (player.nestedValues[2] != -1) slot.rankCondition = player.nestedValues[2];
    if (!player.bytes.IsEmpty()) slot.blob = player.bytes;

    UserStats stats;
    if (player.profile.profileId != -1) session.GetPlayerStats(player.profile.profileId, stats);
    // Comes after the occupant and race are written, because the rank behaviour reads them from
    // the slot.
    session.RankBehavior().UpdateSlotRank(slot, stats, slot.byteValue, slot.secondValue32);

    if (slot.state != 2) {
        const StationInfo* station = FindStationOfPlayer(session.Match(), player.profile.profileId);
        slot.lastValue16 = station != nullptr ? static_cast<int16_t>(station->value16) : 0;
    }
    // The request is used up; left standing, it would be applied again at the next UpdateSlotInfo.
    player.unsignedValue = kNoRequestedSlot;
    RemoveSwapRequestsFor(player.profile);
    ClearReservationsFor(slots, player.profile.profileId);
}

// Exchanges two seated players with the settings each is to carry. It fails before changing
// anything when an index is out of range or an occupant is no player of the match.
bool SlotManager::SwapPlayers(SlotSession& session, int32_t sourceIndex, int32_t targetIndex,
                              const SlotSettings& sourceSettings, const SlotSettings& targetSettings)
{
    MatchInfo& match = session.Match();
    NetworkArray<SlotInfo>& slots = match.advertisement.slots;
    if (!InRange(slots, sourceIndex) || !InRange(slots, targetIndex)) return false;
    // Both players are looked up before the slots are cleared, as clearing wipes the ids used to
    // find them. The pointers lead into the stations, not the slots, so they outlast the clearing.
    PlayerInfo* source = FindPlayer(match, slots[sourceIndex].occupant.profileId);
    PlayerInfo* target = FindPlayer(match, slots[targetIndex].occupant.profileId);
    if (source == nullptr || target == nullptr) return false;
    GiveSettings(*source, sourceSettings);
    GiveSettings(*target, targetSettings);
    ClearSlot(slots, sourceIndex);
    ClearSlot(slots, targetIndex);
    AssignPlayerToSlot(session, sourceIndex, *target);
    AssignPlayerToSlot(session, targetIndex, *source);
    // The state travels with the player: with states 0 and 5 before the swap, the slots hold 5 and
    // 0 after it.
    const int32_t state = slots[sourceIndex].state;
    slots[sourceIndex].state = slots[targetIndex].state;
    slots[targetIndex].state = state;
    return true;
}

bool SlotManager::DirectSwap(SlotSession& session, int32_t firstIndex, int32_t secondIndex)
{
    if (!session.IsHost()) return false;
    const NetworkArray<SlotInfo>& slots = session.Match().advertisement.slots;
    if (!InRange(slots, firstIndex) || !InRange(slots, secondIndex)) return false;
    // These start as default settings, not as the players' current ones. What the behaviour leaves
    // in them is what SwapPlayers gives to the players.
    SlotSettings firstSettings;
    SlotSettings secondSettings;
    if (m_behavior != nullptr) {
        m_behavior->AssignSlot(slots[firstIndex].occupant.profileId, firstIndex, secondIndex, firstSettings);
        m_behavior->AssignSlot(slots[secondIndex].occupant.profileId, secondIndex, firstIndex, secondSettings);
    }
    const bool swapped = SwapPlayers(session, firstIndex, secondIndex, firstSettings, secondSettings);
    // Runs after a refused swap too, so the seating is brought up to date either way.
    UpdateSlotInfo(session);
    return swapped;
}

// Holds a slot for request.profileID in the name of reservingProfileId. A refusal leaves the slots
// as they were, including an earlier reservation of the same profile.
bool SlotManager::ReserveSlot(SlotSession& session, int32_t slotIndex, int64_t reservingProfileId,
                              const SlotReservationInfo& request)
{
    NetworkArray<SlotInfo>& slots = session.Match().advertisement.slots;
    if (!CanReserve(*this, slots, slotIndex, request)) return false;
    // Removes the profile's earlier reservation first, so that it has at most one slot reserved.
    ClearReservationsFor(slots, request.profileID);
    SlotInfo& slot = slots[slotIndex];
    slot.reservationValue = reservingProfileId;
    slot.reservationProfileId = request.profileID;
    // Stored as a signed value; ExpireReservations casts it back to unsigned before comparing,
    // which restores the same deadline.
    slot.reservationTime = static_cast<int32_t>(session.NowSeconds() + kReservationSeconds);
    return true;
}

bool SlotManager::ReserveSlots(SlotSession& session, int64_t reservingProfileId,
                               const NetworkArray<SlotReservationInfo>& requests)
{
    // Reservations are the host's to make; elsewhere the call changes nothing and reports success.
    if (!session.IsHost()) return true;
    // Lapsed reservations would otherwise still block slots in the search below.
    ExpireReservations(session);
    NetworkArray<SlotInfo>& slots = session.Match().advertisement.slots;
    NetworkArray<int64_t> reserved;
    for (const SlotReservationInfo& request : requests) {
        const int32_t found = FindFreeSlot(slots, request.profileID, SettingsOf(request));
        if (found == -1) continue;
        bool placed = ReserveSlot(session, found, reservingProfileId, request);
        // FindFreeSlot does not know the rule that a seated player may reserve only its own slot,
        // so its choice can be refused. Trying the slots in turn then finds the one the player
        // holds, if it qualifies.
        for (int32_t i = 0; !placed && i < static_cast<int32_t>(slots.Count()); ++i) {
            placed = ReserveSlot(session, i, reservingProfileId, request);
        }
        if (!placed) {
            // Takes back the reservations placed earlier in this call before reporting failure.
            for (int64_t profileId : reserved) ClearReservationsFor(slots, profileId);
            return false;
        }
        reserved.PushBack(request.profileID);
    }
    return true;
}

void SlotManager::ClearReservationsFor(NetworkArray<SlotInfo>& slots, int64_t profileId)
{
    // Unreserved slots hold -1, so a profile id of -1 would match them all.
    if (profileId == -1) return;
    for (SlotInfo& slot : slots) {
        if (slot.reservationProfileId == profileId) ClearReservation(slot);
    }
}

// Ends a reservation when its time is over or when the player who made it has left the match.
void SlotManager::ExpireReservations(SlotSession& session)
{
    MatchInfo& match = session.Match();
    const uint32_t now = session.NowSeconds();
    for (SlotInfo& slot : match.advertisement.slots) {
        if (slot.reservationProfileId == -1) continue;
        // The deadline second still counts: with a deadline of 130 the reservation holds at 130
        // and lapses at 131.
        const bool lapsed = now > static_cast<uint32_t>(slot.reservationTime);
        if (lapsed || FindPlayer(match, slot.reservationValue) == nullptr) ClearReservation(slot);
    }
}

// A trial run that writes nothing to the slots. Each request takes the first slot it could
// reserve, and `taken` keeps a later request from counting that slot again.
bool SlotManager::CanPlaceReservations(const SlotSession& session,
                                       const NetworkArray<SlotReservationInfo>& requests) const
{
    const NetworkArray<SlotInfo>& slots = session.Match().advertisement.slots;
    NetworkArray<bool> taken;
    if (!taken.Resize(slots.Count(), false)) return false;
    for (const SlotReservationInfo& request : requests) {
        bool found = false;
        for (uint32_t i = 0; i < slots.Count() && !found; ++i) {
            if (taken[i] || !CanReserve(*this, slots, static_cast<int32_t>(i), request)) continue;
            taken[i] = true;
            found = true;
        }
        if (!found) return false;
    }
    return true;
}

// The order of the passes matters: releasing comes first so that freed slots can be given out, the
// host is seated before anyone is kicked, and the sweep comes last so that it sees the stations
// after the kicks.
void SlotManager::UpdateSlotInfo(SlotSession& session)
{
    if (!session.IsHost()) return;
    MatchInfo& match = session.Match();
    NetworkArray<SlotInfo>& slots = match.advertisement.slots;
    for (uint32_t i = 0; i < slots.Count(); ++i) slots[i].slotIndex = static_cast<int32_t>(i);

    // Release the slots that no longer accept their players.
    for (StationInfo& station : match.stations) {
        for (PlayerInfo& player : station.players) {
            const int32_t held = SlotOfProfile(slots, player.profile.profileId);
            // A held slot fails here when its state was closed, when it is reserved for another
            // profile, or when the behaviour refuses the player's current settings.
            if (held != -1 && !CanPlayerTakeSlot(slots, held, player.profile.profileId, SettingsOf(player))) {
                ClearSlot(slots, held);
            }
        }
    }
    // Place the players that asked for a slot or hold none.
    for (StationInfo& station : match.stations) {
        for (PlayerInfo& player : station.players) {
            const int64_t profileId = player.profile.profileId;
            const SlotSettings settings = SettingsOf(player);
            const int32_t requested = static_cast<int32_t>(player.unsignedValue);
            const int32_t held = SlotOfProfile(slots, profileId);
            // The requested index is not trusted: one beyond the slots fails the range check
            // inside CanPlayerTakeSlot.
            if (requested != -1 && CanPlayerTakeSlot(slots, requested, profileId, settings)) {
                // The old seat is freed before the new one is written. When both are the same
                // slot, it is cleared and filled afresh with the player's current settings.
                if (held != -1) ClearSlot(slots, held);
                AssignPlayerToSlot(session, requested, player);
                continue;
            }
            // A player whose request was refused keeps the slot it has.
            if (held != -1) continue;
            const int32_t found = FindFreeSlot(slots, profileId, settings);
            // Left without a slot for now; the kick pass below finds it again.
            if (found == -1) continue;
            SlotSettings asked = settings;
            // The behaviour sees the choice before it is written and may alter the settings, so
            // the player gets `asked` and not its former ones. The -1 says that it leaves no slot.
            if (m_behavior != nullptr) m_behavior->AssignSlot(profileId, -1, found, asked);
            GiveSettings(player, asked);
            AssignPlayerToSlot(session, found, player);
        }
    }
    SeatHost(session);

    // Kick every station left with a player without a slot, once.
    NetworkArray<int64_t> kicked;
    for (StationInfo& station : match.stations) {
        for (PlayerInfo& player : station.players) {
            if (SlotOfProfile(slots, player.profile.profileId) != -1) continue;
            NetworkLog("Kicking player = %ws - no available slots", player.profile.alias.c_str());
            bool listed = false;
            for (int64_t id : kicked) listed = listed || id == station.stationId;
            // A station with two unseated players is listed once and so gets a single kick.
            if (!listed) kicked.PushBack(station.stationId);
        }
    }
    for (StationInfo& station : match.stations) {
        // Clears refused requests as well, so they are not tried again at the next update.
        for (PlayerInfo& player : station.players) player.unsignedValue = kNoRequestedSlot;
    }
    // Only ids were collected above, so a kick that changes the station list cannot disturb a loop
    // over it.
    for (int64_t stationId : kicked) session.KickStation(stationId, kNoSlotKickReason, kNoSlotKickText);

    // Sweep the slots of those who are no players of the session.
    for (uint32_t i = 0; i < slots.Count(); ++i) {
        if (slots[i].IsOccupied() && FindPlayer(match, slots[i].occupant.profileId) == nullptr) {
            ClearSlot(slots, static_cast<int32_t>(i));
        }
    }
}

// Gives the host a seat when the placing pass found none: first a slot in state 2, which is opened
// for it, otherwise the first slot in state 0, even if somebody sits there.
void SlotManager::SeatHost(SlotSession& session)
{
    // The host is the first player of the host station. This is a lambda because the lookup has to
    // be repeated after SetSlotState.
    auto hostPlayer = [&session]() -> PlayerInfo* {
        for (StationInfo& station : session.Match().stations) {
            if (station.stationId != session.HostStationID()) continue;
            return station.players.IsEmpty() ? nullptr : &station.players[0];
        }
        return nullptr;
    };
    PlayerInfo* host = hostPlayer();
    if (host == nullptr || SlotOfProfile(session.Match().advertisement.slots, host->profile.profileId) != -1) return;
    int32_t chosen = -1;
    NetworkArray<SlotInfo> found;
    if (GetSlotsInState(session, 2, found)) {
        chosen = found[0].slotIndex;
        session.SetSlotState(chosen, 0, 0);
        // That ran a reassignment of its own, which may have moved records.
        host = hostPlayer();
        if (host == nullptr) return;
    } else if (GetSlotsInState(session, 0, found)) {
        chosen = found[0].slotIndex;
    } else {
        // Nothing to seat the host in: it is kicked with the others.
        return;
    }
    NetworkArray<SlotInfo>& slots = session.Match().advertisement.slots;
    // Anyone sitting in the chosen slot loses the seat here, and the kick pass in UpdateSlotInfo
    // then finds that player without a slot.
    ClearSlot(slots, chosen);
    SlotSettings asked = SettingsOf(*host);
    if (m_behavior != nullptr) m_behavior->AssignSlot(host->profile.profileId, -1, chosen, asked);
    GiveSettings(*host, asked);
    AssignPlayerToSlot(session, chosen, *host);
}

// Copies two values of each seated player into its slot. LogMatchStarted prints one of them as the
// ranking, so this has to run first for the log to show current numbers.
void SlotManager::CopyRankings(MatchInfo& match)
{
    for (const StationInfo& station : match.stations) {
        for (const PlayerInfo& player : station.players) {
            const int32_t held = SlotOfProfile(match.advertisement.slots, player.profile.profileId);
            if (held == -1) continue;
            match.advertisement.slots[held].trailingValue64 = player.value64;
            match.advertisement.slots[held].trailingValue32 = player.value32;
        }
    }
}

// Logs the occupied slots and fills `playedWith` with one entry for each, in slot order; the entry
// is 0 when the alias yields no Steam id.
void SlotManager::LogMatchStarted(const NetworkArray<SlotInfo>& slots, NetworkArray<uint64_t>& playedWith)
{
    playedWith.Clear();
    static constexpr char16_t kPrefix[] = u"/steam/";
    // Counts the characters of the prefix without its terminator; the comparison below turns it
    // into 14 bytes.
    constexpr uint32_t kPrefixLength = 7;
    for (uint32_t i = 0; i < slots.Count(); ++i) {
        const SlotInfo& slot = slots[i];
        if (!slot.IsOccupied()) continue;
        NetworkLog("Match Started - %ws, slot = %2d, ranking = %4d",
                   FormatIDWithName(slot.occupant.profileId, slot.occupant.alias).c_str(), static_cast<int32_t>(i),
                   slot.trailingValue32);
        const char16_t* alias = slot.occupant.alias.c_str();
        const uint32_t length = slot.occupant.alias.Length();
        uint64_t steamId = 0;
        // The length is tested first so that memcmp does not read past a shorter alias.
        if (length >= kPrefixLength && std::memcmp(alias, kPrefix, kPrefixLength * sizeof(char16_t)) == 0) {
            for (uint32_t c = kPrefixLength; c < length && alias[c] >= u'0' && alias[c] <= u'9'; ++c) {
                // Builds the number digit by digit and stops at the first other character:
                // "/steam/123" gives 123.
                steamId = steamId * 10 + static_cast<uint64_t>(alias[c] - u'0');
            }
        }
        playedWith.PushBack(steamId);
    }
}

// Writes a four-byte version, a two-byte count and the slot records, then deflates and encodes
// them. `out` is cleared at the start, so it is empty whenever false is returned.
bool SlotManager::GetStringFromSlots(const NetworkArray<SlotInfo>& slots, NarrowString& out)
{
    out.Clear();
    BinaryStream::WriteStream stream;
    bool written = stream.WriteUInt32(kSlotVersion);
    if (slots.Count() > 0xFFFFu) {
        stream.WriteUInt16(0);
        written = false;
    } else {
        written = written && stream.WriteUInt16(static_cast<uint16_t>(slots.Count()));
    }
    for (uint32_t i = 0; written && i < slots.Count(); ++i) written = slots[i].WriteBinary(true, stream);
    if (!written) return false;

    const auto* binary = reinterpret_cast<const uint8_t*>(stream.GetData());
    const uint32_t binarySize = stream.GetSize();
    uint8_t packed[kWriteBufferSize];
    uLongf packedSize = sizeof(packed);
    const uint8_t* bytes = binary;
    uint32_t size = binarySize;
    // If deflating fails, for instance because the result outgrows `packed`, the plain bytes are
    // encoded instead. The reader accepts both forms.
    if (compress2(packed, &packedSize, binary, binarySize, 9) == Z_OK) {
        NetworkLog("SlotManager::GetStringFromSlots: compressed = %d bytes / %d bytes",
                   static_cast<int32_t>(packedSize), static_cast<int32_t>(binarySize));
        bytes = packed;
        size = static_cast<uint32_t>(packedSize);
    }
    // Base64 turns 3 bytes into 4 characters, so 300 bytes need 400. Data that fits `packed` can
    // therefore still be too long for this buffer, which is the failure handled below.
    char text[kWriteBufferSize];
    uint32_t capacity = sizeof(text);
    if (!Base64Encode(bytes, size, text, capacity)) {
        NetworkLog("SlotManager::GetStringFromSlots: %u slots do not fit the slot string", slots.Count());
        return false;
    }
    out.Assign(text, capacity);
    return true;
}

// Use `slots` only when this returns true: it is cleared first, but a failure among the records
// can leave it resized and partly read.
bool SlotManager::GetSlotsFromString(NetworkArray<SlotInfo>& slots, const NarrowString& text)
{
    slots.Clear();
    uint8_t decoded[kReadBufferSize];
    uint32_t decodedSize = sizeof(decoded);
    if (!Base64Decode(text.c_str(), text.Length(), decoded, decodedSize)) return false;

    // Inflating into a fixed buffer is what bounds a string that claims to
    // unpack into more: the inflation is refused, and the decoded bytes are
    // then read as they stand (and fail as a slot string).
    uint8_t inflated[kReadBufferSize];
    uint32_t inflatedSize = 0;
    // False also means the text was never compressed, so it is no error here; the version check
    // decides whether the plain bytes make sense.
    const bool wasCompressed = InflateSlotBytes(decoded, decodedSize, inflated, inflatedSize);
    NetworkArray<char> buffer;
    const bool copied = wasCompressed ? buffer.Append(reinterpret_cast<const char*>(inflated), inflatedSize)
                                      : buffer.Append(reinterpret_cast<const char*>(decoded), decodedSize);
    if (!copied) return false;
    BinaryStream::ReadStream stream(buffer);
    uint32_t version = 0;
    if (!stream.ReadUInt32(version)) {
        NetworkLog("GetSlotsFromString: fail streaming slotVersion");
        return false;
    }
    if (version != kSlotVersion) {
        NetworkLog("GetSlotsFromString : wrong MatchAdvertisementInfo version: %u, expected version: %u", version,
                   kSlotVersion);
        return false;
    }
    constexpr uint32_t kHeaderSize = 4 + 2;
    // Every count is held to what the bytes left can carry, so a forged
    // count allocates nothing beyond the string's own size.
    uint16_t count = 0;
    // The count is read first, which proves that the 6 header bytes exist and keeps the
    // subtraction from wrapping. If a record took at least 20 bytes, a buffer of 106 would leave
    // 100 and allow a count of 5 but not 6.
    bool read = stream.ReadUInt16(count) &&
                uint64_t(count) * SlotInfo::kMinBinarySize <= buffer.Count() - kHeaderSize &&
                slots.Resize(count, SlotInfo());
    // Stops at the first record that cannot be read.
    for (uint32_t i = 0; read && i < count; ++i) read = slots[i].ReadBinary(true, stream);
    if (!read) {
        NetworkLog("GetSlotsFromString: fail streaming slots");
        return false;
    }
    return true;
}

// Null is read as empty text. The length comes from strlen, so the text ends at its first zero
// character.
bool SlotManager::GetSlotsFromString(NetworkArray<SlotInfo>& slots, const char* text)
{
    const char* source = text != nullptr ? text : "";
    return GetSlotsFromString(slots, NarrowString(source, static_cast<uint32_t>(std::strlen(source)), false));
}

// Renumbers the slots and refreshes their occupants from the account's profiles. An occupant that
// cannot be looked up keeps the data it has.
void SlotManager::UpdateSlots(NetworkArray<SlotInfo>& slots, const AccountInterface& account)
{
    for (uint32_t i = 0; i < slots.Count(); ++i) {
        SlotInfo& slot = slots[i];
        slot.slotIndex = static_cast<int32_t>(i);
        if (!slot.IsOccupied()) continue;
        const int64_t profileId = slot.occupant.profileId;
        ProfileInfo profile;
        if (account.GetProfileInfoByID(profileId, profile)) {
            slot.occupant = profile;
        } else {
            NetworkLog("unable to GetSlotInfo for slot[%u]", i);
        }
        // The profile just copied in may carry another id, so the slot's own is put back.
        slot.occupant.profileId = profileId;
    }
}

// True when each occupied slot's profile can be looked up, and so also when no slot is occupied.
bool SlotManager::AreSlotProfilesKnown(const NetworkArray<SlotInfo>& slots, const AccountInterface& account)
{
    bool known = true;
    for (const SlotInfo& slot : slots) {
        if (!slot.IsOccupied()) continue;
        ProfileInfo profile;
        // Every missing one is asked for, not only the first.
        if (!account.GetProfileInfoByID(slot.occupant.profileId, profile)) known = false;
    }
    return known;
}

} // namespace Corvex
