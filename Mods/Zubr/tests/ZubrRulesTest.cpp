// The Zubr rules' answers about a running game: its players, the
// blueprints in use, the data checksum, the result and the game UI's state.
#include "Mods/Zubr/tests/CrossingFixture.h"

#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/CameraInterface.h"
#include "Engine/Sim/Zarv.h"
#include "Engine/Sim/tests/NullTerrainAnimator.h"
#include "Mods/Zubr/ZubrWorld.h"
#include "Simulation/CameraCL.h"
#include "Simulation/CameraEffects.h"
#include "Simulation/CameraFollowEntity.h"
#include "Simulation/CameraGamePan.h"
#include "Simulation/CameraManager.h"

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using zubrtest::CrossingFixture;

class ZubrRules : public CrossingFixture {};

// A seat's player ID is 1000 plus the seat number, whether the player came with the scenario or is
// made on request.
TEST_F(ZubrRules, SimPlayersAreTheScenariosThenNewOnes)
{
    // The fixture asked for seats 0 and 1, as the game's start-up does:
    // without teams from the setup, everyone plays for himself.
    Zubr::GameRules& rules = Rules();
    // A negative seat is refused, and the player count shows that nothing was added for it.
    EXPECT_EQ(rules.CreateSimPlayer(-1), Player::InvalidID);
    EXPECT_EQ(world->GetPlayerCount(), 2u);
    EXPECT_FALSE(rules.AreAllies(1001, 1000));
    EXPECT_TRUE(rules.AreAllies(1000, 1000));
    // A seat past the scenario's players gets a new player.
    EXPECT_EQ(rules.CreateSimPlayer(2), 1002);
    ASSERT_EQ(world->GetPlayerCount(), 3u);
    EXPECT_EQ(world->GetPlayerAt(2)->GetID(), 1002);
    // Three different team numbers among three players mean that no two of them are allied.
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
    // Without a simulation there are no players to look at, so each question gets the negative
    // answer instead of a failure.
    Zubr::GameRules withoutSimulation(nullptr, none);
    EXPECT_EQ(withoutSimulation.CreateSimPlayer(0), Player::InvalidID);
    EXPECT_FALSE(withoutSimulation.HasPlayerWon(1000));
    EXPECT_FALSE(withoutSimulation.AreAllies(1001, 1000));
}

// A blueprint counts as used by a player who owns such a unit or who can still produce one.
TEST_F(ZubrRules, BlueprintsInUseNameTheirPlayers)
{
    Zubr::GameRules& rules = Rules();
    const EntityBlueprint* totem = EntityBlueprintFactory::Instance()->GetBlueprintByName("zubr_totem");
    std::vector<int32_t> players{7}; // the list is added to
    EXPECT_TRUE(rules.IsBlueprintUsed(totem, &players));
    EXPECT_EQ(players, (std::vector<int32_t>{7, 1000, 1001}));
    // The list is optional; a caller that needs only the yes or no passes null.
    EXPECT_TRUE(rules.IsBlueprintUsed(totem, nullptr));

    // A player whose totem raises warriors uses the warrior's blueprint
    // while it has none: its warriors are team-coloured when they come.
    const EntityBlueprint* warrior = EntityBlueprintFactory::Instance()->GetBlueprintByName("zubr_warrior");
    Player& first = *world->GetPlayerFromID(1000);
    std::vector<uint32_t> warriors;
    // The IDs are collected first and the units handed over afterwards, so ownership does not
    // change while the world is being walked.
    world->ForEachEntity([&](const Entity& entity) {
        if (entity.GetBlueprint() == warrior) warriors.push_back(entity.GetID());
    });
    ASSERT_FALSE(warriors.empty());
    // Player 1001 is left without a warrior. It still has to be listed below, on the strength of
    // its totem alone.
    for (uint32_t id : warriors) first.AddEntity(*world->GetEntity(id));
    players.clear();
    EXPECT_TRUE(rules.IsBlueprintUsed(warrior, &players));
    EXPECT_EQ(players, (std::vector<int32_t>{1000, 1001}));

    // No unit has this blueprint and no totem raises it, so the answer is no and the list stays
    // empty.
    const EntityBlueprint unused(99, "zubr_ghost");
    players.clear();
    EXPECT_FALSE(rules.IsBlueprintUsed(&unused, &players));
    EXPECT_TRUE(players.empty());
    EXPECT_FALSE(rules.IsBlueprintUsed(nullptr, &players));
}

