/*
 * Exercises a keeper of per-player records and the match result decided with its help. Records go
 * in through AddPlayer, or from a GameInfo through RegisterPlayerStats, and come back out through
 * FindPlayer by simulation id. MarkResult notes a team that GetResult later reports, and
 * DecideMatchResult reads that mark from the keeper it is given. MarkResult takes no argument: its
 * team comes from the application double alive at the call, so a test sets localMatchSlotTeam
 * first.
 */
#include "Src/GameObj/PlayerStatsKeeper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Engine/TestSupport/LogCapture.h"
#include "Src/GameObj/tests/RecordingApplication.h"
#include "Src/GameSetup/GameInfo.h"

namespace {

// Splits the 64-bit user id into two words: 0x100000002 becomes low 2, high 1. A negative simId is
// stored as its unsigned bit pattern, so -5 becomes 0xFFFFFFFB and SimId() has to turn it back.
PlayerStatsRecord MakeStatsRecord(int32_t simId, uint64_t userId, int32_t team)
{
    PlayerStatsRecord record;
    record.simIdLow = static_cast<uint32_t>(simId);
    record.userIdLow = static_cast<uint32_t>(userId);
    record.userIdHigh = static_cast<uint32_t>(userId >> 32);
    record.team = team;
    return record;
}

TEST(PlayerStatsKeeperTest, InstanceIsOneKeeperThatStartsEmpty)
{
    PlayerStatsKeeper& keeper = PlayerStatsKeeper::Instance();
    EXPECT_EQ(&keeper, &PlayerStatsKeeper::Instance());
    // The instance is shared by the whole process, so it is emptied first to keep this test
    // independent of what ran before it.
    keeper.Reset();
    // Any value but -1 works here: it proves that GetResult writes -1 even when it returns false.
    int32_t team = 7;
    EXPECT_FALSE(keeper.GetResult(team));
    EXPECT_EQ(team, -1);
    EXPECT_EQ(keeper.FindPlayer(0), nullptr);
}

TEST(PlayerStatsKeeperTest, FirstRecordOfAnIdWinsAndUnknownIdsAreNull)
{
    PlayerStatsKeeper keeper;
    keeper.AddPlayer(MakeStatsRecord(1000, 0x1'0000'0002ULL, 1));
    keeper.AddPlayer(MakeStatsRecord(1000, 99, 2)); // same id: ignored
    keeper.AddPlayer(MakeStatsRecord(-5, 7, 0));

    struct Case {
        int32_t simId;
        bool found;
        uint64_t userId;
        int32_t team;
    };
    const Case cases[] = {
        {1000, true, 0x1'0000'0002ULL, 1},
        {-5, true, 7, 0},
        {1001, false, 0, 0},
        {0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.simId);
        const PlayerStatsRecord* record = keeper.FindPlayer(c.simId);
        // A mismatch ends the whole test, not just this case, which keeps a null record from being
        // read below. Cases expected to be absent pass here and skip the field checks.
        ASSERT_EQ(record != nullptr, c.found);
        if (!record) continue;
        EXPECT_EQ(record->SimId(), c.simId);
        EXPECT_EQ(record->UserId(), c.userId);
        EXPECT_EQ(record->team, c.team);
    }
}

TEST(PlayerStatsKeeperTest, ResetForgetsPlayersAndResult)
{
    RecordingApplication application;
    // A team other than -1, so the check after Reset can tell a forgotten result from one that
    // never had a team.
    application.localMatchSlotTeam = 2;
    PlayerStatsKeeper keeper;
    keeper.AddPlayer(MakeStatsRecord(3, 4, 1));
    keeper.MarkResult();
    keeper.Reset();
    int32_t team = 0;
    EXPECT_FALSE(keeper.GetResult(team));
    EXPECT_EQ(team, -1);
    EXPECT_EQ(keeper.FindPlayer(3), nullptr);
}

TEST(PlayerStatsKeeperTest, MarkResultTakesTheLocalMatchSlotTeam)
{
    struct Case {
        const char* name;
        bool withApplication;
        int32_t slotTeam;
        int32_t expected;
    };
    const Case cases[] = {
        {"slot team", true, 3, 3},
        {"slot without team", true, -1, -1},
        {"no application", false, 5, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerStatsKeeper keeper;
        if (c.withApplication) {
            // Lives only for this block, so GetResult below runs after it is gone: the team has to
            // be stored when the mark is made.
            RecordingApplication application;
            application.localMatchSlotTeam = c.slotTeam;
            keeper.MarkResult();
        } else {
            keeper.MarkResult();
        }
        int32_t team = 0;
        // True even where the team is -1: the return value tells that a result was marked, not
        // that a team is known.
        EXPECT_TRUE(keeper.GetResult(team));
        EXPECT_EQ(team, c.expected);
    }
}

TEST(PlayerStatsKeeperTest, LaterMarkOverwritesTheResultTeam)
{
    RecordingApplication application;
    PlayerStatsKeeper keeper;
    application.localMatchSlotTeam = 1;
    keeper.MarkResult();
    application.localMatchSlotTeam = 4;
    keeper.MarkResult();
    int32_t team = 0;
    EXPECT_TRUE(keeper.GetResult(team));
    EXPECT_EQ(team, 4);
}

TEST(PlayerStatsKeeperTest, RegisterRecordsOnlyHumanSeatsAndResets)
{
    // One seat of each kind, with the index as seat number. Only seats 0 (Human) and 2 (Remote)
    // may yield records, under ids 100 and 102.
    const PlayerType types[] = {PlayerType::Human,    PlayerType::AI,       PlayerType::Remote,
                                PlayerType::RemoteAI, PlayerType::Observer, PlayerType::MissingObserver,
                                PlayerType::Missing,  PlayerType::Closed};
    GameInfo info;
    info.SetPlayerCount(8);
    for (uint32_t i = 0; i < 8; ++i) {
        info.ResetPlayer(i, types[i]);
        GameInfoPlayer& seat = info.GetPlayer(i);
        // The high word is 7 and the low word 100 + i. The lookup below passes just the low part,
        // and simIdHigh is checked on its own.
        seat.simPlayerId = 0x7'0000'0000ULL + 100 + i;
        seat.userId = 0xABCD'0000'0000ULL + i;
        seat.team = i % 3;
    }

    RecordingApplication application;
    PlayerStatsKeeper keeper;
    // Id 42 lies outside the seats' 100 to 107, so finding it afterwards would mean that
    // registering kept old records.
    keeper.AddPlayer(MakeStatsRecord(42, 1, 1));
    keeper.MarkResult();
    RegisterPlayerStats(keeper, &info);

    int32_t team = 0;
    EXPECT_FALSE(keeper.GetResult(team));
    EXPECT_EQ(keeper.FindPlayer(42), nullptr);
    for (uint32_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const PlayerStatsRecord* record = keeper.FindPlayer(static_cast<int32_t>(100 + i));
        const bool human = types[i] == PlayerType::Human || types[i] == PlayerType::Remote;
        ASSERT_EQ(record != nullptr, human);
        if (!record) continue;
        EXPECT_EQ(record->simIdHigh, 7u);
        EXPECT_EQ(record->UserId(), 0xABCD'0000'0000ULL + i);
        EXPECT_EQ(record->team, static_cast<int32_t>(i % 3));
    }
}

TEST(PlayerStatsKeeperTest, RegisterWithoutGameDescriptionLogsAndLeavesNoPlayers)
{
    PlayerStatsKeeper keeper;
    keeper.AddPlayer(MakeStatsRecord(1, 1, 1));
    // Must exist before the call below to catch its log line.
    db::CaptureSink capture;
    RegisterPlayerStats(keeper, nullptr);
    EXPECT_TRUE(capture.Contains("GAMEINFO -- GameInfo is null"));
    EXPECT_EQ(keeper.FindPlayer(1), nullptr);
}

TEST(PlayerStatsKeeperTest, MatchResultByEndCodeAndEarlyEnd)
{
    struct Case {
        const char* name;
        bool earlyEnd;
        int32_t slotTeam;
        int32_t endCode;
        int32_t finalState;
        int32_t team;
        MatchResult expected;
        // Defaults to false, so only rows about a defeated machine, or contrasting with one, spell
        // it out.
        bool ownDefeated = false;
    };
    const Case cases[] = {
        {"regular end, won", false, -1, 2, 5, 0, MatchResult::Won},
        {"regular end, lost", false, -1, 2, 4, 0, MatchResult::Lost},
        {"other end code abstains", false, -1, 1, 5, 0, MatchResult::Abstain},
        // Without an early end the local slot team plays no part.
        {"slot team ignored without early end", false, 2, 2, 4, 2, MatchResult::Lost},
        // An early end has no winner, not even the local slot's team.
        {"early end, local slot's team", true, 2, 2, 5, 2, MatchResult::Lost},
        {"early end, other team", true, 2, 2, 5, 1, MatchResult::Lost},
        {"early end, abstaining end code", true, 2, 0, 0, 2, MatchResult::Lost},
        {"early end, slot without team", true, -1, 2, 5, -1, MatchResult::Lost},
        // This machine's player fell and it left before the game over: who
        // fell lost, who plays on is not known.
        {"defeated machine, a fallen player", false, -1, 0, 4, 0, MatchResult::Lost, true},
        {"defeated machine, one playing on", false, -1, 0, 0, 1, MatchResult::Abstain, true},
        {"not defeated, a fallen player abstains", false, -1, 0, 4, 0, MatchResult::Abstain, false},
        {"defeated, then the game over decides", false, -1, 2, 5, 1, MatchResult::Won, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingApplication application;
        application.localMatchSlotTeam = c.slotTeam;
        PlayerStatsKeeper keeper;
        // The mark stands for the early end and has to follow the slot team's assignment. The
        // keeper is new for each case, so no mark carries over.
        if (c.earlyEnd) keeper.MarkResult();
        EXPECT_EQ(DecideMatchResult(c.endCode, c.finalState, c.team, keeper, c.ownDefeated), c.expected);
    }
}

} // namespace
