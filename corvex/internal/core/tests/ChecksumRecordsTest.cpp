/*
 * Fixes the binary and JSON forms of the checksum records. Sample records are written and compared
 * with golden bytes or text, then read back and compared with the sample. Binary fields have fixed
 * widths with the low byte first, and JSON uses nested arrays without field names. The reads and
 * writes take a flag that chooses between the full form and a short form that carries no values.
 * The other tests feed cut, oversized, out-of-range and deeply nested input, and check both the
 * refusal and what is left in the record.
 */
#include "corvex/internal/core/ChecksumRecords.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/TestSupport/LogCapture.h"

namespace {

using Corvex::ChecksumInfo;
using Corvex::ChecksumList;
using Corvex::CheckSumPeerInfo;
using ChecksumBinaryReader = Corvex::BinaryStream::ReadStream;
using ChecksumBinaryWriter = Corvex::BinaryStream::WriteStream;
using ChecksumJsonReader = Corvex::JsonStream::ReadStream;
using ChecksumJsonWriter = Corvex::JsonStream::WriteStream;

// Takes ints so that bytes above 127, such as 0xFF, can be listed without a narrowing error. Zero
// bytes are kept, because the string grows by push_back and not from a terminated literal.
std::string ChecksumBytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (int value : values) bytes.push_back(static_cast<char>(value));
    return bytes;
}

// A writer with no output may have no buffer, so null becomes an empty string. The size is passed
// on because the data may contain zero bytes.
std::string ChecksumWritten(const ChecksumBinaryWriter& stream)
{
    return stream.GetData() == nullptr ? std::string() : std::string(stream.GetData(), stream.GetSize());
}

std::string ChecksumText(const ChecksumJsonWriter& stream)
{
    return std::string(stream.GetData(), stream.GetSize());
}

NetworkArray<char> ChecksumBuffer(const std::string& bytes)
{
    NetworkArray<char> buffer;
    buffer.Assign(bytes.begin(), bytes.end());
    return buffer;
}

// The value has four different bytes, so a wrong byte order would show. The second entry uses the
// largest peer and the largest checksum, the top of both ranges.
ChecksumList SampleChecksumList()
{
    ChecksumList list;
    list.value = 0x01020304;
    list.entries.PushBack(CheckSumPeerInfo{1, {0x11, 0x22}});
    list.entries.PushBack(CheckSumPeerInfo{255, {0xFFFFFFFF, 0}});
    return list;
}

// The counts are compared first, which keeps the index into the right-hand list in range.
bool SameChecksumList(const ChecksumList& left, const ChecksumList& right)
{
    if (left.value != right.value || left.entries.Count() != right.entries.Count()) return false;
    for (uint32_t i = 0; i < left.entries.Count(); ++i) {
        if (!(left.entries[i] == right.entries[i])) return false;
    }
    return true;
}

// Four bytes of value, two of count, then nine for each entry: 4 + 2 + 2 * 9 = 24. The value
// 0x01020304 appears as 4, 3, 2, 1. A change to this layout breaks the exchange with peers that
// still use the old one.
const std::string kChecksumListBytes = ChecksumBytes({4,   3,    2,    1,    2,    0,               //
                                                      1,   0x11, 0,    0,    0,    0x22, 0, 0, 0,   //
                                                      255, 0xFF, 0xFF, 0xFF, 0xFF, 0,    0, 0, 0}); //
// The same sample in decimal: 0x01020304 is 16909060, 0x11 is 17 and 0x22 is 34. Each entry nests
// its checksum pair in an array of its own.
const std::string kChecksumListText = "[16909060,[[1,[17,34]],[255,[4294967295,0]]]]";

TEST(ChecksumRecords, PeerInfoBinaryIsNineBytes)
{
    const CheckSumPeerInfo peer{7, {0x0A0B0C0D, 0x01020304}};
    ChecksumBinaryWriter writer;
    ASSERT_TRUE(peer.WriteBinary(true, writer));
    EXPECT_EQ(ChecksumWritten(writer), ChecksumBytes({7, 0x0D, 0x0C, 0x0B, 0x0A, 4, 3, 2, 1}));
    EXPECT_EQ(writer.GetSize(), CheckSumPeerInfo::kBinarySize);

    const NetworkArray<char> buffer = ChecksumBuffer(ChecksumWritten(writer));
    ChecksumBinaryReader reader(buffer);
    CheckSumPeerInfo read;
    ASSERT_TRUE(read.ReadBinary(true, reader));
    EXPECT_EQ(read, peer);
}

