// The Zubr rules' answers about a running game: its players, the
// blueprints in use, the data checksum, the result and the game UI's state.
#include "Mods/Zubr/tests/CrossingFixture.h"

#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"
#include "Engine/Sim/Blueprint.h"
#include "Mods/Zubr/ZubrWorld.h"

#include <set>

namespace {

using zubrtest::CrossingFixture;

class ZubrRules : public CrossingFixture {};

TEST_F(ZubrRules, SimPlayersAreTheScenariosThenNewOnes)
{
    // The fixture asked for seats 0 and 1, as the game's start-up does:
    // without teams from the setup, everyone plays for himself.
    Zubr::GameRules& rules = Rules();
    EXPECT_EQ(rules.CreateSimPlayer(-1), Player::InvalidID);
    EXPECT_EQ(world->GetPlayerCount(), 2u);
    EXPECT_FALSE(rules.AreAllies(1001, 1000));
    EXPECT_TRUE(rules.AreAllies(1000, 1000));
    // A seat past the scenario's players gets a new player.
    EXPECT_EQ(rules.CreateSimPlayer(2), 1002);
    ASSERT_EQ(world->GetPlayerCount(), 3u);
    EXPECT_EQ(world->GetPlayerAt(2)->GetID(), 1002);
    std::set<int32_t> teams;
    for (size_t i = 0; i < 3; ++i) teams.insert(world->GetPlayerAt(i)->GetTeam());
    EXPECT_EQ(teams.size(), 3u);
    EXPECT_EQ(rules.CreateSimPlayer(2), 1002); // asked again: the same

    // Teams from the game setup.
    Zubr::GameRules allied(SimInterfaceImp::Instance(), blueprints, {4, 4, 9});
    for (int32_t seat = 0; seat < 3; ++seat) allied.CreateSimPlayer(seat);
    EXPECT_TRUE(allied.AreAllies(1001, 1000));
    EXPECT_FALSE(allied.AreAllies(1002, 1000));
    EXPECT_EQ(world->GetPlayerFromID(1002)->GetTeam(), 9);

    const std::vector<const EntityBlueprint*> none;
    Zubr::GameRules withoutSimulation(nullptr, none);
    EXPECT_EQ(withoutSimulation.CreateSimPlayer(0), Player::InvalidID);
    EXPECT_FALSE(withoutSimulation.HasPlayerWon(1000));
    EXPECT_FALSE(withoutSimulation.AreAllies(1001, 1000));
}

TEST_F(ZubrRules, BlueprintsInUseNameTheirPlayers)
{
    Zubr::GameRules& rules = Rules();
    const EntityBlueprint* totem = EntityBlueprintFactory::Instance()->GetBlueprintByName("zubr_totem");
    std::vector<int32_t> players{7}; // the list is added to
    EXPECT_TRUE(rules.IsBlueprintUsed(totem, &players));
    EXPECT_EQ(players, (std::vector<int32_t>{7, 1000, 1001}));
    EXPECT_TRUE(rules.IsBlueprintUsed(totem, nullptr));

    const EntityBlueprint unused(99, "zubr_ghost");
    players.clear();
    EXPECT_FALSE(rules.IsBlueprintUsed(&unused, &players));
    EXPECT_TRUE(players.empty());
    EXPECT_FALSE(rules.IsBlueprintUsed(nullptr, &players));
}

TEST_F(ZubrRules, DataChecksumFollowsTheUnitData)
{
    auto checksum = [](const std::vector<const EntityBlueprint*>& list) {
        Zubr::GameRules rules(nullptr, list);
        CRCBlock block;
        rules.ComputeDataChecksum(block);
        return block.GetCRC();
    };
    const uint32_t shipped = checksum(blueprints);
    EXPECT_NE(shipped, 0u);
    EXPECT_EQ(checksum(blueprints), shipped);
    // A machine whose warrior walks faster has other data.
    EntityBlueprint faster(blueprints[2]->GetID(), blueprints[2]->GetName());
    faster.m_speed = blueprints[2]->m_speed * 2.0f;
    EXPECT_NE(checksum({blueprints[0], blueprints[1], &faster}), shipped);
    EXPECT_NE(checksum({blueprints[0], blueprints[1]}), shipped);
}

TEST_F(ZubrRules, UnitsFightWithTheRulesStats)
{
    const Entity* totem = nullptr;
    world->ForEachEntity([&](const Entity& entity) {
        if (entity.GetBlueprint()->GetName() == "zubr_totem") totem = &entity;
    });
    ASSERT_NE(totem, nullptr);
    const World::AttackStats stats = world->GetAttackStats(*totem);
    EXPECT_EQ(stats.reach, Zubr::GetUnitStats(totem->GetBlueprint()).reach);
    EXPECT_GT(stats.reach, World::kDefaultAttackStats.reach);
    const EntityBlueprint stranger(99, "stranger");
    EXPECT_GT(Zubr::GetUnitStats(&stranger).damage, 0.0f);
}

TEST_F(ZubrRules, KilledPlayerLosesAndItsUnitsStop)
{
    Zubr::GameRules& rules = Rules();
    MakeAIs(1);
    for (int frame = 0; frame < 3; ++frame) Frame();
    EXPECT_FALSE(rules.HasPlayerWon(1000)); // not over yet

    rules.KillSimPlayer(1001, 1);
    EXPECT_TRUE(world->GetPlayerFromID(1001)->IsPlayerDead());
    for (uint32_t id : world->GetPlayerFromID(1001)->GetEntityIDs()) {
        EXPECT_EQ(world->GetEntity(id)->GetAttackTarget(), 0u);
        EXPECT_FALSE(world->GetEntity(id)->HasMoveTarget());
    }
    EXPECT_TRUE(world->IsGameOver());
    EXPECT_TRUE(rules.HasPlayerWon(1000));
    EXPECT_FALSE(rules.HasPlayerWon(1001));
    EXPECT_FALSE(rules.HasPlayerWon(4242));
    LocString win, lose;
    rules.GetWinText(win, 1000);
    rules.GetLoseText(lose, 1001);
    EXPECT_FALSE(win.empty());
    EXPECT_NE(win, lose);
    rules.KillSimPlayer(4242, 1); // unknown: nothing happens
}

TEST_F(ZubrRules, GameUIStateRoundTripsInsideItsFolder)
{
    Zubr::GameUI& ui = static_cast<Zubr::GameUI&>(*game->GetGameUIInterface());
    ui.Initialize(0, pipe.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "GameScreen",
                  GameUIPlaybackInfo{true, 120});
    EXPECT_TRUE(ui.IsInitialized());
    EXPECT_EQ(ui.GetController(), pipe.get());
    EXPECT_EQ(ui.GetPlayback().frameCount, 120u);
    ui.SetLocalPlayer(world->GetPlayerFromID(1001), true, 3);

    RamStream stream;
    ByteStreamAdapter adapter(stream);
    Chunky writer(adapter);
    writer.WriteFolderChunk(Chunky::MakeID("IGUI"), 1);
    ui.SaveState(writer);
    writer.PopChunk();
    writer.WriteFolderChunk(Chunky::MakeID("IGUI"), 1); // a folder without our chunk
    writer.PopChunk();

    ui.Shutdown();
    EXPECT_FALSE(ui.IsInitialized());
    EXPECT_EQ(ui.GetController(), nullptr);
    ui.SetLocalPlayer(nullptr, false, 0);
    stream.Seek(0);
    Chunky reader(adapter);
    reader.ReadFolderChunk(Chunky::MakeID("IGUI"), 1);
    ui.LoadState(reader);
    reader.PopChunk();
    EXPECT_EQ(ui.GetLocalPlayerID(), 1001);
    EXPECT_TRUE(ui.IsObserver());
    EXPECT_EQ(ui.GetLocalPlayerValue(), 3);
    reader.ReadFolderChunk(Chunky::MakeID("IGUI"), 1);
    EXPECT_NO_THROW(ui.LoadState(reader));
    reader.PopChunk();
    EXPECT_EQ(ui.GetLocalPlayerID(), 1001);
}

TEST_F(ZubrRules, TheGameUIKeepsThePlayersWhosePeersLeftUntilItIsInitialisedAgain)
{
    GameUIInterface& ui = *game->GetGameUIInterface();
    ui.Initialize(0, pipe.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "GameScreen", {});
    GameUIEventSink* sink = ui.GetEventSink();
    ASSERT_NE(sink, nullptr);
    sink->OnPlayerLeft(1001);
    sink->OnPlayerLeft(1000);
    const auto& zubr = static_cast<const Zubr::GameUI&>(ui);
    EXPECT_EQ(zubr.GetPlayersLeft(), (std::vector<int32_t>{1001, 1000}));
    ui.Shutdown();
    ui.Initialize(0, pipe.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "GameScreen", {});
    EXPECT_TRUE(zubr.GetPlayersLeft().empty());
    ui.Shutdown();
}

} // namespace
