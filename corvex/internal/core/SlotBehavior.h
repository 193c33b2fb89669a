#pragma once
// The two exchangeable policies of a session's seating: the slot behaviour,
// which the slot manager asks about single placements (the automatch
// service installs its own, one that keeps a player to its own team), and
// the slot-rank behaviour, which computes the rank fields of a slot from
// its occupant's statistics.
//
// Main thread only.
#include <cstdint>

#include "corvex/internal/core/LeaderboardRecords.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/PartyEvents.h"

namespace Corvex {

class SlotBehavior {
public:
    virtual ~SlotBehavior() = default;
    // Before the slot manager places a player in a slot it chose (a free
    // slot, the host's slot) or swaps two players: `previousSlot` is the
    // slot the player leaves (-1 when it holds none), `nextSlot` the one it
    // is about to receive; the behaviour may change the settings it gets.
    virtual void AssignSlot(int64_t profileId, int32_t previousSlot, int32_t nextSlot, SlotSettings& settings) = 0;
    // Whether a player with these settings may sit in the indexed slot.
    virtual bool CanTakeSlot(const NetworkArray<SlotInfo>& slots, int32_t slotIndex, const SlotSettings& settings) = 0;
};

// Settings pass unchanged and every slot takes anyone.
class DefaultSlotBehavior : public SlotBehavior, public NetworkMemoryPool {
public:
    void AssignSlot(int64_t, int32_t, int32_t, SlotSettings&) override {}
    bool CanTakeSlot(const NetworkArray<SlotInfo>&, int32_t, const SlotSettings&) override { return true; }
};

class UpdateSlotRankBehavior {
public:
    virtual ~UpdateSlotRankBehavior() = default;
    // Writes the slot's rank byte and rank value (the references, which are
    // the slot's own fields) from the occupant's statistics (empty when the
    // occupant is no valid profile).
    virtual void UpdateSlotRank(const SlotInfo& slot, const UserStats& stats, uint8_t& rankByte,
                                int32_t& rankValue) = 0;
};

// Leaves both fields alone for a slot without a race, without an occupant
// or in state 2; otherwise the rank byte 0 and the rank value -1.
class DefaultUpdateSlotRankBehavior : public UpdateSlotRankBehavior, public NetworkMemoryPool {
public:
    void UpdateSlotRank(const SlotInfo& slot, const UserStats& stats, uint8_t& rankByte, int32_t& rankValue) override;
};

} // namespace Corvex
