// The Zubr rules' post-game summary: what a game on the shipped crossing
// counts (units fielded, raised, lost and standing, the result, the game's
// length and what decided it), and the table the score interface makes of it.
#include "Mods/Zubr/tests/CrossingFixture.h"

#include "Engine/File/ByteStream.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"
#include "Mods/Zubr/ZubrScore.h"
#include "Mods/Zubr/ZubrWorld.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using zubrtest::CrossingFixture;

// A player's units in the world now, counted by blueprint name.
struct Owned {
    int32_t walkers = 0;
    int32_t totems = 0;
};

// Tests compare three views of one game: the tally the rules keep, the units the world holds, and
// the score made from the tally. The helpers below read the first two.
class ZubrScore : public CrossingFixture {
protected:
    // Scouts and warriors are counted together as walkers, and a unit of another blueprint adds to
    // neither count. The lookup is not checked, so the player must exist in the current world.
    Owned Count(int32_t playerId)
    {
        Owned owned;
        for (uint32_t id : world->GetPlayerFromID(playerId)->GetEntityIDs()) {
            const std::string& name = world->GetEntity(id)->GetBlueprint()->GetName();
            if (name == "zubr_totem") ++owned.totems;
            if (name == "zubr_scout" || name == "zubr_warrior") ++owned.walkers;
        }
        return owned;
    }
    // Looks the player up again on each call. The result refers into the rules' own tally, so a
    // test that needs the numbers of one moment copies them instead, as the save test does before
    // it goes on.
    const Zubr::PlayerTally& Tally(int32_t playerId)
    {
        const Zubr::PlayerTally* tally = Rules().GetTally() ? Rules().GetTally()->Find(playerId) : nullptr;
        // EXPECT rather than ASSERT, since a function that returns a value cannot use the ASSERT
        // macros. The test goes on with the fallback below.
        EXPECT_NE(tally, nullptr) << playerId;
        // Static, because a reference to it is returned and must outlive the call.
        static const Zubr::PlayerTally none;
        return tally ? *tally : none;
    }
    // Every count agrees with the world: what stands is what the player
    // owns, and what was fielded is either standing or lost.
    void ExpectTallyMatchesWorld(int32_t playerId)
    {
        // The helper runs for both players, so a failure needs the id to show whose counts
        // disagree.
        SCOPED_TRACE(playerId);
        const Zubr::PlayerTally& tally = Tally(playerId);
        const Owned owned = Count(playerId);
        EXPECT_EQ(tally.walkers.standing, owned.walkers);
        EXPECT_EQ(tally.totems.standing, owned.totems);
        // With 9 fielded and 7 lost, 2 must stand. A unit counted twice on either side breaks this
        // sum, even where the standing count alone agrees with the world.
        EXPECT_EQ(tally.walkers.fielded - tally.walkers.lost, tally.walkers.standing);
        EXPECT_EQ(tally.totems.fielded - tally.totems.lost, tally.totems.standing);
        EXPECT_EQ(tally.totems.raised, 0); // totems raise warriors only
    }
};