TEST_F(ZubrRules, DataChecksumFollowsTheUnitData)
{
    // Computes the checksum from a blueprint list alone. There is no simulation and the block is
    // new each time, so only the data can make two results differ.
    auto checksum = [](const std::vector<const EntityBlueprint*>& list) {
        Zubr::GameRules rules(nullptr, list);
        CRCBlock block;
        rules.ComputeDataChecksum(block);
        return block.GetCRC();
    };
    const uint32_t shipped = checksum(blueprints);
    EXPECT_NE(shipped, 0u);
    EXPECT_EQ(checksum(blueprints), shipped);
    // A machine whose warrior walks faster, or spawns its products farther
    // out (its bounds), has other data.
    EntityBlueprint faster = *blueprints[2];
    faster.m_speed = blueprints[2]->m_speed * 2.0f;
    EXPECT_NE(checksum({blueprints[0], blueprints[1], &faster}), shipped);
    EntityBlueprint wider = *blueprints[2];
    wider.m_boundsRadius = blueprints[2]->m_boundsRadius + 1.0f;
    EXPECT_NE(checksum({blueprints[0], blueprints[1], &wider}), shipped);
    // A shorter list has to give another checksum too, not only changed values.
    EXPECT_NE(checksum({blueprints[0], blueprints[1]}), shipped);
}

TEST_F(ZubrRules, UnitsFightWithTheRulesStats)
{
    const Entity* totem = nullptr;
    world->ForEachEntity([&](const Entity& entity) {
        // If the map has several totems, the last one visited is used. Any of them would do, since
        // the stats depend on the blueprint.
        if (entity.GetBlueprint()->GetName() == "zubr_totem") totem = &entity;
    });
    ASSERT_NE(totem, nullptr);
    const World::AttackStats stats = world->GetAttackStats(*totem);
    EXPECT_EQ(stats.reach, Zubr::GetUnitStats(totem->GetBlueprint()).reach);
    // The totem's reach must exceed the world's default. Otherwise the comparison above could also
    // pass if the world had not asked the rules at all.
    EXPECT_GT(stats.reach, World::kDefaultAttackStats.reach);
    EXPECT_LT(stats.hitPercent, 100u); // the random generator decides strikes
    EXPECT_TRUE(world->StrikesInRandomOrder());
    const EntityBlueprint stranger(99, "stranger");
    // A blueprint the rules do not know still gets usable stats, so such a unit can do damage.
    EXPECT_GT(Zubr::GetUnitStats(&stranger).damage, 0.0f);
}

TEST_F(ZubrRules, TotemsRaiseWarriorsAtTheirPaceUpToThePopulationCap)
{
    const EntityBlueprint* warrior = EntityBlueprintFactory::Instance()->GetBlueprintByName("zubr_warrior");
    const EntityBlueprint* totem = EntityBlueprintFactory::Instance()->GetBlueprintByName("zubr_totem");
    const uint32_t period = Zubr::GetProductionTable()[0].period;
    Player& herd = *world->GetPlayerFromID(1000);
    // Player 1000's own entities: only its totem takes the order.
    world->ExecuteCommand(std::make_unique<WorldCommand>(WorldCommandType::Produce, warrior->GetID(), 0, &herd,
                                                         std::vector<WorldCommandReceiver>{{2, 1000}}));
    std::vector<uint32_t> producing;
    world->ForEachEntity([&](const Entity& entity) {
        // A product of 0 means that the unit is producing nothing.
        if (entity.GetProduct() != 0) producing.push_back(entity.GetID());
    });
    ASSERT_EQ(producing.size(), 1u);
    EXPECT_EQ(world->GetEntity(producing[0])->GetBlueprint(), totem);

    const size_t start = herd.GetEntityIDs().size();
    const uint32_t created = Rules().GetEntitiesCreated();
    std::vector<size_t> owned;
    // Samples the count on the last frame before each period ends and on the frame that ends it.
    // With a period of 10 these are frames 9, 10, 19, 20, 29 and 30, so a warrior that came one
    // frame early or late would show.
    for (uint32_t frame = 1; frame <= 3 * period; ++frame) {
        world->Simulate();
        if (frame % period == period - 1 || frame % period == 0) owned.push_back(herd.GetEntityIDs().size());
    }
    EXPECT_EQ(owned, (std::vector<size_t>{start, start + 1, start + 1, start + 2, start + 2, start + 3}));
    EXPECT_EQ(Rules().GetEntitiesCreated(), created + 3); // through the program's factory
    // The last ID in the list is taken as the newest unit.
    const Entity& raised = *world->GetEntity(*herd.GetEntityIDs().rbegin());
    EXPECT_EQ(raised.GetBlueprint(), warrior);
    EXPECT_EQ(raised.GetOwner(), &herd);
    // The other player had no order. Both armies start at the same size, so its count still equals
    // start.
    EXPECT_EQ(world->GetPlayerFromID(1001)->GetEntityIDs().size(), start);

    // At the cap the totem waits; a fallen unit makes room for the next.
    for (uint32_t frame = 0; frame < Zubr::kPopulationCap * period; ++frame) world->Simulate();
    EXPECT_EQ(herd.GetEntityIDs().size(), Zubr::kPopulationCap);
    world->ExecuteCommand(std::make_unique<WorldCommand>(
        WorldCommandType::Destroy, 0, 0, nullptr,
        std::vector<WorldCommandReceiver>{{WorldCommandReceiver::Kind_Entity, *herd.GetEntityIDs().rbegin()}}));
    // A single step brings the count back to the cap. The waiting totem does not begin a whole new
    // period once there is room.
    world->Simulate();
    EXPECT_EQ(herd.GetEntityIDs().size(), Zubr::kPopulationCap);
}

