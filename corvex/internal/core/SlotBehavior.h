#pragma once
// The slot policy the party service consults for a hosted or joined match:
// told of every change of a slot, and asked whether a slot may take a
// request. The automatch service has a policy of its own (its test compares
// the indexed slot's team with the request).
#include <cstdint>

#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/OnlineRecords.h"

namespace Corvex {

class SlotBehavior : public NetworkMemoryPool {
public:
    virtual ~SlotBehavior() = default;
    // A change of a slot, for behaviours that follow them.
    virtual void OnSlotNotification(const NetworkArray<SlotInfo>& slots, int32_t slotIndex, int64_t profileId,
                                    int32_t oldValue, int32_t newValue, bool local) = 0;
    // Whether the indexed slot may take the request.
    virtual bool CanTakeSlot(const NetworkArray<SlotInfo>& slots, int32_t slotIndex, int32_t requested) = 0;
};

// Every slot may take anyone; nothing is kept of a change.
class DefaultSlotBehavior final : public SlotBehavior {
public:
    void OnSlotNotification(const NetworkArray<SlotInfo>&, int32_t, int64_t, int32_t, int32_t, bool) override {}
    bool CanTakeSlot(const NetworkArray<SlotInfo>&, int32_t, int32_t) override { return true; }
};

} // namespace Corvex
