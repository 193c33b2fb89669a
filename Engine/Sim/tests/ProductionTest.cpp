// Production in the stand-in world: the Produce command gives buildings an
// order, each frame advances it, and a unit comes out at the rules' pace,
// owned by the building's owner; saved games and the checksum keep it.
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/CRCBlock.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/WorldCommand.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A hall (blueprint 1) makes peons (blueprint 2) every 3 frames; nothing
// else makes anything. The rules may hold units back (refuse).
class HallWorld final : public World {
public:
    EntityBlueprint hall{1, "hall"};
    EntityBlueprint peon{2, "peon"};
    bool refuse = false;

    HallWorld()
    {
        hall.m_boundsRadius = 2.0f;
        peon.m_boundsRadius = 0.5f;
        peon.m_speed = 1.0f;
        for (int32_t id : {1, 2}) {
            AddPlayer(std::make_unique<Player>(id));
            GetPlayerFromID(id)->SetTeam(id);
        }
        Add(10, 1, hall, 0.0f);
        Add(20, 2, hall, 50.0f);
        Add(30, 1, peon, 5.0f);
    }
    void Add(uint32_t id, int32_t owner, const EntityBlueprint& blueprint, float x)
    {
        auto entity = std::make_unique<Entity>(id, &blueprint);
        entity->SetPosition(x, 0.0f, 0.0f);
        GetPlayerFromID(owner)->AddEntity(*entity);
        AddEntity(std::move(entity));
    }
    void Produce(int32_t player, uint32_t product, std::vector<WorldCommandReceiver> receivers)
    {
        ExecuteCommand(std::make_unique<WorldCommand>(WorldCommandType::Produce, product, 0, GetPlayerFromID(player),
                                                      std::move(receivers)));
    }
    size_t Owned(int32_t player) const { return GetPlayerFromID(player)->GetEntityIDs().size(); }

    uint32_t GetProductionPeriod(const Entity& producer, const EntityBlueprint& product) const override
    {
        return producer.GetBlueprint() == &hall && &product == &peon ? 3 : 0;
    }
    const EntityBlueprint* FindProductBlueprint(uint32_t id) const override
    {
        return id == hall.GetID() ? &hall : id == peon.GetID() ? &peon : nullptr;
    }
    Entity* SpawnEntity(const EntityBlueprint& blueprint, const Entity& producer, float x, float y, float z) override
    {
        return refuse ? nullptr : World::SpawnEntity(blueprint, producer, x, y, z);
    }
};

constexpr WorldCommandReceiver kHall1{WorldCommandReceiver::Kind_Entity, 10};

