#include "corvex/internal/core/AdvertisementSlots.h"

#include <vector>

#include "corvex/internal/core/BinaryStream.h"
#include "corvex/internal/core/BinaryText.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkLog.h"

namespace Corvex {

bool SlotManager::GetStringFromSlots(const NetworkArray<SlotInfo>& slots, NarrowString& out)
{
    out.Clear();
    BinaryStream::WriteStream stream;
    const bool written = stream.WriteUInt32(MatchAdvertisementInfo::kVersion) &&
                         stream.WriteArray(slots, [&](const SlotInfo& slot) { return slot.WriteBinary(true, stream); });
    if (!written) return false;
    std::vector<uint8_t> work(kBinaryTextBufferSize);
    std::vector<char> text(kBinaryTextBufferSize);
    if (!ConvertBinaryToString(reinterpret_cast<const uint8_t*>(stream.GetData()), stream.GetSize(), work.data(),
                               text.data())) {
        NetworkLog("GetStringFromSlots : %u slots do not fit the slot text", slots.Count());
        return false;
    }
    out = text.data();
    return true;
}

bool SlotManager::GetSlotsFromString(NetworkArray<SlotInfo>& slots, const NarrowString& text)
{
    return GetSlotsFromString(slots, text.c_str());
}

bool SlotManager::GetSlotsFromString(NetworkArray<SlotInfo>& slots, const char* text)
{
    slots.Clear();
    if (text == nullptr || text[0] == '\0') return true;
    // On the stack: a find reply brings one slot text per advertisement.
    uint8_t bytes[kBinaryTextBufferSize];
    uint8_t work[kBinaryTextBufferSize];
    uint32_t count = 0;
    if (!ConvertStringToBinary(text, bytes, kBinaryTextBufferSize, work, kBinaryTextBufferSize, count)) {
        return false;
    }
    NetworkArray<char> buffer;
    buffer.Append(reinterpret_cast<const char*>(bytes), count);
    BinaryStream::ReadStream stream(buffer);
    uint32_t version = 0;
    if (!stream.ReadUInt32(version)) return false;
    if (version != MatchAdvertisementInfo::kVersion) {
        NetworkLog("GetSlotsFromString : wrong MatchAdvertisementInfo version: %u, expected version: %u", version,
                   MatchAdvertisementInfo::kVersion);
        return false;
    }
    if (!stream.ReadArray(slots, SlotInfo::kMinBinarySize,
                          [&](SlotInfo& slot) { return slot.ReadBinary(true, stream); })) {
        slots.Clear();
        return false;
    }
    return true;
}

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
        slot.occupant.profileId = profileId;
    }
}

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
