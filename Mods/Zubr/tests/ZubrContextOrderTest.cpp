// A right click through the program's context order and the Zubr user
// interface, down to the world command it submits: at an enemy, at an
// enemy squad, at a ghost that stands for an entity, at the ground. The
// camera hangs 20 units over the origin looking down (screen right +x,
// screen top +z).
#include "Src/GameObj/GUI/ContextOrder.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Engine/Plat/Input.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/SimEngineInterface.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/WorldCommand.h"
#include "Mods/ModApi/CommandInterface.h"
#include "Mods/Zubr/ZubrGame.h"
#include "Simulation/SelectionCL.h"
#include "Simulation/tests/PickFixture.h"
#include "math/CameraDesc.h"
#include "math/Matrix43f.h"

namespace {

// Keeps the commands the user interface submits instead of running them, so a test can inspect
// what a click produced. It takes ownership of each one, and the world is left unchanged.
class OrderCommands final : public CommandInterface {
public:
    void SubmitCommand(std::unique_ptr<WorldCommand> command) override { submitted.push_back(std::move(command)); }
    std::vector<std::unique_ptr<WorldCommand>> submitted;
};

// Hands the user interface the fixture's world and nothing else: both factories are null. The
// world is held by reference and so has to outlive this object.
class OrderSim final : public SimEngineInterface {
public:
    explicit OrderSim(World& world) : m_world(world) {}
    EntityFactory* GetEntityFactory() override { return nullptr; }
    SquadFactory* GetSquadFactory() override { return nullptr; }
    World* GetWorld() override { return &m_world; }

private:
    World& m_world;
};

class ZubrContextOrder : public ::testing::Test {
protected:
    static constexpr int32_t kLocal = 1000;
    static constexpr int32_t kEnemy = 1001;

