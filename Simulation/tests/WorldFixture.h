/*
 * Gives each test a small but whole simulation, on disk and in memory. SetUp maps the data alias
 * onto a temporary folder, installs the rules, writes and loads three blueprints and ends in
 * NewWorld, which tests call again to start over. Populate fills that world with known values for
 * the saving tests, and the controllers handed out by the rules carry a number that has to come
 * back. Rules, blueprint factories and object factories are shared by the whole process, so
 * TearDown takes them down in a fixed order and the next test starts afresh.
 */
#pragma once
// A data folder with blueprints and scenario folders, rules for the zubr
// mod, fresh factories and a world attached to them.
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/FilePath.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Controller.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/EntityBlueprintFactory.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/SquadBlueprintFactory.h"
#include "Engine/Sim/World.h"
#include "Simulation/NISletPathAnim.h"
#include "Simulation/SimFactories.h"
#include "Simulation/WorldManager.h"
#include "Simulation/WorldRules.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Engine/Util/Inventory.h"
#include "math/Matrix43f.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace worldtest {

namespace stdfs = std::filesystem;

// Controllers whose state is one number, so a saved game shows it came back.
class CountingEntityController : public EntityController {
public:
    int GetKind() const override { return Kind_Unit; }
    void SaveState(Chunky& chunky) const override
    {
        chunky.WriteDataChunk(Chunky::MakeID("TCST"), 1);
        chunky.GetAdapter().Write(value);
        chunky.PopChunk();
    }
    void LoadState(Chunky& chunky) override
    {
        // Id, version and the 32-bit type have to match what SaveState writes; change them in both
        // methods together.
        chunky.ReadDataChunk(Chunky::MakeID("TCST"), 1);
        value = chunky.GetAdapter().ReadInt32();
        chunky.PopChunk();
    }
    int32_t value = 0;
};

class CountingSquadController : public SquadController {
public:
    void ResetState() override { value = 0; }
    void SaveState(Chunky& chunky) const override
    {
        chunky.WriteDataChunk(Chunky::MakeID("TSST"), 1);
        chunky.GetAdapter().Write(value);
        chunky.PopChunk();
    }
    void LoadState(Chunky& chunky) override
    {
        chunky.ReadDataChunk(Chunky::MakeID("TSST"), 1);
        value = chunky.GetAdapter().ReadInt32();
        chunky.PopChunk();
    }
    int32_t value = 0;
};

// Tests static_cast controllers to the counting types, which holds only for objects made while
// these rules are installed.
class ZubrRules : public WorldRules {
public:
    std::unique_ptr<EntityController> CreateEntityController(Entity&) override
    {
        return std::make_unique<CountingEntityController>();
    }
    std::unique_ptr<SquadController> CreateSquadController(Squad&) override
    {
        return std::make_unique<CountingSquadController>();
    }
    std::unique_ptr<Entity> CreateEntity(uint32_t id, const EntityBlueprint* blueprint) override
    {
        // Counted before the base class is asked, so a request that fails there is still seen.
        ++entitiesAsked;
        return WorldRules::CreateEntity(id, blueprint);
    }
    const char* GetModName() const override { return "zubr"; }
    uint32_t GetMaxPlayers(bool) const override { return 2; }
    int entitiesAsked = 0;
};

class WorldFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* sub : {"Scenarios/SP", "Scenarios/MP", "ebps", "Saves"}) m_folder.MakeFolder(sub);
        // Visual blueprints come from the resource warehouse.
        m_ownsWarehouse = !Inv::Warehouse::IsSetup();
        if (m_ownsWarehouse) Inv::Warehouse::Setup();
        // A fatal failure here ends SetUp and skips the test body, but GoogleTest still runs
        // TearDown.
        ASSERT_TRUE(FilePath::AddAlias("data", "test", 100, FilePathHD::Create(m_dir.string().c_str(), 3)));
        GetWorldManager().SetScenarioAcceptor([](const char* mod) { return std::string(mod) == "zubr"; });
        SetWorldRules(&m_rules);
        EntityBlueprintFactory::Instance()->Clear();
        SquadBlueprintFactory::Instance()->Clear();
        m_blueprintA = LoadBlueprint("A", 1);
        m_blueprintB = LoadBlueprint("b", 2);
        m_blueprintC = LoadBlueprint("c", 3);
        NewWorld();
    }
    void TearDown() override
    {
        NISletAnimManager::Destroy();
        // The factories let go of the world before it dies, and the world with its entities goes
        // before the blueprints those entities point to are cleared.
        AttachFactoriesToWorld(nullptr);
        m_world.reset();
        DestroySquadFactory();
        DestroyEntityFactory();
        SetWorldRules(nullptr);
        SetCampaignStateIO(nullptr);
        EntityBlueprintFactory::Instance()->Clear();
        SquadBlueprintFactory::Instance()->Clear();
        GetWorldManager().SetScenarioAcceptor(nullptr);
        FilePath::RemoveAllAliases();
        // A test may have shut the warehouse down itself, hence the second condition.
        if (m_ownsWarehouse && Inv::Warehouse::IsSetup()) Inv::Warehouse::Shutdown();
    }

    const EntityBlueprint* LoadBlueprint(const std::string& name, int id)
    {
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before the factory below opens the file.
        std::ofstream(m_dir / "ebps" / (name + ".mgd"))
            << "blueprint = { id = " << id << ", name = \"" << name << "\", scale = { 2, 2, 2 } }\n";
        const EntityBlueprint* blueprint =
            EntityBlueprintFactory::Instance()->LoadBlueprint(("Data:ebps/" + name + ".mgd").c_str());
        // ASSERT_NE cannot be used in a function that returns a value, so a failed load is
        // recorded and null is handed on.
        EXPECT_NE(blueprint, nullptr);
        return blueprint;
    }

    // Fresh factories (ids restart) and an empty world attached to them.
    void NewWorld()
    {
        // Detached first, because the assignment below destroys the old world. Entity, squad and
        // factory pointers taken before this call must not be used after it; blueprints stay
        // valid.
        AttachFactoriesToWorld(nullptr);
        m_world = std::make_unique<World>();
        CreateEntityFactory();
        CreateSquadFactory();
        AttachFactoriesToWorld(m_world.get());
    }

    static Math::Matrix43f At(float x, float y, float z)
    {
        Math::Matrix43f m;
        m.SetTranslation({x, y, z});
        return m;
    }

    // Two players; entities of blueprints c, A, c; a squad of the first two;
    // script state and running state set.
    void Populate()
    {
        EntityFactoryImp& entities = *GetEntityFactory();
        // With fresh factories the three get the ids 1000, 1001 and 1002 in this order, and the
        // tests look them up by these numbers.
        Entity* e1 = entities.CreateEntity(m_blueprintC, At(1, 2, 3));
        Entity* e2 = entities.CreateEntity(m_blueprintA, At(-4, 0, 5));
        Entity* e3 = entities.CreateEntity(m_blueprintC, At(10, 0, -10));
        e2->SetHealth(0.5f);
        e3->SetState(7);
        static_cast<CountingEntityController*>(e1->GetController())->value = 11;
        Squad* squad = GetSquadFactory()->CreateSquad(SquadBlueprintFactory::Instance()->LoadBlueprint("sbps_herd"));
        // Added against the order of their ids, so a squad that came back sorted by id would be
        // noticed.
        squad->AddEntity(*e2);
        squad->AddEntity(*e1);
        squad->SetState(3);
        static_cast<CountingSquadController*>(squad->GetController())->value = 42;
        auto p1 = std::make_unique<Player>(1000);
        p1->SetName(u"Ann");
        p1->SetTeam(1);
        p1->AddSquad(*squad, true);
        auto p2 = std::make_unique<Player>(1001);
        p2->SetName(u"Bo\u00e9");
        p2->AddEntity(*e3);
        m_world->AddPlayer(std::move(p1));
        m_world->AddPlayer(std::move(p2));
        m_world->Simulate();
        m_world->GetZarv().GetMarkerManager().SetMarker("ford", {1, 2, 3});
        m_world->GetZarv().GetEGroupManager().SetGroup("guards", {e1->GetID(), e3->GetID()});
        m_world->GetZarv().GetZoneManager().SetZone("camp", {5, 6, 7});
        m_world->GetZarv().SetVariable("wave", 4);
    }

    // Has to stay declared before m_dir, whose initializer calls Path() on it.
    TempFolder m_folder{"world"};
    bool m_ownsWarehouse = false;
    const stdfs::path m_dir = m_folder.Path();
    ZubrRules m_rules;
    std::unique_ptr<World> m_world;
    // Not owned: the blueprint factory holds the three, and its Clear() ends them.
    const EntityBlueprint* m_blueprintA = nullptr;
    const EntityBlueprint* m_blueprintB = nullptr;
    const EntityBlueprint* m_blueprintC = nullptr;
};

} // namespace worldtest
