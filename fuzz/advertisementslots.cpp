// The slot text an advertisement carries from the online service, as the
// client rebuilds the slots from it: any text. A text that fails may leave
// the slots read so far, never more than its decoded bytes can carry;
// slots that read must write back to a text that reads to the same slots.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "corvex/internal/core/SlotManager.h"

using Corvex::NarrowString;
using Corvex::SlotInfo;
using Corvex::SlotManager;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 8192) return 0;
    const NarrowString text(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
    NetworkArray<SlotInfo> slots;
    if (!SlotManager::GetSlotsFromString(slots, text)) {
        if (uint64_t(slots.Count()) * SlotInfo::kMinBinarySize > SlotManager::kReadBufferSize) std::abort();
        return 0;
    }
    NarrowString again;
    if (!SlotManager::GetStringFromSlots(slots, again)) return 0; // more slots than one text holds
    NetworkArray<SlotInfo> reread;
    if (!SlotManager::GetSlotsFromString(reread, again) || reread.Count() != slots.Count()) std::abort();
    for (uint32_t i = 0; i < slots.Count(); ++i) {
        if (reread[i].occupant.profileId != slots[i].occupant.profileId || reread[i].state != slots[i].state ||
            reread[i].blob.Count() != slots[i].blob.Count()) {
            std::abort();
        }
    }
    return 0;
}
