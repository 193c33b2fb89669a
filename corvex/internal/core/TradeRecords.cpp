#include "corvex/internal/core/TradeRecords.h"

#include "corvex/internal/core/RecordForms.h"

namespace Corvex {

// -------------------------------------------------------------- ItemTrade

void ItemTrade::Clear()
{
    // Runs from the constructor and the destructor as well. Since the names are skipped, a reused
    // object shows those of its previous trade until they are filled again.
    tradeID = -1;
    firstProfileID = -1;
    firstItems.Clear();
    firstFlag = false;
    secondProfileID = -1;
    secondItems.Clear();
    secondFlag = false;
    tradeFlag = false;
}

// The order is not that of the declaration, where the first party's flag comes before the second
// party's ID. Item lists are not touched, so a trade read into a used object keeps its old items
// unless Clear runs first.
bool ItemTrade::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return stream.ReadRecord([&] {
        // With full false no field is asked for and the callback succeeds at once. A new field
        // needs a ReadField wrapper of its own, at the same place as in WriteJson.
        return !full || (stream.ReadField([&] { return stream.ReadInt64(tradeID); }) &&
                         stream.ReadField([&] { return stream.ReadInt64(firstProfileID); }) &&
                         stream.ReadField([&] { return stream.ReadInt64(secondProfileID); }) &&
                         stream.ReadField([&] { return stream.ReadBool(firstFlag); }) &&
                         stream.ReadField([&] { return stream.ReadBool(secondFlag); }) &&
                         stream.ReadField([&] { return stream.ReadBool(tradeFlag); }));
    });
}

// WriteRecord gets the flag here, so the lambda does not test it as the reader's does. Trade 7
// between profiles 10 and 20 with only secondFlag set goes out as 7, 10, 20, 0, 1, 0.
bool ItemTrade::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    return stream.WriteRecord(full, [&] {
        return stream.WriteInt64(tradeID) && stream.WriteInt64(firstProfileID) && stream.WriteInt64(secondProfileID) &&
               stream.WriteBool(firstFlag) && stream.WriteBool(secondFlag) && stream.WriteBool(tradeFlag);
    });
}

// With full false nothing is consumed and the result is still true. A caller passing the wrong
// flag therefore gets no error here, but leaves the trade's 27 bytes for whatever reads next.
bool ItemTrade::ReadBinary(bool full, BinaryStream::ReadStream& stream)
{
    return !full ||
           (stream.ReadInt64(tradeID) && stream.ReadInt64(firstProfileID) && stream.ReadInt64(secondProfileID) &&
            stream.ReadBool(firstFlag) && stream.ReadBool(secondFlag) && stream.ReadBool(tradeFlag));
}

bool ItemTrade::WriteBinary(bool full, BinaryStream::WriteStream& stream) const
{
    // A field added here also has to go into ReadBinary at the same place and into kBinarySize,
    // now 3 * 8 for the IDs plus 3 * 1 for the flags.
    return !full ||
           (stream.WriteInt64(tradeID) && stream.WriteInt64(firstProfileID) && stream.WriteInt64(secondProfileID) &&
            stream.WriteBool(firstFlag) && stream.WriteBool(secondFlag) && stream.WriteBool(tradeFlag));
}

// --------------------------------------------------------- OfflineMessage

void OfflineMessage::Clear()
{
    // Clearing the nested trade sets its ID to -1, the mark for no attached trade, so a cleared
    // message has none.
    offlineMessageID = -1;
    recipientID = -1;
    RecordForms::ResetProfile(sender);
    data.Clear();
    subject.Clear();
    body.Clear();
    time = -1;
    itemTrade.Clear();
}

// The sender is read with a literal true, whatever form the message has. The trade gets full,
// which can only be true at that point because the !full test has already ended the other case.
bool OfflineMessage::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return stream.ReadRecord([&] {
        return !full || (stream.ReadField([&] { return stream.ReadInt64(offlineMessageID); }) &&
                         stream.ReadField([&] { return stream.ReadInt64(recipientID); }) &&
                         stream.ReadField([&] { return sender.ReadJson(stream, true); }) &&
                         stream.ReadField([&] { return stream.ReadString(data); }) &&
                         stream.ReadField([&] { return stream.ReadWString(subject); }) &&
                         stream.ReadField([&] { return stream.ReadWString(body); }) &&
                         stream.ReadField([&] { return stream.ReadInt64(time); }) &&
                         stream.ReadField([&] { return itemTrade.ReadJson(stream, full); }));
    });
}

