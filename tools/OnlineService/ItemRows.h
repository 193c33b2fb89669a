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
    int64_t charges = 1; // how many uses it holds; a sale's supply goes into one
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

// The edits an item operation makes to one profile's items inside one
// write of the store (OnlineStore::EditItems). Each change raises the
// item's version by one; a failure of the store fails the whole write.
class ItemEdit {
public:
    virtual ~ItemEdit() = default;
    // The item when it is the profile's; false otherwise (or `failed`).
    virtual bool FindItem(int64_t itemId, ItemRow& item) = 0;
    // The profile's location; false when it has none of that ID.
    virtual bool FindLocation(int32_t locationId, ItemLocationRow& location) = 0;
    virtual int64_t CountIn(int32_t locationId) = 0;
    virtual void SetCharges(int64_t itemId, int64_t charges) = 0;
    virtual void Remove(int64_t itemId) = 0;
    // A new item of the profile's (version 1); its ID in `item`.
    virtual void Add(int32_t definitionId, int32_t locationId, int64_t charges, int64_t time, ItemRow& item) = 0;
    // Set once any statement failed: the edit is then rolled back whole.
    bool failed = false;
};

} // namespace OnlineService
