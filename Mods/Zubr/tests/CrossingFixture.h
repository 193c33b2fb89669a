#pragma once
// A shipped scenario ("zubr_crossing" unless a test picks another) loaded
// through the program's world manager and factories into a world the Zubr
// rules make, and a lockstep loop that carries the AI players' commands the
// way the game does: encoded when submitted, decoded against the world and
// executed in the next frame, then one simulation step.
#include "Engine/File/FilePath.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/CRCBlock.h"
#include "Engine/Sim/Controller.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/EntityBlueprintFactory.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/SquadBlueprintFactory.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/WorldCommand.h"
#include "Mods/ModApi/CommandInterface.h"
#include "Mods/Zubr/ZubrAI.h"
#include "Mods/Zubr/ZubrGame.h"
#include "Simulation/SimFactories.h"
#include "Simulation/WorldManager.h"
#include "Simulation/WorldRules.h"
#include "Src/GameObj/EncodedWorldCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zubrtest {

// The world manager builds the scenario's objects through the Zubr rules,
// as the program's mod bridge does.
class RulesBridge final : public WorldRules {
public:
    explicit RulesBridge(GameRulesInterface& rules) : m_rules(rules) {}
    std::unique_ptr<World> CreateWorld() override { return m_rules.CreateWorld(); }
    std::unique_ptr<Player> CreatePlayer(int32_t id) override { return m_rules.CreatePlayer(id); }
    std::unique_ptr<Entity> CreateEntity(uint32_t id, const EntityBlueprint* blueprint) override
    {
        return m_rules.CreateEntity(id, blueprint);
    }
    std::unique_ptr<EntityController> CreateEntityController(Entity& entity) override
    {
        return m_rules.CreateEntityController(&entity);
    }
    std::unique_ptr<Squad> CreateSquad(uint32_t id, const SquadBlueprint* blueprint) override
    {
        return m_rules.CreateSquad(id, blueprint);
    }
    std::unique_ptr<SquadController> CreateSquadController(Squad& squad) override
    {
        return m_rules.CreateSquadController(&squad);
    }
    const char* GetModName() const override { return "zubr"; }

private:
    GameRulesInterface& m_rules;
};

// The controller's part: every submitted command travels in its encoded
// form and is rebuilt against the world when its frame runs.
class CommandPipe final : public CommandInterface {
public:
    explicit CommandPipe(const World& world) : m_world(world) {}
    void SubmitCommand(std::unique_ptr<WorldCommand> command) override
    {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(EncodeWorldCommand(bytes, *command, 0));
        // What arrives is what was sent.
        std::unique_ptr<WorldCommand> decoded = DecodeWorldCommand(bytes, m_world);
        ASSERT_NE(decoded, nullptr);
        EXPECT_TRUE(*decoded == *command) << "type " << command->GetType();
        pending.push_back(std::move(bytes));
        submitted.push_back(command->GetType());
    }
    std::vector<std::vector<uint8_t>> pending;
    std::vector<uint32_t> submitted; // types, in order

private:
    const World& m_world;
};

class CrossingFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::filesystem::path data =
            std::filesystem::path(GRAVETIDE_TEST_DATA).parent_path().parent_path().parent_path().parent_path() /
            "Data/Zubr/Data";
        ASSERT_TRUE(
            FilePath::AddAlias("data", "zubr", 100, FilePathHD::Create(data.string().c_str(), FilePath::Mode_Read)));
        GetWorldManager().SetScenarioAcceptor([](const char* mod) { return std::string(mod) == "zubr"; });
        EntityBlueprintFactory::Instance()->Clear();
        SquadBlueprintFactory::Instance()->Clear();
        for (const char* name : {"zubr_scout", "zubr_totem", "zubr_warrior"}) {
            const std::string path = std::string("Data:attrib/ebps/") + name + ".mgd";
            const EntityBlueprint* blueprint = EntityBlueprintFactory::Instance()->LoadBlueprint(path.c_str());
            ASSERT_NE(blueprint, nullptr) << name;
            blueprints.push_back(blueprint);
        }
        game = std::make_unique<Zubr::Game>(SimInterfaceImp::Instance(), blueprints);
        bridge = std::make_unique<RulesBridge>(Rules());
        SetWorldRules(bridge.get());
        LoadCrossing();
    }

    void TearDown() override
    {
        ais.clear();
        pipe.reset();
        DropWorld();
        SetWorldRules(nullptr);
        game.reset();
        EntityBlueprintFactory::Instance()->Clear();
        SquadBlueprintFactory::Instance()->Clear();
        GetWorldManager().SetScenarioAcceptor(nullptr);
        FilePath::RemoveAllAliases();
    }

    void DropWorld()
    {
        AttachFactoriesToWorld(nullptr);
        world.reset();
        DestroySquadFactory();
        DestroyEntityFactory();
    }

    // A fresh world of the scenario (the previous one is dropped), its
    // random generator seeded as the game's start-up seeds it from the
    // game description.
    void LoadCrossing(uint32_t seed = 0) { LoadMap("zubr_crossing", true, 2, seed); }
    void LoadMap(const char* name, bool multiplayer, size_t players, uint32_t seed)
    {
        ais.clear();
        pipe.reset();
        DropWorld();
        CreateEntityFactory();
        CreateSquadFactory();
        const ScenarioInfo info = GetWorldManager().FindScenarioByFileName(name, multiplayer);
        ASSERT_FALSE(info.IsEmpty()) << name;
        world = GetWorldManager().LoadScenario(info, nullptr, nullptr, false);
        ASSERT_NE(world, nullptr);
        ASSERT_EQ(world->GetPlayerCount(), players);
        world->SetRandomSeed(seed);
        // The game's start-up asks for the player of each playing seat.
        for (size_t seat = 0; seat < players; ++seat)
            ASSERT_EQ(Rules().CreateSimPlayer(static_cast<int32_t>(seat)), 1000 + static_cast<int32_t>(seat));
        pipe = std::make_unique<CommandPipe>(*world);
    }

    Zubr::GameRules& Rules() { return static_cast<Zubr::GameRules&>(*game->GetGameRulesInterface()); }

    // Computer players at the level for every world player, as the game's
    // AI step makes them.
    void MakeAIs(int32_t level)
    {
        for (size_t i = 0; i < world->GetPlayerCount(); ++i) {
            std::unique_ptr<AIPlayer> ai = game->GetAIInterface()->CreateAIPlayer(world->GetPlayerAt(i)->GetID());
            ASSERT_NE(ai, nullptr);
            ai->Init(pipe.get(), nullptr);
            ai->SetAILevel(level);
            ais.push_back(std::move(ai));
        }
    }

    // One lockstep frame: the commands sent so far run, the world steps,
    // then the AI players think.
    void Frame()
    {
        world->UnLockRandom();
        for (const std::vector<uint8_t>& bytes : pipe->pending)
            world->ExecuteCommand(DecodeWorldCommand(bytes, *world));
        pipe->pending.clear();
        world->Simulate();
        world->LockRandom();
        for (const std::unique_ptr<AIPlayer>& ai : ais) ai->Update();
    }

    std::string WorldText() const
    {
        CRCBlock block;
        block.AddWorld(*world, 1);
        return block.GetText();
    }

    std::vector<const EntityBlueprint*> blueprints;
    std::unique_ptr<Zubr::Game> game;
    std::unique_ptr<RulesBridge> bridge;
    std::unique_ptr<World> world;
    std::unique_ptr<CommandPipe> pipe;
    std::vector<std::unique_ptr<AIPlayer>> ais;
};

} // namespace zubrtest