// The trade is written even when none is attached, with its ID of -1, so the number and positions
// of the values stay the same for every full message.
bool OfflineMessage::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    return stream.WriteRecord(full, [&] {
        return stream.WriteInt64(offlineMessageID) && stream.WriteInt64(recipientID) &&
               sender.WriteJson(true, stream) && stream.WriteString(data) && stream.WriteWString(subject) &&
               stream.WriteWString(body) && stream.WriteInt64(time) && itemTrade.WriteJson(full, stream);
    });
}

// A false result can leave the message half updated: if the subject fails, the IDs, sender and
// data are already new while body, time and trade are still the old ones. Clear or discard the
// message then.
bool OfflineMessage::ReadBinary(bool full, BinaryStream::ReadStream& stream)
{
    return !full || (stream.ReadInt64(offlineMessageID) && stream.ReadInt64(recipientID) &&
                     sender.ReadBinary(stream, true) && stream.ReadString(data) && stream.ReadWString(subject) &&
                     stream.ReadWString(body) && stream.ReadInt64(time) && itemTrade.ReadBinary(full, stream));
}

bool OfflineMessage::WriteBinary(bool full, BinaryStream::WriteStream& stream) const
{
    // On failure the fields ahead of the failing one have already gone to the stream and nothing
    // here takes them back, so the caller should not use that output.
    return !full || (stream.WriteInt64(offlineMessageID) && stream.WriteInt64(recipientID) &&
                     sender.WriteBinary(stream, true) && stream.WriteString(data) && stream.WriteWString(subject) &&
                     stream.WriteWString(body) && stream.WriteInt64(time) && itemTrade.WriteBinary(full, stream));
}

// -------------------------------------------------------- ItemTradeDetails

void ItemTradeDetails::Clear()
{
    trade.Clear();
    items.Clear();
}

// ItemTrade's own form carries no items, so the pair list in second place is what brings them
// along.
bool ItemTradeDetails::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return stream.ReadRecord([&] {
        return !full || (stream.ReadField([&] { return trade.ReadJson(stream, full); }) &&
                         stream.ReadField([&] { return ReadItemsByProfileIDPairArray(stream, items, full); }));
    });
}

bool ItemTradeDetails::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    return stream.WriteRecord(
        full, [&] { return trade.WriteJson(full, stream) && WriteItemsByProfileIDPairArray(full, stream, items); });
}

bool ItemTradeDetails::ReadBinary(bool full, BinaryStream::ReadStream& stream)
{
    // No length stands between the two parts: the pair list starts right after the trade's 27
    // bytes, and a trade read with a different layout would shift the list.
    return !full || (trade.ReadBinary(full, stream) && ReadItemsByProfileIDPairArray(full, stream, items));
}

bool ItemTradeDetails::WriteBinary(bool full, BinaryStream::WriteStream& stream) const
{
    return !full || (trade.WriteBinary(full, stream) && WriteItemsByProfileIDPairArray(full, stream, items));
}

// ----------------------------------------------------------- ItemCategory

void ItemCategory::Clear()
{
    categoryID = -1;
    firstText.Clear();
    value32 = -1;
    secondText.Clear();
}

bool ItemCategory::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return stream.ReadRecord([&] {
        return !full || (stream.ReadField([&] { return stream.ReadInt32(categoryID); }) &&
                         stream.ReadField([&] { return stream.ReadWString(firstText); }) &&
                         stream.ReadField([&] { return stream.ReadInt32(value32); }) &&
                         stream.ReadField([&] { return stream.ReadWString(secondText); }));
    });
}

bool ItemCategory::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    return stream.WriteRecord(full, [&] {
        return stream.WriteInt32(categoryID) && stream.WriteWString(firstText) && stream.WriteInt32(value32) &&
               stream.WriteWString(secondText);
    });
}

// The smallest full form is 16 bytes, two 4-byte numbers plus 4 bytes for each text.
// OfflineItems::ReadBinary passes that figure to the list reader, so kMinBinarySize has to follow
// a change of fields.
bool ItemCategory::ReadBinary(bool full, BinaryStream::ReadStream& stream)
{
    return !full || (stream.ReadInt32(categoryID) && stream.ReadWString(firstText) && stream.ReadInt32(value32) &&
                     stream.ReadWString(secondText));
}

bool ItemCategory::WriteBinary(bool full, BinaryStream::WriteStream& stream) const
{
    return !full || (stream.WriteInt32(categoryID) && stream.WriteWString(firstText) && stream.WriteInt32(value32) &&
                     stream.WriteWString(secondText));
}

// ----------------------------------------------------------- ItemLocation

void ItemLocation::Clear()
{
    kind = -1;
    version = -1;
    locationID = -1;
    restrictionValue = -1;
    capacity = -1;
    limit = -1;
    locked = false;
}

