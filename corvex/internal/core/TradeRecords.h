#pragma once
// The trade and offline-message records of the item and chat services and
// the trade details of the item notifications, with their serialisers (RecordForms.h gives the shape: one positional
// JSON array per record, binary fields back to back, the full-form flag,
// null keeping a record or a field as it is).
#include <cstdint>

#include "corvex/internal/core/BinaryStream.h"
#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

// One balance of an account, as the balance notification sets it. It owns
// nothing; the amounts are 32-bit floating point.
struct AccountBalance {
    int32_t value = -1;
    int32_t kind = -1; // the kind of balance
    int32_t thirdValue = 0;
    int32_t fourthValue = 0;
    float firstAmount = 0.0f;
    float secondAmount = 0.0f;
};

// A trade between two parties, each with the items it holds in the trade.
// The names are filled from the profile caches when a trade is handed out;
// Clear leaves them. The serialised form carries the trade ID, both
// profile IDs and the three flags (0 or 1); the items travel beside it.
struct ItemTrade {
    static constexpr uint32_t kBinarySize = 8 + 8 + 8 + 1 + 1 + 1;

    ItemTrade() { Clear(); }
    ItemTrade(const ItemTrade&) = default;
    ItemTrade& operator=(const ItemTrade&) = default;
    ~ItemTrade() { Clear(); }
    // IDs -1, item lists emptied, flags false; the four names stay.
    void Clear();

    bool ReadJson(JsonStream::ReadStream& stream, bool full);
    bool WriteJson(bool full, JsonStream::WriteStream& stream) const;
    bool ReadBinary(bool full, BinaryStream::ReadStream& stream);
    bool WriteBinary(bool full, BinaryStream::WriteStream& stream) const;

    int64_t tradeID = -1;
    int64_t firstProfileID = -1;
    WideString firstName;
    WideString firstSecondName;
    NetworkArray<ItemInstance> firstItems;
    bool firstFlag = false;
    int64_t secondProfileID = -1;
    WideString secondName;
    WideString secondSecondName;
    NetworkArray<ItemInstance> secondItems;
    bool secondFlag = false;
    bool tradeFlag = false;
};

// A message left for a profile, with an optional attached trade (a trade
// ID of -1 means none). It travels as its fields in order, the sender in
// full form and the trade in its own form.
struct OfflineMessage {
    OfflineMessage() { Clear(); }
    OfflineMessage(const OfflineMessage&) = default;
    OfflineMessage& operator=(const OfflineMessage&) = default;
    ~OfflineMessage() { Clear(); }
    // The sender's ID -1 too (its own Clear leaves the ID).
    void Clear();

    bool ReadJson(JsonStream::ReadStream& stream, bool full);
    bool WriteJson(bool full, JsonStream::WriteStream& stream) const;
    bool ReadBinary(bool full, BinaryStream::ReadStream& stream);
    bool WriteBinary(bool full, BinaryStream::WriteStream& stream) const;

    int64_t offlineMessageID = -1;
    int64_t recipientID = -1;
    ProfileInfo sender;
    NarrowString data;
    WideString subject;
    WideString body;
    int64_t time = -1;
    ItemTrade itemTrade;
};

// An item the game attaches to an offline message it sends: the instance
// (its full 64-bit ID) and its charges.
struct ItemAttachment {
    int64_t itemInstanceID = -1;
    int64_t charges = 0;
};

// A trade with the items it concerns, as the item notifications carry it:
// the trade's own form, then the list of profile-and-items pairs (each the
// profile ID and the items in their own form, with the flag).
struct ItemTradeDetails {
    ItemTradeDetails() = default;
    void Clear();

    bool ReadJson(JsonStream::ReadStream& stream, bool full);
    bool WriteJson(bool full, JsonStream::WriteStream& stream) const;
    bool ReadBinary(bool full, BinaryStream::ReadStream& stream);
    bool WriteBinary(bool full, BinaryStream::WriteStream& stream) const;

    ItemTrade trade;
    NetworkArray<ItemsByProfileIDPair> items;
};

// One item category: its ID, a wide text, a 32-bit value and a second wide
// text, in this order in both forms.
struct ItemCategory {
    static constexpr uint32_t kMinBinarySize = 4 + 4 + 4 + 4;

    ItemCategory() { Clear(); }
    void Clear();

    bool ReadJson(JsonStream::ReadStream& stream, bool full);
    bool WriteJson(bool full, JsonStream::WriteStream& stream) const;
    bool ReadBinary(bool full, BinaryStream::ReadStream& stream);
    bool WriteBinary(bool full, BinaryStream::WriteStream& stream) const;

    int32_t categoryID = -1;
    WideString firstText;
    int32_t value32 = -1;
    WideString secondText;
};

// Where a player keeps items: kind, version, location ID, restriction
// value, capacity, limit, locked flag, in this order in both forms (the
// flag is 0 or 1).
struct ItemLocation {
    static constexpr uint32_t kMinBinarySize = 4 + 8 + 4 + 4 + 4 + 4 + 1;

    ItemLocation() { Clear(); }
    void Clear();

    bool ReadJson(JsonStream::ReadStream& stream, bool full);
    bool WriteJson(bool full, JsonStream::WriteStream& stream) const;
    bool ReadBinary(bool full, BinaryStream::ReadStream& stream);
    bool WriteBinary(bool full, BinaryStream::WriteStream& stream) const;

    int32_t kind = -1;
    int64_t version = -1;
    int32_t locationID = -1;
    int32_t restrictionValue = -1;
    int32_t capacity = -1;
    int32_t limit = -1;
    bool locked = false;
};

// The items a player holds while offline, as the item service saves them.
// Version 3 is what this client writes: its signature covers the whole
// record, the moved item IDs included. Version 2 files (whose signature
// covered a CRC of the lists only) are still read, and are signed again in
// version 3 at the next online save. JSON (written only): [version, owner,
// definitions, locations, instances, categories], each element in the form
// the flag selects; WriteSignedJson appends the moved item IDs. The
// signature stays out of both. Binary: version, owner, the four lists
// (full form), the moved item IDs, the signature; a read stops at the first
// failure, the record keeping what was read.
struct OfflineItems {
    static constexpr int32_t kVersion = 3;
    static constexpr int32_t kUnsignedMovesVersion = 2;

    OfflineItems() = default;
    // Version -1, owner 0, every list and the signature emptied, not valid.
    void Clear();
    static bool IsKnownVersion(int32_t version) { return version == kVersion || version == kUnsignedMovesVersion; }

    bool WriteJson(bool full, JsonStream::WriteStream& stream) const;
    bool WriteSignedJson(JsonStream::WriteStream& stream) const;
    bool ReadBinary(BinaryStream::ReadStream& stream);
    bool WriteBinary(BinaryStream::WriteStream& stream) const;

    int32_t version = kVersion;
    uint64_t owner = 0;
    NetworkArray<ItemDefinition> definitions;
    NetworkArray<ItemLocation> locations;
    NetworkArray<ItemInstance> instances;
    NetworkArray<ItemCategory> categories;
    NetworkArray<int64_t> movedItemIDs;
    // Set by a capture or an accepted load; never stored.
    bool valid = false;
    NarrowString signature;
};

} // namespace Corvex
