#pragma once
// The host's answers to the players' slot requests: a request for a free
// slot (or only for other settings) is recorded and the slots reassigned;
// a request for a slot another player holds becomes a swap request, sent
// to that player, and the swap is made only when the answer accepts it.
// The asking player learns the outcome from the host's reply.
//
// The party service implements SlotRequestParty over one session; the
// steps run on the host, on the main thread, after the match-message
// handlers have checked that the request came from the player's own
// station.
#include <cstdint>

#include "corvex/internal/core/PartyEvents.h"
#include "corvex/internal/core/SlotManager.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

class SlotRequestParty {
public:
    virtual ~SlotRequestParty() = default;
    virtual SlotSession& Session() = 0;
    virtual SlotManager& Slots() = 0;
    // The party's swap-request counter after it was raised by one.
    virtual int32_t NextSwapRequestID() = 0;
    // Delivers a swap request to the station of its target player, or a
    // swap reply to the station of the asking player: handled at once when
    // that is the local station, sent to it otherwise.
    virtual void DeliverSwapRequest(int64_t stationId, const SlotManager::SwapRequest& request) = 0;
    virtual void DeliverSwapReply(int64_t stationId, const PartySwapSlotReplyEvent::Info& reply) = 0;
    // The host's commit of a changed match info.
    virtual void MatchInfoChanged() = 0;
};

// A player's request for slot `requestedIndex` (-1: keep the slot, change
// only the settings) with `settings`. Nothing for a profile that is no
// player of the session.
void HandleSlotRequest(SlotRequestParty& party, int64_t profileId, int32_t requestedIndex,
                       const SlotSettings& settings);
// The asked player's answer (1 accepts) to swap request `requestId`, with
// the settings it wants in its new slot.
void HandleSwapSlotReply(SlotRequestParty& party, int32_t requestId, int32_t answer,
                         const SlotSettings& targetSettings);
// Makes an accepted swap, when both players are still where the request
// found them and each may sit in the other's slot; false (logged, no slot
// changed) otherwise.
bool ProcessSwapRequest(SlotRequestParty& party, int32_t requestId, const SlotSettings& targetSettings);

// "[%08x:%08x %ws]": the profile ID's high and low halves and the alias.
NarrowString FormatProfileInfo(const ProfileInfo& profile);

} // namespace Corvex