bool ItemLocation::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return stream.ReadRecord([&] {
        return !full || (stream.ReadField([&] { return stream.ReadInt32(kind); }) &&
                         stream.ReadField([&] { return stream.ReadInt64(version); }) &&
                         stream.ReadField([&] { return stream.ReadInt32(locationID); }) &&
                         stream.ReadField([&] { return stream.ReadInt32(restrictionValue); }) &&
                         stream.ReadField([&] { return stream.ReadInt32(capacity); }) &&
                         stream.ReadField([&] { return stream.ReadInt32(limit); }) &&
                         stream.ReadField([&] { return stream.ReadBool(locked); }));
    });
}

bool ItemLocation::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    return stream.WriteRecord(full, [&] {
        return stream.WriteInt32(kind) && stream.WriteInt64(version) && stream.WriteInt32(locationID) &&
               stream.WriteInt32(restrictionValue) && stream.WriteInt32(capacity) && stream.WriteInt32(limit) &&
               stream.WriteBool(locked);
    });
}

// The version takes 8 bytes and the other numbers 4, so a width that differs from WriteBinary
// would shift each later field. The sum 4 + 8 + 4 * 4 + 1 = 29 is kMinBinarySize.
bool ItemLocation::ReadBinary(bool full, BinaryStream::ReadStream& stream)
{
    return !full || (stream.ReadInt32(kind) && stream.ReadInt64(version) && stream.ReadInt32(locationID) &&
                     stream.ReadInt32(restrictionValue) && stream.ReadInt32(capacity) && stream.ReadInt32(limit) &&
                     stream.ReadBool(locked));
}

bool ItemLocation::WriteBinary(bool full, BinaryStream::WriteStream& stream) const
{
    return !full || (stream.WriteInt32(kind) && stream.WriteInt64(version) && stream.WriteInt32(locationID) &&
                     stream.WriteInt32(restrictionValue) && stream.WriteInt32(capacity) && stream.WriteInt32(limit) &&
                     stream.WriteBool(locked));
}

// ----------------------------------------------------------- OfflineItems

void OfflineItems::Clear()
{
    version = -1;
    owner = 0;
    definitions.Clear();
    locations.Clear();
    instances.Clear();
    categories.Clear();
    movedItemIDs.Clear();
    valid = false;
    signature.Clear();
}

bool OfflineItems::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    if (!IsKnownVersion(version)) return false;
    return stream.WriteRecord(true, [&] {
        return stream.WriteInt32(version) && stream.WriteUInt64(owner) &&
               RecordForms::WriteListJson(full, stream, definitions) &&
               RecordForms::WriteListJson(full, stream, locations) &&
               RecordForms::WriteListJson(full, stream, instances) &&
               RecordForms::WriteListJson(full, stream, categories);
    });
}

bool OfflineItems::WriteSignedJson(JsonStream::WriteStream& stream) const
{
    if (!IsKnownVersion(version)) return false;
    return stream.WriteRecord(true, [&] {
        return stream.WriteInt32(version) && stream.WriteUInt64(owner) &&
               RecordForms::WriteListJson(true, stream, definitions) &&
               RecordForms::WriteListJson(true, stream, locations) &&
               RecordForms::WriteListJson(true, stream, instances) &&
               RecordForms::WriteListJson(true, stream, categories) && stream.WriteInt64Array(movedItemIDs);
    });
}

bool OfflineItems::ReadBinary(BinaryStream::ReadStream& stream)
{
    return stream.ReadInt32(version) && IsKnownVersion(version) && stream.ReadUInt64(owner) &&
           RecordForms::ReadListBinary(stream, definitions, true, ItemDefinition::kMinBinarySize) &&
           RecordForms::ReadListBinary(stream, locations, true, ItemLocation::kMinBinarySize) &&
           RecordForms::ReadListBinary(stream, instances, true, ItemInstance::kMinBinarySize) &&
           RecordForms::ReadListBinary(stream, categories, true, ItemCategory::kMinBinarySize) &&
           stream.ReadInt64Array(movedItemIDs) && stream.ReadString(signature);
}

bool OfflineItems::WriteBinary(BinaryStream::WriteStream& stream) const
{
    return IsKnownVersion(version) && stream.WriteInt32(version) && stream.WriteUInt64(owner) &&
           RecordForms::WriteListBinary(stream, definitions, true) &&
           RecordForms::WriteListBinary(stream, locations, true) &&
           RecordForms::WriteListBinary(stream, instances, true) &&
           RecordForms::WriteListBinary(stream, categories, true) && stream.WriteInt64Array(movedItemIDs) &&
           stream.WriteString(signature);
}

} // namespace Corvex
