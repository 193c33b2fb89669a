/*
 * Turns a player's wish for a slot into either a new seating or a swap between two players.
 * HandleSlotRequest records the wish on the player and lets the slot manager reassign, or, when
 * another player holds the slot and both could change places, stores a swap request and sends it
 * on. HandleSwapSlotReply finds that request by its ID, runs ProcessSwapRequest on acceptance or
 * drops the request on refusal, and passes the answer to the asking player's station. A changed
 * seating goes through UpdateSlotInfo first and MatchInfoChanged second.
 */
#include "corvex/internal/core/SlotRequests.h"

#include <cstdio>

#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/ServiceCaches.h"

namespace Corvex {

namespace {

// Aliases are chosen by other players: logged without control characters
// and cut, so that no name can forge or flood a log line.
NarrowString LoggableAlias(const ProfileInfo& profile)
{
    return LoggableProfileName(profile.alias);
}

// Returns the session's own record, not a copy, so what HandleSlotRequest writes through the
// pointer is there when UpdateSlotInfo runs.
PlayerInfo* RequestingPlayer(MatchInfo& match, int64_t profileId)
{
    // -1 stands for no profile; without this test it would match a player record whose own profile
    // ID is -1.
    if (profileId == -1) return nullptr;
    for (StationInfo& station : match.stations) {
        for (PlayerInfo& player : station.players) {
            if (player.profile.profileId == profileId) return &player;
        }
    }
    return nullptr;
}

// The same search, but it yields the station, whose ID the two Deliver calls need.
const StationInfo* StationOfRequester(const MatchInfo& match, int64_t profileId)
{
    if (profileId == -1) return nullptr;
    for (const StationInfo& station : match.stations) {
        for (const PlayerInfo& player : station.players) {
            if (player.profile.profileId == profileId) return &station;
        }
    }
    return nullptr;
}

bool SlotIndexInRange(const NetworkArray<SlotInfo>& slots, int32_t index)
{
    return index >= 0 && static_cast<uint32_t>(index) < slots.Count();
}

} // namespace

// Splits the 64-bit ID into two halves of eight hex digits: 4294967298 (0x100000002) gives
// "[00000001:00000002 name]", and -1 gives ffffffff twice.
NarrowString FormatProfileInfo(const ProfileInfo& profile)
{
    const uint64_t id = static_cast<uint64_t>(profile.profileId);
    // Brackets, digits, colon, space and terminator take 21 bytes, so 64 leaves room beside the
    // name; snprintf cuts a longer text instead of overrunning.
    char text[64 + kMaxProfileNameBytes];
    std::snprintf(text, sizeof text, "[%08x:%08x %s]", static_cast<uint32_t>(id >> 32), static_cast<uint32_t>(id),
                  LoggableAlias(profile).c_str());
    return NarrowString(text);
}

void HandleSlotRequest(SlotRequestParty& party, int64_t profileId, int32_t requestedIndex, const SlotSettings& settings)
{
    SlotSession& session = party.Session();
    MatchInfo& match = session.Match();
    PlayerInfo* player = RequestingPlayer(match, profileId);
    if (player == nullptr) return;
    const StationInfo* station = StationOfRequester(match, profileId);

    SlotInfo held;
    // The result is not tested: whether the copy is occupied decides if the player holds a slot,
    // and heldIndex is -1 otherwise.
    SlotManager::GetSlotInfoByProfileID(session, profileId, held);
    const int32_t heldIndex = held.IsOccupied() ? held.slotIndex : -1;
    SlotInfo wanted;
    // Here the result counts: an index of -1 or past the last slot, or an occupant missing from
    // the profile cache, rules out a swap.
    const bool wantedKnown = SlotManager::GetSlotInfo(session, requestedIndex, wanted);
    const int64_t otherId = wanted.occupant.profileId;

    const NetworkArray<SlotInfo>& slots = match.advertisement.slots;
    // Each slot must accept the other player. When the player in slot 2 asks for slot 5, slot 2 is
    // tested for the occupant of 5 and slot 5 for the asker. If one condition fails, for instance
    // because slot 5 is empty, the request takes the plain path below.
    const bool swap = heldIndex != -1 && station != nullptr && SlotManager::IsSlotFreeFor(slots, heldIndex, otherId) &&
                      wantedKnown && otherId != -1 && otherId != profileId &&
                      SlotManager::IsSlotFreeFor(slots, requestedIndex, profileId);
    if (swap) {
        NetworkLog("Sending swap request to %s on behalf of %s.", FormatProfileInfo(wanted.occupant).c_str(),
                   FormatProfileInfo(held.occupant).c_str());
        SlotManager::SwapRequest request;
        // The ID is drawn before AddSwapRequest can refuse, so a repeated request uses up a number
        // and the IDs may have gaps.
        request.swapRequestID = party.NextSwapRequestID();
        request.sessionID = match.advertisement.matchId;
        request.sourceSlot = heldIndex;
        request.sourceProfile = held.occupant;
        // Only the asker's settings are known at this point; the other player's arrive with its
        // answer.
        request.sourceSettings = settings;
        request.targetSlot = requestedIndex;
        request.targetProfile = wanted.occupant;
        // A request with the source and target of one still held ends here, so the other player is
        // not asked twice.
        if (!party.Slots().AddSwapRequest(request)) return;
        if (const StationInfo* target = StationOfRequester(match, otherId))
            party.DeliverSwapRequest(target->stationId, request);
        return;
    }

    // -1 keeps the present slot. With no held slot either, the value stays -1 and the cast stores
    // 4294967295, the mark for no requested slot.
    const int32_t slot = requestedIndex != -1 ? requestedIndex : heldIndex;
    player->unsignedValue = static_cast<uint32_t>(slot);
    player->nestedValues[0] = settings.team;
    player->nestedValues[1] = settings.secondSetting;
    player->nestedValues[2] = settings.race;
    player->bytes = settings.data;
    // Slot and settings must be on the player record before this run, and the commit follows it so
    // that it covers the finished seating.
    party.Slots().UpdateSlotInfo(session);
    party.MatchInfoChanged();
}

void HandleSwapSlotReply(SlotRequestParty& party, int32_t requestId, int32_t answer, const SlotSettings& targetSettings)
{
    NetworkLog("OnMMT_PlayerSwapSlotReply_To_Host: got reply of %u to request %u", static_cast<uint32_t>(answer),
               static_cast<uint32_t>(requestId));
    // A copy, so the reply can still quote the request after RemoveSwapRequest has taken it off
    // the list.
    SlotManager::SwapRequest request;
    if (!party.Slots().FindSwapRequest(requestId, request)) {
        NetworkLog("OnMMT_PlayerSwapSlotReply_To_Host: no such request %u", static_cast<uint32_t>(requestId));
        return;
    }
    // Every answer other than kAccepted counts as a refusal.
    if (answer == PartySwapSlotReplyEvent::kAccepted) {
        NetworkLog("OnMMT_PlayerSwapSlotReply_To_Host: accepted request %u", static_cast<uint32_t>(requestId));
        ProcessSwapRequest(party, requestId, targetSettings);
    } else {
        NetworkLog("OnMMT_PlayerSwapSlotReply_To_Host: rejected request %u", static_cast<uint32_t>(requestId));
        party.Slots().RemoveSwapRequest(requestId);
    }

    PartySwapSlotReplyEvent::Info reply;
    reply.answer = answer;
    reply.request = request;
    reply.request.swapRequestID = requestId;
    reply.answerSettings = targetSettings;
    // The asker may have left the session since it asked; then there is no station to reply to.
    const StationInfo* source = StationOfRequester(party.Session().Match(), request.sourceProfile.profileId);
    if (source == nullptr) {
        NetworkLog("OnMMT_PlayerSwapSlotReply_To_Host: target profileID is unknown");
        return;
    }
    party.DeliverSwapReply(source->stationId, reply);
}

bool ProcessSwapRequest(SlotRequestParty& party, int32_t requestId, const SlotSettings& targetSettings)
{
    SlotManager::SwapRequest request;
    if (!party.Slots().FindSwapRequest(requestId, request)) {
        NetworkLog("Cant process request = %u - no such request", static_cast<uint32_t>(requestId));
        return false;
    }
    SlotSession& session = party.Session();
    const NetworkArray<SlotInfo>& slots = session.Match().advertisement.slots;
    const NarrowString source = LoggableAlias(request.sourceProfile);
    const NarrowString target = LoggableAlias(request.targetProfile);
    // Returns false so that each check below can log its reason and leave in one statement.
    const auto refuse = [&](const char* why) {
        NetworkLog("Cant swap source = %s, target = %s - %s", source.c_str(), target.c_str(), why);
        return false;
    };
    // Both stored indices are checked before they are used to index the slots.
    if (!SlotIndexInRange(slots, request.sourceSlot)) return refuse("source slot out of range");
    if (!SlotIndexInRange(slots, request.targetSlot)) return refuse("target slot out of range");
    // The seating may have changed while the answer was awaited. If the request was for slots 2
    // and 5 and the asker now sits in 3, slot 2 no longer holds its profile and the swap is
    // refused.
    if (slots[request.sourceSlot].occupant.profileId != request.sourceProfile.profileId)
        return refuse("source has moved");
    if (slots[request.targetSlot].occupant.profileId != request.targetProfile.profileId)
        return refuse("target has moved");
    if (!SlotManager::IsSlotFreeFor(slots, request.targetSlot, request.sourceProfile.profileId))
        return refuse("sources slot is invalid");
    if (!SlotManager::IsSlotFreeFor(slots, request.sourceSlot, request.targetProfile.profileId))
        return refuse("targets slot is invalid");

    NetworkLog("Swapping source = %s, target = %s", source.c_str(), target.c_str());
    // The asker's settings come from the stored request, the other player's from the answer. The
    // reassignment and the commit run even when SwapPlayers fails, and the caller gets its result.
    const bool swapped = party.Slots().SwapPlayers(session, request.sourceSlot, request.targetSlot,
                                                   request.sourceSettings, targetSettings);
    party.Slots().UpdateSlotInfo(session);
    party.MatchInfoChanged();
    return swapped;
}

} // namespace Corvex
