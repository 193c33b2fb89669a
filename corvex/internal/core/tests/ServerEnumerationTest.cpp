/*
 * Checks how enumeration values from the server are read, range-checked and written, in binary and
 * in JSON. A value outside its range is replaced by the range's fallback and logged, and the call
 * still succeeds; failure is kept for data that can't be read as a byte-sized number. Binary tests
 * use the real streams on short buffers, while JSON tests use two small fakes, which work because
 * the functions accept other stream types. A captured log shows whether a replacement was
 * reported.
 */
#include "corvex/internal/core/ServerEnumeration.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Engine/TestSupport/LogCapture.h"

namespace {

using Corvex::EnumerationRange;
using Corvex::BinaryStream::ReadStream;
using Corvex::BinaryStream::WriteStream;

// The log lines about changed enumerations, without their time stamps.
std::vector<std::string> EnumLines(const db::CaptureSink& capture)
{
    std::vector<std::string> lines;
    // The phrase is searched for inside the line and the line is cut from there, so a time stamp
    // in front does not disturb exact comparisons.
    for (const std::string& line : LinesStarting(capture, "")) {
        const auto at = line.find("Enum changed on the server ");
        if (at != std::string::npos) lines.push_back(line.substr(at));
    }
    return lines;
}

NetworkArray<char> Buffer(std::initializer_list<int> values)
{
    NetworkArray<char> buffer;
    for (int value : values) buffer.PushBack(static_cast<char>(value));
    return buffer;
}

// Stand-ins for the JSON streams: one queued value (null when empty), and
// a record of what was written.
struct FakeJsonReader {
    std::optional<uint64_t> next;
    bool numberFails = false;
    // Null means that no value is queued and no failure was asked for. ReadUInt64 dereferences the
    // optional, so a caller has to try ReadNull first; an empty reader with numberFails set
    // returns before that point.
    bool ReadNull() { return !next.has_value() && !numberFails; }
    bool ReadUInt64(uint64_t& value)
    {
        if (numberFails) return false;
        value = *next;
        return true;
    }
};

struct FakeJsonWriter {
    std::vector<int> written;
    bool WriteUInt8(uint8_t value)
    {
        // The byte is stored as an int, so a written -1 shows up as 255 in the list.
        written.push_back(value);
        return true;
    }
};

TEST(ServerEnumeration, BinaryReadsReplaceUnknownValuesByTheFallbackAndLog)
{
    struct Case {
        const EnumerationRange* range;
        int byte;
        int32_t result;
        bool logged;
    };
    // For the StatGroupType range 11 is kept, while 12 becomes -1 with one log line. The fallback
    // belongs to the range: the same kind of miss gives 1 for the leaderboard results and 2 for
    // the checksum type.
    const std::vector<Case> cases = {
        {&Corvex::kLeaderboardGetLeaderboardEventResultRange, 2, 1, true},
        {&Corvex::kLeaderboardGetLeaderboardEventResultRange, 255, 1, true},
        {&Corvex::kLeaderboardGetLeaderboardEventResultRange, 0, 0, false},
        {&Corvex::kLeaderboardGetLeaderboardForUsersEventResultRange, 9, 1, true},
        {&Corvex::kStatGroupTypeRange, 11, 11, false},
        {&Corvex::kStatGroupTypeRange, 12, -1, true},
        {&Corvex::kChecksumMessageTypeRange, 2, 2, false},
        {&Corvex::kChecksumMessageTypeRange, 3, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.range->logName) + " " + std::to_string(c.byte));
        db::CaptureSink capture;
        const NetworkArray<char> buffer = Buffer({c.byte});
        ReadStream in(buffer);
        // 77 is none of the expected results, so a field that was never written would be noticed.
        int32_t field = 77;
        EXPECT_TRUE(Corvex::ReadEnumerationBinary(*c.range, true, in, field));
        EXPECT_EQ(field, c.result);
        // The byte is consumed even when its value is replaced, which keeps the fields behind it
        // aligned.
        EXPECT_EQ(in.GetPosition(), 1u);
        const std::vector<std::string> expected =
            c.logged ? std::vector<std::string>{std::string("Enum changed on the server ") + c.range->logName}
                     : std::vector<std::string>{};
        EXPECT_EQ(EnumLines(capture), expected);
    }
}

TEST(ServerEnumeration, BinaryReadWithTheFlagClearReadsNothingButStillChecks)
{
    db::CaptureSink capture;
    const NetworkArray<char> buffer = Buffer({0});
    ReadStream in(buffer);
    // With the flag clear no byte is taken, but the value already in the field is still checked:
    // 99 is outside the range and turns into -1 with a log line.
    int32_t field = 99;
    EXPECT_TRUE(Corvex::ReadEnumerationBinary(Corvex::kStatGroupTypeRange, false, in, field));
    EXPECT_EQ(field, -1);
    EXPECT_EQ(in.GetPosition(), 0u);
    EXPECT_EQ(EnumLines(capture).size(), 1u);
}