TEST(Production, OrdersGoOnlyToWhatCanMakeTheProduct)
{
    using R = WorldCommandReceiver;
    struct Case {
        const char* name;
        uint32_t product;
        std::vector<R> receivers;
        std::vector<std::pair<uint32_t, uint32_t>> expected; // entity, its product
    };
    const Case cases[] = {
        {"a hall takes a peon order", 2, {kHall1}, {{10, 2}, {20, 0}}},
        {"a player's entities: only its hall", 2, {{R::Kind_Player, 1}}, {{10, 2}, {30, 0}, {20, 0}}},
        {"a peon makes nothing", 2, {{R::Kind_Entity, 30}}, {{30, 0}}},
        {"a hall makes no hall", 1, {kHall1}, {{10, 0}}},
        {"an unknown blueprint", 77, {kHall1}, {{10, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HallWorld world;
        world.Produce(1, c.product, c.receivers);
        for (const auto& [entity, product] : c.expected) EXPECT_EQ(world.GetEntity(entity)->GetProduct(), product);
    }
}

TEST(Production, UnitsComeOutAtTheFixedPaceForTheOwner)
{
    HallWorld world;
    world.Produce(1, 2, {kHall1});
    std::vector<size_t> owned;
    for (int frame = 0; frame < 7; ++frame) {
        world.Simulate();
        owned.push_back(world.Owned(1));
        if (frame == 3) world.Produce(1, 2, {kHall1}); // the same order again: no restart
    }
    EXPECT_EQ(owned, (std::vector<size_t>{2, 2, 3, 3, 3, 4, 4}));
    EXPECT_EQ(world.Owned(2), 1u);
    // The first one stands clear in front of the hall, with the next free id.
    const Entity* first = world.GetEntity(31);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetOwner(), world.GetPlayerFromID(1));
    EXPECT_EQ(first->GetBlueprint(), &world.peon);
    float x, y, z;
    first->GetPosition(x, y, z);
    EXPECT_EQ(z, 2.5f);
    EXPECT_EQ(x, 0.0f);

    // Stopped: nothing more.
    world.Produce(1, 0, {kHall1});
    for (int frame = 0; frame < 6; ++frame) world.Simulate();
    EXPECT_EQ(world.Owned(1), 4u);
}

TEST(Production, AUnitHeldBackStaysDueAndADeadOwnerMakesNothing)
{
    HallWorld world;
    world.Produce(1, 2, {kHall1});
    world.Produce(2, 2, {{WorldCommandReceiver::Kind_Entity, 20}});
    world.refuse = true;
    for (int frame = 0; frame < 5; ++frame) world.Simulate();
    EXPECT_EQ(world.Owned(1), 2u);
    EXPECT_EQ(world.GetEntity(10)->GetProductionProgress(), 3u);
    world.refuse = false;
    world.GetPlayerFromID(2)->Kill();
    world.Simulate(); // the held unit comes out at once
    EXPECT_EQ(world.Owned(1), 3u);
    EXPECT_EQ(world.Owned(2), 1u);
    EXPECT_EQ(world.GetEntity(20)->GetProductionProgress(), 3u); // frozen with its owner
}

TEST(Production, AProducerStruckDownInTheFramesFightsMakesNothingAndTheOthersGoOn)
{
    // Both halls are due in the same frame; peon 30 fells hall 20 with its
    // first strike of that frame, before production comes.
    HallWorld world;
    world.Produce(1, 2, {kHall1});
    world.Produce(2, 2, {{WorldCommandReceiver::Kind_Entity, 20}});
    world.Simulate();
    world.Simulate();
    world.GetEntity(30)->SetPosition(49.0f, 0.0f, 0.0f);
    world.GetEntity(30)->SetAttackTarget(20);
    world.GetEntity(20)->SetHealth(0.05f);
    world.Simulate();
    EXPECT_EQ(world.GetEntity(20), nullptr);
    EXPECT_EQ(world.Owned(2), 0u);
    EXPECT_EQ(world.Owned(1), 3u); // hall 10 and the peon, and hall 10's first
    ASSERT_NE(world.GetEntity(31), nullptr);
    EXPECT_EQ(world.GetEntity(31)->GetOwner(), world.GetPlayerFromID(1));
    EXPECT_EQ(world.GetEntity(32), nullptr);
}

TEST(Production, ASavedGameAndTheChecksumKeepTheOrder)
{
    HallWorld a;
    CRCBlock idle;
    idle.AddWorld(a, 0);
    a.Produce(1, 2, {kHall1});
    a.Simulate();
    CRCBlock producing;
    producing.AddWorld(a, 0);
    EXPECT_NE(producing.GetCRC(), idle.GetCRC());
    EXPECT_NE(producing.GetText().find("productionProgress"), std::string::npos);

    RamStream stream;
    ByteStreamAdapter adapter(stream);
    Chunky writer(adapter);
    a.GetEntity(10)->SaveFull(writer);
    HallWorld b;
    b.Simulate(); // ticks alike
    stream.Seek(0);
    Chunky reader(adapter);
    b.GetEntity(10)->LoadFull(reader);
    for (int frame = 0; frame < 5; ++frame) {
        a.Simulate();
        b.Simulate();
    }
    CRCBlock ca, cb;
    ca.AddWorld(a, 1);
    cb.AddWorld(b, 1);
    EXPECT_EQ(ca.GetText(), cb.GetText());
    EXPECT_EQ(a.Owned(1), 4u);
}

} // namespace
