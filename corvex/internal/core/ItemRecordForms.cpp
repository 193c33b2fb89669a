/*
 * Converts item instances, profile-and-items pairs and trade details to and from JSON and binary.
 * Each of the three has a reader and a writer per format, and the four must name the same fields
 * in the same order, because values are identified by position alone. The `full` flag passes down
 * from trade details to pairs to items and selects the form at each level. Nothing here reads the
 * form from the data, so a reader must be given the flag the writer used. A failed read can leave
 * a record partly filled.
 */
#include "corvex/internal/core/ItemRecordForms.h"

namespace Corvex {
namespace ItemForms {

// ------------------------------------------------------------ ItemInstance

bool ReadJson(JsonStream::ReadStream& stream, ItemInstance& item, bool full)
{
    return stream.ReadRecord([&] {
        // The short form sets the location ID alone; the other members keep what they held, so a
        // reused item would mix old and new values.
        if (!full) return stream.ReadField([&] { return stream.ReadInt32(item.value32); });
        // Several neighbouring fields are 64-bit numbers, so a changed order would not fail the
        // read but would put values in the wrong members. The location ID, the short form's only
        // field, sits ninth here.
        return stream.ReadField([&] { return stream.ReadInt64(item.firstValue64); }) &&
               stream.ReadField([&] { return stream.ReadInt64(item.secondValue64); }) &&
               stream.ReadField([&] { return stream.ReadInt32(item.definition.definitionId); }) &&
               stream.ReadField([&] { return stream.ReadInt64(item.thirdValue64); }) &&
               stream.ReadField([&] { return stream.ReadInt64(item.zeroValue64); }) &&
               ReadEnumerationJson(kItemInstanceDurabilityTypeRange, stream, item.durabilityType) &&
               stream.ReadField([&] { return stream.ReadString(item.narrowText); }) &&
               stream.ReadField([&] { return stream.ReadInt64(item.fourthValue64); }) &&
               stream.ReadField([&] { return stream.ReadInt32(item.value32); }) &&
               stream.ReadField([&] { return stream.ReadInt64(item.fifthValue64); }) &&
               stream.ReadField([&] { return stream.ReadBool(item.firstFlag); }) &&
               stream.ReadField([&] { return stream.ReadBool(item.secondFlag); }) &&
               stream.ReadField([&] { return stream.ReadBool(item.thirdFlag); }) &&
               stream.ReadField([&] { return stream.ReadInt64(item.lastValue64); });
    });
}

bool WriteJson(bool full, JsonStream::WriteStream& stream, const ItemInstance& item)
{
    // The short form is the location ID, so the record is never [].
    return stream.WriteRecord(true, [&] {
        if (!full) return stream.WriteInt32(item.value32);
        return stream.WriteInt64(item.firstValue64) && stream.WriteInt64(item.secondValue64) &&
               stream.WriteInt32(item.definition.definitionId) && stream.WriteInt64(item.thirdValue64) &&
               stream.WriteInt64(item.zeroValue64) && WriteEnumerationJson(true, item.durabilityType, stream) &&
               stream.WriteString(item.narrowText) && stream.WriteInt64(item.fourthValue64) &&
               stream.WriteInt32(item.value32) && stream.WriteInt64(item.fifthValue64) &&
               stream.WriteBool(item.firstFlag) && stream.WriteBool(item.secondFlag) &&
               stream.WriteBool(item.thirdFlag) && stream.WriteInt64(item.lastValue64);
    });
}

bool ReadBinary(bool full, BinaryStream::ReadStream& stream, ItemInstance& item)
{
    // Binary has no brackets around a record: the short form is these four bytes and nothing else,
    // so a wrong `full` would shift whatever is read next.
    if (!full) return stream.ReadInt32(item.value32);
    return stream.ReadInt64(item.firstValue64) && stream.ReadInt64(item.secondValue64) &&
           stream.ReadInt32(item.definition.definitionId) && stream.ReadInt64(item.thirdValue64) &&
           stream.ReadInt64(item.zeroValue64) &&
           ReadEnumerationBinary(kItemInstanceDurabilityTypeRange, true, stream, item.durabilityType) &&
           stream.ReadString(item.narrowText) && stream.ReadInt64(item.fourthValue64) &&
           stream.ReadInt32(item.value32) && stream.ReadInt64(item.fifthValue64) && stream.ReadBool(item.firstFlag) &&
           stream.ReadBool(item.secondFlag) && stream.ReadBool(item.thirdFlag) && stream.ReadInt64(item.lastValue64);
}

bool WriteBinary(bool full, BinaryStream::WriteStream& stream, const ItemInstance& item)
{
    if (!full) return stream.WriteInt32(item.value32);
    // The && chain stops at the first refused field. With a durability type of -1 that is the
    // sixth, when five fields have already gone to the stream, so a false result means the output
    // is incomplete.
    return stream.WriteInt64(item.firstValue64) && stream.WriteInt64(item.secondValue64) &&
           stream.WriteInt32(item.definition.definitionId) && stream.WriteInt64(item.thirdValue64) &&
           stream.WriteInt64(item.zeroValue64) && WriteEnumerationBinary(true, item.durabilityType, stream) &&
           stream.WriteString(item.narrowText) && stream.WriteInt64(item.fourthValue64) &&
           stream.WriteInt32(item.value32) && stream.WriteInt64(item.fifthValue64) &&
           stream.WriteBool(item.firstFlag) && stream.WriteBool(item.secondFlag) && stream.WriteBool(item.thirdFlag) &&
           stream.WriteInt64(item.lastValue64);
}

bool ReadItemInstanceArray(JsonStream::ReadStream& stream, NetworkArray<ItemInstance>& items, bool full)
{
    return stream.ReadRecordArray(items, [&](ItemInstance& item) { return ReadJson(stream, item, full); });
}

bool WriteItemInstanceArray(bool full, JsonStream::WriteStream& stream, const NetworkArray<ItemInstance>& items)
{
    return stream.WriteRecordArray(items, [&](const ItemInstance& item) { return WriteJson(full, stream, item); });
}

bool ReadItemInstanceArray(bool full, BinaryStream::ReadStream& stream, NetworkArray<ItemInstance>& items)
{
    // The second argument is the least an element can take, used to check the count against the
    // bytes left: 72 for a full item, 4 for a short one. With 720 bytes left, at most 10 full
    // items or 180 short ones can follow. A field added to the binary form must be added to the
    // constant too; a minimum above the true one would refuse valid lists.
    return stream.ReadArray(items, full ? kItemInstanceMinBinarySize : 4,
                            [&](ItemInstance& item) { return ReadBinary(full, stream, item); });
}

bool WriteItemInstanceArray(bool full, BinaryStream::WriteStream& stream, const NetworkArray<ItemInstance>& items)
{
    return stream.WriteArray(items, [&](const ItemInstance& item) { return WriteBinary(full, stream, item); });
}

// ---------------------------------------------------- ItemsByProfileIDPair

bool ReadJson(JsonStream::ReadStream& stream, ItemsByProfileIDPair& pair, bool full)
{
    return stream.ReadRecord([&] {
        // The pair has the same two fields in both forms; `full` only decides how its items are
        // read.
        return stream.ReadField([&] { return stream.ReadInt32(pair.profileId); }) &&
               stream.ReadField([&] { return ReadItemInstanceArray(stream, pair.items, full); });
    });
}

bool WriteJson(bool full, JsonStream::WriteStream& stream, const ItemsByProfileIDPair& pair)
{
    // The record is never empty, since even the short form carries the profile ID and the list,
    // hence the fixed true.
    return stream.WriteRecord(
        true, [&] { return stream.WriteInt32(pair.profileId) && WriteItemInstanceArray(full, stream, pair.items); });
}

bool ReadBinary(bool full, BinaryStream::ReadStream& stream, ItemsByProfileIDPair& pair)
{
    return stream.ReadInt32(pair.profileId) && ReadItemInstanceArray(full, stream, pair.items);
}

bool WriteBinary(bool full, BinaryStream::WriteStream& stream, const ItemsByProfileIDPair& pair)
{
    return stream.WriteInt32(pair.profileId) && WriteItemInstanceArray(full, stream, pair.items);
}

bool ReadItemsByProfileIDPairArray(JsonStream::ReadStream& stream, NetworkArray<ItemsByProfileIDPair>& pairs, bool full)
{
    return stream.ReadRecordArray(pairs, [&](ItemsByProfileIDPair& pair) { return ReadJson(stream, pair, full); });
}

bool WriteItemsByProfileIDPairArray(bool full, JsonStream::WriteStream& stream,
                                    const NetworkArray<ItemsByProfileIDPair>& pairs)
{
    return stream.WriteRecordArray(pairs,
                                   [&](const ItemsByProfileIDPair& pair) { return WriteJson(full, stream, pair); });
}

bool ReadItemsByProfileIDPairArray(bool full, BinaryStream::ReadStream& stream,
                                   NetworkArray<ItemsByProfileIDPair>& pairs)
{
    // The minimum of 6 bytes is a profile ID and an empty item list. It holds for both forms, as
    // an empty list has no items whose size could differ, so no choice on `full` is needed here.
    // With 60 bytes left, at most 10 pairs can follow.
    return stream.ReadArray(pairs, kPairMinBinarySize,
                            [&](ItemsByProfileIDPair& pair) { return ReadBinary(full, stream, pair); });
}

bool WriteItemsByProfileIDPairArray(bool full, BinaryStream::WriteStream& stream,
                                    const NetworkArray<ItemsByProfileIDPair>& pairs)
{
    return stream.WriteArray(pairs, [&](const ItemsByProfileIDPair& pair) { return WriteBinary(full, stream, pair); });
}

} // namespace ItemForms

// -------------------------------------------------------- ItemTradeDetails

void ItemTradeDetails::Clear()
{
    trade.Clear();
    items.Clear();
}

bool ItemTradeDetails::ReadJson(JsonStream::ReadStream& stream, bool full)
{
    return stream.ReadRecord([&] {
        // The short form has no fields, so reading it succeeds without touching the trade or the
        // items; a reused object keeps its old contents unless Clear is called first. Past this
        // test `full` is true, so the nested trade and items are read in full form.
        return !full || (stream.ReadField([&] { return trade.ReadJson(stream, full); }) && stream.ReadField([&] {
            return ItemForms::ReadItemsByProfileIDPairArray(stream, items, full);
        }));
    });
}

bool ItemTradeDetails::WriteJson(bool full, JsonStream::WriteStream& stream) const
{
    // Passing `full` where items and pairs pass true marks the short form as a record without
    // fields, which is what the reader above expects.
    return stream.WriteRecord(full, [&] {
        return trade.WriteJson(full, stream) && ItemForms::WriteItemsByProfileIDPairArray(full, stream, items);
    });
}

bool ItemTradeDetails::ReadBinary(bool full, BinaryStream::ReadStream& stream)
{
    // In short form nothing is consumed from the stream, as there is no bracket pair to stand for
    // an empty record in binary.
    return !full || (trade.ReadBinary(full, stream) && ItemForms::ReadItemsByProfileIDPairArray(full, stream, items));
}

bool ItemTradeDetails::WriteBinary(bool full, BinaryStream::WriteStream& stream) const
{
    // The short form writes no bytes and reports success, matching the binary reader; in full form
    // the trade must go first, because the reader takes the pairs from where the trade ends.
    return !full || (trade.WriteBinary(full, stream) && ItemForms::WriteItemsByProfileIDPairArray(full, stream, items));
}

} // namespace Corvex