TEST(ServerEnumeration, BinaryReadFailsWithNoByteLeftAndKeepsTheField)
{
    const NetworkArray<char> buffer;
    ReadStream in(buffer);
    int32_t field = 5;
    EXPECT_FALSE(Corvex::ReadEnumerationBinary(Corvex::kStatGroupTypeRange, true, in, field));
    // A failed read stores neither a partial value nor the fallback.
    EXPECT_EQ(field, 5);
}

TEST(ServerEnumeration, BinaryWritesOneByteAndRefusesValuesOutsideAByte)
{
    struct Case {
        bool full;
        int32_t value;
        bool ok;
        std::string bytes;
    };
    // The zero byte is built with a count because the literal \"\\0\" would become an empty
    // string. -1 is refused in the full form, as it does not fit an unsigned byte, but passes in
    // the short form, where nothing is written.
    const std::vector<Case> cases = {
        {true, 0, true, std::string(1, '\0')},
        {true, 255, true, "\xFF"},
        {true, 11, true, "\x0B"},
        {true, -1, false, ""},
        {true, 256, false, ""},
        {false, -1, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + (c.full ? " full" : " short"));
        WriteStream out;
        EXPECT_EQ(Corvex::WriteEnumerationBinary(c.full, c.value, out), c.ok);
        EXPECT_EQ(std::string(out.GetData() ? out.GetData() : "", out.GetSize()), c.bytes);
    }
}

TEST(ServerEnumeration, ChecksumMessageKindIsTheFirstPayloadByte)
{
    db::CaptureSink capture;
    int32_t kind = 0;
    // 7 is unknown and becomes the fallback 2; the bytes 1 and 2 behind it play no part in the
    // result.
    EXPECT_TRUE(Corvex::ReadChecksumMessageType(Buffer({7, 1, 2}), kind));
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(EnumLines(capture), std::vector<std::string>{"Enum changed on the server ChecksumMessageType"});
    EXPECT_TRUE(Corvex::ReadChecksumMessageType(Buffer({1}), kind));
    EXPECT_EQ(kind, 1);
    EXPECT_FALSE(Corvex::ReadChecksumMessageType(NetworkArray<char>(), kind));
    // The empty payload fails and leaves the 1 from the call before.
    EXPECT_EQ(kind, 1);
}

TEST(ServerEnumeration, JsonReadsTakeNumbersUpTo255AndCheckTheRange)
{
    struct Case {
        const char* name;
        FakeJsonReader reader;
        int32_t before;
        bool ok;
        int32_t after;
        size_t logLines;
    };
    // Two limits apply in turn. A number above 255 fails and keeps the field at 4; one up to 255
    // is accepted and then checked, so 12 becomes -1. uint64_t(-1) wraps to the largest 64-bit
    // value and so fails like 256. Null stores nothing, yet the old value is checked, which turns
    // 99 into -1.
    const std::vector<Case> cases = {
        {"known", {3, false}, 0, true, 3, 0},
        {"unknown", {12, false}, 0, true, -1, 1},
        {"255 is -1 written out", {255, false}, 0, true, -1, 1},
        {"larger than a byte", {256, false}, 4, false, 4, 0},
        {"negative number", {uint64_t(-1), false}, 4, false, 4, 0},
        {"not a number", {std::nullopt, true}, 4, false, 4, 0},
        {"null keeps the field", {std::nullopt, false}, 4, true, 4, 0},
        {"null over an unknown value", {std::nullopt, false}, 99, true, -1, 1},
    };
    // Each case is copied because the reader's methods are not const.
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        db::CaptureSink capture;
        int32_t field = c.before;
        EXPECT_EQ(Corvex::ReadEnumerationJson(Corvex::kStatGroupTypeRange, c.reader, field), c.ok);
        EXPECT_EQ(field, c.after);
        EXPECT_EQ(EnumLines(capture).size(), c.logLines);
    }
}

TEST(ServerEnumeration, JsonChecksumKindWithTheFlagClearReadsNothing)
{
    FakeJsonReader reader{1, true}; // would fail if read
    int32_t kind = 9;
    EXPECT_TRUE(Corvex::ReadEnumerationJson(Corvex::kChecksumMessageTypeRange, reader, kind, false));
    // The old value 9 went through the range check without a read and became the fallback 2.
    EXPECT_EQ(kind, 2);
    FakeJsonReader full{1, false};
    EXPECT_TRUE(Corvex::ReadEnumerationJson(Corvex::kChecksumMessageTypeRange, full, kind, true));
    EXPECT_EQ(kind, 1);
}

TEST(ServerEnumeration, JsonWritesTheLowByteOnlyInFullForm)
{
    FakeJsonWriter writer;
    EXPECT_TRUE(Corvex::WriteEnumerationJson(true, -1, writer));
    EXPECT_TRUE(Corvex::WriteEnumerationJson(true, 7, writer));
    EXPECT_TRUE(Corvex::WriteEnumerationJson(false, 3, writer));
    // Three calls succeed but two bytes arrive: the short form writes nothing for the 3. Unlike
    // the binary writer, the JSON one accepts -1 and stores its low byte, 255.
    EXPECT_EQ(writer.written, (std::vector<int>{255, 7}));
}

} // namespace