TEST(ChecksumRecords, ListBinaryGoldenAndRoundTrip)
{
    ChecksumBinaryWriter writer;
    ASSERT_TRUE(SampleChecksumList().WriteBinary(true, writer));
    EXPECT_EQ(ChecksumWritten(writer), kChecksumListBytes);

    const NetworkArray<char> buffer = ChecksumBuffer(kChecksumListBytes);
    ChecksumBinaryReader reader(buffer);
    ChecksumList read;
    ASSERT_TRUE(read.ReadBinary(true, reader));
    EXPECT_TRUE(SameChecksumList(read, SampleChecksumList()));
    // The read must use up all 24 bytes, since anything left over would be taken for the start of
    // whatever follows in the stream.
    EXPECT_EQ(reader.GetPosition(), kChecksumListBytes.size());
}

TEST(ChecksumRecords, ListJsonGoldenAndRoundTrip)
{
    ChecksumJsonWriter writer;
    ASSERT_TRUE(SampleChecksumList().WriteJson(true, writer));
    EXPECT_EQ(ChecksumText(writer), kChecksumListText);

    ChecksumJsonReader reader(kChecksumListText.data(), static_cast<uint32_t>(kChecksumListText.size()), false);
    ChecksumList read;
    ASSERT_TRUE(read.ReadJson(reader, true));
    EXPECT_TRUE(SameChecksumList(read, SampleChecksumList()));
    // Reaching the end at depth zero shows that every array the reader entered was also left.
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(reader.GetScopeDepth(), 0u);
}

TEST(ChecksumRecords, InfoAndPeerJsonGolden)
{
    ChecksumJsonWriter infoWriter;
    // The inner parentheses are needed: without them the preprocessor would split the macro's
    // argument at the comma inside the braces.
    ASSERT_TRUE((ChecksumInfo{1, 4294967295u}).WriteJson(true, infoWriter));
    EXPECT_EQ(ChecksumText(infoWriter), "[1,4294967295]");

    ChecksumJsonWriter peerWriter;
    ASSERT_TRUE((CheckSumPeerInfo{3, {5, 6}}).WriteJson(true, peerWriter));
    EXPECT_EQ(ChecksumText(peerWriter), "[3,[5,6]]");
}

// JSON keeps an empty array as a placeholder, while binary writes no byte at all. A binary reader
// therefore has to know the flag from elsewhere, as the stream does not show it.
TEST(ChecksumRecords, ShortFormIsEmptyArrayAndNothing)
{
    ChecksumJsonWriter jsonWriter;
    ASSERT_TRUE(SampleChecksumList().WriteJson(false, jsonWriter));
    EXPECT_EQ(ChecksumText(jsonWriter), "[]");

    ChecksumBinaryWriter binaryWriter;
    ASSERT_TRUE(SampleChecksumList().WriteBinary(false, binaryWriter));
    EXPECT_EQ(binaryWriter.GetSize(), 0u);

    // Read as nothing: the record keeps its values.
    const std::string text = "[1,[[2,[3,4]]]]";
    ChecksumJsonReader reader(text.data(), static_cast<uint32_t>(text.size()), false);
    ChecksumList kept = SampleChecksumList();
    ASSERT_TRUE(kept.ReadJson(reader, false));
    EXPECT_TRUE(SameChecksumList(kept, SampleChecksumList()));
}

TEST(ChecksumRecords, JsonReadingTable)
{
    struct Case {
        const char* text;
        bool succeeds;
        uint8_t peer; // expected after the read
        uint32_t first;
        uint32_t second;
    };
    // Quoted numbers are accepted, but 256 and -1 do not fit the peer's byte. A failed read is not
    // rolled back: in "[9,[4294967296,2]]" the peer is already 9 when the first checksum is
    // refused and keeps its 10.
    const Case cases[] = {
        {"[9,[1,2]]", true, 9, 1, 2},
        {" { 9 : [ \"1\" , 2 ] } ", true, 9, 1, 2},
        {"null ", true, 100, 10, 20},          // keeps the record
        {"[null,[null,2]]", true, 100, 10, 2}, // null fields keep their values
        {"[9,[1,2", true, 9, 1, 2},            // unterminated at the end of the text
        {"[256,[1,2]]", false, 100, 10, 20},   // peer out of range
        {"[-1,[1,2]]", false, 100, 10, 20},
        {"[9,[4294967296,2]]", false, 9, 10, 20}, // stops at the failing field
        {"[9,[-1,2]]", false, 9, 10, 20},
        {"[\"x\",[1,2]]", false, 100, 10, 20},
        {"", false, 100, 10, 20},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.text);
        ChecksumJsonReader reader(testCase.text, static_cast<uint32_t>(std::strlen(testCase.text)), false);
        // These starting values appear in no input, so finding them after the read proves that the
        // field was not written.
        CheckSumPeerInfo peer{100, {10, 20}};
        EXPECT_EQ(peer.ReadJson(reader, true), testCase.succeeds);
        EXPECT_EQ(peer.peer, testCase.peer);
        EXPECT_EQ(peer.checksum.first, testCase.first);
        EXPECT_EQ(peer.checksum.second, testCase.second);
        // The depth must return to zero on failures too, so that an error does not leave the
        // reader inside a scope.
        EXPECT_EQ(reader.GetScopeDepth(), 0u);
    }
}

