/*
 * Pins the wire forms of the leaderboard records by comparing them with bytes and JSON text
 * assembled by hand. Small builders make one sample profile and one sample statistics record, each
 * paired with its expected encodings, and the larger expectations are concatenations of those
 * pieces. The tests then write a record and compare, read the expected form back and write it
 * again, or feed damaged input and check that reading fails. Changing a sample value therefore
 * means changing its JSON constant and its byte builder together, or many tests fail at once.
 */
#include "corvex/internal/core/LeaderboardRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Engine/TestSupport/LogCapture.h"

namespace {

using Corvex::LeaderboardWinLossEvent;
using Corvex::MatchStats;
using Corvex::NarrowString;
using Corvex::PartyStats;
using Corvex::ProfileInfo;
using Corvex::StatGroup;
using Corvex::UserStats;
using Corvex::WideString;
using Corvex::WWCallOutput_GetStatGroups;
using Corvex::WWCallOutput_GetStats;
using BoardBinaryReader = Corvex::BinaryStream::ReadStream;
using BoardBinaryWriter = Corvex::BinaryStream::WriteStream;
using BoardJsonReader = Corvex::JsonStream::ReadStream;
using BoardJsonWriter = Corvex::JsonStream::WriteStream;

// Lowest byte first, so BoardLe(6, 2) gives 06 00. Negative fields are written as BoardLe(~0ull,
// width), which yields width bytes of FF, the two's complement form of -1. The width must not
// exceed 8, as a larger shift of a 64-bit value is undefined.
std::string BoardLe(uint64_t value, int width)
{
    std::string bytes;
    for (int i = 0; i < width; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return bytes;
}

// An empty stream is answered without calling GetData, so the result does not depend on what
// pointer a stream holds before its first write.
std::string BoardBytes(const BoardBinaryWriter& stream)
{
    return stream.GetSize() == 0 ? std::string() : std::string(stream.GetData(), stream.GetSize());
}

std::string BoardText(const BoardJsonWriter& stream)
{
    return std::string(stream.GetData(), stream.GetSize());
}

// Each caller keeps the result in a local declared before the reader, so the bytes outlive the
// reader that walks them.
NetworkArray<char> BoardBuffer(const std::string& bytes)
{
    NetworkArray<char> buffer;
    buffer.Assign(bytes.begin(), bytes.end());
    return buffer;
}

std::string BoardNarrow(const NarrowString& text)
{
    return std::string(text.Data(), text.Length());
}

// Counts lines, not occurrences: a line that holds the text twice adds one.
size_t BoardLinesWith(const db::CaptureSink& capture, const std::string& text)
{
    size_t count = 0;
    for (const std::string& line : LinesStarting(capture, "")) {
        if (line.find(text) != std::string::npos) ++count;
    }
    return count;
}

// The fields not set here keep their defaults, and those defaults show up in the expected forms
// below as three empty strings, -1, 0 and -1.
ProfileInfo BoardProfile(int64_t id)
{
    ProfileInfo profile;
    profile.version = 1;
    profile.profileId = id;
    profile.alias = WideString(u"P");
    return profile;
}
// BoardProfile(2) in both forms.
const std::string kBoardProfileJson = "[1,2,\"P\",\"\",\"\",\"\",-1,0,-1]";
// Same field order as the JSON. A text is a four-byte length in characters followed by its
// two-byte units, so "P" is length 1 and the bytes 'P', 0. The explicit count of 2 keeps that zero
// byte, which a plain C string would drop. The total is 8 + 8 + 4 + 2 + 3 * 4 + 8 + 4 + 4 = 50
// bytes.
const std::string kBoardProfileBytes = BoardLe(1, 8) + BoardLe(2, 8) + BoardLe(1, 4) + std::string("P\0", 2) +
                                       BoardLe(0, 4) + BoardLe(0, 4) + BoardLe(0, 4) + BoardLe(~0ull, 8) +
                                       BoardLe(0, 4) + BoardLe(~0ull, 4);

// Each value equals its own index, so a swapped, skipped or repeated value changes the output. The
// argument becomes firstValue and lets tests tell records apart.
MatchStats BoardStats(int64_t group)
{
    MatchStats stats;
    stats.firstValue = group;
    for (uint32_t i = 0; i < MatchStats::kValueCount; ++i) stats.values[i] = int32_t(i);
    stats.name = NarrowString("s");
    return stats;
}
const std::string kBoardStatsJson = "[9,0,1,2,3,4,5,6,7,8,\"s\"]";
// Encodes BoardStats(9): eight bytes for firstValue, four for each of the nine values, then a
// four-byte length and the single byte of "s", 49 in all. Narrow text takes one byte per
// character, unlike the profile's alias.
std::string BoardStatsBytes()
{
    std::string bytes = BoardLe(9, 8);
    for (uint32_t i = 0; i < MatchStats::kValueCount; ++i) bytes += BoardLe(i, 4);
    return bytes + BoardLe(1, 4) + "s";
}

UserStats SampleUserStats()
{
    UserStats user;
    user.profile = BoardProfile(2);
    user.stats.PushBack(BoardStats(9));
    return user;
}
// Built from the constants above during dynamic initialization, which runs in order of definition
// within a source file. Moving this above the pieces it uses would read strings not yet
// constructed.
const std::string kUserStatsJson = "[" + kBoardProfileJson + ",[" + kBoardStatsJson + "]]";
// A list is a two-byte count followed by its elements, here one record, giving 50 + 2 + 49 = 101
// bytes.
const std::string kUserStatsBytes = kBoardProfileBytes + BoardLe(1, 2) + BoardStatsBytes();

// For records whose WriteBinary takes just the stream; the call replies also take a flag and are
// written out in their tests. The check is EXPECT_TRUE because ASSERT_TRUE returns without a value
// and cannot be used in a function that returns a string.
template <typename Record>
std::string BoardBinaryOf(const Record& record)
{
    BoardBinaryWriter stream;
    EXPECT_TRUE(record.WriteBinary(stream));
    return BoardBytes(stream);
}

// ---------------------------------------------------------------- defaults

TEST(LeaderboardRecords, FreshWinLossEventAndPlayerLine)
{
    const LeaderboardWinLossEvent event;
    EXPECT_EQ(event.GetCategory(), 8);
    EXPECT_EQ(event.GetCode(), 3);
    EXPECT_EQ(event.info.value64, -1);
    EXPECT_EQ(event.info.value32, -1);
    EXPECT_TRUE(event.info.players.IsEmpty());
    EXPECT_TRUE(event.info.items.IsEmpty());

    LeaderboardWinLossEvent::PlayerWinLossInfo line;
    EXPECT_EQ(line.resultCode, -1);
    EXPECT_EQ(line.jobId, -1);
    EXPECT_EQ(line.outcome, -1);
    EXPECT_EQ(line.profileID, -1);
    EXPECT_EQ(line.pair.id, -1);
    EXPECT_EQ(line.stats.firstValue, -1);
    EXPECT_EQ(line.stats.values[MatchStats::kValueCount - 1], 0);

    line.resultCode = 0;
    line.jobId = 4;
    line.outcomeText = NarrowString("Win");
    line.values.PushBack(3);
    // The copy is taken before Reset, and the checks after it show that the copy owns its list:
    // emptying the original leaves the copy's single value in place.
    const LeaderboardWinLossEvent::PlayerWinLossInfo copy(line);
    EXPECT_EQ(copy.jobId, 4);
    EXPECT_EQ(BoardNarrow(copy.outcomeText), "Win");
    line.Reset();
    EXPECT_EQ(line.resultCode, -1);
    EXPECT_EQ(line.jobId, -1);
    EXPECT_TRUE(line.values.IsEmpty());
    EXPECT_EQ(copy.values.Count(), 1u);
}

// Separates two kinds of empty: a new record has allocated nothing, while a cleared one has length
// 0 but still holds its buffers for reuse. Replacing Clear with assignment from a fresh record
// could lose that capacity.
TEST(LeaderboardRecords, PartyStatsClearKeepsBuffersAndOwnsNothingWhenNew)
{
    PartyStats party;
    EXPECT_EQ(party.statGroupID, -1);
    EXPECT_EQ(party.wideText.Capacity(), 0u);
    EXPECT_EQ(party.members.Capacity(), 0u);
    EXPECT_EQ(party.stats.Capacity(), 0u);

    party.statGroupID = 3;
    party.wideText = WideString(u"w");
    party.narrowText = NarrowString("n");
    party.members.PushBack(BoardProfile(2));
    party.stats.PushBack(BoardStats(9));
    party.Clear();
    EXPECT_EQ(party.statGroupID, -1);
    EXPECT_EQ(party.wideText.Length(), 0u);
    EXPECT_GT(party.wideText.Capacity(), 0u);
    EXPECT_GT(party.narrowText.Capacity(), 0u);
    EXPECT_TRUE(party.members.IsEmpty());
    EXPECT_GT(party.members.Capacity(), 0u);
    EXPECT_GT(party.stats.Capacity(), 0u);
}

// ------------------------------------------------------------ golden forms

TEST(LeaderboardRecords, UserStatsForms)
{
    const UserStats user = SampleUserStats();
    EXPECT_EQ(BoardBinaryOf(user), kUserStatsBytes);
    BoardJsonWriter json;
    ASSERT_TRUE(user.WriteJson(true, json));
    EXPECT_EQ(BoardText(json), kUserStatsJson);

    // The record read is checked by encoding it again, which compares all the serialized fields at
    // once instead of one by one.
    UserStats fromBytes;
    const NetworkArray<char> buffer = BoardBuffer(kUserStatsBytes);
    BoardBinaryReader binary(buffer);
    ASSERT_TRUE(fromBytes.ReadBinary(binary));
    EXPECT_EQ(BoardBinaryOf(fromBytes), kUserStatsBytes);

    UserStats fromJson;
    BoardJsonReader text(kUserStatsJson.data(), uint32_t(kUserStatsJson.size()), true);
    ASSERT_TRUE(fromJson.ReadJson(text, true));
    EXPECT_EQ(BoardBinaryOf(fromJson), kUserStatsBytes);

    // The flag goes to both fields: the profile's short form is its status.
    BoardJsonWriter shortForm;
    ASSERT_TRUE(user.WriteJson(false, shortForm));
    // The list keeps its one element even in the short form; that element shrinks to [], hence the
    // nested brackets.
    EXPECT_EQ(BoardText(shortForm), "[[-1],[[]]]");
}

// The two texts are set on purpose and must appear in neither the binary nor the JSON form. After
// reading, they are therefore empty although the rest of the record came through.
TEST(LeaderboardRecords, PartyStatsBinaryCarriesNoTexts)
{
    PartyStats party;
    party.statGroupID = 6;
    party.wideText = WideString(u"kept in memory");
    party.narrowText = NarrowString("only");
    party.members.PushBack(BoardProfile(2));
    party.stats.PushBack(BoardStats(9));
    const std::string bytes = BoardLe(6, 8) + BoardLe(1, 2) + kBoardProfileBytes + BoardLe(1, 2) + BoardStatsBytes();
    EXPECT_EQ(BoardBinaryOf(party), bytes);

    PartyStats read;
    const NetworkArray<char> buffer = BoardBuffer(bytes);
    BoardBinaryReader binary(buffer);
    ASSERT_TRUE(read.ReadBinary(binary));
    EXPECT_EQ(read.statGroupID, 6);
    EXPECT_EQ(read.wideText.Length(), 0u);
    EXPECT_EQ(read.narrowText.Length(), 0u);
    ASSERT_EQ(read.members.Count(), 1u);
    EXPECT_EQ(read.members[0].profileId, 2);

    BoardJsonWriter json;
    ASSERT_TRUE(party.WriteJson(true, json));
    EXPECT_EQ(BoardText(json), "[6,[" + kBoardProfileJson + "],[" + kBoardStatsJson + "]]");
}

TEST(LeaderboardRecords, StatsCallRepliesInBothForms)
{
    WWCallOutput_GetStats reply;
    reply.result = 0;
    StatGroup group;
    group.identifier = 9;
    group.type = 2;
    reply.groups.PushBack(group);
    reply.profiles.PushBack(BoardProfile(2));
    reply.stats.PushBack(BoardStats(9));
    const std::string json = "[0,[[9,\"\",\"\",2,[]]],[" + kBoardProfileJson + "],[" + kBoardStatsJson + "]]";
    // In order: a four-byte result, then three lists with two-byte counts. The group is an
    // eight-byte identifier, two empty texts, a one-byte type and an empty two-byte-counted list,
    // so type 2 is a single byte here and a plain number in the JSON.
    const std::string bytes = BoardLe(0, 4) + BoardLe(1, 2) + BoardLe(9, 8) + BoardLe(0, 4) + BoardLe(0, 4) +
                              BoardLe(2, 1) + BoardLe(0, 2) + BoardLe(1, 2) + kBoardProfileBytes + BoardLe(1, 2) +
                              BoardStatsBytes();

    BoardJsonWriter text;
    ASSERT_TRUE(reply.WriteJson(true, text));
    EXPECT_EQ(BoardText(text), json);
    BoardBinaryWriter binary;
    ASSERT_TRUE(reply.WriteBinary(true, binary));
    EXPECT_EQ(BoardBytes(binary), bytes);

    // The forms are crossed: what is read from JSON is written as binary, and the other way round
    // below. A field dropped by one reader then shows up against the other form's expected output.
    WWCallOutput_GetStats fromJson;
    BoardJsonReader in(json.data(), uint32_t(json.size()), true);
    ASSERT_TRUE(fromJson.ReadJson(in, true));
    BoardBinaryWriter again;
    ASSERT_TRUE(fromJson.WriteBinary(true, again));
    EXPECT_EQ(BoardBytes(again), bytes);

    WWCallOutput_GetStats fromBytes;
    const NetworkArray<char> buffer = BoardBuffer(bytes);
    BoardBinaryReader binaryIn(buffer);
    ASSERT_TRUE(fromBytes.ReadBinary(true, binaryIn));
    BoardJsonWriter againText;
    ASSERT_TRUE(fromBytes.WriteJson(true, againText));
    EXPECT_EQ(BoardText(againText), json);

    // With the flag clear the reply is [] and nothing.
    BoardJsonWriter empty;
    ASSERT_TRUE(reply.WriteJson(false, empty));
    EXPECT_EQ(BoardText(empty), "[]");
    BoardBinaryWriter nothing;
    ASSERT_TRUE(reply.WriteBinary(false, nothing));
    EXPECT_EQ(nothing.GetSize(), 0u);

    // This reply carries no statistics list, so its JSON has three elements: result, groups and
    // profiles.
    WWCallOutput_GetStatGroups groups;
    groups.result = 1;
    groups.profiles.PushBack(BoardProfile(2));
    BoardJsonWriter groupsText;
    ASSERT_TRUE(groups.WriteJson(true, groupsText));
    EXPECT_EQ(BoardText(groupsText), "[1,[],[" + kBoardProfileJson + "]]");
    WWCallOutput_GetStatGroups groupsRead;
    const std::string groupsJson = BoardText(groupsText);
    BoardJsonReader groupsIn(groupsJson.data(), uint32_t(groupsJson.size()), true);
    ASSERT_TRUE(groupsRead.ReadJson(groupsIn, true));
    ASSERT_EQ(groupsRead.profiles.Count(), 1u);
    EXPECT_EQ(groupsRead.result, 1);
}

// ------------------------------------------------------- hostile and short

TEST(LeaderboardRecords, MalformedStatisticsFailTheWholeReply)
{
    const char* const cases[] = {
        "[0,[],[],[[9,0,1,2,3,4,5,6,7,8,\"s\"],[\"x\"]]]", // an element that is not statistics
        "[0,[],[],5]",                                     // a list that is no list
        "[0,[],[[1,2,\"P\"",                               // cut inside a profile
        "[x]",                                             // a result that is no number
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        WWCallOutput_GetStats reply;
        BoardJsonReader in(text, uint32_t(std::strlen(text)), true);
        EXPECT_FALSE(reply.ReadJson(in, true));
        // Scopes opened before the error must be closed on the failing path too, otherwise the
        // depth would stay above 0.
        EXPECT_EQ(in.GetScopeDepth(), 0u);
    }
}

TEST(LeaderboardRecords, TruncatedBinaryFailsAtEveryLength)
{
    // Tries the lengths 0 to 100 of the 101-byte form. The full length is left out because it
    // reads successfully. Cutting after the 50-byte profile must fail as well, since the list
    // count is required even when a list is empty.
    for (size_t length = 0; length < kUserStatsBytes.size(); ++length) {
        SCOPED_TRACE(length);
        UserStats user;
        const NetworkArray<char> buffer = BoardBuffer(kUserStatsBytes.substr(0, length));
        BoardBinaryReader stream(buffer);
        EXPECT_FALSE(user.ReadBinary(stream));
    }
    // A count claiming more profiles than the bytes left fails before the
    // list grows.
    const std::string hostile = BoardLe(1, 8) + BoardLe(0xFFFF, 2) + kBoardProfileBytes;
    PartyStats party;
    const NetworkArray<char> buffer = BoardBuffer(hostile);
    BoardBinaryReader stream(buffer);
    EXPECT_FALSE(party.ReadBinary(stream));
    EXPECT_EQ(party.members.Capacity(), 0u);
}

// ------------------------------------------------------------ text form

TEST(LeaderboardRecords, UserStatsTextRoundTrip)
{
    const UserStats user = SampleUserStats();
    NarrowString text;
    ASSERT_TRUE(user.ToString(text));
    EXPECT_GT(text.Length(), 0u);

    UserStats read;
    // Two records are put in first to show that FromString replaces the contents. If it appended,
    // the encoding would hold three records and not match.
    read.stats.PushBack(BoardStats(1));
    read.stats.PushBack(BoardStats(2));
    ASSERT_TRUE(read.FromString(text));
    EXPECT_EQ(BoardBinaryOf(read), kUserStatsBytes);
}

TEST(LeaderboardRecords, UserStatsTextRejectsHostileText)
{
    // Valid base64 of a cut binary form.
    UserStats cut = SampleUserStats();
    NarrowString whole;
    ASSERT_TRUE(cut.ToString(whole));
    // Forty characters are ten whole base64 groups, or 30 bytes, so decoding succeeds and the
    // failure comes from the record reader, inside the 50-byte profile.
    const std::string cutText = BoardNarrow(whole).substr(0, 40);
    // More than 4,096 decoded bytes.
    const std::string longText(6000, 'A');

    struct Case {
        const char* name;
        std::string text;
        // True where the text gets as far as the record reader, which logs the corrupt stream;
        // text refused earlier fails without that line.
        bool logged;
    };
    const Case cases[] = {
        {"five alphabet characters", "AAAAA", false},
        {"too long", longText, false},
        {"truncated data", cutText, true},
        {"empty", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserStats user = SampleUserStats();
        // A new capture for each case keeps an earlier case's log line out of the count.
        db::CaptureSink capture;
        EXPECT_FALSE(user.FromString(NarrowString(c.text.c_str())));
        EXPECT_EQ(BoardLinesWith(capture, "UserStats::FromString - corrupt data stream skipping"), c.logged ? 1u : 0u);
        EXPECT_TRUE(user.stats.IsEmpty()); // reset before decoding
    }
}

TEST(LeaderboardRecords, UserStatsTextFailsWhenTooLong)
{
    UserStats user = SampleUserStats();
    // Each statistics record is 48 binary bytes: 70 of them exceed 3,069.
    for (int i = 0; i < 70; ++i) user.stats.PushBack(BoardStats(i));
    NarrowString text("left over");
    // Failure must also clear the output, so a caller that ignores the return value does not find
    // the old text there.
    EXPECT_FALSE(user.ToString(text));
    EXPECT_EQ(text.Length(), 0u);
}

TEST(LeaderboardRecords, LeaderboardResultsReadTheirOwnResultRange)
{
    Corvex::LeaderboardGetLeaderboardEvent page;
    EXPECT_EQ(page.GetCategory(), 8);
    EXPECT_EQ(page.GetCode(), 0);
    EXPECT_EQ(page.info.result, -1);
    const Corvex::LeaderboardGetLeaderboardForUsersEvent users;
    EXPECT_EQ(users.GetCode(), 1);

    struct Case {
        std::string text;
        bool forUsers;
        bool ok;
        int32_t result;
        const char* logged;
    };
    // The tail shared by the good cases. It begins with the comma, so "[7" + rows is a complete
    // reply with result 7.
    const std::string rows = ",[[9,\"\",\"\",2,[]]],[" + kBoardProfileJson + "],[" + kBoardStatsJson + "]]";
    const Case cases[] = {
        {"[0" + rows, false, true, 0, nullptr},
        {"[7" + rows, false, true, 1, "Enum changed on the server LeaderboardGetLeaderboardEvent::Result"},
        {"[7" + rows, true, true, 1, "Enum changed on the server LeaderboardGetLeaderboardForUsersEvent::Result"},
        {"[0,[],[],[[9,0,1,2,3,4,5,6,7,8,\"s\"],[[1]]]]", false, false, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Corvex::LeaderboardGetLeaderboardEvent::Info pageInfo;
        Corvex::LeaderboardGetLeaderboardForUsersEvent::Info usersInfo;
        // The two Info types are unrelated to each other, so one branch is cast to the base and
        // the other converts to match. Reading through the base still logs the name of the
        // concrete type, as the second and third cases expect.
        Corvex::LeaderboardResultInfo& info =
            c.forUsers ? static_cast<Corvex::LeaderboardResultInfo&>(usersInfo) : pageInfo;
        db::CaptureSink capture;
        BoardJsonReader in(c.text.data(), uint32_t(c.text.size()), true);
        EXPECT_EQ(info.ReadJson(in), c.ok);
        EXPECT_EQ(in.GetScopeDepth(), 0u);
        // An unknown result such as 7 is replaced by 1 and logged, and the read still succeeds. In
        // the failing case the result is 0, not the initial -1, because it was read before the bad
        // statistics element was reached.
        EXPECT_EQ(info.result, c.result);
        if (c.logged != nullptr) {
            EXPECT_EQ(BoardLinesWith(capture, c.logged), 1u);
        }
        if (!c.ok) continue;
        ASSERT_EQ(info.profiles.Count(), 1u);
        BoardJsonWriter out;
        ASSERT_TRUE(info.WriteJson(true, out));
        // Writes the stored result, so the reply that arrived with 7 goes out with 1.
        EXPECT_EQ(BoardText(out), "[" + std::to_string(c.result) + rows);
        BoardBinaryWriter binary;
        ASSERT_TRUE(info.WriteBinary(true, binary));
        // The page type is used for both kinds of case, which also shows that the two share one
        // binary layout.
        Corvex::LeaderboardGetLeaderboardEvent::Info fromBytes;
        const NetworkArray<char> buffer = BoardBuffer(BoardBytes(binary));
        BoardBinaryReader binaryIn(buffer);
        ASSERT_TRUE(fromBytes.ReadBinary(true, binaryIn));
        EXPECT_EQ(fromBytes.result, c.result);
        EXPECT_EQ(fromBytes.stats.Count(), 1u);
        fromBytes.Reset();
        EXPECT_EQ(fromBytes.result, -1);
        EXPECT_TRUE(fromBytes.groups.IsEmpty());
        EXPECT_TRUE(fromBytes.profiles.IsEmpty());
    }
}

} // namespace