    ZubrContextOrder()
    {
        // The input state is global and ClickAt moves its cursor, so it is set up first and shut
        // down in the destructor.
        Plat::Input::Setup(false, 0);
        world.SetTerrain(&ground);
        world.AddPlayer(std::make_unique<Player>(kLocal));
        world.AddPlayer(std::make_unique<Player>(kEnemy));
        Math::Matrix43f frame;
        // The view runs straight down the y axis, so +y cannot serve as the up direction. Passing
        // +z instead is what puts +z at the top of the screen.
        Math::Matrix43f::LookAt(frame, {0.0f, 20.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
        // LookAt gives the camera's placement in the world, while the view matrix maps the world
        // into the camera, hence the inverse.
        camera.SetViewMatrix(frame.InvertAffine());

        Unit(1, kLocal, {-5.0f, 0.5f, 0.0f}, true); // the selected unit
        Unit(2, kEnemy, {0.0f, 0.5f, 0.0f}, true);
        Entity& squadMember = Unit(3, kEnemy, {5.0f, 0.5f, 0.0f}, true);
        // Membership is linked from both sides, squad to entity and entity to squad. The pointer
        // given to the entity stays valid after the move below, since only the ownership of the
        // heap object passes to the world.
        auto squad = std::make_unique<Squad>(50, nullptr);
        squad->AddEntity(squadMember);
        squadMember.SetSquad(squad.get());
        world.AddSquad(std::move(squad));
        Unit(4, kEnemy, {0.0f, 0.5f, 5.0f}, false); // under the fog: seen as a ghost only
        Ghost(0x1, 4, {0.0f, 0.5f, 5.0f});          // stands for entity 4
        Ghost(0x0, 0, {0.0f, 0.5f, -5.0f});         // stands for nothing any more

        ui.Initialize(0, &commands, nullptr, nullptr, static_cast<SelectionInterface*>(&selection), nullptr, nullptr,
                      nullptr, nullptr, "GameScreen", {});
        // The commands are expected to carry this player as their giver. The second argument says
        // that he plays and does not merely watch.
        ui.SetLocalPlayer(world.GetPlayerFromID(kLocal), false, 0);
        selection.SetWorld(&world);
        selection.SetSelection(EntityGroup{1});
        order.SetWorld(&world);
        order.SetGameUI(&ui);
        order.SetPickCamera(&camera);
    }
    ~ZubrContextOrder() override
    {
        // The interface is shut down while the world, commands and selection it was given still
        // exist. Members are destroyed only after this body has run.
        ui.Shutdown();
        Plat::Input::Shutdown();
    }

    // Adds an entity to the world and, if visible, a pick box for it. Without the box the entity
    // exists in the simulation, but a click can reach it only through a ghost. Boxes are one unit
    // wide and centred half a unit up, so they stand on the ground.
    Entity& Unit(uint32_t id, int32_t owner, Math::Vector3f at, bool visible)
    {
        auto entity = std::make_unique<Entity>(id, nullptr);
        entity->SetPosition(at.x, at.y, at.z);
        entity->SetOwner(world.GetPlayerFromID(owner));
        // Taken before the move, because the unique_ptr is null afterwards. The entity itself
        // stays at the same address.
        Entity& raw = *entity;
        world.AddEntity(std::move(entity));
        if (visible) {
            PickVisual v;
            v.entity = &raw;
            v.pickFlags = PickFlags::WholeBox;
            v.bounds.centre = at;
            v.bounds.extents = Math::Vector3f(0.5f, 0.5f, 0.5f);
            // The box is already centred on the unit's world position, so the same values serve as
            // its world box.
            v.worldBox = v.bounds;
            visuals.entries.push_back(v);
        }
        return raw;
    }
    void Ghost(uint32_t flags, uint32_t entityId, Math::Vector3f at)
    {
        PickGhostEntry g;
        g.shown = true;
        g.selectable = true;
        g.flags = flags;
        g.entityId = entityId;
        g.pickFlags = PickFlags::WholeBox;
        g.box.centre = at;
        g.box.extents = Math::Vector3f(0.5f, 0.5f, 0.5f);
        ghosts.entries.push_back(g);
    }
    // Coordinates are fractions of the screen with y growing downwards: 0.098 is near the top (+z)
    // and 0.902 near the bottom (-z). The cursor has to be set first, since AtCursor takes no
    // point.
    void ClickAt(float x, float y)
    {
        Plat::Input::SetCursorPos(x, y);
        order.AtCursor();
    }

    World world;
    picktest::SelGround ground;
    picktest::SelVisuals visuals;
    picktest::SelGhosts ghosts;
    picktest::SelFilter filter;
    CameraDesc camera;
    OrderCommands commands;
    // The order of these members matters: each object from here on is given the address of, or a
    // reference to, one declared above it.
    OrderSim sim{world};
    Zubr::GameUI ui{&sim};
    SelectionCL selection{nullptr, nullptr, &filter};
    ContextOrder order{nullptr, &selection, &filter};
};

TEST_F(ZubrContextOrder, RightClickGivesTheWorldCommandOfWhatLiesUnderTheCursor)
{
    // One click and the command expected from it. The id is compared only for entity and squad
    // targets, groundZ only for position targets.
    struct Case {
        const char* name;
        float x, y;
        uint32_t type;
        WorldCommandTarget::Kind kind;
        uint32_t id;   // of the entity or squad target
        float groundZ; // of a position target
    };
    // Half the screen's width spans 20 * 0.41421356 = 8.28 units on the ground, and half its
    // height spans that times the aspect. So x = 0.8 lies 0.3 / 0.5 = 0.6 of the way to the edge,
    // at 4.97, which hits the squad member at 5. For the open ground, y = 0.7 lies 0.4 of the way
    // down, at z = -3.31 times the aspect.
    const Case cases[] = {
        {"an enemy unit: attack it", 0.5f, 0.5f, WorldCommandType::Attack, WorldCommandTarget::Kind_Entities, 2, 0},
        {"a squad member: attack the squad", 0.8f, 0.5f, WorldCommandType::Attack, WorldCommandTarget::Kind_Squads, 50,
         0},
        {"a ghost that stands for an entity", 0.5f, 0.098f, WorldCommandType::Attack, WorldCommandTarget::Kind_Entities,
         4, 0},
        {"a ghost without an entity: the ground under it", 0.5f, 0.902f, WorldCommandType::Move,
         WorldCommandTarget::Kind_Position, 0, -5.0f},
        {"open ground: move there", 0.5f, 0.7f, WorldCommandType::Move, WorldCommandTarget::Kind_Position, 0,
         -0.2f / 0.5f * 20.0f * 0.41421356f * camera.aspect},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so that the count of one below belongs to this click alone.
        commands.submitted.clear();
        ClickAt(c.x, c.y);
        ASSERT_EQ(commands.submitted.size(), 1u);
        const WorldCommand& command = *commands.submitted.front();
        EXPECT_EQ(command.GetType(), c.type);
        EXPECT_EQ(command.GetPlayer(), world.GetPlayerFromID(kLocal));
        ASSERT_EQ(command.GetReceiverCount(), 1u);
        EXPECT_EQ(command.GetReceiverAt(0), (WorldCommandReceiver{WorldCommandReceiver::Kind_Entity, 1}));
        ASSERT_EQ(command.GetTargetCount(), 1u);
        // The kind is asserted before the target is read, so only the getter that fits it is
        // called.
        const WorldCommandTarget& target = command.GetTargetAt(0);
        ASSERT_EQ(target.GetKind(), c.kind);
        if (c.kind == WorldCommandTarget::Kind_Entities) {
            EXPECT_EQ(target.GetEntities(), EntityGroup{c.id});
        }
        if (c.kind == WorldCommandTarget::Kind_Squads) {
            EXPECT_EQ(target.GetSquads(), SquadGroup{c.id});
        }
        if (c.kind == WorldCommandTarget::Kind_Position) {
            EXPECT_NEAR(target.GetPosition().x, 0.0f, 0.05f);
            EXPECT_NEAR(target.GetPosition().z, c.groundZ, 0.2f);
        }
    }
    // The pick ran in the hover mode with the selection handed over.
    EXPECT_EQ(filter.modes.back(), 5);
}

TEST_F(ZubrContextOrder, NoOrderWithoutSelectionOrOnTheSky)
{
    // With nothing selected, both ways of giving an order have to stop before picking. The
    // recorded modes are cleared first, so an empty list afterwards shows that neither call
    // reached the filter.
    selection.SetSelection(EntityGroup{});
    filter.modes.clear();
    ClickAt(0.5f, 0.5f);
    order.AtPoint({1.0f, 0.0f, 2.0f});
    EXPECT_TRUE(commands.submitted.empty());
    EXPECT_TRUE(filter.modes.empty()); // the filter was left alone

    selection.SetSelection(EntityGroup{1});
    world.SetTerrain(nullptr); // nothing under the cursor: no ground either
    // This point is about 3.3 units left of the centre and below it, clear of the unit at x = -5
    // and of the ghost at x = 0. With the terrain gone the pick has nothing to return.
    ClickAt(0.3f, 0.8f);
    EXPECT_TRUE(commands.submitted.empty());

    // A point given directly needs no pick, so the order works even without terrain, and the
    // position arrives in the command unchanged.
    order.AtPoint({1.0f, 0.0f, 2.0f}); // the minimap's point
    ASSERT_EQ(commands.submitted.size(), 1u);
    EXPECT_EQ(commands.submitted.front()->GetType(), WorldCommandType::Move);
    EXPECT_EQ(commands.submitted.front()->GetTargetAt(0).GetPosition(), (WorldPosition{1.0f, 0.0f, 2.0f}));
}

} // namespace
