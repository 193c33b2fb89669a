/*
 * Pins down the byte format shared by WriteStream and ReadStream: numbers low byte first, strings
 * behind a four-byte length, arrays behind a two-byte count. A test either compares written bytes
 * with a list spelled out by hand, or puts bytes into a buffer and reads them through a
 * ReadStream. Refused calls are checked by their result and by what they leave behind in the
 * output, the position or the target. Reads have to follow the order of the writes, because the
 * data carries no type marks.
 */
#include "corvex/internal/core/BinaryStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using Corvex::NarrowString;
using Corvex::WideString;
using Corvex::BinaryStream::ReadStream;
using Corvex::BinaryStream::WriteStream;

// A fresh stream has a null data pointer, which becomes an empty string here. The size is passed
// along because the bytes may contain zeros.
std::string Written(const WriteStream& stream)
{
    return stream.GetData() == nullptr ? std::string() : std::string(stream.GetData(), stream.GetSize());
}

NetworkArray<char> Buffer(const std::string& bytes)
{
    NetworkArray<char> buffer;
    buffer.Assign(bytes.begin(), bytes.end());
    return buffer;
}

// Takes int so that values above 0x7F, such as 0xFF, can stand in a braced list without a
// narrowing error where char is signed.
std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (int value : values) bytes.push_back(static_cast<char>(value));
    return bytes;
}

NetworkArray<int64_t> Int64s(std::initializer_list<int64_t> values)
{
    NetworkArray<int64_t> array;
    array.Assign(values.begin(), values.end());
    return array;
}

TEST(BinaryWriteStream, StartsEmptyWithNoData)
{
    WriteStream stream;
    EXPECT_EQ(stream.GetData(), nullptr);
    EXPECT_EQ(stream.GetSize(), 0u);
    EXPECT_EQ(stream.GetPosition(), 0u);
}

