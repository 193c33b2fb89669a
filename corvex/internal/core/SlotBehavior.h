#pragma once
// The slot policy the party service consults for a hosted or joined match:
// told when a player gets a slot, and asked whether a slot may take a
// player with a given value.
#include <cstdint>

#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/OnlineRecords.h"

namespace Corvex {

class SlotBehavior {
public:
    virtual ~SlotBehavior() = default;
    virtual void OnSlotAssigned(int64_t profileId, int64_t value, const SlotInfo& slot,
                                const NetworkArray<uint8_t>& playerData) = 0;
    virtual bool CanUseSlot(const NetworkArray<SlotInfo>& slots, uint32_t index, int32_t value) const = 0;
};

// Every slot may take anyone; nothing is kept of an assignment.
class DefaultSlotBehavior final : public SlotBehavior {
public:
    void OnSlotAssigned(int64_t profileId, int64_t value, const SlotInfo& slot,
                        const NetworkArray<uint8_t>& playerData) override
    {
        (void)profileId, (void)value, (void)slot, (void)playerData;
    }
    bool CanUseSlot(const NetworkArray<SlotInfo>& slots, uint32_t index, int32_t value) const override
    {
        return (void)slots, (void)index, (void)value, true;
    }
};

} // namespace Corvex
