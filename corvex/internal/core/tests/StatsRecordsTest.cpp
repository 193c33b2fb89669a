/*
 * Checks that two record types survive their binary and JSON forms: the output of each writer is
 * compared with expected bytes or text, and that same data is then read back. The sample builders,
 * the golden constants and the ExpectSame helpers all describe one set of values, so a changed
 * sample needs its golden constants changed too. A full/short flag runs through most calls; the
 * short form drops the fields, leaving nothing in binary and an empty array in JSON. Other tests
 * feed truncated, oversized or malformed input and check that it is refused, or that unknown enum
 * values fall back and are logged.
 */
#include "corvex/internal/core/StatsRecords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/TestSupport/LogCapture.h"

namespace {

using Corvex::MatchStats;
using Corvex::NarrowString;
using Corvex::StatGroup;
using Corvex::WideString;
using StatsBinaryReader = Corvex::BinaryStream::ReadStream;
using StatsBinaryWriter = Corvex::BinaryStream::WriteStream;
using StatsJsonReader = Corvex::JsonStream::ReadStream;
using StatsJsonWriter = Corvex::JsonStream::WriteStream;

constexpr bool kFull = true;
constexpr bool kShort = false;

std::string StatsJsonText(const StatsJsonWriter& stream)
{
    return std::string(stream.GetData(), stream.GetSize());
}

// An empty stream gives an empty string without GetData() being called, so the result does not
// depend on what pointer a stream with no bytes returns.
std::string StatsBytes(const StatsBinaryWriter& stream)
{
    return stream.GetSize() == 0 ? std::string() : std::string(stream.GetData(), stream.GetSize());
}

NetworkArray<char> StatsBuffer(const std::string& bytes)
{
    NetworkArray<char> buffer;
    for (char byte : bytes) buffer.PushBack(byte);
    return buffer;
}

std::string Narrow(const NarrowString& text)
{
    return std::string(text.Data(), text.Length());
}

// Builds the expected little-endian bytes by shifting out the lowest byte first, so it gives the
// same result on any host: Le(5, 4) is 05 00 00 00. Width must not exceed 8, because shifting a
// 64-bit value by 64 or more is undefined. Negative values have to be cast to unsigned by the
// caller at the field's own width.
std::string Le(uint64_t value, int width)
{
    std::string bytes;
    for (int i = 0; i < width; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return bytes;
}

// The values are picked to show encoding mistakes: the second wide character is outside ASCII, so
// its UTF-16 and UTF-8 forms differ, and the list holds a negative number to exercise sign
// handling.
StatGroup SampleGroup()
{
    StatGroup group;
    group.identifier = 5;
    group.wideText = WideString(u"W\u00e9");
    group.narrowText = NarrowString("n");
    group.type = 3;
    group.list.PushBack(1);
    group.list.PushBack(-2);
    return group;
}

MatchStats SampleStats()
{
    MatchStats stats;
    stats.firstValue = 7;
    // Each slot gets a different number, so swapped or shifted elements show up in a comparison;
    // slot 4 is then made negative to cover the sign bytes.
    for (uint32_t i = 0; i < MatchStats::kValueCount; ++i) stats.values[i] = int32_t(i) + 1;
    stats.values[4] = -5;
    stats.name = NarrowString("m");
    return stats;
}

// SampleGroup() in full binary form, 40 bytes: an 8-byte identifier, a 4-byte count of UTF-16
// units (2, not 4 bytes) and the units, a 4-byte length and the narrow text, one type byte, then a
// 2-byte list count and 8 bytes per element. The explicit length 4 is needed because the wide text
// contains zero bytes that would otherwise end the literal.
const std::string kGroupBytes = Le(5, 8) + Le(2, 4) + std::string("W\0\xE9\0", 4) + Le(1, 4) + "n" + Le(3, 1) +
                                Le(2, 2) + Le(1, 8) + Le(uint64_t(-2), 8);
// The same group as a positional array without field names, so the order of the elements is the
// format. Here the wide text is UTF-8, where the accented letter takes the two bytes C3 A9.
const char kGroupJson[] = "[5,\"W\xC3\xA9\",\"n\",3,[1,-2]]";

// Works out the expected bytes from the record itself rather than from a constant. For
// SampleStats() that is 8 + 9 * 4 + 4 + 1 = 49 bytes. The cast to uint32_t keeps -5 as FB FF FF FF
// within its four bytes.
std::string StatsBytesOf(const MatchStats& stats)
{
    std::string bytes = Le(uint64_t(stats.firstValue), 8);
    for (const int32_t value : stats.values) bytes += Le(uint32_t(value), 4);
    return bytes + Le(stats.name.Length(), 4) + Narrow(stats.name);
}
const char kStatsJson[] = "[7,1,2,3,4,-5,6,7,8,9,\"m\"]";

void ExpectSameGroup(const StatGroup& actual, const StatGroup& expected)
{
    EXPECT_EQ(actual.identifier, expected.identifier);
    EXPECT_TRUE(actual.wideText == expected.wideText);
    EXPECT_EQ(Narrow(actual.narrowText), Narrow(expected.narrowText));
    EXPECT_EQ(actual.type, expected.type);
    // The count has to be an ASSERT: it leaves this helper before the loop can index past the end
    // of the shorter list. It does not stop the calling test, which goes on to its next statement.
    ASSERT_EQ(actual.list.Count(), expected.list.Count());
    for (uint32_t i = 0; i < actual.list.Count(); ++i) EXPECT_EQ(actual.list[i], expected.list[i]);
}

void ExpectSameStats(const MatchStats& actual, const MatchStats& expected)
{
    EXPECT_EQ(actual.firstValue, expected.firstValue);
    for (uint32_t i = 0; i < MatchStats::kValueCount; ++i) EXPECT_EQ(actual.values[i], expected.values[i]) << i;
    EXPECT_EQ(Narrow(actual.name), Narrow(expected.name));
}

// ------------------------------------------------------------- defaults

TEST(StatsRecords, DefaultsAndReset)
{
    StatGroup group = SampleGroup();
    group.Reset();
    // Comparing with a freshly constructed group ties Reset() to the constructor's defaults, so
    // the two cannot drift apart unnoticed.
    ExpectSameGroup(group, StatGroup());
    EXPECT_EQ(group.identifier, -1);
    EXPECT_EQ(group.type, -1);

    MatchStats stats = SampleStats();
    stats.Reset();
    EXPECT_EQ(stats.firstValue, -1);
    // The last value is the exception among the defaults: the slots before it reset to -1, while
    // it resets to 0. The loop stops one short for that reason.
    for (uint32_t i = 0; i + 1 < MatchStats::kValueCount; ++i) EXPECT_EQ(stats.values[i], -1);
    EXPECT_EQ(stats.values[MatchStats::kValueCount - 1], 0);
    EXPECT_EQ(stats.name.Length(), 0u);
}

// ---------------------------------------------------------------- binary

TEST(StatsRecordsBinary, GoldenBytesAndRoundTrip)
{
    StatsBinaryWriter groupOut;
    ASSERT_TRUE(SampleGroup().WriteBinary(kFull, groupOut));
    EXPECT_EQ(StatsBytes(groupOut), kGroupBytes);
    StatsBinaryWriter statsOut;
    ASSERT_TRUE(SampleStats().WriteBinary(kFull, statsOut));
    EXPECT_EQ(StatsBytes(statsOut), StatsBytesOf(SampleStats()));
    // The minimum size covers a record with an empty name, 48 bytes here, so the one-letter name
    // adds exactly one.
    EXPECT_EQ(statsOut.GetSize(), Corvex::kMatchStatsMinBinarySize + 1);

    const NetworkArray<char> groupBuffer = StatsBuffer(kGroupBytes);
    StatsBinaryReader groupIn(groupBuffer);
    StatGroup group;
    ASSERT_TRUE(group.ReadBinary(kFull, groupIn));
    ExpectSameGroup(group, SampleGroup());
    // Comparing the position with the full length proves that the reader consumed the whole
    // record; a field read too narrowly could otherwise go unnoticed.
    EXPECT_EQ(groupIn.GetPosition(), kGroupBytes.size());

    const NetworkArray<char> statsBuffer = StatsBuffer(StatsBytesOf(SampleStats()));
    StatsBinaryReader statsIn(statsBuffer);
    MatchStats stats;
    ASSERT_TRUE(stats.ReadBinary(kFull, statsIn));
    ExpectSameStats(stats, SampleStats());
}

TEST(StatsRecordsBinary, ShortFormCarriesNothing)
{
    StatsBinaryWriter out;
    ASSERT_TRUE(SampleGroup().WriteBinary(kShort, out));
    ASSERT_TRUE(SampleStats().WriteBinary(kShort, out));
    EXPECT_EQ(out.GetSize(), 0u);

    const NetworkArray<char> empty;
    StatsBinaryReader in(empty);
    // Starting from a filled group shows that a short read succeeds on an empty buffer and leaves
    // the fields as they were, rather than resetting them.
    StatGroup group = SampleGroup();
    EXPECT_TRUE(group.ReadBinary(kShort, in));
    ExpectSameGroup(group, SampleGroup());
}

TEST(StatsRecordsBinary, UnknownTypeCannotBeWrittenAndReadsAsFallback)
{
    StatsBinaryWriter out;
    EXPECT_FALSE(StatGroup().WriteBinary(kFull, out)); // type -1 has no byte

    std::string bytes = kGroupBytes;
    // Offset 21: 8 bytes of identifier, then 4 + 4 for the wide text and 4 + 1 for the narrow
    // text. Type 12 is not a known value, whereas the JSON cases below accept 11.
    bytes[8 + 8 + 5] = 12; // the type byte
    const NetworkArray<char> buffer = StatsBuffer(bytes);
    StatsBinaryReader in(buffer);
    StatGroup group;
    db::CaptureSink capture;
    ASSERT_TRUE(group.ReadBinary(kFull, in));
    EXPECT_EQ(group.type, -1);
    // The list follows the type byte, so getting both elements shows that an unknown type is only
    // replaced by -1 and does not stop or misalign the rest of the read.
    EXPECT_EQ(group.list.Count(), 2u);
    EXPECT_EQ(LinesStarting(capture, "").size(), 1u);
}

TEST(StatsRecordsBinary, EveryTruncationFails)
{
    const std::string groupBytes = kGroupBytes;
    const std::string statsBytes = StatsBytesOf(SampleStats());
    // Tries every proper prefix, from 0 to 39 bytes, so the data ends once inside or before each
    // field. The full length is left out because that read must succeed.
    for (size_t length = 0; length < groupBytes.size(); ++length) {
        SCOPED_TRACE(length);
        const NetworkArray<char> buffer = StatsBuffer(groupBytes.substr(0, length));
        StatsBinaryReader in(buffer);
        StatGroup group;
        EXPECT_FALSE(group.ReadBinary(kFull, in));
    }
    for (size_t length = 0; length < statsBytes.size(); ++length) {
        SCOPED_TRACE(length);
        const NetworkArray<char> buffer = StatsBuffer(statsBytes.substr(0, length));
        StatsBinaryReader in(buffer);
        MatchStats stats;
        EXPECT_FALSE(stats.ReadBinary(kFull, in));
    }
}

TEST(StatsRecordsBinary, RecordArraysRoundTrip)
{
    NetworkArray<StatGroup> groups;
    groups.PushBack(SampleGroup());
    groups.PushBack(SampleGroup());
    NetworkArray<MatchStats> stats;
    stats.PushBack(SampleStats());

    StatsBinaryWriter out;
    ASSERT_TRUE(out.WriteStatGroupArray(groups, kFull));
    ASSERT_TRUE(out.WriteMatchStatsArray(stats, kFull));
    // Each array starts with a 2-byte element count, and the records follow back to back with no
    // separators or sizes of their own.
    EXPECT_EQ(StatsBytes(out), Le(2, 2) + kGroupBytes + kGroupBytes + Le(1, 2) + StatsBytesOf(SampleStats()));

    const NetworkArray<char> buffer = StatsBuffer(StatsBytes(out));
    StatsBinaryReader in(buffer);
    NetworkArray<StatGroup> groupsRead;
    NetworkArray<MatchStats> statsRead;
    ASSERT_TRUE(in.ReadStatGroupArray(groupsRead, kFull));
    ASSERT_TRUE(in.ReadMatchStatsArray(statsRead, kFull));
    ASSERT_EQ(groupsRead.Count(), 2u);
    ExpectSameGroup(groupsRead[1], SampleGroup());
    ASSERT_EQ(statsRead.Count(), 1u);
    ExpectSameStats(statsRead[0], SampleStats());

    // In the short form only the count travels; the reader makes that many
    // default records.
    StatsBinaryWriter shortOut;
    ASSERT_TRUE(shortOut.WriteMatchStatsArray(stats, kShort));
    EXPECT_EQ(StatsBytes(shortOut), Le(1, 2));
    // Two bytes are enough for three records, because short elements occupy no space. The buffer
    // is made by hand to use a count other than the one just written.
    const NetworkArray<char> shortBuffer = StatsBuffer(Le(3, 2));
    StatsBinaryReader shortIn(shortBuffer);
    ASSERT_TRUE(shortIn.ReadMatchStatsArray(statsRead, kShort));
    ASSERT_EQ(statsRead.Count(), 3u);
    // statsRead still held one record from the full read above, so index 2 is certain to be an
    // element this read added.
    ExpectSameStats(statsRead[2], MatchStats());
}

TEST(StatsRecordsBinary, HostileCountsAreRefusedBeforeAllocating)
{
    struct Case {
        const char* name;
        std::string bytes;
    };
    // A full record takes at least 48 bytes. The second case claims two, which need at least 96,
    // while only 49 follow the count, so it can be refused by arithmetic before any element is
    // read.
    const std::vector<Case> cases = {
        {"largest count, no elements", Le(0xFFFF, 2)},
        {"count one past what remains", Le(2, 2) + StatsBytesOf(SampleStats())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NetworkArray<char> buffer = StatsBuffer(c.bytes);
        StatsBinaryReader in(buffer);
        NetworkArray<MatchStats> stats;
        stats.PushBack(SampleStats());
        EXPECT_FALSE(in.ReadMatchStatsArray(stats, kFull));
        EXPECT_EQ(stats.Count(), 1u); // untouched: refused before the resize
        NetworkArray<StatGroup> groups;
        StatsBinaryReader groupIn(buffer);
        // Only the result is checked for groups. Read as a group, the second case fails inside its
        // first element at the latest: after a one-unit wide text, the next four bytes 00 00 03 00
        // give a narrow length of 196608.
        EXPECT_FALSE(groupIn.ReadStatGroupArray(groups, kFull));
    }
}

// ------------------------------------------------------------------ JSON

TEST(StatsRecordsJson, GoldenTextAndRoundTrip)
{
    StatsJsonWriter groupOut;
    ASSERT_TRUE(SampleGroup().WriteJson(kFull, groupOut));
    EXPECT_EQ(StatsJsonText(groupOut), kGroupJson);
    StatsJsonWriter statsOut;
    ASSERT_TRUE(SampleStats().WriteJson(kFull, statsOut));
    EXPECT_EQ(StatsJsonText(statsOut), kStatsJson);

    const std::string groupText = kGroupJson;
    StatsJsonReader groupIn(groupText.data(), uint32_t(groupText.size()), true);
    StatGroup group;
    ASSERT_TRUE(group.ReadJson(groupIn));
    ExpectSameGroup(group, SampleGroup());
    EXPECT_TRUE(groupIn.AtEnd());

    const std::string statsText = kStatsJson;
    StatsJsonReader statsIn(statsText.data(), uint32_t(statsText.size()), true);
    MatchStats stats;
    ASSERT_TRUE(stats.ReadJson(statsIn, kFull));
    ExpectSameStats(stats, SampleStats());
}

TEST(StatsRecordsJson, ShortFormIsAnEmptyArray)
{
    StatsJsonWriter out;
    ASSERT_TRUE(SampleStats().WriteJson(kShort, out));
    EXPECT_EQ(StatsJsonText(out), "[]");

    const std::string text = "[]";
    StatsJsonReader in(text.data(), uint32_t(text.size()), true);
    // The filled record shows that reading "[]" in short form keeps the existing fields, just as
    // the short binary read does.
    MatchStats stats = SampleStats();
    ASSERT_TRUE(stats.ReadJson(in, kShort));
    ExpectSameStats(stats, SampleStats());
}

// A null, for the whole record or for one field, leaves the old value in place. A list that is
// present replaces the old one instead of adding to it: [4] leaves one element and [] none. The
// last case shows that braces are accepted around the same positional values.
TEST(StatsRecordsJson, NullsKeepValuesAndUnknownTypesFallBack)
{
    struct Case {
        const char* text;
        int64_t identifier;
        const char* narrow;
        int32_t type;
        uint32_t listCount;
        size_t enumLines;
    };
    // The record starts as SampleGroup(): identifier 5, "n", type 3, two values.
    const std::vector<Case> cases = {
        {"null ", 5, "n", 3, 2, 0},
        {"[null,null,null,null,null]", 5, "n", 3, 2, 0},
        {"[9,null,\"x\",12,[4]]", 9, "x", -1, 1, 1},
        {"{ 9 , \"W\" , \"x\" , 11 , [] }", 9, "x", 11, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = c.text;
        StatsJsonReader in(text.data(), uint32_t(text.size()), true);
        StatGroup group = SampleGroup();
        db::CaptureSink capture;
        ASSERT_TRUE(group.ReadJson(in));
        EXPECT_EQ(group.identifier, c.identifier);
        EXPECT_EQ(Narrow(group.narrowText), c.narrow);
        EXPECT_EQ(group.type, c.type);
        EXPECT_EQ(group.list.Count(), c.listCount);
        size_t enumLines = 0;
        for (const std::string& line : LinesStarting(capture, "")) {
            // Counting only lines with this text keeps other log output from affecting the result.
            // Type 12 must give one such line, and the known type 11 none.
            if (line.find("Enum changed on the server StatGroup::Type") != std::string::npos) ++enumLines;
        }
        EXPECT_EQ(enumLines, c.enumLines);
    }
}

TEST(StatsRecordsJson, RecordArraysNestOneArrayPerElement)
{
    NetworkArray<StatGroup> groups;
    groups.PushBack(SampleGroup());
    groups.PushBack(SampleGroup());
    NetworkArray<MatchStats> stats;
    stats.PushBack(SampleStats());

    StatsJsonWriter out;
    bool outer = true;
    ASSERT_TRUE(out.BeginArray(outer));
    ASSERT_TRUE(out.WriteInt64(1));
    ASSERT_TRUE(out.WriteStatGroupArray(kFull, groups));
    // Unlike the binary short form, which sends just a count, JSON has no count, so each short
    // record still appears as its own "[]" and one record gives "[[]]".
    ASSERT_TRUE(out.WriteMatchStatsArray(kShort, stats));
    ASSERT_TRUE(out.WriteMatchStatsArray(kFull, stats));
    ASSERT_TRUE(out.EndArray(outer));
    const std::string expected = std::string("[1,[") + kGroupJson + "," + kGroupJson + "],[[]],[" + kStatsJson + "]]";
    EXPECT_EQ(StatsJsonText(out), expected);

    // Read back the three lists, with blanks the writer never makes.
    const std::string lists =
        std::string("[") + kGroupJson + " ,\n" + kGroupJson + " ] , [[] ] , [" + kStatsJson + " ]";
    // The lists are read one after another without an enclosing array, so the reader also has to
    // step over the commas between top-level values.
    StatsJsonReader in(lists.data(), uint32_t(lists.size()), true);
    NetworkArray<StatGroup> groupsRead;
    NetworkArray<MatchStats> shortRead;
    NetworkArray<MatchStats> statsRead;
    ASSERT_TRUE(in.ReadStatGroupArray(groupsRead));
    ASSERT_TRUE(in.ReadMatchStatsArray(shortRead, kShort));
    ASSERT_TRUE(in.ReadMatchStatsArray(statsRead, kFull));
    ASSERT_EQ(groupsRead.Count(), 2u);
    ExpectSameGroup(groupsRead[0], SampleGroup());
    ExpectSameGroup(groupsRead[1], SampleGroup());
    ASSERT_EQ(shortRead.Count(), 1u);
    ExpectSameStats(shortRead[0], MatchStats());
    ASSERT_EQ(statsRead.Count(), 1u);
    ExpectSameStats(statsRead[0], SampleStats());
    EXPECT_TRUE(in.AtEnd());
}

// Lists what the array reader tolerates as well as what it refuses. A null element still counts as
// a record, and a missing final bracket at the end of the text is accepted. 4294967296 is 2^32,
// one more than 32 bits can hold, so it fails as the ninth value.
TEST(StatsRecordsJson, BadArraysFail)
{
    struct Case {
        const char* text;
        bool full;
        bool ok;
        uint32_t count;
    };
    const std::vector<Case> cases = {
        {"[[1,2,3,4,5,6,7,8,9,10,\"a\"],null]", kFull, true, 2},
        {"[[1,2,3,4,5,6,7,8,9,10,\"a\"]", kFull, true, 1}, // unterminated at the end
        {"[[1,2,\"x\",4]]", kFull, false, 0},              // not the expected values
        {"[[1,2,3,4,5,6,7,8,9,4294967296,\"a\"]]", kFull, false, 0},
        {"[[]}", kShort, false, 1},    // brackets do not match
        {"[x,x,x]", kShort, false, 0}, // an element that takes no text
        {"5", kFull, false, 0},
        {"", kFull, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = c.text;
        StatsJsonReader in(text.data(), uint32_t(text.size()), true);
        NetworkArray<MatchStats> stats;
        EXPECT_EQ(in.ReadMatchStatsArray(stats, c.full), c.ok);
        // A failed read may leave some records behind, so the count is compared only on success
        // and the count column has no effect in the failing rows.
        if (c.ok) {
            EXPECT_EQ(stats.Count(), c.count);
        }
        // Holds for failures too: a read that gives up inside a nested array must still close the
        // scopes it opened.
        EXPECT_EQ(in.GetScopeDepth(), 0u);
    }
}

} // namespace
