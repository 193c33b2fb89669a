#pragma once
// The rows the store keeps for items: each item instance a profile owns,
// and the locations each profile keeps its items in.
#include <cstdint>

namespace OnlineService {

// One item. Its ID is 64 bits (the store's first one lies above 2^32, so
// that nothing on the way may cut it to 32); its version starts at 1 and
// goes up with each change.
struct ItemRow {
    int64_t id = -1;
    int64_t ownerId = -1; // the profile
    int32_t definitionId = -1;
    int64_t version = 0;
    int32_t locationId = -1;
    int64_t granted = 0; // Unix seconds
};

// One of a profile's locations, and how many items it holds at most.
struct ItemLocationRow {
    int32_t locationId = -1;
    int32_t kind = 0;
    int64_t version = 1;
    int32_t capacity = 0;
    bool locked = false;
};

// A move asked of the store: the item into one of its owner's locations.
// The outcome of each, in the order asked.
struct ItemMove {
    int64_t itemId = -1;
    int32_t locationId = -1;
};
enum class ItemMoveOutcome : int32_t {
    Moved = 0,
    NotOwned = 2,   // no such item, or not the profile's
    NoLocation = 3, // the profile has no such location
    Full = 6,       // the location holds its capacity
    Locked = 7,     // the item's location or the target is locked
};

} // namespace OnlineService
