#pragma once
// The item family's result records (category 18) and the item calls'
// outputs, with the readers of their replies (ReplyRecords.h).
#include <cstdint>

#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/ReplyRecords.h"
#include "corvex/internal/core/ServerEnumeration.h"
#include "corvex/internal/core/String.h"
#include "corvex/internal/core/TradeRecords.h"

namespace Corvex {

inline constexpr EnumerationRange kSaveOfflineItemsEventInternalResultRange{"SaveOfflineItemsEventInternal::Result", -1,
                                                                            1, 1};
inline constexpr EnumerationRange kMoveChargesEventResultRange{"MoveChargesEvent::Result", -1, 13, 1};
inline constexpr EnumerationRange kRechargeItemEventResultRange{"RechargeItemEvent::Result", -1, 7, 1};
// Like the other fetches: 0 the categories are there, 1 they are not.
inline constexpr EnumerationRange kGetItemCategoriesEventResultRange{"GetItemCategoriesEvent::Result", -1, 1, 1};

// A profile's inventory (category 18, code 0): the items and locations the
// instance cache holds for it, with their definitions filled in.
class GetInventoryItemsByProfileIDEvent final : public ItemEvent {
public:
    GetInventoryItemsByProfileIDEvent() : ItemEvent(EventCodes::GetInventoryItemsByProfileIDEvent) {}
    struct Info : ResultInfo {
        Info() { Info::Reset(); }
        void Reset() override;
        void CopyFrom(const ResultInfo& other) override;

        int32_t result = -1;
        int64_t profileID = -1;
        NetworkArray<ItemInstance> items;
        NetworkArray<ItemLocation> locations;
    } info;
};

// One item changed (category 18, code 1): the copy held before (cleared
// when there was none) and the new one.
class UpdateItemEvent final : public ItemEvent {
public:
    UpdateItemEvent() : ItemEvent(EventCodes::UpdateItemEvent) {}
    struct Info : ResultInfo {
        Info() { Info::Reset(); }
        void Reset() override;
        void CopyFrom(const ResultInfo& other) override;

        int32_t result = -1;
        ItemInstance oldItem;
        ItemInstance newItem;
    } info;
};

// One balance of the signed-in account changed (category 18, code 10).
class UpdateAccountBalanceEvent final : public ItemEvent {
public:
    UpdateAccountBalanceEvent() : ItemEvent(EventCodes::UpdateAccountBalanceEvent) {}
    struct Info : ResultInfo {
        Info() { Info::Reset(); }
        void Reset() override;
        void CopyFrom(const ResultInfo& other) override;

        int32_t result = -1;
        int64_t profileID = -1;
        AccountBalance balance;
    } info;
};

// The item categories (category 18, code 3): [result, categories].
class GetItemCategoriesEvent final : public ItemEvent {
public:
    GetItemCategoriesEvent() : ItemEvent(EventCodes::GetItemCategoriesEvent) {}
    struct Info : ResultInfo {
        Info() { Info::Reset(); }
        void Reset() override;
        bool ReadJson(JsonStream::ReadStream& stream);

        int32_t result = -1;
        NetworkArray<ItemCategory> categories;
    } info;
};

// A recharged item (category 18, code 11): [result, items (full form)].
class RechargeItemEvent final : public ItemEvent {
public:
    RechargeItemEvent() : ItemEvent(EventCodes::RechargeItemEvent) {}
    struct Info : ResultInfo {
        Info() { Info::Reset(); }
        void Reset() override;
        bool ReadJson(JsonStream::ReadStream& stream);

        int32_t result = -1;
        NetworkArray<ItemInstance> items;
    } info;
};

// The item service's own record of an offline-items save (no event is
// posted for it): [result, signature].
struct SaveOfflineItemsEventInternal {
    struct Info : ResultInfo {
        Info() { Info::Reset(); }
        void Reset() override;
        bool ReadJson(JsonStream::ReadStream& stream);

