#pragma once
// The serialised forms of the item records (OnlineRecords.h) that the news
// and trade records carry, and the trade details of the item
// notifications.
//
// An item instance travels, in full form, as its instance ID, version,
// definition ID (the one field of its definition part that travels),
// owner, first value, durability type, narrow text, second value, location
// ID, trade ID, the three flags and the third value; in short form as its
// location ID alone. In binary the durability type is one byte (so a type
// of -1 cannot be written). A pair of a profile and its items travels as the
// profile ID and the list of items.
#include <cstdint>

#include "corvex/internal/core/BinaryStream.h"
#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/ServerEnumeration.h"
#include "corvex/internal/core/TradeRecords.h"

namespace Corvex {

inline constexpr EnumerationRange kItemInstanceDurabilityTypeRange{"ItemInstance::DurabilityType", -1, 2, -1};

namespace ItemForms {

// The fewest bytes of a full binary item instance and of a pair.
inline constexpr uint32_t kItemInstanceMinBinarySize = 8 + 8 + 4 + 8 + 8 + 1 + 4 + 8 + 4 + 8 + 3 + 8;
inline constexpr uint32_t kPairMinBinarySize = 4 + 2;

bool ReadJson(JsonStream::ReadStream& stream, ItemInstance& item, bool full);
bool WriteJson(bool full, JsonStream::WriteStream& stream, const ItemInstance& item);
bool ReadBinary(bool full, BinaryStream::ReadStream& stream, ItemInstance& item);
bool WriteBinary(bool full, BinaryStream::WriteStream& stream, const ItemInstance& item);

bool ReadJson(JsonStream::ReadStream& stream, ItemsByProfileIDPair& pair, bool full);
bool WriteJson(bool full, JsonStream::WriteStream& stream, const ItemsByProfileIDPair& pair);
bool ReadBinary(bool full, BinaryStream::ReadStream& stream, ItemsByProfileIDPair& pair);
bool WriteBinary(bool full, BinaryStream::WriteStream& stream, const ItemsByProfileIDPair& pair);

// Lists: emptied first in JSON (each element a fresh default record); the
// binary count is checked against the bytes left before the list grows.
bool ReadItemInstanceArray(JsonStream::ReadStream& stream, NetworkArray<ItemInstance>& items, bool full);
bool WriteItemInstanceArray(bool full, JsonStream::WriteStream& stream, const NetworkArray<ItemInstance>& items);
bool ReadItemInstanceArray(bool full, BinaryStream::ReadStream& stream, NetworkArray<ItemInstance>& items);
bool WriteItemInstanceArray(bool full, BinaryStream::WriteStream& stream, const NetworkArray<ItemInstance>& items);

bool ReadItemsByProfileIDPairArray(JsonStream::ReadStream& stream, NetworkArray<ItemsByProfileIDPair>& pairs,
                                   bool full);
bool WriteItemsByProfileIDPairArray(bool full, JsonStream::WriteStream& stream,
                                    const NetworkArray<ItemsByProfileIDPair>& pairs);
bool ReadItemsByProfileIDPairArray(bool full, BinaryStream::ReadStream& stream,
                                   NetworkArray<ItemsByProfileIDPair>& pairs);
bool WriteItemsByProfileIDPairArray(bool full, BinaryStream::WriteStream& stream,
                                    const NetworkArray<ItemsByProfileIDPair>& pairs);

} // namespace ItemForms

// A trade with the items it concerns, as the item notifications carry it:
// the trade's own form, then the list of profile-and-items pairs.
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

} // namespace Corvex
