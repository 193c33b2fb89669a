#include "corvex/internal/core/TradeRecords.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Corvex::ItemTrade;
using Corvex::NarrowString;
using Corvex::OfflineMessage;
using Corvex::WideString;
using TradeBinaryReader = Corvex::BinaryStream::ReadStream;
using TradeBinaryWriter = Corvex::BinaryStream::WriteStream;
using TradeJsonReader = Corvex::JsonStream::ReadStream;
using TradeJsonWriter = Corvex::JsonStream::WriteStream;

// Gives the lowest width bytes of the value, lowest first. TradeLe(~0ull, 4) is therefore -1 as a
// 32-bit field and TradeLe(~0ull, 8) as a 64-bit one.
std::string TradeLe(uint64_t value, int width)
{
    std::string bytes;
    for (int i = 0; i < width; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return bytes;
}

// A failed write is reported but does not end the test; the caller still gets the text written so
// far. Passing false for full asks the record for its short form.
template <typename Record>
std::string TradeJsonOf(const Record& record, bool full = true)
{
    TradeJsonWriter stream;
    EXPECT_TRUE(record.WriteJson(full, stream));
    return std::string(stream.GetData(), stream.GetSize());
}

template <typename Record>
std::string TradeBinaryOf(const Record& record)
{
    TradeBinaryWriter stream;
    EXPECT_TRUE(record.WriteBinary(true, stream));
    return stream.GetSize() == 0 ? std::string() : std::string(stream.GetData(), stream.GetSize());
}

// Returns the record's own answer, so a caller can expect a failure. The scope depth is checked
// either way: a read that fails halfway must still leave each array it entered.
template <typename Record>
bool TradeReadJson(const std::string& text, Record& record)
{
    TradeJsonReader stream(text.data(), uint32_t(text.size()), true);
    const bool ok = record.ReadJson(stream, true);
    EXPECT_EQ(stream.GetScopeDepth(), 0u);
    return ok;
}

template <typename Record>
bool TradeReadBinary(const std::string& bytes, Record& record)
{
    NetworkArray<char> buffer;
    buffer.Assign(bytes.begin(), bytes.end());
    TradeBinaryReader stream(buffer);
    return record.ReadBinary(true, stream);
}

// Sets names and an item although neither written form contains them, so the golden forms also
// show that they are left out.
ItemTrade SampleTrade()
{
    ItemTrade trade;
    trade.tradeID = 70;
    trade.firstProfileID = 2;
    trade.secondProfileID = 3;
    trade.secondFlag = true;
    trade.firstName = WideString(u"first");
    trade.secondSecondName = WideString(u"second");
    trade.firstItems.PushBack(Corvex::ItemInstance());
    return trade;
}
const std::string kTradeJson = "[70,2,3,0,1,0]";
// Three eight-byte IDs and three one-byte flags, 27 bytes in all. The second flag is the one set,
// in the same place as in the JSON text.
const std::string kTradeBytes = TradeLe(70, 8) + TradeLe(2, 8) + TradeLe(3, 8) + std::string("\0\1\0", 3);

TEST(TradeRecords, NewRecordsOwnNothing)
{
    const ItemTrade trade;
    EXPECT_EQ(trade.tradeID, -1);
    EXPECT_EQ(trade.firstProfileID, -1);
    EXPECT_EQ(trade.secondProfileID, -1);
    // A capacity of 0 means that a new record has allocated nothing for its texts and lists.
    EXPECT_EQ(trade.firstName.Capacity(), 0u);
    EXPECT_EQ(trade.firstItems.Capacity(), 0u);
    EXPECT_FALSE(trade.tradeFlag);

    const OfflineMessage message;
    EXPECT_EQ(message.offlineMessageID, -1);
    EXPECT_EQ(message.recipientID, -1);
    EXPECT_EQ(message.sender.profileId, -1);
    EXPECT_EQ(message.time, -1);
    EXPECT_EQ(message.itemTrade.tradeID, -1);
    EXPECT_EQ(message.body.Capacity(), 0u);
}

TEST(TradeRecords, ClearKeepsTheNamesAndResetsTheSender)
{
    ItemTrade trade = SampleTrade();
    // Resets the IDs and flags and empties the item list, but keeps both names. Code that reuses a
    // trade must overwrite them itself.
    trade.Clear();
    EXPECT_EQ(trade.tradeID, -1);
    EXPECT_EQ(trade.firstProfileID, -1);
    EXPECT_TRUE(trade.firstItems.IsEmpty());
    EXPECT_FALSE(trade.secondFlag);
    EXPECT_TRUE(trade.firstName == WideString(u"first"));
    EXPECT_TRUE(trade.secondSecondName == WideString(u"second"));

    OfflineMessage message;
    message.sender.profileId = 9;
    message.sender.alias = WideString(u"s");
    message.itemTrade = SampleTrade();
    message.Clear();
    EXPECT_EQ(message.sender.profileId, -1);
    EXPECT_EQ(message.sender.alias.Length(), 0u);
    EXPECT_EQ(message.itemTrade.tradeID, -1);
    // The name survives inside the message too, so the nested trade is cleared in place and not
    // replaced by a new one.
    EXPECT_TRUE(message.itemTrade.firstName == WideString(u"first"));
}

TEST(TradeRecords, GoldenFormsAndRoundTrips)
{
    const ItemTrade trade = SampleTrade();
    EXPECT_EQ(TradeJsonOf(trade), kTradeJson);
    EXPECT_EQ(TradeBinaryOf(trade), kTradeBytes);
    // Without the full form a trade is an empty array, and the write still succeeds.
    EXPECT_EQ(TradeJsonOf(trade, false), "[]");

    OfflineMessage message;
    message.offlineMessageID = 11;
    message.recipientID = 2;
    message.sender.version = 1;
    message.sender.profileId = 3;
    message.data = NarrowString("d");
    message.subject = WideString(u"Hi");
    message.body = WideString(u"b");
    message.time = 99;
    message.itemTrade = trade;
    const std::string json = "[11,2,[1,3,\"\",\"\",\"\",\"\",-1,0,-1],\"d\",\"Hi\",\"b\",99," + kTradeJson + "]";
    // After the two message IDs come the sender's fields, with its four empty texts as four-byte
    // zero lengths. The length of a wide text counts UTF-16 units, not bytes: "Hi" has length 2
    // and takes four bytes.
    const std::string bytes = TradeLe(11, 8) + TradeLe(2, 8) + TradeLe(1, 8) + TradeLe(3, 8) + TradeLe(0, 4) +
                              TradeLe(0, 4) + TradeLe(0, 4) + TradeLe(0, 4) + TradeLe(~0ull, 8) + TradeLe(0, 4) +
                              TradeLe(~0ull, 4) + TradeLe(1, 4) + "d" + TradeLe(2, 4) + std::string("H\0i\0", 4) +
                              TradeLe(1, 4) + std::string("b\0", 2) + TradeLe(99, 8) + kTradeBytes;
    EXPECT_EQ(TradeJsonOf(message), json);
    EXPECT_EQ(TradeBinaryOf(message), bytes);

    OfflineMessage fromJson;
    ASSERT_TRUE(TradeReadJson(json, fromJson));
    EXPECT_EQ(TradeBinaryOf(fromJson), bytes);
    OfflineMessage fromBytes;
    ASSERT_TRUE(TradeReadBinary(bytes, fromBytes));
    EXPECT_EQ(TradeJsonOf(fromBytes), json);

    // The read must fail at every shorter length; a missing tail is not filled with defaults.
    for (size_t length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        OfflineMessage cut;
        EXPECT_FALSE(TradeReadBinary(bytes.substr(0, length), cut));
    }
}

TEST(TradeRecords, TradeJsonNullsAndBadFlags)
{
    struct Case {
        const char* text;
        bool ok;
        int64_t tradeID;
        bool tradeFlag;
    };
    // A null leaves the field as it was, here 5 and true. Fields are stored as they are read, so a
    // failed read leaves a partly filled record: the ID is already 7, while the last flag keeps
    // its old value.
    const Case cases[] = {
        {"[null,null,null,null,null,null]", true, 5, true},
        {"[7,2,3,0,0,0]", true, 7, false},
        {"[7,2,3,0,0,2]", false, 7, true}, // a flag is 0 or 1
        {"[7,2,3,0,0]", false, 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ItemTrade trade;
        // Values other than the defaults, so that a field left alone can be told from one that was
        // reset.
        trade.tradeID = 5;
        trade.tradeFlag = true;
        EXPECT_EQ(TradeReadJson(c.text, trade), c.ok);
        EXPECT_EQ(trade.tradeID, c.tradeID);
        EXPECT_EQ(trade.tradeFlag, c.tradeFlag);
    }
}

} // namespace

namespace {

TEST(TradeRecords, ItemCategoryFormsAndCuts)
{
    Corvex::ItemCategory category;
    EXPECT_EQ(category.categoryID, -1);
    EXPECT_EQ(category.value32, -1);
    category.categoryID = 4;
    category.firstText = WideString(u"Arms");
    category.value32 = 2;
    category.secondText = WideString(u"a");
    const std::string json = "[4,\"Arms\",2,\"a\"]";
    // "Arms" is length 4 and eight bytes, since each UTF-16 unit is written with its low byte
    // first.
    const std::string bytes = TradeLe(4, 4) + TradeLe(4, 4) + std::string("A\0r\0m\0s\0", 8) + TradeLe(2, 4) +
                              TradeLe(1, 4) + std::string("a\0", 2);
    EXPECT_EQ(TradeJsonOf(category), json);
    EXPECT_EQ(TradeBinaryOf(category), bytes);

    Corvex::ItemCategory fromJson;
    ASSERT_TRUE(TradeReadJson(json, fromJson));
    EXPECT_EQ(TradeBinaryOf(fromJson), bytes);
    Corvex::ItemCategory fromBytes;
    ASSERT_TRUE(TradeReadBinary(bytes, fromBytes));
    EXPECT_EQ(TradeJsonOf(fromBytes), json);

    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        Corvex::ItemCategory partial;
        EXPECT_FALSE(TradeReadBinary(bytes.substr(0, cut), partial));
    }
    Corvex::ItemCategory kept;
    // Differs from the default of -1, so the null read next must leave it at 9 to pass.
    kept.value32 = 9;
    ASSERT_TRUE(TradeReadJson("[4,null,null,\"a\"]", kept));
    EXPECT_EQ(kept.value32, 9);
    EXPECT_FALSE(TradeReadJson("[4,\"Arms\"]", kept)); // the value is missing
    category.Clear();
    EXPECT_EQ(category.categoryID, -1);
    EXPECT_TRUE(category.firstText.IsEmpty());
}

} // namespace