TEST(BinaryWriteStream, WritesEachEncodingAsItsExactBytes)
{
    struct Case {
        const char* name;
        std::function<bool(WriteStream&)> write;
        std::string bytes;
    };
    // A string's length counts units, not bytes: u"AB" has length 2 and four bytes of text, while
    // 'h' and a two-byte UTF-8 letter make a narrow length of 3. An array's count takes two bytes
    // where a string's length takes four, so the empty ones differ in size.
    const std::vector<Case> cases = {
        {"uint8", [](WriteStream& s) { return s.WriteUInt8(0xAB); }, Bytes({0xAB})},
        {"uint16", [](WriteStream& s) { return s.WriteUInt16(0x1234); }, Bytes({0x34, 0x12})},
        {"uint32", [](WriteStream& s) { return s.WriteUInt32(0x01020304u); }, Bytes({4, 3, 2, 1})},
        {"int32 negative", [](WriteStream& s) { return s.WriteInt32(-2); }, Bytes({0xFE, 0xFF, 0xFF, 0xFF})},
        {"int64", [](WriteStream& s) { return s.WriteInt64(0x0102030405060708LL); }, Bytes({8, 7, 6, 5, 4, 3, 2, 1})},
        {"uint64", [](WriteStream& s) { return s.WriteUInt64(0xFFFFFFFF00000001ULL); },
         Bytes({1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"float", [](WriteStream& s) { return s.WriteFloat(1.0f); }, Bytes({0, 0, 0x80, 0x3F})},
        {"bool", [](WriteStream& s) { return s.WriteBool(true) && s.WriteBool(false); }, Bytes({1, 0})},
        {"empty narrow", [](WriteStream& s) { return s.WriteString(NarrowString()); }, Bytes({0, 0, 0, 0})},
        {"empty wide", [](WriteStream& s) { return s.WriteWString(WideString()); }, Bytes({0, 0, 0, 0})},
        {"narrow", [](WriteStream& s) { return s.WriteString(NarrowString("h\xC3\xA9")); },
         Bytes({3, 0, 0, 0, 'h', 0xC3, 0xA9})},
        {"wide AB", [](WriteStream& s) { return s.WriteWString(WideString(u"AB")); },
         Bytes({2, 0, 0, 0, 0x41, 0, 0x42, 0})},
        {"empty array", [](WriteStream& s) { return s.WriteInt64Array(NetworkArray<int64_t>()); }, Bytes({0, 0})},
        {"int64 array",
         [](WriteStream& s) {
             return s.WriteInt64Array(Int64s({1, -1}));
         },
         Bytes({2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteStream stream;
        EXPECT_TRUE(c.write(stream));
        EXPECT_EQ(Written(stream), c.bytes);
        EXPECT_EQ(stream.GetPosition(), 0u);
    }
}

TEST(BinaryStreamRoundTrip, ReadsBackEveryValueInOrder)
{
    WriteStream out;
    // The explicit length of 14 carries the zero in the middle (4 + 1 + 9); taken as a C string
    // the text would stop after "name".
    const NarrowString narrow("name\0with zero", 14);
    // Four UTF-16 units: one for the accented letter, a surrogate pair for the next character, one
    // for x.
    const WideString wide(u"\u00e9\U0001F600x");
    ASSERT_TRUE(out.WriteUInt8(200) && out.WriteUInt16(65000) && out.WriteUInt32(4000000000u) &&
                out.WriteInt32(INT32_MIN) && out.WriteInt64(INT64_MIN) && out.WriteUInt64(UINT64_MAX) &&
                out.WriteFloat(-2.5f) && out.WriteBool(true) && out.WriteString(narrow) && out.WriteWString(wide) &&
                out.WriteInt64Array(Int64s({5, INT64_MAX, -7})));

    const NetworkArray<char> buffer = Buffer(Written(out));
    ReadStream in(buffer);
    uint8_t u8 = 0;
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    int32_t i32 = 0;
    int64_t i64 = 0;
    uint64_t u64 = 0;
    float f = 0;
    bool b = false;
    NarrowString narrowBack;
    WideString wideBack;
    NetworkArray<int64_t> array;
    ASSERT_TRUE(in.ReadUInt8(u8) && in.ReadUInt16(u16) && in.ReadUInt32(u32) && in.ReadInt32(i32) &&
                in.ReadInt64(i64) && in.ReadUInt64(u64) && in.ReadFloat(f) && in.ReadBool(b) &&
                in.ReadString(narrowBack) && in.ReadWString(wideBack) && in.ReadInt64Array(array));
    EXPECT_EQ(u8, 200);
    EXPECT_EQ(u16, 65000);
    EXPECT_EQ(u32, 4000000000u);
    EXPECT_EQ(i32, INT32_MIN);
    EXPECT_EQ(i64, INT64_MIN);
    EXPECT_EQ(u64, UINT64_MAX);
    EXPECT_EQ(f, -2.5f);
    EXPECT_TRUE(b);
    EXPECT_TRUE(narrowBack == narrow);
    EXPECT_TRUE(wideBack == wide);
    ASSERT_EQ(array.Count(), 3u);
    EXPECT_EQ(array[1], INT64_MAX);
    EXPECT_EQ(array[2], -7);
    // Nothing is left over: 32 bytes of numbers and flag, 4 + 14 for the narrow string, 4 + 8 for
    // the wide one and 2 + 24 for the array make 88.
    EXPECT_EQ(in.GetPosition(), buffer.Count());
    EXPECT_EQ(in.GetCurrent(), nullptr);
    EXPECT_FALSE(in.ReadUInt8(u8));
}

TEST(BinaryStreamStrings, CarryExactlyTheLongestLengthAndRefuseOneMore)
{
    // The limit is 65535 units in both widths, although a four-byte length could express more. The
    // wide text therefore takes 131070 bytes.
    const std::string longest(65535, 'x');
    const std::u16string longestWide(65535, u'y');
    WriteStream out;
    ASSERT_TRUE(out.WriteString(NarrowString(longest.data(), 65535)));
    ASSERT_TRUE(out.WriteWString(WideString(longestWide.data(), 65535)));
    const NetworkArray<char> buffer = Buffer(Written(out));
    ReadStream in(buffer);
    NarrowString narrow;
    WideString wide;
    ASSERT_TRUE(in.ReadString(narrow));
    ASSERT_TRUE(in.ReadWString(wide));
    EXPECT_TRUE(narrow.Equals(longest.data(), 65535));
    EXPECT_TRUE(wide.Equals(longestWide.data(), 65535));

    const std::string tooLong(65536, 'x');
    const std::u16string tooLongWide(65536, u'y');
    WriteStream refused;
    EXPECT_FALSE(refused.WriteString(NarrowString(tooLong.data(), 65536)));
    // A refused string still writes a length of zero, so the caller gets false while the output
    // holds a well-formed empty string. The second refusal adds four more zero bytes.
    EXPECT_EQ(Written(refused), Bytes({0, 0, 0, 0}));
    EXPECT_FALSE(refused.WriteWString(WideString(tooLongWide.data(), 65536)));
    EXPECT_EQ(Written(refused), Bytes({0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(BinaryStreamArrays, AnArrayOfTooManyElementsWritesACountOfZeroAndFails)
{
    NetworkArray<int64_t> values;
    // One more than a two-byte count can hold. No element follows the zero count, so the output
    // would read back as an empty array; the false result is the sign of the failure.
    ASSERT_TRUE(values.Resize(65536, 3));
    WriteStream out;
    EXPECT_FALSE(out.WriteInt64Array(values));
    EXPECT_EQ(Written(out), Bytes({0, 0}));
}

TEST(BinaryStreamArrays, TheFirstFailingElementFailsTheWriteAndKeepsWhatWasWritten)
{
    WriteStream out;
    const NetworkArray<int64_t> values = Int64s({1, 2, 3});
    // The count of 3 goes out before the elements. Element 1 is written, 2 fails before its
    // WriteUInt8 is reached, and 3 is not tried. The count is not taken back, so after a false
    // result the bytes are not a whole array.
    EXPECT_FALSE(out.WriteArray(values, [&out](const int64_t& v) { return v != 2 && out.WriteUInt8(uint8_t(v)); }));
    EXPECT_EQ(Written(out), Bytes({3, 0, 1}));
}

TEST(BinaryReadStream, AShortReadFailsAndLeavesThePositionForTheNextRead)
{
    const NetworkArray<char> buffer = Buffer(Bytes({0x11, 0x22, 0x33}));
    ReadStream in(buffer);
    uint32_t u32 = 99;
    EXPECT_FALSE(in.ReadUInt32(u32));
    EXPECT_EQ(u32, 99u);
    EXPECT_EQ(in.GetPosition(), 0u);
    // The failed read took none of the three bytes, so 0x11 is still there as the low byte and
    // 0x22 as the high one.
    uint16_t u16 = 0;
    EXPECT_TRUE(in.ReadUInt16(u16));
    EXPECT_EQ(u16, 0x2211);
    EXPECT_EQ(in.GetPosition(), 2u);
    ASSERT_NE(in.GetCurrent(), nullptr);
    EXPECT_EQ(*in.GetCurrent(), 0x33);
    int64_t i64 = 5;
    EXPECT_FALSE(in.ReadInt64(i64));
    EXPECT_EQ(i64, 5);
}

TEST(BinaryReadStream, AFlagIsAnyNonZeroByteAndFailsAtTheEndOfTheData)
{
    const NetworkArray<char> buffer = Buffer(Bytes({2, 0}));
    ReadStream in(buffer);
    bool flag = false;
    EXPECT_TRUE(in.ReadBool(flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(in.ReadBool(flag));
    EXPECT_FALSE(flag);
    flag = true;
    EXPECT_FALSE(in.ReadBool(flag));
    EXPECT_TRUE(flag);
    EXPECT_EQ(in.GetPosition(), 2u);
}

TEST(BinaryReadStream, RefusesBadStringLengthsBehindThePrefixAndKeepsTheTarget)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool wide;
        uint32_t position; // after the failed read
    };
    // A prefix that is cut short is not consumed and the position stays 0; once the length has
    // been read the position is 4, even if the length is refused. 65536 is one above the limit.
    // The wide length 2 needs four bytes and finds three. The last length is 0x80000000, and twice
    // that would wrap to 0 in 32 bits and seem to fit.
    const std::vector<Case> cases = {
        {"narrow prefix cut short", Bytes({1, 0, 0}), false, 0},
        {"narrow length 65536", Bytes({0, 0, 1, 0, 'a'}), false, 4},
        {"narrow length 0xFFFFFFFF", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 'a'}), false, 4},
        {"narrow longer than the rest", Bytes({3, 0, 0, 0, 'a', 'b'}), false, 4},
        {"wide length 65536", Bytes({0, 0, 1, 0, 'a', 0}), true, 4},
        {"wide odd byte count left", Bytes({2, 0, 0, 0, 'a', 0, 'b'}), true, 4},
        {"wide length whose byte count wraps", Bytes({0, 0, 0, 0x80, 'a', 0}), true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NetworkArray<char> buffer = Buffer(c.bytes);
        ReadStream in(buffer);
        if (c.wide) {
            WideString text(u"kept");
            EXPECT_FALSE(in.ReadWString(text));
            EXPECT_TRUE(text == u"kept");
        } else {
            NarrowString text("kept");
            EXPECT_FALSE(in.ReadString(text));
            EXPECT_TRUE(text == "kept");
        }
        EXPECT_EQ(in.GetPosition(), c.position);
    }
}

TEST(BinaryReadStream, AnEmptyStringReadsBackEmptyOverEarlierText)
{
    const NetworkArray<char> buffer = Buffer(Bytes({0, 0, 0, 0, 0, 0, 0, 0}));
    ReadStream in(buffer);
    NarrowString narrow("old");
    WideString wide(u"old");
    EXPECT_TRUE(in.ReadString(narrow));
    EXPECT_TRUE(in.ReadWString(wide));
    EXPECT_TRUE(narrow.IsEmpty());
    EXPECT_TRUE(wide.IsEmpty());
}

TEST(BinaryReadStream, ArrayReadsResizeToTheCountAndStopAtTheFirstFailure)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool ok;
        std::vector<int64_t> result;
    };
    const std::string one = Bytes({1, 0, 0, 0, 0, 0, 0, 0});
    // The target starts as 7, 8, 9 in every case, so those values in the result mean it was not
    // touched. The count 0xFFFF would need 524280 bytes of elements where 8 remain.
    const std::vector<Case> cases = {
        {"shrinks", Bytes({1, 0}) + one, true, {1}},
        {"empty", Bytes({0, 0}), true, {}},
        {"count cut short", Bytes({1}), false, {7, 8, 9}},
        // A count the remaining bytes cannot hold is refused before the
        // array is touched.
        {"hostile count", Bytes({0xFF, 0xFF}) + one, false, {7, 8, 9}},
        {"grows", Bytes({4, 0}) + one + one + one + one, true, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NetworkArray<char> buffer = Buffer(c.bytes);
        ReadStream in(buffer);
        NetworkArray<int64_t> values = Int64s({7, 8, 9});
        EXPECT_EQ(in.ReadInt64Array(values), c.ok);
        EXPECT_EQ(std::vector<int64_t>(values.begin(), values.end()), c.result);
    }
}

TEST(BinaryReadStream, AFailedElementLeavesTheLaterOnesAsTheResizeLeftThem)
{
    // Three elements claimed, a reader that fails on the second.
    const NetworkArray<char> buffer = Buffer(Bytes({3, 0, 10, 11, 12}));
    ReadStream in(buffer);
    // The count passes because three bytes remain. The resize keeps 7 and 8 and adds a 0; the
    // first element becomes 10, the second call fails before it reads, and the third is not made.
    NetworkArray<int64_t> values = Int64s({7, 8});
    int calls = 0;
    EXPECT_FALSE(in.ReadArray(values, 1, [&](int64_t& v) {
        uint8_t byte = 0;
        if (++calls == 2 || !in.ReadUInt8(byte)) return false;
        v = byte;
        return true;
    }));
    EXPECT_EQ(std::vector<int64_t>(values.begin(), values.end()), (std::vector<int64_t>{10, 8, 0}));
}

TEST(BinaryReadStream, ElementsThatReadNothingLeaveTheResizedArray)
{
    // A short-form element reads no bytes: the count alone decides.
    const NetworkArray<char> buffer = Buffer(Bytes({2, 0}));
    ReadStream in(buffer);
    NetworkArray<int64_t> values = Int64s({4});
    // With 0 as the second argument the count of 2 is accepted though no byte follows it. The 4
    // stays and the added element is 0.
    EXPECT_TRUE(in.ReadArray(values, 0, [](int64_t&) { return true; }));
    EXPECT_EQ(std::vector<int64_t>(values.begin(), values.end()), (std::vector<int64_t>{4, 0}));
}

} // namespace