TEST(ChecksumRecords, TruncatedBinaryFailsAtEveryLength)
{
    // Tries all prefixes from 0 to 23 bytes. That includes cuts on a clean boundary: 6 bytes
    // promise two entries and hold none, and 15 bytes hold just the first.
    for (size_t length = 0; length < kChecksumListBytes.size(); ++length) {
        SCOPED_TRACE(length);
        const NetworkArray<char> buffer = ChecksumBuffer(kChecksumListBytes.substr(0, length));
        ChecksumBinaryReader reader(buffer);
        ChecksumList read;
        EXPECT_FALSE(read.ReadBinary(true, reader));
    }
}

TEST(ChecksumRecords, HostileCountIsRefusedBeforeAllocating)
{
    // A count of 65,535 entries with the bytes of one.
    const NetworkArray<char> buffer =
        ChecksumBuffer(ChecksumBytes({0, 0, 0, 0, 0xFF, 0xFF, 1, 2, 0, 0, 0, 3, 0, 0, 0}));
    ChecksumBinaryReader reader(buffer);
    ChecksumList read;
    // The claimed count would need 65,535 * 9 = 589,815 bytes and nine are left. The list must
    // stay empty, without even the one entry that is present.
    EXPECT_FALSE(read.ReadBinary(true, reader));
    EXPECT_TRUE(read.entries.IsEmpty());
}

TEST(ChecksumRecords, OverlongListIsNotWritten)
{
    ChecksumList list;
    // One more than the two-byte count can express; cut to 16 bits, 65,536 would become 0.
    ASSERT_TRUE(list.entries.Resize(65536, CheckSumPeerInfo()));
    ChecksumBinaryWriter writer;
    // Only the return value reports the failure, because the six bytes written look like a valid
    // empty list.
    EXPECT_FALSE(list.WriteBinary(true, writer));
    EXPECT_EQ(writer.GetSize(), 6u); // the value and a zero count
}

TEST(ChecksumRecords, DeeplyNestedJsonIsRefused)
{
    // The brackets stand where the list of entries belongs. The refusal must unwind whatever
    // scopes were opened, so the depth is zero again afterwards.
    std::string text = "[1,";
    for (int i = 0; i < 200; ++i) text += "[";
    ChecksumJsonReader reader(text.data(), static_cast<uint32_t>(text.size()), false);
    ChecksumList read;
    EXPECT_FALSE(read.ReadJson(reader, true));
    EXPECT_EQ(reader.GetScopeDepth(), 0u);
}

TEST(ChecksumRecords, MessageTypeInBothForms)
{
    db::CaptureSink capture;
    // The byte 7 matches no known message type. The read still succeeds and gives CMT_Other, so a
    // newer peer does not break the stream, and the change is logged once.
    const NetworkArray<char> buffer = ChecksumBuffer(ChecksumBytes({7}));
    ChecksumBinaryReader reader(buffer);
    int32_t kind = 0;
    ASSERT_TRUE(Corvex::ReadChecksumMessageTypeBinary(true, reader, kind));
    EXPECT_EQ(kind, Corvex::CMT_Other);
    size_t logged = 0;
    // The empty prefix selects all captured lines; the search below does the filtering.
    for (const std::string& line : LinesStarting(capture, "")) {
        if (line.find("Enum changed on the server ChecksumMessageType") != std::string::npos) ++logged;
    }
    EXPECT_EQ(logged, 1u);

    ChecksumBinaryWriter writer;
    EXPECT_TRUE(Corvex::WriteChecksumMessageTypeBinary(true, Corvex::CMT_ChecksumFailure, writer));
    // The type is stored in one byte, so 256 is refused before anything is written and the stream
    // keeps only the 1 from the call above.
    EXPECT_FALSE(Corvex::WriteChecksumMessageTypeBinary(true, 256, writer));
    EXPECT_EQ(ChecksumWritten(writer), ChecksumBytes({1}));

    ChecksumJsonWriter jsonWriter;
    // The function writes a bare value with no brackets, so the test opens and closes the array
    // around it.
    bool outer = true;
    ASSERT_TRUE(jsonWriter.BeginArray(outer));
    ASSERT_TRUE(Corvex::WriteChecksumMessageTypeJson(true, Corvex::CMT_FrameChecksum, jsonWriter));
    ASSERT_TRUE(jsonWriter.EndArray(outer));
    EXPECT_EQ(ChecksumText(jsonWriter), "[0]");

    const std::string text = "5";
    ChecksumJsonReader jsonReader(text.data(), 1, false);
    int32_t jsonKind = 0;
    ASSERT_TRUE(Corvex::ReadChecksumMessageTypeJson(jsonReader, jsonKind, true));
    EXPECT_EQ(jsonKind, Corvex::CMT_Other);
}

} // namespace