namespace {

TEST(TradeRecords, ItemLocationFormsAndCuts)
{
    Corvex::ItemLocation location;
    EXPECT_EQ(location.kind, -1);
    EXPECT_EQ(location.limit, -1);
    location.kind = 1;
    // Too large for 32 bits, so a version narrowed on its way through either form would come back
    // changed.
    location.version = 5000000000;
    location.locationID = 7;
    location.restrictionValue = 2;
    location.capacity = 30;
    location.limit = 3;
    location.locked = true;
    const std::string json = "[1,5000000000,7,2,30,3,1]";
    // The fields take 4, 8, 4, 4, 4 and 4 bytes and the flag one, which makes 29.
    const std::string bytes = TradeLe(1, 4) + TradeLe(5000000000, 8) + TradeLe(7, 4) + TradeLe(2, 4) + TradeLe(30, 4) +
                              TradeLe(3, 4) + std::string("\1", 1);
    EXPECT_EQ(TradeJsonOf(location), json);
    EXPECT_EQ(TradeBinaryOf(location), bytes);

    Corvex::ItemLocation fromJson;
    ASSERT_TRUE(TradeReadJson(json, fromJson));
    EXPECT_EQ(TradeBinaryOf(fromJson), bytes);
    Corvex::ItemLocation fromBytes;
    ASSERT_TRUE(TradeReadBinary(bytes, fromBytes));
    EXPECT_EQ(TradeJsonOf(fromBytes), json);
    // Even the cut that lacks just the flag's single byte has to fail.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        Corvex::ItemLocation partial;
        EXPECT_FALSE(TradeReadBinary(bytes.substr(0, cut), partial));
    }

