// The statistics calls on the call handler itself (no sockets): matches
// recorded and counted from their reports by the agreement rule, the Elo
// figures, the leaderboard and statistics lookups and the achievements,
// each reply read back with the online client's own readers, and the
// statistics across a reopen of the store.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Engine/TestSupport/TempFolder.h"
#include "corvex/internal/core/AchievementEvents.h"
#include "corvex/internal/core/Base64.h"
#include "corvex/internal/core/LeaderboardRecords.h"
#include "corvex/internal/core/MatchReport.h"
#include "corvex/internal/core/ReplyRecords.h"
#include "corvex/internal/core/SocialRecords.h"
#include "corvex/internal/core/StatsReport.h"
#include "corvex/internal/service/worldwide/WorldwideNotifier.h"
#include "tools/OnlineService/HttpServer.h"
#include "tools/OnlineService/Achievements.h"
#include "tools/OnlineService/CallHandler.h"
#include "tools/OnlineService/MatchCounting.h"
#include "tools/OnlineService/SqliteStore.h"
#include "tools/OnlineService/tests/OnlineTestClient.h"
#include "tools/OnlineService/tests/InProcessCalls.h"
#include "tools/OnlineService/tests/OnlineReplyForms.h"

namespace statscalls_test {
namespace {

using OnlineService::DecidedMatch;
using OnlineService::DecidedPlayer;
using OnlineService::MatchReportRow;
using OnlineService::MatchRow;
using OnlineService::ReportLine;
using OnlineService::StatsRow;
using OnlineService::WebReply;
using onlinetest::Params;
using onlinetest::ReadWhole;
using onlinetest::ReadWholeFull;

constexpr int64_t kStart = 1'800'000'000; // the tests' clock starts here (Unix seconds)

std::string Utf8(const Corvex::WideString& wide)
{
    Corvex::NarrowString narrow;
    wide.ToUtf8(narrow);
    return std::string(narrow.Data(), narrow.Length());
}

// A game result notification as the client's reader takes it: the
// envelope's profile, then the body's fields in their order.
struct ResultEntry {
    // Each field starts at -1, so an entry whose reading stopped early stands out from one that
    // was filled.
    int64_t profile = -1;
    int32_t code = -1, race = -1, team = -1, winningTeam = -1, matchType = -1;
    NetworkArray<int64_t> values;
};
struct GameResult {
    // The player this copy of the result is addressed to. It stands apart from the profiles in the
    // entries: alice's and bob's copies of match 42 hold the same two entries but differ in this
    // value.
    int64_t envelopeProfile = -1;
    NetworkArray<ResultEntry> results;
    NetworkArray<Corvex::MatchStats> stats;
    int64_t value = -1;
    Corvex::NarrowString text;
    // The player of that entry as the client makes it out: a winner when
    // its team is the winning team; its row the first whose first value is
    // the entry's match type.
    bool Won(size_t entry) const { return results[entry].team == results[entry].winningTeam; }
    // The entry's matchType is compared with the row's firstValue, and that first value is a
    // profile ID in the results tested here. So the field named matchType carries the player's ID
    // on the wire, while the real match type lies in the row's values[0]. The pointer goes into
    // stats and lasts only as long as this result is neither changed nor destroyed; null means
    // that no row matched.
    const Corvex::MatchStats* RowOf(size_t entry) const
    {
        for (const Corvex::MatchStats& row : stats) {
            if (row.firstValue == int64_t(results[entry].matchType)) return &row;
        }
        return nullptr;
    }
};

// The game results in one poll reply (empty when it holds none).
std::vector<GameResult> GameResultsIn(const std::string& poll)
{
    // The reply is taken apart in three steps: the poll reply gives a sequence number and a batch,
    // the batch gives the envelopes' text with one span for each notification, and each span is
    // then read by a stream of its own. An empty batch, or one that does not split, gives an empty
    // list and no test failure, so callers have to check the size themselves.
    int32_t sequence = 0;
    Corvex::NarrowString batch, envelopes;
    Corvex::SplitLongPollReply(Corvex::NarrowString(poll.data(), uint32_t(poll.size())), sequence, batch);
    std::vector<Corvex::JsonElementSpan> spans;
    std::vector<GameResult> found;
    if (batch.Length() == 0 || !Corvex::SplitNotificationBatch(batch, envelopes, spans)) return found;
    for (const Corvex::JsonElementSpan& span : spans) {
        Corvex::JsonStream::ReadStream stream(envelopes.Data() + span.start, span.length, true);
        int32_t tag = 0;
        Corvex::NarrowString name;
        GameResult result;
        NetworkArray<int64_t> presences, items;
        // The fields have no names in the stream, so the order of this && chain is the wire order.
        // Swapping two reads of the same type would still succeed and would put the values in the
        // wrong members.
        const auto entry = [&](ResultEntry& e) {
            return stream.ReadRecord([&] {
                return stream.ReadInt64(e.profile) && stream.ReadInt32(e.code) && stream.ReadInt32(e.race) &&
                       stream.ReadInt32(e.team) && stream.ReadInt32(e.winningTeam) && stream.ReadInt32(e.matchType) &&
                       stream.ReadInt64Array(e.values);
            });
        };
        // The message name decides how far the reading goes. For any name but the game result's,
        // the left side of the || is already true and the body's fields are not read; for a game
        // result the body is read in full, in the order results, presences, statistics rows,
        // items, value, text.
        const bool read = stream.ReadRecord([&] {
            return stream.ReadInt32(tag) && stream.ReadString(name) && stream.ReadInt64(result.envelopeProfile) &&
                   (std::string(name.Data(), name.Length()) != "GameResultNotificationMessage" ||
                    stream.ReadRecord([&] {
                        return stream.ReadRecordArray(result.results, entry) && stream.ReadInt64Array(presences) &&
                               stream.ReadMatchStatsArray(result.stats, true) && stream.ReadInt64Array(items) &&
                               stream.ReadInt64(result.value) && stream.ReadString(result.text);
                    }));
        });
        EXPECT_TRUE(read) << poll;
        // No presences and no items are sent.
        if (std::string(name.Data(), name.Length()) == "GameResultNotificationMessage") {
            EXPECT_EQ(presences.Count(), 0u);
            EXPECT_EQ(items.Count(), 0u);
            found.push_back(result);
        }
    }
    return found;
}

// ------------------------------------------------------------- the rules

ReportLine Line(int64_t profile, int32_t team, int32_t outcome)
{
    ReportLine line;
    line.profileId = profile;
    line.team = team;
    line.outcome = outcome;
    return line;
}

// Fills only what DecideMatch is tested with. Tests that put the report in the store must still
// set its match ID, its time of receipt and its two blocks.
MatchReportRow Report(int64_t reporter, int32_t matchType, std::vector<ReportLine> lines)
{
    MatchReportRow report;
    report.reporter = reporter;
    report.matchType = matchType;
    report.lines = std::move(lines);
    return report;
}

// Calls DecideMatch directly, without a store. For each player of the match, lines that agree in
// all reports stand; where they differ, the player's own report decides; with no own report, or no
// line at all, the player ends as a draw (2) with team -1.
TEST(MatchCountingTest, OutcomesAreTheReportsAgreementElseTheOwnReports)
{
    MatchRow match;
    match.players = {1, 2};
    struct Case {
        const char* name;
        std::vector<MatchReportRow> reports;
        int32_t matchType;
        // What is expected for profile 1 and then profile 2, each as outcome before team. The
        // outcomes are 0 for a loss, 1 for a win and 2 for a draw, which is also the result when
        // nothing is known.
        int32_t outcome1, team1, outcome2, team2;
    };
    // In the disagreement case the second report comes from profile 3, which is not among the
    // match's players, and its line still counts: it contradicts report 1 about player 2. Player 1
    // has a line in one report only, so that line stands. The fallen player's case shows the rule
    // working per player: both reports give player 1 a loss, while player 2 has 2 against 1 and
    // takes the 1 from its own report.
    const Case cases[] = {
        {"both agree",
         {Report(1, 1, {Line(1, 1, 1), Line(2, 2, 0)}), Report(2, 1, {Line(1, 1, 1), Line(2, 2, 0)})},
         1,
         1,
         1,
         0,
         2},
        {"one report speaks for both", {Report(1, 1, {Line(1, 1, 1), Line(2, 2, 0)})}, 1, 1, 1, 0, 2},
        {"both claim the win: each own report decides for itself",
         {Report(1, 1, {Line(1, 1, 1), Line(2, 2, 0)}), Report(2, 1, {Line(1, 1, 0), Line(2, 2, 1)})},
         1,
         1,
         1,
         1,
         2},
        {"disagreement about a player who did not report: unknown",
         {Report(1, 2, {Line(1, 1, 1), Line(2, 2, 0)}), Report(3, 2, {Line(2, 3, 1)})},
         2,
         1,
         1,
         2,
         -1},
        {"no line at all for a player", {Report(1, 1, {Line(1, 1, 1)})}, 1, 1, 1, 2, -1},
        // A machine whose player fell and left knows its own loss, not the
        // others' end; the other machine played on to the game over.
        {"a fallen player's machine: its loss agreed, the other's own report decides",
         {Report(1, 1, {Line(1, 1, 0), Line(2, 2, 2)}), Report(2, 1, {Line(1, 1, 0), Line(2, 2, 1)})},
         1,
         0,
         1,
         1,
         2},
        {"the match types disagree: not ranked",
         {Report(1, 1, {Line(1, 1, 1), Line(2, 2, 0)}), Report(2, 2, {Line(1, 1, 1), Line(2, 2, 0)})},
         0,
         1,
         1,
         0,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DecidedMatch decided = OnlineService::DecideMatch(match, c.reports);
        EXPECT_EQ(decided.matchType, c.matchType);
        ASSERT_EQ(decided.players.size(), 2u);
        EXPECT_EQ(decided.players[0].outcome, c.outcome1);
        EXPECT_EQ(decided.players[0].team, c.team1);
        EXPECT_EQ(decided.players[1].outcome, c.outcome2);
        EXPECT_EQ(decided.players[1].team, c.team2);
    }
}

// Calls ApplyMatch with a decided match and the rows known before it. The expected figures follow
// from new = old + 32 * (score - expected), rounded, with a score of 1 for a win, 0.5 for a draw
// and 0 for a loss. Two players at 1500 expect 0.5 each, so the winner gains 16 and the loser
// gives up 16.
TEST(MatchCountingTest, RatingsMoveByElo)
{
    // One game is already on the row, so the counter checks below can tell a count that was added
    // to from one that was started anew.
    const auto row = [](int64_t profile, int32_t matchType, int32_t rating) {
        StatsRow stats;
        stats.profileId = profile;
        stats.matchType = matchType;
        stats.rating = rating;
        stats.games = 1;
        return stats;
    };
    struct Case {
        const char* name;
        DecidedMatch match;
        std::vector<StatsRow> before;
        std::vector<int32_t> ratings;
    };
    // Ratings are listed in the order of the match's players. A player without a row for this
    // match type starts from 1500, which is why the 1800 held for type 2 has no effect on a type 1
    // match. In the draw the favourite scores 0.5 where 0.760 was expected and loses 8.3, so 1700
    // becomes 1692. In the team case each winner gains 32 * 0.360 = 11.5 on its own rating: 1700
    // becomes 1712 and 1500 becomes 1512.
    const Case cases[] = {
        {"two new players", {1, {{1, 1, 1}, {2, 2, 0}}}, {}, {1516, 1484}},
        // Expected 1/(1+10^(-200/400)) = 0.760: the favourite gains 7.7, loses 24.3.
        {"the favourite wins", {1, {{1, 1, 1}, {2, 2, 0}}}, {row(1, 1, 1700), row(2, 1, 1500)}, {1708, 1492}},
        {"the favourite loses", {1, {{1, 1, 0}, {2, 2, 1}}}, {row(1, 1, 1700), row(2, 1, 1500)}, {1676, 1524}},
        {"a draw between unequal players",
         {1, {{1, 1, 2}, {2, 2, 2}}},
         {row(1, 1, 1700), row(2, 1, 1500)},
         {1692, 1508}},
        // Team means 1600 and 1500: expected 0.640 for the first team.
        {"teams by their mean",
         {2, {{1, 1, 1}, {2, 1, 1}, {3, 2, 0}, {4, 2, 0}}},
         {row(1, 2, 1700), row(2, 2, 1500), row(3, 2, 1500), row(4, 2, 1500)},
         {1712, 1512, 1488, 1488}},
        {"not ranked: counts only", {0, {{1, 1, 1}, {2, 2, 0}}}, {}, {1500, 1500}},
        {"an unknown team keeps its rating", {1, {{1, 1, 1}, {2, -1, 0}}}, {}, {1500, 1500}},
        {"the other match type's row is not this one's", {1, {{1, 1, 1}, {2, 2, 0}}}, {row(1, 2, 1800)}, {1516, 1484}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<StatsRow> after = OnlineService::ApplyMatch(c.match, c.before);
        ASSERT_EQ(after.size(), c.ratings.size());
        for (size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(after[i].rating, c.ratings[i]) << i;
            EXPECT_EQ(after[i].matchType, c.match.matchType);
        }
    }
    // The counters: one game more, in the outcome's column.
    const std::vector<StatsRow> after =
        OnlineService::ApplyMatch({1, {{1, 1, 1}, {2, 2, 0}, {3, 3, 2}}}, {row(1, 1, 1500)});
    // Three teams with one outcome each, so a win, a loss and a draw are counted in a single call.
    // Profile 1 brought a row with one game and now has two; profiles 2 and 3 brought none and
    // begin with this match.
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0].games, 2);
    EXPECT_EQ(after[0].wins, 1);
    EXPECT_EQ(after[1].losses, 1);
    EXPECT_EQ(after[2].drawn, 1);
    EXPECT_EQ(after[2].games, 1);
}

TEST(AchievementsFileTest, TheSampleReadsAndAFileOutsideTheBoundsIsRefusedWhole)
{
    std::vector<OnlineService::AchievementDefinition> achievements;
    std::string reason;
    // The service's folder: the tests' data folder is its "tests/data".
    std::string folder = GRAVETIDE_TEST_DATA;
    // Cuts the last ten characters, "tests/data", and leaves the slash before them, so
    // "data/achievements.txt" can be appended directly. This needs the macro to end in exactly
    // that text, without a closing slash.
    folder.resize(folder.size() - std::string("tests/data").size());
    std::ifstream file(folder + "data/achievements.txt", std::ios::binary);
    const std::string sample((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(OnlineService::ParseAchievementsFile(sample, achievements, reason)) << reason;
    ASSERT_GE(achievements.size(), 3u);
    EXPECT_EQ(achievements[0].id, 1);
    EXPECT_EQ(achievements[0].name, "First Blood");

    std::string tooMany;
    for (int i = 0; i <= 200; ++i) tooMany += std::to_string(i) + "\ta\tb\t1\n";
    struct Case {
        const char* name;
        std::string text;
        const char* reason; // empty: read
    };
    const Case cases[] = {
        {"comments, blank lines and CRLF", "# x\r\n\r\n7\tName\tText\t-3\r\n", ""},
        {"three fields", "1\ta\tb\n", "line 1: not four fields"},
        {"five fields", "1\ta\tb\t1\t2\n", "line 1: not four fields"},
        {"a negative ID", "-1\ta\tb\t1\n", "line 1: an ID or value"},
        {"an ID with a leading zero", "01\ta\tb\t1\n", "line 1: an ID or value"},
        {"a value beyond 32 bits", "1\ta\tb\t2147483648\n", "line 1: an ID or value"},
        {"an ID given twice", "1\ta\tb\t1\n# c\n1\tc\td\t2\n", "line 3: an ID given before"},
        {"a control character", "1\ta\x01\tb\t1\n", "line 1: a name or description"},
        {"not UTF-8", "1\ta\xff\tb\t1\n", "line 1: a name or description"},
        {"a name over 1,024 bytes", "1\t" + std::string(1025, 'a') + "\tb\t1\n", "line 1: a name or description"},
        {"201 achievements", tooMany, "line 201: more than 200 achievements"},
        {"over 64 KiB", std::string(65537, '#'), "the file is over 65536 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        achievements = {{9, "kept", "", 0}};
        reason.clear();
        const bool read = OnlineService::ParseAchievementsFile(c.text, achievements, reason);
        EXPECT_EQ(read, *c.reason == '\0') << reason;
        if (read) {
            ASSERT_EQ(achievements.size(), 1u);
            EXPECT_EQ(achievements[0].id, 7);
            EXPECT_EQ(achievements[0].value, -3);
        } else {
            // rfind with position 0 can match only at the start, so this tests for a prefix. The
            // parser may add detail after the expected words without breaking the case.
            EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
            EXPECT_EQ(achievements[0].name, "kept"); // refused whole
        }
    }
}

// ------------------------------------------------------- report blocks

// One player record of a report.
struct Player {
    int64_t profile;
    int32_t team;
    int32_t outcome;
    int32_t race = 3;
    int32_t score = 100;
};

// What a report may get wrong.
struct Spoil {
    // The defaults describe a report that is accepted. The tests fill this struct by position, for
    // example {"gravetide.match", 1, 5} for a bad match type, so a field moved or inserted here
    // changes what those cases spoil.
    const char* header = "gravetide.match";
    int32_t version = 1;
    int32_t matchType = 1;
    const char* playerTable = "player";
    std::string map = "Frost Valley";
};

std::string Base64(const std::string& bytes)
{
    // Base64 turns each started group of three bytes into four characters, and one more character
    // of room is added: 5 bytes make 2 groups, 8 characters and a buffer of 9. The encoder is
    // given the room in capacity, and the text is then cut to the value it leaves there.
    std::string text((bytes.size() + 2) / 3 * 4 + 1, '\0');
    uint32_t capacity = uint32_t(text.size());
    EXPECT_TRUE(
        Base64Encode(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()), text.data(), capacity));
    text.resize(capacity);
    return text;
}

// A finished game's report in the client's own blocks (Base64 text each).
std::pair<std::string, std::string> ReportBlocks(const std::vector<Player>& players, const Spoil& spoil = {})
{
    using Corvex::StatsReport;
    // Builds the report in two layers: first the definitions, which say what fields and tables
    // exist, then the records, which refer to them by number. The two are written to separate
    // blocks, so a test can pair a good block with a bad one.
    StatsReport report;
    report.name = spoil.header;
    report.value = spoil.version;
    const std::pair<const char*, int32_t> fields[] = {
        {"map", StatsReport::kString},    {"seconds", StatsReport::kUnsignedInt},
        {"matchType", StatsReport::kInt}, {"profileID", StatsReport::kInt64},
        {"race", StatsReport::kInt},      {"team", StatsReport::kInt},
        {"outcome", StatsReport::kInt},   {"score", StatsReport::kInt}};
    // The index is the field's ID. IDs 0 to 2 belong to the match table and 3 to 7 to the player
    // table; the split at 3 is repeated in the table loop below and in the IDs given to the
    // values, so all three have to change together.
    for (int32_t i = 0; i < 8; ++i) {
        StatsReport::FieldDef field;
        field.id = i;
        field.table = i < 3 ? 0 : 1;
        field.name = fields[i].first;
        field.type = fields[i].second;
        report.fields.PushBack(field);
    }
    for (int32_t t = 0; t < 2; ++t) {
        StatsReport::TableDef table;
        table.id = t;
        table.name = t == 0 ? "match" : spoil.playerTable;
        // The match table stands at the top level and the player table names table 0 as its
        // parent. The records below are nested in the same way.
        table.parent = t == 0 ? StatsReport::kTopLevel : 0;
        for (uint32_t f = t == 0 ? 0 : 3; f < (t == 0 ? 3u : 8u); ++f) table.fieldIds.PushBack(f);
        report.tables.PushBack(table);
    }
    auto* match = new StatsReport::Record;
    match->table = 0;
    // The first argument of each value is a field ID from the list above, and the value's class
    // has to fit the type declared there: the map is a string, the seconds are unsigned and the
    // match type is a signed int.
    match->values.PushBack(new StatsReport::FieldValueString(0, spoil.map.c_str()));
    match->values.PushBack(new StatsReport::FieldValueUnsignedInt(1, 1234));
    match->values.PushBack(new StatsReport::FieldValueInt(2, spoil.matchType));
    for (const Player& player : players) {
        auto* line = new StatsReport::Record;
        line->table = 1;
        // A player's record is linked both ways, by its parent pointer here and by the match's
        // children after its values are filled in. Only the match record goes into the report's
        // own list, so the player lines are reached through it. With no players the match record
        // has no children, which is the "no players" case.
        line->parent = match;
        line->values.PushBack(new StatsReport::FieldValueInt64(3, player.profile));
        line->values.PushBack(new StatsReport::FieldValueInt(4, player.race));
        line->values.PushBack(new StatsReport::FieldValueInt(5, player.team));
        line->values.PushBack(new StatsReport::FieldValueInt(6, player.outcome));
        line->values.PushBack(new StatsReport::FieldValueInt(7, player.score));
        match->children.PushBack(line);
    }
    report.records.PushBack(match);
    Corvex::BinaryStream::WriteStream definitions, records;
    EXPECT_TRUE(report.WriteDefinitions(definitions));
    EXPECT_TRUE(report.WriteRecords(records));
    // The blocks are binary and may contain zero bytes, so each string is built from pointer and
    // size.
    return {Base64(std::string(definitions.GetData(), definitions.GetSize())),
            Base64(std::string(records.GetData(), records.GetSize()))};
}

// ------------------------------------------------------------- the calls

class StatsCallsTest : public ::testing::Test {
protected:
    // The order matters: the settings and the open store must be ready before the handler is made
    // from them, and the accounts are written to the store directly. Each account's profile ID is
    // kept, since the matches and reports are made of these numbers.
    void SetUp() override
    {
        settings.passwordIterations = 1000;
        settings.callBurst = 0;
        settings.loginBurst = 0;
        settings.log = [this](const std::string& line) { log += line + "\n"; };
        // The statistics read the time from the fixture's now, so a test moves their clock by
        // adding to it. Nothing waits for real time.
        settings.stats.clock = [this] { return now; };
        settings.stats.achievements = {{1, "First Blood", "Win a match.", 10}, {2, "Veteran", "Play ten.", 20}};
        OpenStore();
        alice = AddAccount("alice");
        bob = AddAccount("bob");
        carol = AddAccount("carol");
        MakeHandler();
    }

    void OpenStore()
    {
        // The handler was given a reference to the old store, so it goes first. The assignment
        // below then destroys that old store before Open is called on the same file. After
        // OpenStore there is no handler until MakeHandler is called, and Call, SignIn and Tick
        // would go through a null pointer in between.
        handler.reset();
        store = std::make_unique<OnlineService::SqliteStore>();
        std::string reason;
        ASSERT_TRUE(store->Open(folder.File("online.sqlite"), reason)) << reason;
    }
    // Also used in the middle of a test to stand for a restart over the same store. The tests that
    // do so sign in after it and use the new session.
    void MakeHandler() { handler = std::make_unique<OnlineService::CallHandler>(*store, settings); }
    int64_t AddAccount(const std::string& name) { return onlinetest::AddTestAccount(*store, name); }
    WebReply Call(const std::string& path, const Params& params)
    {
        return onlinetest::CallInProcess(*handler, path, params);
    }
    // Signs in and selects the account's profile; the session ID.
    std::string SignIn(const std::string& name) { return onlinetest::SignInInProcess(*handler, name); }
    // A match of alice against bob, with alice's report (she won) in the
    // store as a report call would leave it.
    void AliceBeatBob(uint64_t matchId)
    {
        // The report goes to the store directly, past the handler's report call, so the match is
        // not counted on the spot as it would be had both players reported. It waits for a tick
        // 600 seconds later. The match is recorded first, as the report belongs to it by ID.
        std::string reason;
        ASSERT_TRUE(handler->RecordMatch(matchId, {alice, bob}, now, reason)) << reason;
        MatchReportRow report = Report(alice, 1, {Line(alice, 1, 1), Line(bob, 2, 0)});
        report.matchId = matchId;
        report.received = now;
        // One letter is enough for each block because the match is counted from the decoded lines
        // above. The reopen test later looks for this "r" to see that the stored text came back
        // unchanged.
        report.definitions = "d";
        report.records = "r";
        ASSERT_TRUE(store->AddMatchReport(report, reason)) << reason;
    }
    // The handler is passed the real clock's time here, but whether a match is due goes by the
    // fixture's now. A test therefore changes now first and calls this afterwards.
    void Tick() { handler->Tick(OnlineService::Clock::now()); }
    // The name sent as a parameter is separate from the header inside the blocks. Each can then be
    // wrong while the other is right, and the tests have a case for either.
    static Params ReportParams(const std::string& session, const std::string& matchId,
                               const std::pair<std::string, std::string>& blocks,
                               const std::string& name = "gravetide.match")
    {
        return {{"sessionID", session}, {"matchID", matchId},          {"name", name},
                {"value", "1"},         {"definitions", blocks.first}, {"records", blocks.second}};
    }
    // The result of a report call, read as the client's posting job reads it.
    int32_t ReportResult(const Params& params)
    {
        // A refused report is still answered with status 200, and the number in the body tells
        // what happened: 0 kept, 1 no such match or the caller is not a player in it, 2 blocks
        // that do not read as this report, 3 already reported, 4 the match started too long ago.
        // Malformed parameters get status 400 instead and must be tested through Call.
        const WebReply reply = Call("/game/stats/reportMatch", params);
        EXPECT_EQ(reply.status, 200u) << reply.body;
        Corvex::JsonStream::ReadStream stream(reply.body.data(), uint32_t(reply.body.size()), true);
        // A start value outside the results 0 to 4, so a reply that could not be read does not
        // pass for one of them.
        int32_t result = -9;
        EXPECT_TRUE(Corvex::ReplyForms::ReadReply(stream, [&] {
            return Corvex::ReplyForms::ReadInt32(stream, result);
        })) << reply.body;
        return result;
    }
    // One row for each match type the profile has been counted in. An empty list is the normal
    // answer before the first counted match, so tests that index the result check its size or have
    // seen a match counted.
    std::vector<StatsRow> StatsOf(int64_t profile)
    {
        std::vector<StatsRow> rows;
        std::string reason;
        EXPECT_TRUE(store->FindStats(profile, rows, reason)) << reason;
        return rows;
    }

    // Members are destroyed in reverse order: the handler before the store it refers to, the store
    // before the settings, and the folder last, when its database is no longer in use.
    TempFolder folder{"statscalls"};
    std::string log;
    int64_t now = kStart;
    OnlineService::ServiceSettings settings;
    std::unique_ptr<OnlineService::SqliteStore> store;
    std::unique_ptr<OnlineService::CallHandler> handler;
    int64_t alice = -1, bob = -1, carol = -1;
};

TEST_F(StatsCallsTest, RecordMatchTakesOnlyDistinctExistingProfiles)
{
    struct Case {
        const char* name;
        uint64_t id;
        std::vector<int64_t> players;
        bool recorded;
    };
    // The cases build on one another: the second is refused only because the first has taken ID 7.
    // The largest ID is there because SQLite's integers are signed 64-bit, where UINT64_MAX does
    // not fit as a positive number.
    const Case cases[] = {
        {"two players", 7, {alice, bob}, true},
        {"the same ID again", 7, {alice, carol}, false},
        {"no players", 8, {}, false},
        {"a player twice", 9, {alice, alice}, false},
        {"a profile nobody has", 10, {alice, 999}, false},
        {"seventeen players", 11, std::vector<int64_t>(17, alice), false},
        {"the largest ID", UINT64_MAX, {bob}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string reason;
        EXPECT_EQ(handler->RecordMatch(c.id, c.players, now, reason), c.recorded) << reason;
    }
    MatchRow match;
    std::string reason;
    // Reading the match back by the same ID shows that the full unsigned range survives storage.
    // Match 7 below must still have alice and bob, so the refused second recording changed
    // nothing.
    ASSERT_TRUE(store->FindMatch(UINT64_MAX, match, reason)) << reason;
    EXPECT_EQ(match.players, std::vector<int64_t>{bob});
    ASSERT_TRUE(store->FindMatch(7, match, reason)) << reason;
    EXPECT_EQ(match.players, (std::vector<int64_t>{alice, bob}));
}

TEST_F(StatsCallsTest, AMatchIsCountedTenMinutesAfterItsFirstReportAndItsPlayersHearOfIt)
{
    AliceBeatBob(42);
    MakeHandler(); // as after a restart: the waiting match is found in the store
    const std::string aliceSession = SignIn("alice");
    // The limit is exact: at 599 seconds after the report nothing is counted, and one second
    // later, at 600, the match is due. Bob does not report at all, so it is counted from alice's
    // lines alone.
    now += 599;
    Tick();
    EXPECT_TRUE(StatsOf(alice).empty());
    now += 1;
    Tick();
    const std::vector<StatsRow> aliceRows = StatsOf(alice), bobRows = StatsOf(bob);
    ASSERT_EQ(aliceRows.size(), 1u);
    ASSERT_EQ(bobRows.size(), 1u);
    EXPECT_EQ(aliceRows[0].matchType, 1);
    EXPECT_EQ(aliceRows[0].rating, 1516);
    EXPECT_EQ(aliceRows[0].wins, 1);
    EXPECT_EQ(aliceRows[0].games, 1);
    EXPECT_EQ(bobRows[0].rating, 1484);
    EXPECT_EQ(bobRows[0].losses, 1);
    EXPECT_NE(log.find("match 42 counted from 1 of 2 reports"), std::string::npos) << log;
    // Counted once: later ticks change nothing.
    now += 3600;
    Tick();
    EXPECT_EQ(StatsOf(alice)[0].games, 1);

    // Alice is online: the game result waits in her poll; bob's waits for
    // his next login. Both read alike: alice won, bob lost, each entry
    // picks its player's own row.
    const std::string bobSession = SignIn("bob");
    // Alice was signed in when the match was counted and bob was not, so the two sessions cover
    // both ways a result is delivered. Apart from the envelope's profile the same content is
    // expected from both.
    for (const auto& [session, profile] : {std::pair{aliceSession, alice}, std::pair{bobSession, bob}}) {
        SCOPED_TRACE(profile);
        const WebReply poll = Call("/game/login/readSession", {{"sessionID", session}, {"ack", "0"}});
        const std::vector<GameResult> results = GameResultsIn(poll.body);
        ASSERT_EQ(results.size(), 1u) << poll.body;
        const GameResult& result = results[0];
        EXPECT_EQ(result.envelopeProfile, profile);
        EXPECT_EQ(result.value, 42);
        ASSERT_EQ(result.results.Count(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            const int64_t player = result.results[i].profile;
            SCOPED_TRACE(player);
            EXPECT_EQ(result.Won(i), player == alice);
            // Looks the row up as the client would, by the number in the entry. The checks after
            // it prove that this number is the player's profile ID and that the row found holds
            // that player's new rating.
            const Corvex::MatchStats* row = result.RowOf(i);
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->firstValue, player);
            EXPECT_EQ(row->values[0], 1); // the match's type
            EXPECT_EQ(row->values[1], player == alice ? 1516 : 1484);
        }
    }
}

TEST_F(StatsCallsTest, TheGameResultMakesOnlyTheServicesWinnersWinnersAtTheClient)
{
    // The client sees a win only where team and winning team are equal:
    // draws, unknown teams and a loser on the winner's team stay losses.
    struct Case {
        const char* name;
        std::vector<ReportLine> lines;
        bool aliceWins, bobWins;
    };
    // Sending the reported teams unchanged would be wrong in several of these cases. In the draw
    // of unknown teams both are -1, and a winning team of -1 would make both players winners; with
    // both players on team 3, the loser would win along with alice. The service therefore has to
    // send team numbers that differ from the winning team for each player who did not win.
    const Case cases[] = {
        {"alice won", {Line(alice, 1, 1), Line(bob, 2, 0)}, true, false},
        {"bob won", {Line(alice, 1, 0), Line(bob, 2, 1)}, false, true},
        {"a draw", {Line(alice, 1, 2), Line(bob, 2, 2)}, false, false},
        {"a draw of unknown teams", {Line(alice, -1, 2), Line(bob, -1, 2)}, false, false},
        {"a loser on the winner's team", {Line(alice, 3, 1), Line(bob, 3, 0)}, true, false},
        {"a winner of unknown team", {Line(alice, -1, 1), Line(bob, -1, 0)}, true, false},
    };
    uint64_t matchId = 500;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string reason;
        ASSERT_TRUE(handler->RecordMatch(++matchId, {alice, bob}, now, reason)) << reason;
        // Match type 0 is the unranked one. The players are still sent a result for it, with the
        // winners marked as in a ranked match.
        MatchReportRow report = Report(alice, 0, c.lines);
        report.matchId = matchId;
        report.received = now;
        report.definitions = "d";
        report.records = "r";
        ASSERT_TRUE(store->AddMatchReport(report, reason)) << reason;
        MakeHandler(); // finds the waiting match in the store
        const std::string session = SignIn("alice");
        // A new match ID, handler and session in each round, and ten more minutes on the clock,
        // make only this round's match due. The poll must hold exactly one result, so a result
        // left over from an earlier round would fail the check.
        now += 600;
        Tick();
        const std::vector<GameResult> results =
            GameResultsIn(Call("/game/login/readSession", {{"sessionID", session}, {"ack", "0"}}).body);
        ASSERT_EQ(results.size(), 1u);
        ASSERT_EQ(results[0].results.Count(), 2u);
        EXPECT_EQ(results[0].value, int64_t(matchId));
        for (size_t i = 0; i < 2; ++i) {
            // The entry's own profile decides which expectation applies, so the order in which the
            // service lists the two players does not matter.
            EXPECT_EQ(results[0].Won(i), results[0].results[i].profile == alice ? c.aliceWins : c.bobWins) << i;
        }
    }
}

TEST_F(StatsCallsTest, AReportIsKeptOnlyFromAPlayerOfAKnownRecentMatchOnce)
{
    std::string reason;
    ASSERT_TRUE(handler->RecordMatch(100, {alice, bob}, now, reason)) << reason;
    ASSERT_TRUE(handler->RecordMatch(200, {bob, carol}, now, reason)) << reason;
    // Matches 300 and 400 lie on either side of the age limit. At 86,401 seconds a report is
    // refused with 4, and at exactly 86,400 it is still kept.
    ASSERT_TRUE(handler->RecordMatch(300, {alice, bob}, now - 24 * 3600 - 1, reason)) << reason;
    ASSERT_TRUE(handler->RecordMatch(400, {alice, bob}, now - 24 * 3600, reason)) << reason;
    const std::string session = SignIn("alice");
    const std::vector<Player> won = {{alice, 1, 1}, {bob, 2, 0}};
    const auto good = ReportBlocks(won);
    const auto spoilt = [&](Spoil spoil) { return ReportBlocks(won, spoil); };
    struct Case {
        const char* name;
        Params params;
        int32_t result;
        const char* logLine;
    };
    // The order of the cases matters, since "twice" needs the report kept just before it. The
    // results also show the order of the checks: a stranger to match 200 gets 1 even with
    // unreadable blocks, so membership comes before the blocks; bad blocks for match 100, already
    // reported by alice, get 2 and not 3, so the blocks come before the test for a second report.
    const Case cases[] = {
        {"accepted", ReportParams(session, "100", good), 0, "reporting match 100: kept from profile"},
        {"twice", ReportParams(session, "100", good), 3, "reported it before"},
        {"a match the caller was not in", ReportParams(session, "200", good), 1, "was not in it"},
        {"an unknown match", ReportParams(session, "999", good), 1, "no such match"},
        {"started over 24 hours before", ReportParams(session, "300", good), 4, "over 86400 s before"},
        {"started 24 hours before", ReportParams(session, "400", good), 0, "reporting match 400: kept"},
        {"not in the match, with blocks that do not read", ReportParams(session, "200", {"AAAA", good.second}), 1,
         "was not in it"},
        {"not Base64", ReportParams(session, "100", {good.first, "a!=="}), 2, "not Base64"},
        {"a block over 32 KiB", ReportParams(session, "100", {Base64(std::string(32769, 'x')), good.second}), 2,
         "over 32768 bytes"},
        {"another report name", ReportParams(session, "100", good, "other.report"), 2, "not a report of this layout"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        EXPECT_EQ(ReportResult(c.params), c.result);
        EXPECT_NE(log.find(c.logLine), std::string::npos) << log;
        // "Frost" is part of the map name inside every good block. Finding it in the log would
        // mean that the report's contents had been written there.
        EXPECT_EQ(log.find("Frost"), std::string::npos) << log; // no values in the log
    }
    // The blocks' faults, on a match alice has not reported yet.
    std::vector<Player> twice = won;
    twice.push_back(won[0]);
    // Each case has one fault, and match 500 stays unreported throughout because none of them is
    // kept. Cutting eight characters from the records removes two whole Base64 groups, so the text
    // still decodes and the fault is found in the record data. "AAAA" is likewise valid Base64
    // that does not hold definitions.
    const struct {
        const char* name;
        std::pair<std::string, std::string> blocks;
    } unreadable[] = {
        {"definitions that do not read", {"AAAA", good.second}},
        {"records cut short", {good.first, good.second.substr(0, good.second.size() - 8)}},
        {"another header in the blocks", spoilt({"other.report"})},
        {"another layout version", spoilt({"gravetide.match", 2})},
        {"another table name", spoilt({"gravetide.match", 1, 1, "players"})},
        {"a match type outside 0 to 4", spoilt({"gravetide.match", 1, 5})},
        {"a player twice", ReportBlocks(twice)},
        {"no players", ReportBlocks({})},
        {"an outcome outside 0 to 2", ReportBlocks({{alice, 1, 3}})},
    };
    ASSERT_TRUE(handler->RecordMatch(500, {alice, bob}, now, reason)) << reason;
    for (const auto& c : unreadable) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReportResult(ReportParams(session, "500", c.blocks)), 2);
    }
    // Malformed numbers and missing blocks are refused as any call's are.
    for (const char* matchId : {"", "-1", "0100", "18446744073709551616", "1x"}) {
        SCOPED_TRACE(matchId);
        // These are an empty number, a negative one, one with a leading zero, one with trailing
        // text, and 18446744073709551616, which is the largest 64-bit ID plus one. They fail as
        // parameters, before there is a report result to give, hence status 400.
        EXPECT_EQ(Call("/game/stats/reportMatch", ReportParams(session, matchId, good)).status, 400u);
    }
    EXPECT_EQ(Call("/game/stats/reportMatch", {{"sessionID", session}, {"matchID", "500"}}).status, 400u);
    // Without a selected profile nobody reports.
    Call("/game/login/deselectProfile", {{"sessionID", session}});
    // The session is still good, so the answer is a report result and not a refused call. This has
    // to come after the other cases because the session has no profile from here on.
    EXPECT_EQ(ReportResult(ReportParams(session, "500", good)), 1);
    // None of the refused reports was kept.
    std::vector<MatchReportRow> reports;
    ASSERT_TRUE(store->ListMatchReports(500, reports, reason)) << reason;
    EXPECT_TRUE(reports.empty());
}

TEST_F(StatsCallsTest, BothPlayersReportsCountTheMatchIntoTheirStatisticsAndTheLeaderboard)
{
    std::string reason;
    ASSERT_TRUE(handler->RecordMatch(77, {alice, bob}, now, reason)) << reason;
    const std::string aliceSession = SignIn("alice");
    const std::string bobSession = SignIn("bob");
    // Each claims the win: each one's own report decides for itself.
    EXPECT_EQ(ReportResult(ReportParams(aliceSession, "77", ReportBlocks({{alice, 1, 1}, {bob, 2, 0}}))), 0);
    // One of two reports leaves the match waiting. No tick is called in this test: the second
    // report itself sets off the counting.
    EXPECT_TRUE(StatsOf(alice).empty()); // bob has not reported yet
    EXPECT_EQ(ReportResult(ReportParams(bobSession, "77", ReportBlocks({{alice, 1, 0}, {bob, 2, 1}}))), 0);
    // Counted at once, both having reported: two wins at 1500 against 1500.
    ASSERT_EQ(StatsOf(alice).size(), 1u);
    // Both players count as winners, so both gain 32 * 0.5 = 16 and stand at 1516. When the
    // reports conflict the ratings need not add up to what they were before.
    EXPECT_EQ(StatsOf(alice)[0].wins, 1);
    EXPECT_EQ(StatsOf(alice)[0].rating, 1516);
    EXPECT_EQ(StatsOf(bob)[0].wins, 1);
    EXPECT_EQ(StatsOf(bob)[0].rating, 1516);

    // A second match that they agree on: alice (1516) beats bob (1516),
    // reported as the game writes a finished game's report.
    ASSERT_TRUE(handler->RecordMatch(78, {alice, bob}, now, reason)) << reason;
    Corvex::MatchReportValues values;
    values.map = "Frost Valley";
    values.seconds = 900;
    values.matchType = Corvex::MatchReportValues::kOneVsOne;
    values.players = {{alice, 2, 1, Corvex::MatchReportValues::kWon, 80},
                      {bob, 4, 2, Corvex::MatchReportValues::kLost, 40}};
    std::string definitions, records;
    // The writer gives the raw blocks, and Base64 is applied here as for the hand-built reports.
    // Both players send the same text, so there is nothing to settle and the match is a plain win
    // for alice.
    ASSERT_TRUE(Corvex::WriteMatchReportBlocks(values, definitions, records));
    const std::pair<std::string, std::string> agreed{Base64(definitions), Base64(records)};
    EXPECT_EQ(ReportResult(ReportParams(aliceSession, "78", agreed)), 0);
    EXPECT_EQ(ReportResult(ReportParams(bobSession, "78", agreed)), 0);
    Corvex::LeaderboardGetLeaderboardEvent::Info board;
    ASSERT_TRUE(ReadWhole(Call("/game/Leaderboard/getLeaderBoard",
                               {{"sessionID", bobSession}, {"leaderboard_id", "1"}, {"field_order", "1"}})
                              .body,
                          board));
    // The higher rating comes first. Both entered match 78 at 1516, so alice rises by 16 to 1532
    // and bob falls to 1500; his values[3] of 1 is that loss, after the win he was given in match
    // 77.
    ASSERT_EQ(board.stats.Count(), 2u);
    EXPECT_EQ(board.stats[0].firstValue, alice);
    EXPECT_EQ(board.stats[0].values[1], 1532);
    EXPECT_EQ(board.stats[0].values[2], 2);
    EXPECT_EQ(board.stats[0].values[5], 2);
    EXPECT_EQ(board.stats[1].firstValue, bob);
    EXPECT_EQ(board.stats[1].values[1], 1500);
    EXPECT_EQ(board.stats[1].values[3], 1);
    // Bob was online when the match was counted.
    const WebReply poll = Call("/game/login/readSession", {{"sessionID", bobSession}, {"ack", "0"}});
    EXPECT_EQ(GameResultsIn(poll.body).size(), 2u) << poll.body; // matches 77 and 78
}

TEST_F(StatsCallsTest, OnlyTheReportCallTakesBlocksBeyondTheGeneralBounds)
{
    std::string reason;
    ASSERT_TRUE(handler->RecordMatch(9, {alice, bob}, now, reason)) << reason;
    // The server has its own way into the calls but shares the store with the fixture. Match 9,
    // recorded through the fixture's handler, is therefore known to it.
    OnlineService::HttpServer server(*store, settings, {});
    ASSERT_TRUE(server.Start(reason)) << reason;
    onlinetest::Client client(server.GetPort());
    const onlinetest::Reply login =
        client.Post("/game/login/login", {{"accountName", "alice"}, {"password", "alice pw"}});
    // Takes the 32 characters after the first quotation mark of the login reply as the session ID.
    const std::string session = login.body.substr(login.body.find('"') + 1, 32);
    ASSERT_EQ(client.Post("/game/login/selectProfile", {{"sessionID", session}, {"profilename", "alice"}}).status, 200);
    // A map name long enough that each block's text passes 4,096 bytes and
    // the body 16 KiB.
    Spoil large;
    large.map = std::string(20000, 'm');
    // The map name makes the records large enough to pass the general limits but not the report
    // call's own: 20,000 bytes become more than 26,000 Base64 characters, while the decoded block
    // stays under 32,768 bytes.
    const auto blocks = ReportBlocks({{alice, 1, 1}, {bob, 2, 0}}, large);
    ASSERT_GT(blocks.first.size() + blocks.second.size(), 16384u);
    const onlinetest::Reply kept = client.Post("/game/stats/reportMatch", ReportParams(session, "9", blocks));
    EXPECT_EQ(kept.status, 200);
    EXPECT_EQ(kept.body, "[0]");
    onlinetest::Client other(server.GetPort());
    // The same parameters sent to another call show that the higher limit belongs to the report
    // path alone. Status 413 is HTTP's answer to a body that is too large. A second client is
    // used, so the request has a connection of its own.
    EXPECT_EQ(other.Post("/game/login/logout", ReportParams(session, "9", blocks)).status, 413);
    server.Stop();
}

TEST_F(StatsCallsTest, TheReadCallsAnswerFromTheStoreInTheClientsForms)
{
    AliceBeatBob(1);
    now += 600;
    Tick();
    const std::string session = SignIn("carol");

    Corvex::LeaderboardGetLeaderboardEvent::Info board;
    ASSERT_TRUE(ReadWhole(Call("/game/Leaderboard/getLeaderBoard",
                               {{"sessionID", session}, {"leaderboard_id", "1"}, {"field_order", "1"}})
                              .body,
                          board));
    // Three lists come back side by side: the statistics rows, a group for each player, and the
    // players' profiles. Carol did not play in the match, so she sees the board without being on
    // it.
    EXPECT_EQ(board.result, 0);
    ASSERT_EQ(board.stats.Count(), 2u);
    ASSERT_EQ(board.groups.Count(), 2u);
    ASSERT_EQ(board.profiles.Count(), 2u);
    const Corvex::MatchStats& first = board.stats[0];
    EXPECT_EQ(first.firstValue, alice);
    // From the other checks in this test, index 0 is the match type, 1 the rating, 3 the losses
    // and 6 the place on the leaderboard. The client reads the row by position, so a value added
    // in the middle would shift those after it.
    const int32_t aliceValues[] = {1, 1516, 1, 0, 0, 1, 1, 0, 0};
    for (uint32_t i = 0; i < Corvex::MatchStats::kValueCount; ++i) EXPECT_EQ(first.values[i], aliceValues[i]) << i;
    EXPECT_EQ(std::string(first.name.Data(), first.name.Length()), "1v1");
    EXPECT_EQ(board.stats[1].firstValue, bob);
    EXPECT_EQ(board.stats[1].values[6], 2); // bob's place
    EXPECT_EQ(board.groups[0].identifier, alice);
    // The group is personal: its identifier is the player's profile ID and its list holds that one
    // profile.
    ASSERT_EQ(board.groups[0].list.Count(), 1u);
    EXPECT_EQ(board.groups[0].list[0], alice);
    EXPECT_EQ(Utf8(board.profiles[1].alias), "bob");
    EXPECT_EQ(board.profiles[1].value64, bob); // the personal stat group

    Corvex::LeaderboardGetLeaderboardEvent::Info empty;
    ASSERT_TRUE(ReadWhole(Call("/game/Leaderboard/getLeaderBoard",
                               {{"sessionID", session}, {"leaderboard_id", "2"}, {"field_order", "0"}})
                              .body,
                          empty));
    // A leaderboard that exists but has no rows is a success with an empty list. Only an ID that
    // stands for no leaderboard, as 9 below, gives result 1.
    EXPECT_EQ(empty.result, 0);
    EXPECT_EQ(empty.stats.Count(), 0u);
    Corvex::LeaderboardGetLeaderboardEvent::Info unknown;
    ASSERT_TRUE(ReadWhole(Call("/game/Leaderboard/getLeaderBoard",
                               {{"sessionID", session}, {"leaderboard_id", "9"}, {"field_order", "0"}})
                              .body,
                          unknown));
    EXPECT_EQ(unknown.result, 1);

    Corvex::LeaderboardGetLeaderboardForUsersEvent::Info users;
    ASSERT_TRUE(ReadWhole(
        Call("/game/Leaderboard/getStatsForLeaderboardByProfileName",
             {{"sessionID", session}, {"leaderboard_id", "1"}, {"profile_names", "[\"BOB\",\"nobody\",\"carol\"]"}})
            .body,
        users));
    // "BOB" finds the profile bob, so names are matched without regard to case. Names without a
    // profile or without a row are left out and do not fail the call.
    EXPECT_EQ(users.result, 0);
    ASSERT_EQ(users.stats.Count(), 1u); // carol has no row, nobody no profile
    EXPECT_EQ(users.stats[0].firstValue, bob);
    EXPECT_EQ(users.stats[0].values[1], 1484);
    // Bob's row is the only one in this reply, yet his place is 2. The place is taken from the
    // whole leaderboard and not from the rows returned.
    EXPECT_EQ(users.stats[0].values[6], 2);

    for (const char* path : {"/game/Leaderboard/getPersonalStat", "/game/Leaderboard/getPartyStat"}) {
        SCOPED_TRACE(path);
        const std::string ids = "[" + std::to_string(bob) + ",999," + std::to_string(carol) + "]";
        // The two calls give the same answer but take their IDs under different names. Sending
        // profileids to getPartyStat is one of the refused cases below.
        const char* parameter = std::string(path).find("Party") != std::string::npos ? "statsids" : "profileids";
        Corvex::WWCallOutput_GetStats stats;
        ASSERT_TRUE(ReadWholeFull(Call(path, {{"sessionID", session}, {parameter, ids}}).body, stats));
        EXPECT_EQ(stats.result, 0);
        // The unknown 999 is dropped, and the others keep the order asked for. A profile that has
        // not played still gets its group, so there can be more groups than statistics rows.
        ASSERT_EQ(stats.groups.Count(), 2u); // bob and carol
        EXPECT_EQ(stats.groups[1].identifier, carol);
        ASSERT_EQ(stats.stats.Count(), 1u); // carol never played
        EXPECT_EQ(stats.stats[0].firstValue, bob);
        EXPECT_EQ(stats.stats[0].values[3], 1);
    }
    Corvex::WWCallOutput_GetStatGroups groups;
    ASSERT_TRUE(ReadWholeFull(Call("/game/Leaderboard/getStatGroupsByProfileIDs",
                                   {{"sessionID", session}, {"profileids", "[" + std::to_string(alice) + "]"}})
                                  .body,
                              groups));
    EXPECT_EQ(groups.result, 0);
    ASSERT_EQ(groups.groups.Count(), 1u);
    EXPECT_EQ(groups.groups[0].identifier, alice);
    ASSERT_EQ(groups.profiles.Count(), 1u);
    EXPECT_EQ(Utf8(groups.profiles[0].alias), "alice");

    // Malformed or unbounded parameters are refused, as every call's are.
    std::string many = "[";
    // Builds a list of 101 distinct, well-formed IDs, so its length is the only thing left to
    // refuse.
    for (int i = 0; i < 101; ++i) many += (i > 0 ? "," : "") + std::to_string(i + 1);
    many += "]";
    // One fault in each case: a leading zero, a missing field order, a number where a name
    // belongs, too many IDs, a parameter under another call's name, and two lists that must pair
    // up but have two entries against one.
    const struct {
        const char* path;
        Params params;
    } refused[] = {
        {"/game/Leaderboard/getLeaderBoard", {{"leaderboard_id", "01"}, {"field_order", "0"}}},
        {"/game/Leaderboard/getLeaderBoard", {{"leaderboard_id", "1"}}},
        {"/game/Leaderboard/getStatsForLeaderboardByProfileName", {{"leaderboard_id", "1"}, {"profile_names", "[1]"}}},
        {"/game/Leaderboard/getPersonalStat", {{"profileids", many}}},
        {"/game/Leaderboard/getPartyStat", {{"profileids", "[1]"}}},
        {"/game/achievement/getAchievements", {{"profileIDs", "[1,2]"}, {"newestgranttimes", "[0]"}}},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.path);
        Params params = c.params;
        // The valid session is added to every case, so the refusal comes from the parameters. The
        // call after the loop leaves the session out and gets 401 instead of 400.
        params.insert(params.begin(), {"sessionID", session});
        const WebReply reply = Call(c.path, params);
        EXPECT_EQ(reply.status, 400u);
        EXPECT_EQ(reply.failureCode, 2);
    }
    EXPECT_EQ(Call("/game/Leaderboard/getPersonalStat", {{"profileids", "[1]"}}).status, 401u);
}

TEST_F(StatsCallsTest, AchievementsAreGrantedOnceToTheCallersOwnProfileAndListed)
{
    const std::string session = SignIn("alice");
    // The reply is read into info only on status 200, since a refused call does not answer in that
    // form. After any other status info still holds the values of the grant before it and should
    // not be checked.
    const auto grant = [&](const std::string& id, int64_t profile, Corvex::AchievementGrantedEvent::Info& info) {
        const WebReply reply =
            Call("/game/achievement/grantAchievement",
                 {{"sessionID", session}, {"achievementID", id}, {"profileID", std::to_string(profile)}});
        if (reply.status == 200) {
            EXPECT_TRUE(ReadWhole(reply.body, info)) << reply.body;
        }
        return reply.status;
    };
    Corvex::AchievementGrantedEvent::Info info;
    EXPECT_EQ(grant("1", alice, info), 200u);
    EXPECT_EQ(info.result, 0);
    EXPECT_EQ(info.grant.grantTime, kStart);
    now += 100;
    EXPECT_EQ(grant("1", alice, info), 200u); // again: the first time stays
    EXPECT_EQ(info.result, 0);
    EXPECT_EQ(info.grant.grantTime, kStart);
    EXPECT_EQ(grant("2", alice, info), 200u);
    EXPECT_EQ(info.grant.grantTime, kStart + 100);
    // An unknown achievement is an ordinary reply with result 2. A grant to another profile, or
    // one made with no profile selected, is refused as a call with status 403.
    EXPECT_EQ(grant("5", alice, info), 200u);
    EXPECT_EQ(info.result, 2); // no such achievement
    EXPECT_EQ(grant("1", bob, info), 403u);
    Call("/game/login/deselectProfile", {{"sessionID", session}});
    EXPECT_EQ(grant("1", alice, info), 403u);
    Corvex::AchievementSyncPlatformStatsAndAchievementsEvent::Info sync;
    ASSERT_TRUE(ReadWhole(Call("/game/achievement/syncStats", {{"sessionID", session}}).body, sync));
    EXPECT_EQ(sync.result, 1);

    // The list: every achievement, and each known profile's grants newer
    // than the newest its client holds.
    const auto list = [&](const std::string& times) {
        // The times pair up with the IDs by position: the first belongs to alice, the second to
        // bob, the third to the unknown 999. A time of -1 lies before every grant here and so asks
        // for all of them.
        Corvex::GetAchievementsReply reply;
        const std::string ids = "[" + std::to_string(alice) + "," + std::to_string(bob) + ",999]";
        EXPECT_TRUE(ReadWhole(Call("/game/achievement/getAchievements",
                                   {{"sessionID", session}, {"profileIDs", ids}, {"newestgranttimes", times}})
                                  .body,
                              reply));
        return reply;
    };
    // The profile was deselected above and the list is still answered, so reading needs a session
    // but no selected profile.
    const Corvex::GetAchievementsReply all = list("[-1,-1,-1]");
    EXPECT_EQ(all.result, 0);
    ASSERT_EQ(all.achievements.Count(), 2u);
    EXPECT_EQ(all.achievements[0].achievementID, 1);
    EXPECT_EQ(Utf8(all.achievements[0].name), "First Blood");
    EXPECT_EQ(all.achievements[1].value32, 20);
    EXPECT_EQ(all.achievements[1].version, 1);
    EXPECT_EQ(all.achievements[1].removed, 0);
    ASSERT_EQ(all.users.Count(), 2u); // the unknown profile is left out
    EXPECT_EQ(all.users[0].profileID, alice);
    ASSERT_EQ(all.users[0].granted.Count(), 2u);
    EXPECT_EQ(all.users[0].granted[0].achievementID, 1);
    EXPECT_EQ(all.users[0].granted[0].profileID, alice);
    EXPECT_EQ(all.users[0].granted[1].grantTime, kStart + 100);
    EXPECT_EQ(all.users[1].profileID, bob);
    EXPECT_EQ(all.users[1].granted.Count(), 0u);
    // The comparison is strict. Alice's first grant was made at exactly kStart and is left out,
    // while the second, at kStart + 100, is newer and is sent. A client that passes back the
    // newest time it holds does not get that grant again.
    const Corvex::GetAchievementsReply newer = list("[" + std::to_string(kStart) + ",-1,-1]");
    ASSERT_EQ(newer.users.Count(), 2u);
    ASSERT_EQ(newer.users[0].granted.Count(), 1u);
    EXPECT_EQ(newer.users[0].granted[0].achievementID, 2);
}

TEST_F(StatsCallsTest, ADeletedProfileTakesItsStatisticsAndGrantsAlong)
{
    AliceBeatBob(3);
    now += 600;
    Tick();
    int64_t first = 0;
    std::string reason;
    ASSERT_TRUE(store->GrantAchievement(bob, 1, now, first, reason)) << reason;
    ASSERT_EQ(StatsOf(bob).size(), 1u);
    ASSERT_TRUE(store->DeleteProfile(bob, reason)) << reason;
    // Deleting the profile must also clear what hangs on it: its statistics, its grants and its
    // place in the match's player list. The match itself stays, with alice as its only player.
    EXPECT_TRUE(StatsOf(bob).empty());
    std::vector<OnlineService::GrantRow> grants;
    ASSERT_TRUE(store->ListGrants(bob, grants, reason)) << reason;
    EXPECT_TRUE(grants.empty());
    MatchRow match;
    ASSERT_TRUE(store->FindMatch(3, match, reason)) << reason;
    EXPECT_EQ(match.players, std::vector<int64_t>{alice});
    const std::string session = SignIn("carol");
    Corvex::LeaderboardGetLeaderboardEvent::Info board;
    ASSERT_TRUE(ReadWhole(Call("/game/Leaderboard/getLeaderBoard",
                               {{"sessionID", session}, {"leaderboard_id", "1"}, {"field_order", "1"}})
                              .body,
                          board));
    EXPECT_EQ(board.result, 0);
    // Alice keeps her row although her opponent is gone, and the leaderboard has no gap where bob
    // stood.
    ASSERT_EQ(board.stats.Count(), 1u);
    EXPECT_EQ(board.stats[0].firstValue, alice);
}

TEST_F(StatsCallsTest, StatisticsLastAcrossAReopen)
{
    AliceBeatBob(5);
    now += 600;
    Tick();
    int64_t first = 0;
    std::string reason;
    ASSERT_TRUE(store->GrantAchievement(bob, 2, now, first, reason)) << reason;

    // Closes the database and opens the same file again, so everything checked from here on comes
    // from disk.
    OpenStore();
    EXPECT_EQ(store->SchemaVersion(), OnlineService::SqliteStore::kSchemaVersion);
    MakeHandler();
    ASSERT_EQ(StatsOf(alice).size(), 1u);
    EXPECT_EQ(StatsOf(alice)[0].rating, 1516);
    EXPECT_EQ(StatsOf(bob)[0].rating, 1484);
    MatchRow match;
    ASSERT_TRUE(store->FindMatch(5, match, reason)) << reason;
    EXPECT_TRUE(match.counted);
    // The time of the first report is kept as it was received, at kStart, and not as the time of
    // counting 600 seconds later.
    EXPECT_EQ(match.firstReport, kStart);
    std::vector<MatchReportRow> reports;
    ASSERT_TRUE(store->ListMatchReports(5, reports, reason)) << reason;
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].records, "r");
    ASSERT_EQ(reports[0].lines.size(), 2u);
    EXPECT_EQ(reports[0].lines[1].profileId, bob);
    // A second report of the same profile is told apart from a failure.
    MatchReportRow again = reports[0];
    // A false return has two meanings, told apart by the reason. Empty means that this profile's
    // report is already there; a text would mean that the store failed. Callers need both to
    // answer "reported before" correctly.
    EXPECT_FALSE(store->AddMatchReport(again, reason));
    EXPECT_EQ(reason, "");
    std::vector<OnlineService::GrantRow> grants;
    ASSERT_TRUE(store->ListGrants(bob, grants, reason)) << reason;
    ASSERT_EQ(grants.size(), 1u);
    EXPECT_EQ(grants[0].grantTime, kStart + 600);
    // Counting it again does nothing.
    EXPECT_FALSE(store->CountMatch(5, {}, reason));
    // The same convention as for the second report: false with an empty reason says that the match
    // was counted before. The counted mark was read from the reopened file, so a match is not
    // counted twice across a restart.
    EXPECT_EQ(reason, "");
}

} // namespace
} // namespace statscalls_test