// No side attacks here, so the result comes only from comparing the two armies when the time runs
// out.
TEST_F(ZubrRules, TheTimeLimitGoesToTheStrongerSide)
{
    struct Case {
        const char* name;
        int32_t hurt; // a player whose units lose half their health (0: none)
        uint32_t seed;
        int32_t winner; // 0: either, by the seed
    };
    const Case cases[] = {
        {"player 2 weaker", 1001, 1, 1000},
        {"player 1 weaker", 1000, 1, 1001},
        {"mirrored armies: the seed decides", 0, 1, 0},
    };
    std::set<int32_t> mirroredWinners;
    for (const Case& c : cases) {
        // A case with a fixed winner runs once. The mirrored case runs with seeds 1 to 6, and over
        // those each player has to win at least once.
        for (uint32_t seed = c.seed; seed < c.seed + (c.winner == 0 ? 6 : 1); ++seed) {
            SCOPED_TRACE(c.name);
            // The game is loaded anew for each seed, so the world, its players and the rules are
            // all looked up again after this call.
            LoadCrossing(seed);
            if (c.hurt != 0) {
                for (uint32_t id : world->GetPlayerFromID(c.hurt)->GetEntityIDs())
                    world->GetEntity(id)->SetHealth(0.5f);
            }
            // Nobody fights: only the limit ends the game, at its frame.
            while (!world->IsGameOver() && world->GetGameTicks() < Zubr::kTimeLimitFrames + 10) Frame();
            EXPECT_TRUE(world->IsGameOver());
            EXPECT_EQ(world->GetGameTicks(), Zubr::kTimeLimitFrames);
            std::vector<int32_t> winners;
            for (int32_t id : {1000, 1001}) {
                if (Rules().HasPlayerWon(id)) winners.push_back(id);
                // Winning and being dead have to exclude each other: at the limit the losing
                // player is marked dead like one who was beaten.
                EXPECT_EQ(world->GetPlayerFromID(id)->IsPlayerDead(), !Rules().HasPlayerWon(id)) << id;
            }
            ASSERT_EQ(winners.size(), 1u);
            if (c.winner == 0) {
                mirroredWinners.insert(winners[0]);
            } else {
                EXPECT_EQ(winners[0], c.winner);
            }
        }
    }
    EXPECT_EQ(mirroredWinners, (std::set<int32_t>{1000, 1001}));
}