    struct Case {
        const char* text;
        bool ok;
        int32_t capacity;
        bool locked;
    };
    // The capacity is the fifth value and is stored before the flag is looked at, so both failing
    // arrays leave it at 5. A null for the whole record is accepted and changes nothing.
    const Case cases[] = {
        {"[1,2,3,4,null,6,null]", true, -1, false}, // nulls keep the defaults
        {"[1,2,3,4,5,6,2]", false, 5, false},       // the flag is 0 or 1
        {"[1,2,3,4,5,6]", false, 5, false},         // the flag is missing
        {"null\n", true, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Corvex::ItemLocation read;
        EXPECT_EQ(TradeReadJson(c.text, read), c.ok);
        EXPECT_EQ(read.capacity, c.capacity);
        EXPECT_EQ(read.locked, c.locked);
    }
    location.Clear();
    // Comparing the written text checks all seven fields at once: the numbers go back to -1 and
    // the flag to 0.
    EXPECT_EQ(TradeJsonOf(location), "[-1,-1,-1,-1,-1,-1,0]");
}

} // namespace

namespace {

TEST(TradeRecords, OfflineItemsForms)
{
    Corvex::OfflineItems items;
    items.owner = 77;
    Corvex::ItemLocation location;
    location.kind = 1;
    location.version = 2;
    location.locationID = 3;
    items.locations.PushBack(location);
    Corvex::ItemCategory category;
    category.categoryID = 4;
    category.firstText = WideString(u"A");
    items.categories.PushBack(category);
    Corvex::ItemInstance instance;
    instance.durabilityType = 0; // -1 has no one-byte form
    items.instances.PushBack(instance);
    items.movedItemIDs.PushBack(900);
    items.signature.Assign("sig", 3);

    TradeJsonWriter json;
    ASSERT_TRUE(items.WriteJson(true, json));
    const std::string instanceJson = TradeJsonOf(items.instances[0]);
    EXPECT_EQ(std::string(json.GetData(), json.GetSize()),
              "[3,77,[],[[1,2,3,-1,-1,-1,0]],[" + instanceJson + "],[[4,\"A\",-1,\"\"]]]");
    // The signed form carries the moved item IDs as well.
    TradeJsonWriter signedJson;
    ASSERT_TRUE(items.WriteSignedJson(signedJson));
    EXPECT_EQ(std::string(signedJson.GetData(), signedJson.GetSize()),
              "[3,77,[],[[1,2,3,-1,-1,-1,0]],[" + instanceJson + "],[[4,\"A\",-1,\"\"]],[900]]");

    TradeBinaryWriter binary;
    ASSERT_TRUE(items.WriteBinary(binary));
    const std::string bytes(binary.GetData(), binary.GetSize());
    EXPECT_EQ(bytes.substr(0, 14), TradeLe(3, 4) + TradeLe(77, 8) + TradeLe(0, 2)); // version, owner, no definitions
    EXPECT_EQ(bytes.substr(bytes.size() - 7), TradeLe(3, 4) + "sig");

    NetworkArray<char> buffer;
    buffer.Assign(bytes.begin(), bytes.end());
    TradeBinaryReader reader(buffer);
    Corvex::OfflineItems read;
    ASSERT_TRUE(read.ReadBinary(reader));
    EXPECT_EQ(read.owner, 77u);
    ASSERT_EQ(read.locations.Count(), 1u);
    EXPECT_EQ(read.locations[0].locationID, 3);
    ASSERT_EQ(read.categories.Count(), 1u);
    EXPECT_TRUE(read.categories[0].firstText == u"A");
    ASSERT_EQ(read.movedItemIDs.Count(), 1u);
    EXPECT_EQ(read.movedItemIDs[0], 900);
    EXPECT_EQ(std::string(read.signature.Data(), read.signature.Length()), "sig");

    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        NetworkArray<char> part;
        part.Assign(bytes.begin(), bytes.begin() + long(cut));
        TradeBinaryReader partReader(part);
        Corvex::OfflineItems partial;
        EXPECT_FALSE(partial.ReadBinary(partReader));
    }

    // Versions 2 (the moves outside the signature) and 3 are read; no other.
    for (const int version : {2, 4, -1}) {
        SCOPED_TRACE(version);
        std::string otherVersion = bytes;
        otherVersion.replace(0, 4, TradeLe(uint32_t(version), 4));
        NetworkArray<char> otherBuffer;
        otherBuffer.Assign(otherVersion.begin(), otherVersion.end());
        TradeBinaryReader otherReader(otherBuffer);
        Corvex::OfflineItems other;
        EXPECT_EQ(other.ReadBinary(otherReader), version == 2);
    }
    items.version = 4;
    TradeJsonWriter refusedJson;
    EXPECT_FALSE(items.WriteJson(true, refusedJson));
    TradeBinaryWriter refusedBinary;
    EXPECT_FALSE(items.WriteBinary(refusedBinary));
    items.valid = true;
    items.Clear();
    EXPECT_EQ(items.version, -1);
    EXPECT_FALSE(items.valid);
    EXPECT_TRUE(items.locations.IsEmpty());
}

} // namespace