        int32_t result = -1;
        NarrowString signature;
    };
};

// The move-items output: [result, per-request results, items]. A
// per-request result travels as an unsigned number and must lie in 0 to
// 2,147,483,647, else the read fails.
struct WWCallOutput_MoveItems {
    WWCallOutput_MoveItems() = default;
    void Clear();
    bool ReadJson(JsonStream::ReadStream& stream);

    int32_t result = -1;
    NetworkArray<int32_t> requestResults;
    NetworkArray<ItemInstance> items;
};

// The move-charges output: [result, per-request results (each a
// MoveChargesEvent::Result), two 64-bit lists, items].
struct WWCallOutput_MoveCharges {
    WWCallOutput_MoveCharges() = default;
    void Clear();
    bool ReadJson(JsonStream::ReadStream& stream);

    int32_t result = -1;
    NetworkArray<int32_t> requestResults;
    NetworkArray<int64_t> firstValues;
    NetworkArray<int64_t> secondValues;
    NetworkArray<ItemInstance> items;
};

// One sale of the sell-items output: [status, value, item ID (unsigned)].
struct WWItemSaleResult {
    WWItemSaleResult() = default;
    void Clear();
    bool ReadJson(JsonStream::ReadStream& stream, bool full);

    int32_t status = -1;
    int32_t value = 0;
    uint64_t itemID = 0;
};

// The sell-items output: [result, sales].
struct WWCallOutput_SellItems {
    WWCallOutput_SellItems() = default;
    void Clear();
    bool ReadJson(JsonStream::ReadStream& stream);

    int32_t result = -1;
    NetworkArray<WWItemSaleResult> sales;
};

// The item-definitions output: [result, definitions (full form)].
struct WWCallOutput_GetItemDefinitions {
    WWCallOutput_GetItemDefinitions() = default;
    void Clear();
    bool ReadJson(JsonStream::ReadStream& stream);

    int32_t result = -1;
    NetworkArray<ItemDefinition> definitions;
};

// The locations of one profile in an inventory reply: [profile ID,
// locations]. The profile ID travels in 32 bits.
struct WWProfileIDItemLocationTuple {
    WWProfileIDItemLocationTuple() = default;
    void Clear();
    bool ReadJson(JsonStream::ReadStream& stream, bool full);

    int32_t profileID = -1;
    NetworkArray<ItemLocation> locations;
};

// The inventory output: [result, items by profile, locations by profile].
struct WWCallOutput_GetInventoryItems {
    WWCallOutput_GetInventoryItems() = default;
    void Clear();
    bool ReadJson(JsonStream::ReadStream& stream);

    int32_t result = -1;
    NetworkArray<ItemsByProfileIDPair> items;
    NetworkArray<WWProfileIDItemLocationTuple> locations;
};

// What the social services hand the item service, processed by its Run
// once the definitions the items need are cached. Not events: they never
// reach a listener.
class InternalItemEvent : public NetworkMemoryPool {
public:
    enum Kind : int32_t {
        kOfflineMessageAttachments = 0,
        kTradeItems = 1,
    };
    explicit InternalItemEvent(int32_t eventKind) : kind(eventKind) {}
    virtual ~InternalItemEvent() = default;

    int32_t kind;
};

class OfflineMessageAttachmentsEvent final : public InternalItemEvent {
public:
    OfflineMessageAttachmentsEvent() : InternalItemEvent(kOfflineMessageAttachments) {}

    OfflineMessage message;
    ItemTrade trade;
    NetworkArray<ItemInstance> items;
    NetworkArray<int32_t> definitionIDs;
};

class TradeItemsEvent final : public InternalItemEvent {
public:
    TradeItemsEvent() : InternalItemEvent(kTradeItems) {}

    ItemTrade trade;
    NetworkArray<ItemInstance> items;
    NetworkArray<int32_t> definitionIDs;
};

} // namespace Corvex
