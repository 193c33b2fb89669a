/*
 * Pins down the exact JSON and binary forms of item records, and of the trade and event records
 * that contain them. One sample item is paired with its expected text and bytes, and these
 * constants are reused inside the larger records. Reads are checked by writing the result out
 * again, often in the other format, so a field lost on either side shows up as a difference.
 * Further tests feed in unknown enum values, nulls, truncated bytes and an oversized count.
 */
#include "corvex/internal/core/ItemRecordForms.h"

#include <gtest/gtest.h>

#include <string>

#include "Engine/TestSupport/LogCapture.h"
#include "corvex/internal/core/SocialRecords.h"

namespace {

using Corvex::CommunityEvent;
using Corvex::ItemInstance;
using Corvex::ItemsByProfileIDPair;
using Corvex::ItemTradeDetails;
using Corvex::NarrowString;
using Corvex::WideString;
namespace ItemForms = Corvex::ItemForms;
using ItemBinaryReader = Corvex::BinaryStream::ReadStream;
using ItemBinaryWriter = Corvex::BinaryStream::WriteStream;
using ItemJsonReader = Corvex::JsonStream::ReadStream;
using ItemJsonWriter = Corvex::JsonStream::WriteStream;

// Builds expected bytes with the lowest byte first, independent of the host's byte order:
// ItemLe(7, 4) gives 07 00 00 00, and ItemLe(~0ull, 8) is the form of -1.
std::string ItemLe(uint64_t value, int width)
{
    std::string bytes;
    for (int i = 0; i < width; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return bytes;
}

std::string ItemText(const ItemJsonWriter& stream)
{
    return std::string(stream.GetData(), stream.GetSize());
}

// An empty stream is handled apart so that its data pointer is never used when nothing was
// written.
std::string ItemBytes(const ItemBinaryWriter& stream)
{
    return stream.GetSize() == 0 ? std::string() : std::string(stream.GetData(), stream.GetSize());
}

NetworkArray<char> ItemBuffer(const std::string& bytes)
{
    NetworkArray<char> buffer;
    buffer.Assign(bytes.begin(), bytes.end());
    return buffer;
}

// The numeric fields hold different values, so two fields swapped by a reader or writer change the
// output. The unset flags stay 0 around secondFlag.
ItemInstance SampleItem()
{
    ItemInstance item;
    item.firstValue64 = 100; // instance ID
    item.secondValue64 = 2;  // version
    item.definition.definitionId = 7;
    item.thirdValue64 = 42; // owner
    item.zeroValue64 = 5;
    item.durabilityType = 1;
    item.narrowText = NarrowString("x");
    item.fourthValue64 = 6;
    item.value32 = 3;       // location ID
    item.fifthValue64 = -1; // trade ID
    item.secondFlag = true;
    item.lastValue64 = 8;
    return item;
}
const std::string kItemJson = "[100,2,7,42,5,1,\"x\",6,3,-1,0,1,0,8]";
// 73 bytes in the same field order as the JSON. Text is a 4-byte length followed by its
// characters. The three flags need the explicit length 3, since a plain literal would end at its
// first zero byte.
const std::string kItemBytes = ItemLe(100, 8) + ItemLe(2, 8) + ItemLe(7, 4) + ItemLe(42, 8) + ItemLe(5, 8) +
                               ItemLe(1, 1) + ItemLe(1, 4) + "x" + ItemLe(6, 8) + ItemLe(3, 4) + ItemLe(~0ull, 8) +
                               std::string("\0\1\0", 3) + ItemLe(8, 8);

TEST(ItemRecordForms, InstanceFullAndShortForms)
{
    const ItemInstance item = SampleItem();
    ItemJsonWriter json;
    ASSERT_TRUE(ItemForms::WriteJson(true, json, item));
    EXPECT_EQ(ItemText(json), kItemJson);
    ItemBinaryWriter binary;
    ASSERT_TRUE(ItemForms::WriteBinary(true, binary, item));
    EXPECT_EQ(ItemBytes(binary), kItemBytes);

    // The short form is the location ID alone.
    ItemJsonWriter shortJson;
    ASSERT_TRUE(ItemForms::WriteJson(false, shortJson, item));
    EXPECT_EQ(ItemText(shortJson), "[3]");
    ItemBinaryWriter shortBinary;
    ASSERT_TRUE(ItemForms::WriteBinary(false, shortBinary, item));
    EXPECT_EQ(ItemBytes(shortBinary), ItemLe(3, 4));

    ItemInstance fromJson;
    ItemJsonReader in(kItemJson.data(), uint32_t(kItemJson.size()), true);
    ASSERT_TRUE(ItemForms::ReadJson(in, fromJson, true));
    ItemBinaryWriter again;
    // Writes the JSON-read item as binary, and below the reverse, so both readers are checked
    // against the constants without comparing field by field.
    ASSERT_TRUE(ItemForms::WriteBinary(true, again, fromJson));
    EXPECT_EQ(ItemBytes(again), kItemBytes);

    ItemInstance fromBytes;
    const NetworkArray<char> buffer = ItemBuffer(kItemBytes);
    ItemBinaryReader binaryIn(buffer);
    ASSERT_TRUE(ItemForms::ReadBinary(true, binaryIn, fromBytes));
    ItemJsonWriter againText;
    ASSERT_TRUE(ItemForms::WriteJson(true, againText, fromBytes));
    EXPECT_EQ(ItemText(againText), kItemJson);

    // A new instance's durability type (-1) has no binary byte.
    ItemBinaryWriter fresh;
    EXPECT_FALSE(ItemForms::WriteBinary(true, fresh, ItemInstance()));
}

TEST(ItemRecordForms, UnknownDurabilityTypeFallsBack)
{
    for (const bool binary : {false, true}) {
        SCOPED_TRACE(binary);
        ItemInstance item;
        db::CaptureSink capture;
        if (binary) {
            std::string bytes = kItemBytes;
            // Offset 36 is the durability byte, after fields of 8, 8, 4, 8 and 8 bytes. The value
            // 9 is not a known type.
            bytes[8 + 8 + 4 + 8 + 8] = 9;
            const NetworkArray<char> buffer = ItemBuffer(bytes);
            ItemBinaryReader in(buffer);
            ASSERT_TRUE(ItemForms::ReadBinary(true, in, item));
        } else {
            const std::string text = "[100,2,7,42,5,9,\"x\",6,3,-1,0,1,0,8]";
            ItemJsonReader in(text.data(), uint32_t(text.size()), true);
            ASSERT_TRUE(ItemForms::ReadJson(in, item, true));
        }
        EXPECT_EQ(item.durabilityType, -1);
        // The last field still reads correctly, so the unknown value was consumed at its normal
        // width and the fields after it stayed in step.
        EXPECT_EQ(item.lastValue64, 8);
        size_t lines = 0;
        // The prefix is empty, so the search text does the filtering. Exactly one line is expected
        // per read.
        for (const std::string& line : LinesStarting(capture, "")) {
            if (line.find("Enum changed on the server ItemInstance::DurabilityType") != std::string::npos) ++lines;
        }
        EXPECT_EQ(lines, 1u);
    }
}

TEST(ItemRecordForms, TradeDetailsAndCommunityEventForms)
{
    ItemTradeDetails details;
    details.trade.tradeID = 70;
    details.trade.firstProfileID = 42;
    details.trade.secondProfileID = 43;
    ItemsByProfileIDPair pair;
    pair.profileId = 42;
    pair.items.PushBack(SampleItem());
    details.items.PushBack(pair);
    const std::string json = "[[70,42,43,0,0,0],[[42,[" + kItemJson + "]]]]";
    // The profile ID takes 8 bytes in the trade but only 4 in the pair. Both list counts, for
    // pairs and for items, take 2 bytes.
    const std::string bytes = ItemLe(70, 8) + ItemLe(42, 8) + ItemLe(43, 8) + std::string("\0\0\0", 3) + ItemLe(1, 2) +
                              ItemLe(42, 4) + ItemLe(1, 2) + kItemBytes;

    ItemJsonWriter text;
    ASSERT_TRUE(details.WriteJson(true, text));
    EXPECT_EQ(ItemText(text), json);
    ItemBinaryWriter binary;
    ASSERT_TRUE(details.WriteBinary(true, binary));
    EXPECT_EQ(ItemBytes(binary), bytes);

    ItemTradeDetails fromJson;
    ItemJsonReader in(json.data(), uint32_t(json.size()), false);
    ASSERT_TRUE(fromJson.ReadJson(in, true));
    ItemBinaryWriter again;
    ASSERT_TRUE(fromJson.WriteBinary(true, again));
    EXPECT_EQ(ItemBytes(again), bytes);

    // Both values may be null: a cleared trade and no items.
    ItemTradeDetails nulls;
    const std::string nullText = "[null,null]";
    ItemJsonReader nullIn(nullText.data(), uint32_t(nullText.size()), false);
    ASSERT_TRUE(nulls.ReadJson(nullIn, true));
    EXPECT_EQ(nulls.trade.tradeID, -1);
    EXPECT_TRUE(nulls.items.IsEmpty());

    // Cuts the 108-byte record at each length from 0 to 107. Every one must fail, so no missing
    // tail is quietly filled with defaults.
    for (size_t length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        ItemTradeDetails cut;
        const NetworkArray<char> buffer = ItemBuffer(bytes.substr(0, length));
        ItemBinaryReader cutIn(buffer);
        EXPECT_FALSE(cut.ReadBinary(true, cutIn));
    }

    CommunityEvent event;
    event.text = WideString(u"Fest");
    // Sets the last of seven values, so the JSON shows six times -1 and then 12; an index off by
    // one would move it.
    event.values[6] = 12;
    // Only the second list is filled. The empty [] before it in the JSON reveals a mix-up of the
    // two lists.
    event.secondItems.PushBack(SampleItem());
    const std::string eventJson = "[\"Fest\",-1,-1,-1,-1,-1,-1,12,[],[" + kItemJson + "]]";
    ItemJsonWriter eventText;
    ASSERT_TRUE(event.WriteJson(true, eventText));
    EXPECT_EQ(ItemText(eventText), eventJson);
    CommunityEvent eventRead;
    ItemJsonReader eventIn(eventJson.data(), uint32_t(eventJson.size()), true);
    ASSERT_TRUE(eventRead.ReadJson(eventIn, true));
    ASSERT_EQ(eventRead.secondItems.Count(), 1u);
    EXPECT_EQ(eventRead.secondItems[0].firstValue64, 100);
    EXPECT_EQ(eventRead.values[6], 12);
}

TEST(ItemRecordForms, HostileItemCountsFailBeforeGrowing)
{
    // Claims 65535 items but supplies the bytes of one.
    const std::string bytes = ItemLe(42, 4) + ItemLe(0xFFFF, 2) + kItemBytes;
    ItemsByProfileIDPair pair;
    const NetworkArray<char> buffer = ItemBuffer(bytes);
    ItemBinaryReader in(buffer);
    EXPECT_FALSE(ItemForms::ReadBinary(true, in, pair));
    // Capacity, not count, is checked: the claimed number must be refused before memory is
    // reserved for it, not after the items run out.
    EXPECT_EQ(pair.items.Capacity(), 0u);
}

} // namespace
