// Zubr computer players fighting out the shipped two-player scenario.
#include "Mods/Zubr/tests/CrossingFixture.h"

#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"
#include "Mods/Zubr/ZubrWorld.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {

using zubrtest::CrossingFixture;

// Past the rules' time limit every game is decided.
constexpr int kFrameLimit = static_cast<int>(Zubr::kTimeLimitFrames) + 1;

struct Outcome {
    int frames = 0;
    bool over = false;
    std::vector<int32_t> winners;
    std::string finalState;
};

class ZubrAIGame : public CrossingFixture {
protected:
    Outcome Play()
    {
        MakeAIs(1);
        Outcome outcome;
        while (!world->IsGameOver() && outcome.frames < kFrameLimit) {
            Frame();
            ++outcome.frames;
        }
        outcome.over = world->IsGameOver();
        for (size_t i = 0; i < world->GetPlayerCount(); ++i) {
            const int32_t id = world->GetPlayerAt(i)->GetID();
            if (Rules().HasPlayerWon(id)) outcome.winners.push_back(id);
        }
        outcome.finalState = WorldText();
        return outcome;
    }
};

TEST_F(ZubrAIGame, TwoComputersBuildAndFightTheCrossingToOneWinner)
{
    LoadCrossing(20261217);
    const Outcome first = Play();
    ASSERT_TRUE(first.over) << "no decision in " << kFrameLimit << " frames";
    ASSERT_EQ(first.winners.size(), 1u);
    const Player& loser = *world->GetPlayerFromID(first.winners[0] == 1000 ? 1001 : 1000);
    EXPECT_TRUE(loser.IsPlayerDead());
    // The computers give every kind of order they know; they built more
    // than the scenario gave them.
    const std::set<uint32_t> kinds(pipe->submitted.begin(), pipe->submitted.end());
    EXPECT_EQ(kinds, (std::set<uint32_t>{WorldCommandType::Move, WorldCommandType::Attack, WorldCommandType::Produce}));
    EXPECT_GT(Rules().GetEntitiesCreated(), 2 * 5u);

    // The same game again from the same scenario and seed: the same game.
    LoadCrossing(20261217);
    const Outcome second = Play();
    EXPECT_EQ(second.frames, first.frames);
    EXPECT_EQ(second.winners, first.winners);
    EXPECT_EQ(second.finalState, first.finalState);
}

TEST_F(ZubrAIGame, SeedsGiveDifferentGamesOnTheMirroredMap)
{
    std::set<int32_t> winners;
    std::set<std::string> games;
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
        LoadCrossing(seed);
        const Outcome outcome = Play();
        ASSERT_TRUE(outcome.over) << seed;
        winners.insert(outcome.winners.begin(), outcome.winners.end());
        games.insert(outcome.finalState);
    }
    EXPECT_EQ(games.size(), 5u);
    EXPECT_EQ(winners, (std::set<int32_t>{1000, 1001}));
}

TEST_F(ZubrAIGame, EverySampleMapEndsWithComputersOnEverySeat)
{
    struct Map {
        const char* name;
        bool multiplayer;
        size_t players;
    };
    for (const Map& map :
         {Map{"zubr_first_steps", false, 2}, Map{"zubr_crossing", true, 2}, Map{"zubr_four_rivers", true, 4}}) {
        SCOPED_TRACE(map.name);
        LoadMap(map.name, map.multiplayer, map.players, 7);
        const Outcome outcome = Play();
        EXPECT_TRUE(outcome.over);
        EXPECT_LE(outcome.winners.size(), 1u);
    }
}

TEST_F(ZubrAIGame, LevelZeroGivesNoOrders)
{
    MakeAIs(0);
    for (int frame = 0; frame < 4 * Zubr::ZubrAIPlayer::kThinkPeriod; ++frame) Frame();
    EXPECT_TRUE(pipe->submitted.empty());
    world->ForEachEntity([](const Entity& entity) { EXPECT_EQ(entity.GetAttackTarget(), 0u); });
}

