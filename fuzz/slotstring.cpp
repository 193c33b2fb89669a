// The slot string's binary form behind its text: the input is the bytes
// the text decodes to, sent as they are or, when the first byte is odd,
// compressed first, so the reader's counts and its inflation both meet any
// bytes. The reader must stay within its buffers (no slot count beyond
// what the inflated bytes carry) and what it reads must write back to the
// same slots.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>
#include <zlib.h>

#include "corvex/internal/core/Base64.h"
#include "corvex/internal/core/SlotManager.h"

using Corvex::NarrowString;
using Corvex::SlotInfo;
using Corvex::SlotManager;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 16384) return 0;
    const bool compressed = (data[0] & 1) != 0;
    std::vector<uint8_t> bytes(data + 1, data + size);
    if (compressed) {
        std::vector<uint8_t> packed(compressBound(bytes.size()));
        uLongf packedSize = packed.size();
        if (compress2(packed.data(), &packedSize, bytes.data(), bytes.size(), 9) != Z_OK) return 0;
        packed.resize(packedSize);
        bytes.swap(packed);
    }
    std::vector<char> text(bytes.size() / 3 * 4 + 8);
    uint32_t capacity = static_cast<uint32_t>(text.size());
    if (!Base64Encode(bytes.data(), static_cast<uint32_t>(bytes.size()), text.data(), capacity)) std::abort();

    NetworkArray<SlotInfo> slots;
    const bool read = SlotManager::GetSlotsFromString(slots, NarrowString(text.data(), capacity));
    if (uint64_t(slots.Count()) * SlotInfo::kMinBinarySize > SlotManager::kReadBufferSize) std::abort();
    if (!read) return 0;
    NarrowString again;
    if (!SlotManager::GetStringFromSlots(slots, again)) return 0; // more than one string holds
    NetworkArray<SlotInfo> reread;
    if (!SlotManager::GetSlotsFromString(reread, again) || reread.Count() != slots.Count()) std::abort();
    for (uint32_t i = 0; i < slots.Count(); ++i) {
        const SlotInfo& a = slots[i];
        const SlotInfo& b = reread[i];
        if (a.occupant.profileId != b.occupant.profileId || a.value64 != b.value64 || a.team != b.team ||
            a.state != b.state || a.boolFlag != b.boolFlag || a.blob.Count() != b.blob.Count()) {
            std::abort();
        }
    }
    return 0;
}