// Takes units through each way in and out of the count: present at the start, raised by a totem,
// destroyed by a command and killed in a fight. The counts are then compared with those taken
// before the first frame.
TEST_F(ZubrScore, RaisedStruckDownAndDestroyedUnitsAreCountedOnce)
{
    const EntityBlueprint* warrior = EntityBlueprintFactory::Instance()->GetBlueprintByName("zubr_warrior");
    // The tests use the first production row as the warrior's, and its period as the number of
    // frames it takes to raise one.
    const uint32_t period = Zubr::GetProductionTable()[0].period;
    const Owned herdAtStart = Count(1000);
    const Owned raidersAtStart = Count(1001);
    ASSERT_GT(herdAtStart.totems, 0);
    // Two walkers of player 1001 are removed below, so there must be at least two at the start.
    ASSERT_GT(raidersAtStart.walkers, 1);
    Frame();
    // Units that stood on the map at the start count as fielded but not as raised. That is why
    // fielded and raised are checked apart at the end.
    EXPECT_EQ(Tally(1000).walkers.fielded, herdAtStart.walkers);
    EXPECT_EQ(Tally(1000).totems.fielded, herdAtStart.totems);

    // Player 1000's totem raises two warriors.
    Player& herd = *world->GetPlayerFromID(1000);
    // A receiver is a kind and an id, so the 2 here is a kind and not the number of warriors. The
    // order repeats until it is cleared: this test gets two warriors from two periods, the save
    // test one from a single period.
    world->ExecuteCommand(std::make_unique<WorldCommand>(WorldCommandType::Produce, warrior->GetID(), 0, &herd,
                                                         std::vector<WorldCommandReceiver>{{2, 1000}}));
    for (uint32_t frame = 0; frame < 2 * period; ++frame) Frame();
    // No more than the two.
    for (uint32_t id : herd.GetEntityIDs()) world->GetEntity(id)->SetProduct(0);

    // One of player 1001's units goes by a command between frames, another
    // falls to a strike.
    const std::vector<uint32_t> raiders = world->GetPlayerFromID(1001)->GetEntityIDs();
    // Zero means not chosen yet in both variables. The first walker found becomes the one to
    // destroy and the second the one to strike, after which the search stops.
    uint32_t destroyed = 0, struck = 0;
    for (uint32_t id : raiders) {
        const std::string& name = world->GetEntity(id)->GetBlueprint()->GetName();
        if (name == "zubr_totem") continue;
        (destroyed == 0 ? destroyed : struck) = id;
        if (struck != 0) break;
    }
    // The second pick is filled only after the first, so this one check covers both.
    ASSERT_NE(struck, 0u);
    world->ExecuteCommand(std::make_unique<WorldCommand>(
        WorldCommandType::Destroy, 0, 0, nullptr,
        std::vector<WorldCommandReceiver>{{WorldCommandReceiver::Kind_Entity, destroyed}}));
    Entity& victim = *world->GetEntity(struck);
    // Almost no health is left, so that the fight ends within the few frames allowed below,
    // whatever the exact damage of a strike.
    victim.SetHealth(0.001f);
    uint32_t striker = 0;
    // Without a break the last warrior in the list is taken. Any one would do, as it is moved next
    // to the victim anyway.
    for (uint32_t id : herd.GetEntityIDs())
        if (world->GetEntity(id)->GetBlueprint() == warrior) striker = id;
    ASSERT_NE(striker, 0u);
    float x, y, z;
    victim.GetPosition(x, y, z);
    world->GetEntity(striker)->SetPosition(x + 0.5f, y, z);
    world->GetEntity(striker)->SetAttackTarget(struck);
    // The victim is looked up by id each time round, because the reference taken above must not be
    // used once the unit is gone. The limit of 40 frames keeps a failed attack from looping
    // forever.
    for (int frame = 0; frame < 40 && world->GetEntity(struck) != nullptr; ++frame) Frame();
    ASSERT_EQ(world->GetEntity(struck), nullptr);
    Frame();

    const Zubr::PlayerTally& herdTally = Tally(1000);
    EXPECT_EQ(herdTally.walkers.raised, 2);
    EXPECT_EQ(herdTally.walkers.fielded, herdAtStart.walkers + 2);
    EXPECT_EQ(herdTally.walkers.lost, 0);
    const Zubr::PlayerTally& raidersTally = Tally(1001);
    EXPECT_EQ(raidersTally.walkers.raised, 0);
    EXPECT_EQ(raidersTally.walkers.fielded, raidersAtStart.walkers);
    // One by the command and one by the strike: both ways of leaving the world count as lost, and
    // each just once.
    EXPECT_EQ(raidersTally.walkers.lost, 2);
    EXPECT_FALSE(raidersTally.dead);
    ExpectTallyMatchesWorld(1000);
    ExpectTallyMatchesWorld(1001);
}