TEST_F(ZubrAIGame, OrdersGoToIdleUnitsOnTheRhythm)
{
    MakeAIs(1);
    // The first update (frame 0) thinks: each player's totem starts
    // raising warriors, and its four walkers (short of a wave) gather at
    // the rally point; the totems reach nothing and stay out of it.
    for (const std::unique_ptr<AIPlayer>& ai : ais) ai->Update();
    ASSERT_EQ(pipe->submitted, (std::vector<uint32_t>{WorldCommandType::Produce, WorldCommandType::Move,
                                                      WorldCommandType::Produce, WorldCommandType::Move}));
    for (const std::unique_ptr<AIPlayer>& ai : ais) ai->Update(); // same frame: no second thought
    EXPECT_EQ(pipe->pending.size(), 4u);
    Frame();
    size_t moving = 0;
    world->ForEachEntity([&](const Entity& entity) {
        const bool totem = entity.GetBlueprint()->GetName() == "zubr_totem";
        EXPECT_EQ(entity.GetProduct() != 0, totem);
        EXPECT_EQ(entity.GetAttackTarget(), 0u);
        if (!entity.HasMoveTarget()) return;
        ++moving;
        // The totems stand at x = -96 and 96; rally points lie inward.
        float x, y, z;
        entity.GetPosition(x, y, z);
        EXPECT_LT(std::abs(entity.GetMoveTarget()[0]), std::abs(x));
    });
    EXPECT_EQ(moving, 8u);
    // Until the next beat nothing more is sent; at it, nobody idle needs
    // an order.
    for (int frame = 1; frame <= Zubr::ZubrAIPlayer::kThinkPeriod; ++frame) Frame();
    EXPECT_EQ(pipe->submitted.size(), 4u);
}

TEST_F(ZubrAIGame, AFullWaveSetsOutForTheEnemyTotemAndTheGuardStays)
{
    MakeAIs(1);
    constexpr size_t kFull = Zubr::ZubrAIPlayer::kWaveSize + Zubr::ZubrAIPlayer::kHomeGuard;
    int frames = 0;
    while (std::find(pipe->submitted.begin(), pipe->submitted.end(), WorldCommandType::Attack) ==
               pipe->submitted.end() &&
           frames < 2000) {
        Frame();
        ++frames;
    }
    Frame(); // the wave's order runs
    // The four walkers of the scenario and the raised warriors, one per
    // production period: the wave waits for the fifth.
    const int period = static_cast<int>(Zubr::GetProductionTable()[0].period);
    EXPECT_GE(frames, static_cast<int>(kFull - 4) * period);
    EXPECT_LT(frames, static_cast<int>(kFull - 4) * period + 2 * Zubr::ZubrAIPlayer::kThinkPeriod);
    for (int32_t id : {1000, 1001}) {
        SCOPED_TRACE(id);
        size_t raiding = 0, home = 0;
        for (uint32_t unit : world->GetPlayerFromID(id)->GetEntityIDs()) {
            const Entity& entity = *world->GetEntity(unit);
            if (entity.GetBlueprint()->GetName() == "zubr_totem") continue;
            const Entity* target = world->GetEntity(entity.GetAttackTarget());
            if (target) {
                EXPECT_EQ(target->GetBlueprint()->GetName(), "zubr_totem");
                EXPECT_NE(target->GetOwner()->GetID(), id);
                ++raiding;
            } else {
                ++home;
            }
        }
        EXPECT_EQ(raiding, kFull - Zubr::ZubrAIPlayer::kHomeGuard);
        EXPECT_EQ(home, Zubr::ZubrAIPlayer::kHomeGuard);
    }
}

TEST_F(ZubrAIGame, SavedStateKeepsLevelAndRhythm)
{
    MakeAIs(1);
    for (const std::unique_ptr<AIPlayer>& ai : ais) ai->Update();
    RamStream stream;
    ByteStreamAdapter adapter(stream);
    Chunky writer(adapter);
    ais[0]->Save(writer);

    Zubr::ZubrAIPlayer restored(ais[0]->GetPlayerID(), SimInterfaceImp::Instance());
    restored.Init(pipe.get(), nullptr);
    stream.Seek(0);
    Chunky reader(adapter);
    restored.Load(reader);
    EXPECT_EQ(restored.GetAILevel(), 1);
    // It already thought in this frame before the save.
    const size_t sent = pipe->submitted.size();
    restored.Update();
    EXPECT_EQ(pipe->submitted.size(), sent);

    // Nothing saved: the load refuses.
    RamStream empty;
    ByteStreamAdapter emptyAdapter(empty);
    Chunky emptyReader(emptyAdapter);
    EXPECT_THROW(restored.Load(emptyReader), Chunky::Exception);
}

TEST_F(ZubrAIGame, MadeOnlyForPlayersOfTheWorld)
{
    EXPECT_NE(game->GetAIInterface()->CreateAIPlayer(1001), nullptr);
    EXPECT_EQ(game->GetAIInterface()->CreateAIPlayer(1005), nullptr);
    Zubr::AI withoutSimulation(nullptr);
    EXPECT_EQ(withoutSimulation.CreateAIPlayer(1000), nullptr);
}

} // namespace