TEST_F(ZubrRules, KilledPlayerLosesAndItsUnitsStop)
{
    Zubr::GameRules& rules = Rules();
    MakeAIs(1);
    // Gives the computer players a few frames to order their units about, so the kill has orders
    // to clear.
    for (int frame = 0; frame < 3; ++frame) Frame();
    // Being alive is not enough: nobody has won until the game is over.
    EXPECT_FALSE(rules.HasPlayerWon(1000)); // not over yet

    rules.KillSimPlayer(1001, 1);
    EXPECT_TRUE(world->GetPlayerFromID(1001)->IsPlayerDead());
    // The units stay in the dead player's possession, but attack, movement and production are all
    // cancelled.
    for (uint32_t id : world->GetPlayerFromID(1001)->GetEntityIDs()) {
        EXPECT_EQ(world->GetEntity(id)->GetAttackTarget(), 0u);
        EXPECT_FALSE(world->GetEntity(id)->HasMoveTarget());
        EXPECT_EQ(world->GetEntity(id)->GetProduct(), 0u);
    }
    // With two players, the death of one leaves a single side, and that ends the game.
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

// The interface writes its state as a chunk inside a folder that the caller opens and closes, so
// saving and loading have to bracket the call in the same way.
TEST_F(ZubrRules, GameUIStateRoundTripsInsideItsFolder)
{
    Zubr::GameUI& ui = static_cast<Zubr::GameUI&>(*game->GetGameUIInterface());
    ui.Initialize(0, pipe.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "GameScreen",
                  GameUIPlaybackInfo{true, 120});
    EXPECT_TRUE(ui.IsInitialized());
    EXPECT_EQ(ui.GetController(), pipe.get());
    EXPECT_EQ(ui.GetPlayback().frameCount, 120u);
    // The three values that have to survive the round trip: the player's ID, the observer flag and
    // the number 3.
    ui.SetLocalPlayer(world->GetPlayerFromID(1001), true, 3);

    RamStream stream;
    ByteStreamAdapter adapter(stream);
    Chunky writer(adapter);
    writer.WriteFolderChunk(Chunky::MakeID("IGUI"), 1);
    ui.SaveState(writer);
    writer.PopChunk();
    writer.WriteFolderChunk(Chunky::MakeID("IGUI"), 1); // a folder without our chunk
    writer.PopChunk();

    // Shutting down and clearing the local player makes sure that the values checked after loading
    // can come only from the stream.
    ui.Shutdown();
    EXPECT_FALSE(ui.IsInitialized());
    EXPECT_EQ(ui.GetController(), nullptr);
    ui.SetLocalPlayer(nullptr, false, 0);
    // Writer and reader share one stream through the same adapter, so it has to be rewound before
    // reading.
    stream.Seek(0);
    Chunky reader(adapter);
    reader.ReadFolderChunk(Chunky::MakeID("IGUI"), 1);
    ui.LoadState(reader);
    reader.PopChunk();
    EXPECT_EQ(ui.GetLocalPlayerID(), 1001);
    EXPECT_TRUE(ui.IsObserver());
    EXPECT_EQ(ui.GetLocalPlayerValue(), 3);
    reader.ReadFolderChunk(Chunky::MakeID("IGUI"), 1);
    // The second folder is empty. Loading from it must neither throw nor reset anything, so the
    // player read from the first folder remains.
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
    // The players are kept in the order in which they left, not sorted by ID.
    EXPECT_EQ(zubr.GetPlayersLeft(), (std::vector<int32_t>{1001, 1000}));
    ui.Shutdown();
    ui.Initialize(0, pipe.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "GameScreen", {});
    // The same interface object is used again, and its new session starts with an empty list.
    EXPECT_TRUE(zubr.GetPlayersLeft().empty());
    ui.Shutdown();
}

// Notes the terrain objects the rules' UI makes and removes; a position
// past x 1e6 starts nothing (0).
class NotingTerrainAnimator final : public NullTerrainAnimator {
public:
    std::vector<std::string> files;
    std::vector<Math::Vector3f> at;
    std::vector<uint32_t> removed;
    uint32_t lastId = 0;

    uint32_t CreateAtPosition(const char* file, const Math::Vector3f& position) override
    {
        files.emplace_back(file);
        at.push_back(position);
        return position.x > 1e6f ? 0 : ++lastId;
    }
    void Remove(uint32_t id) override { removed.push_back(id); }
};

TEST_F(ZubrRules, TheGameUIPlantsATreeAtEveryTreeMarkerAndRemovesThemAtShutdown)
{
    MarkerManager& markers = world->GetZarv().GetMarkerManager();
    size_t shipped = 0;
    // Counts the names that begin with tree_, underscore included: tree_1 counts, treetop does
    // not.
    for (const auto& [name, point] : markers.GetMarkers()) shipped += name.rfind("tree_", 0) == 0 ? 1 : 0;
    EXPECT_GE(shipped, 4u) << "the shipped map's trees";
    markers.SetMarker("tree_far", {2e6f, 0.0f, 0.0f}); // its file starts nothing there
    markers.SetMarker("treetop", {5.0f, 0.0f, 5.0f});  // not a tree marker

    GameUIInterface& ui = *game->GetGameUIInterface();
    const auto& zubr = static_cast<const Zubr::GameUI&>(ui);
    NotingTerrainAnimator terrain;
    ui.Initialize(0, pipe.get(), nullptr, nullptr, nullptr, nullptr, nullptr, &terrain, nullptr, "GameScreen", {});
    // The far marker is asked for like the others, hence one more request than shipped trees. As
    // it came back as 0, it must not be kept among the trees below.
    ASSERT_EQ(terrain.files.size(), shipped + 1);
    for (const std::string& file : terrain.files) EXPECT_EQ(file, Zubr::GameUI::kTreeEvents);
    const MarkerPoint first = markers.GetMarkers().at("tree_1");
    EXPECT_EQ(terrain.at[0].x, first.x);
    EXPECT_EQ(terrain.at[0].y, first.y);
    EXPECT_EQ(terrain.at[0].z, first.z);
    EXPECT_EQ(zubr.GetTrees().size(), shipped);

    // Initialised again: the old trees go before the new ones come.
    ui.Initialize(0, pipe.get(), nullptr, nullptr, nullptr, nullptr, nullptr, &terrain, nullptr, "GameScreen", {});
    // With four shipped trees, the first session holds 1 to 4; these are removed and 5 to 8 take
    // their place. Shutdown then removes 5 to 8, and the last of them equals lastId.
    EXPECT_EQ(terrain.removed.size(), shipped);
    terrain.removed.clear();
    ui.Shutdown();
    EXPECT_TRUE(zubr.GetTrees().empty());
    EXPECT_EQ(terrain.removed.size(), shipped);
    EXPECT_EQ(terrain.removed.back(), terrain.lastId);
    ui.Shutdown(); // nothing left to remove
    EXPECT_EQ(terrain.removed.size(), shipped);
}

// Notes what the rules' UI asks of the camera.
class NotingCamera final : public CameraInterface {
public:
    std::vector<EntityGroup> followed;
    void FollowEntities(const EntityGroup& group, bool) override { followed.push_back(group); }
    void FocusOn(const Math::Vector3f&) override {}
    // Compares with the latest group followed, whatever the order of the IDs. The size has to
    // match as well, or a part of that group would pass for the whole.
    bool IsFollowing(const EntityGroup& group) override
    {
        if (followed.empty() || followed.back().size() != group.size()) return false;
        for (uint32_t id : group)
            if (!followed.back().Contains(id)) return false;
        return true;
    }
    void FocusNextEntity() override {}
    void FocusPreviousEntity() override {}
    void StopFollowing() override {}
    void SetTarget(const Math::Vector3f&) override {}
    // The caller's vector is handed back untouched; this camera has no place of its own.
    Math::Vector3f& GetTarget(Math::Vector3f& out) override { return out; }
    void SetPosition(const Math::Vector3f&) override {}
    Math::Vector3f& GetPosition(Math::Vector3f& out) override { return out; }
    void SetDeclination(float) override {}
    float GetDeclination() override { return 0.0f; }
    void SetOrbit(float) override {}
    float GetOrbit() override { return 0.0f; }
    void SetDistance(float) override {}
    float GetDistance() override { return 0.0f; }
    void SnapView() override {}
};

TEST_F(ZubrRules, TheGameUIKeepsTheCameraOnTheFighting)
{
    std::vector<Entity*> units;
    // The walk gives constant entities, so each is looked up again by its ID to get one that can
    // be changed.
    world->ForEachEntity([&](const Entity& e) { units.push_back(world->GetEntity(e.GetID())); });
    ASSERT_GE(units.size(), 4u);
    for (Entity* e : units) e->SetAttackTarget(Entity::Invalid_Entity);
    EXPECT_TRUE(Zubr::GameUI::FindAction(*world).empty()); // nobody fights
    // Two fights: the first fighter's (units 0 and 1, with unit 2 beside
    // them) and one far away (unit 3).
    units[0]->SetPosition(0.0f, 0.0f, 0.0f);
    units[1]->SetPosition(10.0f, 0.0f, 0.0f);
    units[2]->SetPosition(0.0f, 0.0f, 30.0f);
    units[3]->SetPosition(200.0f, 0.0f, 0.0f);
    units[0]->SetAttackTarget(units[1]->GetID());
    units[2]->SetAttackTarget(units[1]->GetID());
    units[3]->SetAttackTarget(units[0]->GetID());
    const EntityGroup action = Zubr::GameUI::FindAction(*world);
    EXPECT_EQ(action, (EntityGroup{units[0]->GetID(), units[1]->GetID(), units[2]->GetID()}));

    GameUIInterface& ui = *game->GetGameUIInterface();
    NotingCamera camera;
    ui.Initialize(0, pipe.get(), nullptr, nullptr, nullptr, &camera, nullptr, nullptr, nullptr, "GameScreen", {});
    ui.SetLocalPlayer(world->GetPlayerAt(0), true, 0); // a game of computers: the user watches
    ui.Update(0.1f);                                   // looks at once
    ASSERT_EQ(camera.followed.size(), 1u);
    EXPECT_EQ(camera.followed[0], action);
    // A whole check interval passes, so the interface does look again. It finds that the camera
    // already follows this group and leaves it alone.
    ui.Update(Zubr::GameUI::kActionCheckSeconds); // the same fight: no new follow
    EXPECT_EQ(camera.followed.size(), 1u);
    // Only unit 3 is still attacking, so the next group is unit 3 and its target, however far
    // apart they stand.
    units[0]->SetAttackTarget(Entity::Invalid_Entity);
    units[2]->SetAttackTarget(Entity::Invalid_Entity);
    // The two steps of one second rely on kActionCheckSeconds being more than one second and at
    // most two.
    ui.Update(1.0f); // not yet time to look again
    EXPECT_EQ(camera.followed.size(), 1u);
    ui.Update(1.0f);
    ASSERT_EQ(camera.followed.size(), 2u);
    EXPECT_EQ(camera.followed[1], (EntityGroup{units[3]->GetID(), units[0]->GetID()}));
    ui.Shutdown();
    // Five seconds would be enough for another look, so an unchanged count shows that the camera
    // was let go.
    ui.Update(5.0f); // no camera after Shutdown
    EXPECT_EQ(camera.followed.size(), 2u);
}

// A game's cameras as the game UI makes them: the game camera (100) and the
// follow input (150) in the camera manager, the client camera over them.
class GameCameras {
public:
    GameCameras(const World& world, const Math::Vector3f& start)
    {
        ra::CameraManager::Create();
        CameraEffects::Create();
        auto pan = std::make_unique<CameraGamePan>("");
        pan->SetWeight(KeyFromName("CameraFollowEntity"), 1.0f);
        auto follow = std::make_unique<CameraFollowEntity>(*pan);
        // The raw pointers are taken before the moves below, which leave both unique_ptrs null.
        // The inputs themselves do not move, so the camera's pointers and the follow input's
        // reference to the pan remain good.
        camera.Init(pan.get(), follow.get());
        ra::CameraManager::Instance()->AddInput(std::move(pan), CameraGamePan::kPriority);
        ra::CameraManager::Instance()->AddInput(std::move(follow), CameraFollowEntity::kPriority);
        camera.InitView(&world, start);
    }
    ~GameCameras()
    {
        CameraEffects::Destroy();
        ra::CameraManager::Destroy();
    }
    GameCameras(const GameCameras&) = delete;
    GameCameras& operator=(const GameCameras&) = delete;
    // Where the camera is headed, on the ground.
    float DistanceTo(float x, float z)
    {
        Math::Vector3f target;
        camera.GetTarget(target);
        return std::hypot(target.x - x, target.z - z);
    }

    CameraCL camera;
};

// The same fights and the same drag are played twice, differing only in the observer flag, so that
// flag alone decides who moves the camera.
TEST_F(ZubrRules, APlayersCameraStaysWhereThePlayerPannedItWhileTheFightingMoves)
{
    std::vector<Entity*> units;
    world->ForEachEntity([&](const Entity& e) { units.push_back(world->GetEntity(e.GetID())); });
    ASSERT_GE(units.size(), 4u);
    struct Case {
        const char* name;
        bool observer; // how the game sets the local player up
        bool followsTheFighting;
    };
    const Case cases[] = {
        {"a user who only watches (a game of computers): the camera goes to the new fight", true, true},
        {"the player of a seat (-player local, the tutorial): the camera stays", false, false},
    };
    // An eighth of a second is exact in binary, so the summed time carries no rounding: one second
    // is exactly 8 frames and ten seconds are 80.
    constexpr float kFrame = 0.125f; // a frame of game time
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fight at the west (units 0 and 1) that the camera starts over.
        for (Entity* e : units) e->SetAttackTarget(Entity::Invalid_Entity);
        // The camera starts midway between the first pair, at x = (-40 - 35) / 2 = -37.5. The
        // second pair's middle is (62.5, 30), which is where the watching user's camera has to end
        // up.
        units[0]->SetPosition(-40.0f, 0.0f, 0.0f);
        units[1]->SetPosition(-35.0f, 0.0f, 0.0f);
        units[2]->SetPosition(60.0f, 0.0f, 30.0f);
        units[3]->SetPosition(65.0f, 0.0f, 30.0f);
        units[0]->SetAttackTarget(units[1]->GetID());
        GameCameras cameras(*world, {-37.5f, 0.0f, 0.0f});
        GameUIInterface& ui = *game->GetGameUIInterface();
        ui.Initialize(0, pipe.get(), nullptr, nullptr, nullptr, &cameras.camera, nullptr, nullptr, nullptr,
                      "GameScreen", {});
        ui.SetLocalPlayer(world->GetPlayerAt(0), c.observer, 0);
        // The interface goes first in each frame, so a group it chooses to follow is already known
        // when the camera inputs are updated.
        const auto play = [&](float seconds) {
            for (float t = 0.0f; t < seconds; t += kFrame) {
                ui.Update(kFrame);
                ra::CameraManager::Instance()->Update(kFrame);
            }
        };
        play(1.0f);

        // The user drags the view away, south of both fights.
        cameras.camera.MousePan(0.0f, -40.0f);
        Math::Vector3f panned;
        cameras.camera.GetTarget(panned);
        // The drag has to carry the view well away from its start, or staying put could not be
        // told from drifting back to the old fight.
        ASSERT_GT(cameras.DistanceTo(-37.5f, 0.0f), 20.0f) << "the drag moved the view";
        play(1.0f);
        // The fighting moves east: units 2 and 3 take it up, 0 and 1 stop.
        units[0]->SetAttackTarget(Entity::Invalid_Entity);
        units[2]->SetAttackTarget(units[3]->GetID());
        // Ten seconds leave time for the interface to notice the new fight and for the camera to
        // travel there and settle.
        play(10.0f);
        if (c.followsTheFighting) {
            EXPECT_LT(cameras.DistanceTo(62.5f, 30.0f), 1.0f);
        } else {
            EXPECT_LT(cameras.DistanceTo(panned.x, panned.z), 0.01f);
        }
        // Needed before the end of the pass, where the cameras the interface was given are
        // destroyed.
        ui.Shutdown();
    }

    // A player's defeat makes the user watch the rest of the game; the
    // camera stays the player's.
    GameCameras cameras(*world, {0.0f, 0.0f, -60.0f});
    GameUIInterface& ui = *game->GetGameUIInterface();
    ui.Initialize(0, pipe.get(), nullptr, nullptr, nullptr, &cameras.camera, nullptr, nullptr, nullptr, "GameScreen",
                  {});
    // The order of these two calls is the point: once the local player has had a seat, becoming an
    // observer later does not hand the camera to the fighting.
    ui.SetLocalPlayer(world->GetPlayerAt(0), false, 0);
    ui.SetLocalPlayer(world->GetPlayerAt(0), true, 0);
    // Ten seconds of play, as above. Unit 2 is still attacking unit 3 from the last case, so there
    // is a fight that a mere watcher's camera would go to.
    for (int frame = 0; frame < 80; ++frame) {
        ui.Update(kFrame);
        ra::CameraManager::Instance()->Update(kFrame);
    }
    EXPECT_LT(cameras.DistanceTo(0.0f, -60.0f), 0.01f);
    ui.Shutdown();
}

} // namespace
