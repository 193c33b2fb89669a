/*
 * Resets the item family's results and fills them from JSON replies. Each reader passes
 * ReplyForms::ReadReply a lambda that reads the fields in wire order, joined by &&, so the first
 * field that fails stops those after it. A failed read can therefore leave earlier fields filled,
 * and a record's contents count only when its reader returned true. Clearing sets the result codes
 * to -1, the value that stands for no reply read yet; the event infos also reset their ResultInfo
 * base. The infos without a reader get their values by being copied from another ResultInfo.
 */
#include "corvex/internal/core/ItemEvents.h"

#include <limits>

namespace Corvex {

// The constructor calls this by its qualified name, so a new record and a reused one start from
// the same values.
void RechargeItemEvent::Info::Reset()
{
    ResultInfo::Reset();
    result = -1;
    items.Clear();
}

bool RechargeItemEvent::Info::ReadJson(JsonStream::ReadStream& stream)
{
    return ReplyForms::ReadReply(stream, [&] {
        // The result is read against the range declared for this event, whereas the WWCallOutput
        // readers take theirs as a plain 32-bit number.
        return ReplyForms::ReadResult(stream, kRechargeItemEventResultRange, result) &&
               ReplyForms::ReadList(stream, items);
    });
}

void GetItemCategoriesEvent::Info::Reset()
{
    ResultInfo::Reset();
    result = -1;
    categories.Clear();
}

bool GetItemCategoriesEvent::Info::ReadJson(JsonStream::ReadStream& stream)
{
    return ReplyForms::ReadReply(stream, [&] {
        return ReplyForms::ReadResult(stream, kGetItemCategoriesEventResultRange, result) &&
               ReplyForms::ReadList(stream, categories);
    });
}

void SaveOfflineItemsEventInternal::Info::Reset()
{
    ResultInfo::Reset();
    result = -1;
    signature.Clear();
}

bool SaveOfflineItemsEventInternal::Info::ReadJson(JsonStream::ReadStream& stream)
{
    return ReplyForms::ReadReply(stream, [&] {
        return ReplyForms::ReadResult(stream, kSaveOfflineItemsEventInternalResultRange, result) &&
               ReplyForms::ReadString(stream, signature);
    });
}

void WWCallOutput_MoveItems::Clear()
{
    result = -1;
    requestResults.Clear();
    items.Clear();
}

bool WWCallOutput_MoveItems::ReadJson(JsonStream::ReadStream& stream)
{
    const auto readRequestResult = [&](int32_t& value) {
        uint64_t number = 0;
        // The comparison is made in 64 bits, before the cast. Without it 4,294,967,295 would
        // narrow to -1 and look like a result that was never set.
        if (!stream.ReadUInt64(number) || number > uint64_t(std::numeric_limits<int32_t>::max())) return false;
        value = static_cast<int32_t>(number);
        return true;
    };
    return ReplyForms::ReadReply(stream, [&] {
        return ReplyForms::ReadInt32(stream, result) &&
               stream.ReadField([&] { return stream.ReadRecordArray(requestResults, readRequestResult); }) &&
               ReplyForms::ReadList(stream, items);
    });
}

void WWCallOutput_MoveCharges::Clear()
{
    result = -1;
    requestResults.Clear();
    firstValues.Clear();
    secondValues.Clear();
    items.Clear();
}

bool WWCallOutput_MoveCharges::ReadJson(JsonStream::ReadStream& stream)
{
    const auto readRequestResult = [&](int32_t& value) {
        // Each element starts at the unset value before its ranged read.
        value = -1;
        return ReplyForms::ReadResult(stream, kMoveChargesEventResultRange, value);
    };
    return ReplyForms::ReadReply(stream, [&] {
        // firstValues and secondValues have the same type, so swapping their reads would still
        // compile and parse but would exchange their contents.
        return ReplyForms::ReadInt32(stream, result) &&
               stream.ReadField([&] { return stream.ReadRecordArray(requestResults, readRequestResult); }) &&
               ReplyForms::ReadInt64List(stream, firstValues) && ReplyForms::ReadInt64List(stream, secondValues) &&
               ReplyForms::ReadList(stream, items);
    });
}

void WWItemSaleResult::Clear()
{
    status = -1;
    value = 0;
    itemID = 0;
}

// With full false no field is read and the members keep the values they had.
bool WWItemSaleResult::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return stream.ReadRecord([&] {
        return !full || (ReplyForms::ReadInt32(stream, status) && ReplyForms::ReadInt32(stream, value) &&
                         ReplyForms::ReadUInt64(stream, itemID));
    });
}

