#include "corvex/internal/core/TradeRecords.h"

#include <gtest/gtest.h>

#include <string>

#include "corvex/internal/core/SocialRecords.h"

namespace {

using Corvex::CommunityEvent;
using Corvex::ItemInstance;
using Corvex::ItemsByProfileIDPair;
using Corvex::ItemTradeDetails;
using Corvex::NarrowString;
using Corvex::WideString;
using ItemBinaryReader = Corvex::BinaryStream::ReadStream;
using ItemBinaryWriter = Corvex::BinaryStream::WriteStream;
using ItemJsonReader = Corvex::JsonStream::ReadStream;
using ItemJsonWriter = Corvex::JsonStream::WriteStream;

// Writes the value with its lowest byte first, whatever the machine's own byte order: ItemLe(1, 2)
// gives 01 00.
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

std::string ItemBytes(const ItemBinaryWriter& stream)
{
    // An empty stream is answered without asking for its data pointer.
    return stream.GetSize() == 0 ? std::string() : std::string(stream.GetData(), stream.GetSize());
}

NetworkArray<char> ItemBuffer(const std::string& bytes)
{
    NetworkArray<char> buffer;
    buffer.Assign(bytes.begin(), bytes.end());
    return buffer;
}

// The numbers all differ, so two swapped fields would show in the written forms.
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
// Text is a four-byte length and its characters, the durability type takes one byte, and -1 is
// eight bytes of FF. The flags need an explicit length because their literal begins with a zero.
const std::string kItemBytes = ItemLe(100, 8) + ItemLe(2, 8) + ItemLe(7, 4) + ItemLe(42, 8) + ItemLe(5, 8) +
                               ItemLe(1, 1) + ItemLe(1, 4) + "x" + ItemLe(6, 8) + ItemLe(3, 4) + ItemLe(~0ull, 8) +
                               std::string("\0\1\0", 3) + ItemLe(8, 8);

TEST(TradeDetails, GoldenFormsWithTheItemsOfBothKinds)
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
    const std::string bytes = ItemLe(70, 8) + ItemLe(42, 8) + ItemLe(43, 8) + std::string("\0\0\0", 3) + ItemLe(1, 2) +
                              ItemLe(42, 8) + ItemLe(1, 2) + kItemBytes;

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

    for (size_t length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        ItemTradeDetails cut;
        const NetworkArray<char> buffer = ItemBuffer(bytes.substr(0, length));
        ItemBinaryReader cutIn(buffer);
        EXPECT_FALSE(cut.ReadBinary(true, cutIn));
    }

    CommunityEvent event;
    event.text = WideString(u"Fest");
    event.values[6] = 12;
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

TEST(TradeDetails, HostileItemCountsFailBeforeGrowing)
{
    const std::string bytes = ItemLe(42, 8) + ItemLe(0xFFFF, 2) + kItemBytes;
    // The pair's profile ID, then a count far beyond the bytes left.
    ItemsByProfileIDPair pair;
    const NetworkArray<char> buffer = ItemBuffer(bytes);
    ItemBinaryReader in(buffer);
    EXPECT_FALSE(pair.ReadBinary(true, in));
    EXPECT_EQ(pair.items.Capacity(), 0u);
}

} // namespace
