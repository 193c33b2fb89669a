// Zubr computer players fighting out the shipped two-player scenario.
#include "Mods/Zubr/tests/CrossingFixture.h"

#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"

namespace {

using zubrtest::CrossingFixture;

constexpr int kFrameLimit = 3000;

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

TEST_F(ZubrAIGame, TwoComputersFightTheCrossingToOneWinner)
{
    const Outcome first = Play();
    ASSERT_TRUE(first.over) << "no decision in " << kFrameLimit << " frames";
    ASSERT_EQ(first.winners.size(), 1u);
    const Player& loser = *world->GetPlayerFromID(first.winners[0] == 1000 ? 1001 : 1000);
    EXPECT_TRUE(loser.IsPlayerDead());
    EXPECT_TRUE(loser.GetEntityIDs().empty()); // beaten by annihilation, not by a kill
    EXPECT_FALSE(pipe->submitted.empty());
    for (uint32_t type : pipe->submitted) EXPECT_EQ(type, WorldCommandType::Attack);

    // The same game again from the same scenario: the same game.
    LoadCrossing();
    const Outcome second = Play();
    EXPECT_EQ(second.frames, first.frames);
    EXPECT_EQ(second.winners, first.winners);
    EXPECT_EQ(second.finalState, first.finalState);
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
    // The first update (frame 0) thinks: one Attack per player, against the
    // nearest enemy; the totems reach nothing and stay out of it.
    for (const std::unique_ptr<AIPlayer>& ai : ais) ai->Update();
    ASSERT_EQ(pipe->pending.size(), 2u);
    for (const std::unique_ptr<AIPlayer>& ai : ais) ai->Update(); // same frame: no second thought
    EXPECT_EQ(pipe->pending.size(), 2u);
    Frame();
    size_t fighting = 0;
    world->ForEachEntity([&](const Entity& entity) {
        if (entity.GetAttackTarget() == 0) return;
        ++fighting;
        EXPECT_NE(world->GetEntity(entity.GetAttackTarget())->GetOwner(), entity.GetOwner());
        EXPECT_NE(entity.GetBlueprint()->GetName(), "zubr_totem");
    });
    EXPECT_EQ(fighting, 8u);
    // Until the next beat nothing more is sent; at it, nobody idle can act.
    for (int frame = 1; frame <= Zubr::ZubrAIPlayer::kThinkPeriod; ++frame) Frame();
    EXPECT_EQ(pipe->submitted.size(), 2u);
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