void WWCallOutput_SellItems::Clear()
{
    result = -1;
    sales.Clear();
}

bool WWCallOutput_SellItems::ReadJson(JsonStream::ReadStream& stream)
{
    return ReplyForms::ReadReply(
        stream, [&] { return ReplyForms::ReadInt32(stream, result) && ReplyForms::ReadList(stream, sales); });
}

void WWCallOutput_GetItemDefinitions::Clear()
{
    result = -1;
    definitions.Clear();
}

bool WWCallOutput_GetItemDefinitions::ReadJson(JsonStream::ReadStream& stream)
{
    return ReplyForms::ReadReply(
        stream, [&] { return ReplyForms::ReadInt32(stream, result) && ReplyForms::ReadList(stream, definitions); });
}

void GetInventoryItemsByProfileIDEvent::Info::Reset()
{
    ResultInfo::Reset();
    result = -1;
    profileID = -1;
    items.Clear();
    locations.Clear();
}

// Copies the base part from any ResultInfo, and the rest only when the source is this same Info
// type.
void GetInventoryItemsByProfileIDEvent::Info::CopyFrom(const ResultInfo& other)
{
    ResultInfo::CopyFrom(other);
    if (const auto* record = dynamic_cast<const Info*>(&other)) *this = *record;
}

void UpdateItemEvent::Info::Reset()
{
    ResultInfo::Reset();
    result = -1;
    oldItem.Clear();
    newItem.Clear();
}

void UpdateItemEvent::Info::CopyFrom(const ResultInfo& other)
{
    ResultInfo::CopyFrom(other);
    // For a source of another type the cast gives null, so result, oldItem and newItem keep their
    // values.
    if (const auto* record = dynamic_cast<const Info*>(&other)) *this = *record;
}

void UpdateAccountBalanceEvent::Info::Reset()
{
    ResultInfo::Reset();
    result = -1;
    profileID = -1;
    balance = AccountBalance();
}

void UpdateAccountBalanceEvent::Info::CopyFrom(const ResultInfo& other)
{
    ResultInfo::CopyFrom(other);
    // The assignment replaces profileID and balance too, but only for a matching type.
    if (const auto* record = dynamic_cast<const Info*>(&other)) *this = *record;
}

void WWProfileIDItemLocationTuple::Clear()
{
    profileID = -1;
    locations.Clear();
}

bool WWProfileIDItemLocationTuple::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return stream.ReadRecord(
        [&] { return !full || (ReplyForms::ReadInt32(stream, profileID) && ReplyForms::ReadList(stream, locations)); });
}

void WWCallOutput_GetInventoryItems::Clear()
{
    result = -1;
    items.Clear();
    locations.Clear();
}

bool WWCallOutput_GetInventoryItems::ReadJson(JsonStream::ReadStream& stream)
{
    return ReplyForms::ReadReply(stream, [&] {
        // The two lists are read independently. Nothing here checks that they name the same
        // profiles or keep the same order, so match them by profile ID, not by index.
        return ReplyForms::ReadInt32(stream, result) && ReplyForms::ReadList(stream, items) &&
               ReplyForms::ReadList(stream, locations);
    });
}

} // namespace Corvex