// Plays a whole game between computer players, then checks the tally against the world, against
// the rules' own counter of created entities, and at last through the score interface.
TEST_F(ZubrScore, AComputerGameEndsInTheSummaryAsItWasPlayed)
{
    LoadCrossing(20261217);
    MakeAIs(1);
    // The counter already includes what was made while the crossing was loaded, so only its growth
    // from here on can be compared with the raised units.
    const uint32_t createdAtStart = Rules().GetEntitiesCreated();
    // Taken before the first frame, while nothing has been raised or lost.
    std::map<int32_t, Owned> atStart = {{1000, Count(1000)}, {1001, Count(1001)}};
    while (!world->IsGameOver() && world->GetGameTicks() <= Zubr::kTimeLimitFrames) Frame();
    ASSERT_TRUE(world->IsGameOver());
    const uint32_t frames = world->GetGameTicks();
    // A game that reached the limit would be decided on strength and could leave the loser with
    // units, which the checks below rule out.
    ASSERT_LT(frames, Zubr::kTimeLimitFrames); // decided in battle

    // Every unit the program's factory made since the start was raised.
    int32_t raised = 0;
    for (int32_t id : {1000, 1001}) {
        ExpectTallyMatchesWorld(id);
        EXPECT_EQ(Tally(id).walkers.fielded, atStart[id].walkers + Tally(id).walkers.raised) << id;
        EXPECT_EQ(Tally(id).totems.fielded, atStart[id].totems) << id;
        raised += Tally(id).walkers.raised;
    }
    // The counter is kept apart from the tally, so a raised unit that the tally missed, or counted
    // twice, shows up here.
    EXPECT_EQ(static_cast<uint32_t>(raised), Rules().GetEntitiesCreated() - createdAtStart);
    // Without this the comparison above would also hold for a game in which nothing was raised, as
    // 0 equals 0.
    EXPECT_GT(raised, 0);

    // The game is over and was decided in battle, so if player 1000 has not won, player 1001 has.
    const int32_t winner = Rules().HasPlayerWon(1000) ? 1000 : 1001;
    const int32_t loser = winner == 1000 ? 1001 : 1000;
    EXPECT_EQ(Tally(loser).walkers.standing + Tally(loser).totems.standing, 0);
    // A copy, so that the comparison after the world is dropped uses the numbers as they stood at
    // the end of play.
    const Zubr::PlayerTally winnerAtEnd = Tally(winner);

    // The world goes first, as at the end of a game; the record is made
    // after it, from the tally.
    DropWorld();
    Zubr::Score score(Rules().MakeScoreRecord());
    // Whole seconds: the integer division drops a started second.
    EXPECT_EQ(score.GetGameTime(), static_cast<int32_t>(frames / Zubr::kFramesPerSecond));
    LocString text;
    score.GetWinCondition(text);
    EXPECT_EQ(text.text, u"Annihilate");
    ASSERT_EQ(score.GetPlayerCount(), 2);
    EXPECT_EQ(score.GetPlayerResult(winner), ScoreInterface::kWon);
    EXPECT_EQ(score.GetPlayerResult(loser), ScoreInterface::kLost);
    EXPECT_TRUE(score.GetPlayerOrder(winner, loser));
    EXPECT_FALSE(score.GetPlayerOrder(loser, winner));
    // Columns are given by position: on the army tab 2 is Raised and 4 is Standing, on the totem
    // tab 2 is Standing. The table test at the end of the file fixes these places.
    EXPECT_EQ(score.GetNumber(Zubr::Score::kArmyTab, 2, winner), winnerAtEnd.walkers.raised);
    EXPECT_EQ(score.GetNumber(Zubr::Score::kArmyTab, 4, winner), winnerAtEnd.walkers.standing);
    EXPECT_EQ(score.GetNumber(Zubr::Score::kTotemTab, 2, loser), 0);
}

