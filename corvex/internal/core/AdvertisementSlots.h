#pragma once
// The slot calls the advertisement service makes of the party's slot
// manager: the slot text an advertisement carries to and from the online
// service, the refresh of the slots' players from the profile cache, and
// the check that every slot's player has a cached profile.
//
// A small stand-in until the party's seating brings the slot manager
// itself; its slot text is the advertisement record's version followed by
// the slots in their full binary form, made text as BinaryText.h does.
//
// Main thread only.
#include <cstdint>

#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

class AccountInterface;

struct SlotManager {
    // The slot text of `slots`; false (and `out` empty) when they do not
    // fit one text.
    static bool GetStringFromSlots(const NetworkArray<SlotInfo>& slots, NarrowString& out);
    // Rebuilds `slots` from a slot text; a text of another record version,
    // or one that does not read, leaves them empty (false).
    static bool GetSlotsFromString(NetworkArray<SlotInfo>& slots, const NarrowString& text);
    // The same over a zero-terminated text.
    static bool GetSlotsFromString(NetworkArray<SlotInfo>& slots, const char* text);
    // Numbers the slots and fills each occupant's profile from the profile
    // cache; a slot whose profile is not known logs and keeps its ID alone.
    static void UpdateSlots(NetworkArray<SlotInfo>& slots, const AccountInterface& account);
    // True when every occupied slot's player has a cached profile; asking
    // starts the fetch of those that have none.
    static bool AreSlotProfilesKnown(const NetworkArray<SlotInfo>& slots, const AccountInterface& account);
};

} // namespace Corvex