TEST_F(ZubrScore, TheGameTimeAndWinConditionFollowHowTheGameEnded)
{
    struct Case {
        const char* name;
        uint32_t frames; // run without fighting; the limit decides at its frame
        int32_t seconds;
        std::u16string winCondition;
        // A negative value means that the winner is not known beforehand, and the two results are
        // then checked as a pair.
        int32_t result; // of player 1000
    };
    // The seconds are rounded down: 100 frames at 8 a second are 12.5 seconds and give 12. The
    // last case asks for 5 frames more than the limit, so that the loop ends because the game is
    // over and not because its frames ran out.
    const Case cases[] = {
        {"left after one frame", 1, 0, u"", ScoreInterface::kUndecided},
        {"left after 100 frames", 100, 12, u"", ScoreInterface::kUndecided},
        {"a minute", 60 * Zubr::kFramesPerSecond, 60, u"", ScoreInterface::kUndecided},
        {"the time limit", Zubr::kTimeLimitFrames + 5, 720, u"Time limit", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadCrossing(3);
        while (!world->IsGameOver() && world->GetGameTicks() < c.frames) Frame();
        DropWorld();
        Zubr::Score score(Rules().MakeScoreRecord());
        EXPECT_EQ(score.GetGameTime(), c.seconds);
        LocString text;
        score.GetWinCondition(text);
        EXPECT_EQ(text.text, c.winCondition);
        if (c.result >= 0) {
            EXPECT_EQ(score.GetPlayerResult(1000), c.result);
            EXPECT_EQ(score.GetPlayerResult(1001), c.result);
        } else {
            // One side won on strength, the other lost.
            EXPECT_EQ(score.GetPlayerResult(1000) + score.GetPlayerResult(1001),
                      ScoreInterface::kWon + ScoreInterface::kLost);
        }
    }
}

// Saves the rules' data in the middle of a game, reads it into new rules and goes on counting from
// there. Data without a tally is read afterwards as a second case.
TEST_F(ZubrScore, ASavedGameKeepsItsTallySoThatPlayingOnCountsNothingTwice)
{
    const EntityBlueprint* warrior = EntityBlueprintFactory::Instance()->GetBlueprintByName("zubr_warrior");
    Player& herd = *world->GetPlayerFromID(1000);
    world->ExecuteCommand(std::make_unique<WorldCommand>(WorldCommandType::Produce, warrior->GetID(), 0, &herd,
                                                         std::vector<WorldCommandReceiver>{{2, 1000}}));
    // One period and one frame more: enough for the first warrior, too short for a second.
    for (uint32_t frame = 0; frame < Zubr::GetProductionTable()[0].period + 1; ++frame) Frame();
    // The first entity may be a walker or a totem, so the check below adds the losses of both
    // kinds.
    const uint32_t gone = world->GetPlayerFromID(1001)->GetEntityIDs().front();
    world->ExecuteCommand(
        std::make_unique<WorldCommand>(WorldCommandType::Destroy, 0, 0, nullptr,
                                       std::vector<WorldCommandReceiver>{{WorldCommandReceiver::Kind_Entity, gone}}));
    Frame();
    const Zubr::PlayerTally herdBefore = Tally(1000);
    const Zubr::PlayerTally raidersBefore = Tally(1001);
    ASSERT_EQ(herdBefore.walkers.raised, 1);
    ASSERT_EQ(raidersBefore.walkers.lost + raidersBefore.totems.lost, 1);

    RamStream stream;
    ByteStreamAdapter adapter(stream);
    {
        Chunky writer(adapter);
        Rules().WriteWorldExtras(writer);
    }
    // The game loaded from the save: new rules, their world made before
    // its data is read. The world goes on as it was saved.
    Zubr::GameRules loaded(nullptr, blueprints);
    std::unique_ptr<World> fresh = loaded.CreateWorld();
    stream.Seek(0);
    {
        Chunky reader(adapter);
        loaded.ReadWorldExtras(reader);
    }
    EXPECT_EQ(loaded.GetEntitiesCreated(), Rules().GetEntitiesCreated());
    // A copy of the loaded tally is shown the old world, which still holds the saved units. No
    // frame is run between the captures, so nothing may change: a tally that had forgotten which
    // units it knew would field them all again.
    Zubr::GameTally playedOn = *loaded.GetTally();
    for (int frame = 0; frame < 3; ++frame) playedOn.Capture(*world);
    for (const Zubr::PlayerTally* before : {&herdBefore, &raidersBefore}) {
        SCOPED_TRACE(before->id);
        const Zubr::PlayerTally* after = playedOn.Find(before->id);
        ASSERT_NE(after, nullptr);
        for (const auto& [was, is] :
             {std::pair{&before->walkers, &after->walkers}, {&before->totems, &after->totems}}) {
            EXPECT_EQ(is->fielded, was->fielded);
            EXPECT_EQ(is->raised, was->raised);
            EXPECT_EQ(is->lost, was->lost);
            EXPECT_EQ(is->standing, was->standing);
        }
    }

    // World data of the first version has no tally: the world's own stays.
    RamStream old;
    ByteStreamAdapter oldAdapter(old);
    {
        Chunky writer(oldAdapter);
        // The chunk is written by hand with version 1 and two numbers. The first is the count of
        // created entities, which is read back as 7 below.
        writer.WriteDataChunk(Chunky::MakeID("ZWLD"), 1);
        oldAdapter.Write(uint32_t{7});
        oldAdapter.Write(uint32_t{3});
        writer.PopChunk();
    }
    old.Seek(0);
    Zubr::GameRules older(nullptr, blueprints);
    std::unique_ptr<World> olderWorld = older.CreateWorld();
    // The pointer is kept to show that reading leaves the same tally object in place, and not
    // merely an equal one.
    const Zubr::GameTally* own = older.GetTally();
    {
        Chunky reader(oldAdapter);
        older.ReadWorldExtras(reader);
    }
    EXPECT_EQ(older.GetEntitiesCreated(), 7u);
    EXPECT_EQ(older.GetTally(), own);
    // Still empty, as no frame has been run on these rules and the data brought no players.
    EXPECT_TRUE(own->GetPlayers().empty());
}

TEST_F(ZubrScore, ABrokenTallyIsRefusedAndLeavesTheTallyAsItWas)
{
    // A valid tally: one player with two entities.
    RamStream valid;
    ByteStreamAdapter writer(valid);
    Zubr::GameTally source;
    Frame();
    source.Capture(*world);
    source.Write(writer);
    const std::vector<uint8_t> bytes(valid.GetData(), valid.GetData() + valid.GetLength());
    // The sum is 37. The flag is byte 0, the player count starts at 1, the first id at 5, its
    // counts at 9 and its entity count at 33. An entity takes 5 bytes, an id and then a kind, so
    // the first kind is at 41 and the second id at 42. A change to the written format must be
    // followed here.
    const size_t firstEntity = 1 + 4 + 4 + 24 + 4; // flag, count, id, counts, entity count
    struct Case {
        const char* name;
        size_t offset; // where the bytes are patched (SIZE_MAX: cut there instead)
        std::vector<uint8_t> patch;
        size_t cut;
    };
    // Each case damages one field and leaves the rest valid. The two oversized counts come to
    // 268435455 when read low byte first, far more than the bytes that follow could hold. The cut
    // at 20 falls among the first player's counts, which fill bytes 9 to 32.
    const Case cases[] = {
        {"a time-limit flag of 2", 0, {2}, 0},
        {"more players than data", 1, {0xFF, 0xFF, 0xFF, 0x0F}, 0},
        {"more entities than data", 1 + 4 + 4 + 24, {0xFF, 0xFF, 0xFF, 0x0F}, 0},
        {"an unknown unit kind", firstEntity + 4, {3}, 0},
        {"entity ids out of order", firstEntity + 5, {0, 0, 0, 0}, 0},
        {"cut inside a player", SIZE_MAX, {}, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> broken = bytes;
        if (c.offset == SIZE_MAX) {
            broken.resize(c.cut);
        } else {
            // Keeps the copy below inside the buffer if the written tally is ever shorter than the
            // patches expect.
            ASSERT_LE(c.offset + c.patch.size(), broken.size());
            std::memcpy(broken.data() + c.offset, c.patch.data(), c.patch.size());
        }
        RamStream stream(broken.data(), broken.size());
        ByteStreamAdapter reader(stream);
        Zubr::GameTally tally;
        // The tally is filled first so that there is something to lose. A Read that stored values
        // as it went would leave it half changed when it throws.
        tally.Capture(*world);
        const size_t players = tally.GetPlayers().size();
        const int32_t fielded = tally.GetPlayers()[0].walkers.fielded;
        EXPECT_ANY_THROW(tally.Read(reader));
        // ASSERT, because the next line reads the first player.
        ASSERT_EQ(tally.GetPlayers().size(), players);
        EXPECT_EQ(tally.GetPlayers()[0].walkers.fielded, fielded);
    }
    // The bytes as written read back.
    RamStream stream(bytes.data(), bytes.size());
    ByteStreamAdapter reader(stream);
    Zubr::GameTally tally;
    tally.Read(reader);
    ASSERT_EQ(tally.GetPlayers().size(), source.GetPlayers().size());
    // The owned units are compared as well as the counts, since later captures need them to tell
    // known units from new ones.
    EXPECT_EQ(tally.GetPlayers()[0].owned, source.GetPlayers()[0].owned);
}

// Works on a record filled in by hand, without playing a game, so that each number can be traced
// to its column.
TEST_F(ZubrScore, TheTableHasTwoTabsOfTitledColumns)
{
    Zubr::ScoreRecord record;
    Zubr::ScorePlayer ada;
    ada.id = 1000;
    ada.name = u"Ada";
    ada.team = 0;
    ada.result = ScoreInterface::kLost;
    // The order is fielded, raised, lost, standing. The army tab shows all four after the team.
    // The totem tab leaves out raised, so the 2, 0, 1, 1 of the next line appears there as 2, 1,
    // 1.
    ada.walkers = {9, 4, 7, 2};
    ada.totems = {2, 0, 1, 1};
    Zubr::ScorePlayer bo = ada;
    bo.id = 1001;
    bo.name = u"Bo";
    bo.team = 3;
    bo.result = ScoreInterface::kWon;
    bo.walkers = {6, 1, 0, 6};
    // The loser is put first on purpose, so the order checked below cannot come from the record.
    record.players = {ada, bo};
    Zubr::Score score(record);

    ASSERT_EQ(score.GetTabCount(), 2);
    struct ColumnCase {
        int32_t tab, column;
        const char16_t* title;
        int32_t kind, best;
        int32_t ada, bo; // numbers
    };
    // The team column holds text, so its number is 0 for both players.
    const ColumnCase columns[] = {
        {0, 0, u"Team", ScoreInterface::kText, ScoreInterface::kNoBest, 0, 0},
        {0, 1, u"Fielded", ScoreInterface::kNumber, ScoreInterface::kNoBest, 9, 6},
        {0, 2, u"Raised", ScoreInterface::kNumber, ScoreInterface::kHighestBest, 4, 1},
        {0, 3, u"Lost", ScoreInterface::kNumber, ScoreInterface::kLowestBest, 7, 0},
        {0, 4, u"Standing", ScoreInterface::kNumber, ScoreInterface::kHighestBest, 2, 6},
        {1, 0, u"Fielded", ScoreInterface::kNumber, ScoreInterface::kNoBest, 2, 2},
        {1, 1, u"Lost", ScoreInterface::kNumber, ScoreInterface::kLowestBest, 1, 1},
        {1, 2, u"Standing", ScoreInterface::kNumber, ScoreInterface::kHighestBest, 1, 1},
    };
    for (const ColumnCase& c : columns) {
        SCOPED_TRACE(testing::Message() << "tab " << c.tab << " column " << c.column);
        EXPECT_TRUE(score.HasColumn(c.tab, c.column));
        LocString title;
        score.GetColumnTitle(title, c.tab, c.column);
        EXPECT_EQ(title.text, c.title);
        EXPECT_EQ(score.GetColumnKind(c.tab, c.column), c.kind);
        EXPECT_EQ(score.GetBestRule(c.tab, c.column), c.best);
        EXPECT_EQ(score.GetNumber(c.tab, c.column, 1000), c.ada);
        EXPECT_EQ(score.GetNumber(c.tab, c.column, 1001), c.bo);
    }
    LocString text;
    score.GetTabTitle(text, 0);
    EXPECT_EQ(text.text, u"Army");
    score.GetTabTitle(text, 1);
    EXPECT_EQ(text.text, u"Totems");
    // Teams are stored from 0 and shown from 1: Bo's team 3 reads as Team 4.
    score.GetText(text, 0, 0, 1001);
    EXPECT_EQ(text.text, u"Team 4");
    score.GetPlayerName(text, 1001);
    EXPECT_EQ(text.text, u"Bo");
    // The winner first, whatever the record's order.
    EXPECT_TRUE(score.GetPlayerOrder(1001, 1000));
    EXPECT_FALSE(score.GetPlayerOrder(1000, 1001));
    // A player does not come before itself, as a sort with this comparison requires.
    EXPECT_FALSE(score.GetPlayerOrder(1000, 1000));

    // What the table does not have is empty.
    for (const auto& [tab, column] :
         std::vector<std::pair<int32_t, int32_t>>{{0, 5}, {1, 3}, {2, 0}, {-1, 0}, {0, -1}}) {
        // The pairs lie just past the last column of each tab, past the last tab, and below zero.
        SCOPED_TRACE(testing::Message() << "tab " << tab << " column " << column);
        EXPECT_FALSE(score.HasColumn(tab, column));
        // The text still holds the title or name read before, so it is empty afterwards only if
        // the call clears it.
        score.GetColumnTitle(text, tab, column);
        EXPECT_TRUE(text.text.empty());
        EXPECT_EQ(score.GetNumber(tab, column, 1000), 0);
    }
    score.GetTabTitle(text, 2);
    EXPECT_TRUE(text.text.empty());
    score.GetPlayerName(text, 4242);
    EXPECT_TRUE(text.text.empty());
    // The index counts from 0, so with two players 2 is the first one past the end.
    EXPECT_EQ(score.GetPlayerID(2), -1);
    EXPECT_EQ(score.GetPlayerResult(4242), ScoreInterface::kUndecided);
    // An id that is not in the record does not come before a player who is.
    EXPECT_FALSE(score.GetPlayerOrder(4242, 1000));
}

} // namespace
