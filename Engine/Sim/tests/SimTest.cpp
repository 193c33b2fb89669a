/*
 * Tests the simulation's world with its players, squads and entities, and the factory that reads
 * entity blueprints from files. The world tests hand objects over as unique_ptr and then reach
 * them by id, so a pointer or reference is good only until the world destroys its object. The
 * ownership test needs no world: it keeps the units itself and compares two players' lists with
 * plain sets. The blueprint tests write small files into a temporary folder, reach them through a
 * path alias and share the single factory instance, which is emptied after each test.
 */
#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Controller.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/EntityBlueprintFactory.h"
#include "Engine/Sim/GroundDynamics.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/World.h"
#include "Engine/TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

TEST(SimWorld, IdsAreUniquePerKindAndLookupsFindThem)
{
    World world;
    EXPECT_TRUE(world.AddPlayer(std::make_unique<Player>(1000)));
    // A refused add is reported by the return value and leaves the world as it was: of the five
    // tries only ids 1000 and 1001 count, so the player count below is 2.
    EXPECT_FALSE(world.AddPlayer(std::make_unique<Player>(1000)));
    EXPECT_FALSE(world.AddPlayer(std::make_unique<Player>(Player::InvalidID)));
    EXPECT_FALSE(world.AddPlayer(nullptr));
    EXPECT_TRUE(world.AddPlayer(std::make_unique<Player>(1001)));
    EXPECT_EQ(world.GetPlayerCount(), 2u);
    EXPECT_EQ(world.GetPlayerAt(1)->GetID(), 1001);
    // With two players the valid indexes are 0 and 1; the first one past the end gives null.
    EXPECT_EQ(world.GetPlayerAt(2), nullptr);
    EXPECT_EQ(world.GetPlayerFromID(7), nullptr);

    EntityBlueprint blueprint(1, "unit");
    // Player 1000 already exists, yet entity 1000 is accepted, because ids need to be unique only
    // within a kind.
    EXPECT_TRUE(world.AddEntity(std::make_unique<Entity>(1000, &blueprint)));
    EXPECT_FALSE(world.AddEntity(std::make_unique<Entity>(1000, &blueprint)));
    EXPECT_FALSE(world.AddEntity(std::make_unique<Entity>(Entity::Invalid_Entity, &blueprint)));
    // Squad ids are their own space.
    EXPECT_TRUE(world.AddSquad(std::make_unique<Squad>(1000, nullptr)));
    EXPECT_FALSE(world.AddSquad(std::make_unique<Squad>(1000, nullptr)));
    EXPECT_EQ(world.GetEntityCount(), 1u);
    EXPECT_EQ(world.GetSquadCount(), 1u);

    world.Simulate();
    world.Simulate();
    EXPECT_EQ(world.GetGameTicks(), 2u);
}

TEST(SimWorld, PlayerStatsGiveEachPlayersStandingInWorldOrder)
{
    World world;
    // Values follow from the id, so an entry shows whose it is: entry 2 belongs to player 3, with
    // team 3 % 2 = 1 and resources 10 * 3 = 30. Nine players are one more than the entries can
    // hold.
    for (int32_t id = 1; id <= 9; ++id) {
        auto player = std::make_unique<Player>(id);
        player->SetTeam(id % 2);
        player->SetResources(10 * id);
        world.AddPlayer(std::move(player));
    }
    // Player 2 was added second and so fills entry 1.
    world.GetPlayerFromID(2)->Kill();
    PlayerStats stats;
    world.GetCurrentPlayerStats(stats);
    EXPECT_EQ(stats.entries[0].finalState, PlayerStats::kPlaying);
    EXPECT_EQ(stats.entries[1].finalState, PlayerStats::kLost);
    EXPECT_EQ(stats.entries[2].team, 1);
    EXPECT_EQ(stats.entries[2].resources, 30);
    EXPECT_EQ(stats.entries[7].simPlayerId, 8) << "only the first eight players have an entry";
    EXPECT_EQ(stats.entries[7].inUse, 1);

    // Ending the game changes only what a living player's state is reported as, from playing to
    // won. The killed player stays lost.
    world.SetGameOver(true);
    world.GetCurrentPlayerStats(stats);
    EXPECT_EQ(stats.entries[0].finalState, PlayerStats::kWon) << "alive when the game was decided";
    EXPECT_EQ(stats.entries[1].finalState, PlayerStats::kLost);

    World small;
    small.AddPlayer(std::make_unique<Player>(4));
    // The same stats object is passed again on purpose. Entry 1 still holds player 2 from the
    // larger world and must come back as not in use.
    small.GetCurrentPlayerStats(stats);
    EXPECT_EQ(stats.entries[0].inUse, 1);
    EXPECT_EQ(stats.entries[1].inUse, 0) << "earlier contents are cleared";
}

TEST(SimWorld, DestroyingObjectsLeavesNoDanglingMembership)
{
    World world;
    ASSERT_TRUE(world.AddPlayer(std::make_unique<Player>(1000)));
    Player& player = *world.GetPlayerFromID(1000);
    EntityBlueprint blueprint(1, "unit");
    SquadBlueprint squadBlueprint(2, "band");
    for (uint32_t id : {1000u, 1001u}) ASSERT_TRUE(world.AddEntity(std::make_unique<Entity>(id, &blueprint)));
    ASSERT_TRUE(world.AddSquad(std::make_unique<Squad>(50000, &squadBlueprint)));
    Squad& squad = *world.GetSquad(50000);
    squad.AddEntity(*world.GetEntity(1000));
    squad.AddEntity(*world.GetEntity(1001));
    squad.AddEntity(*world.GetEntity(1001)); // once only
    // The player was not given the entities directly. Passing true takes the squad's members
    // along, which is why both ids show up in its entity list.
    player.AddSquad(squad, true);
    EXPECT_EQ(squad.GetEntities().size(), 2u);
    EXPECT_EQ(player.GetEntityIDs(), (std::vector<uint32_t>{1000, 1001}));
    EXPECT_STREQ(squad.GetBlueprintName(), "band");

    world.GetEntity(1000)->SetPosition(2, 0, 4);
    world.GetEntity(1001)->SetPosition(4, 0, 8);
    float x, y, z;
    // The squad's position is the mean of its members: x = (2 + 4) / 2 = 3 and z = (4 + 8) / 2 =
    // 6.
    ASSERT_TRUE(squad.GetPosition(x, y, z));
    EXPECT_EQ(x, 3.0f);
    EXPECT_EQ(z, 6.0f);

    // One call has to take the entity out of both its squad and its owner's list, as either would
    // otherwise keep pointing at a deleted object.
    ASSERT_TRUE(world.DestroyEntity(1000));
    EXPECT_EQ(squad.GetEntities().size(), 1u);
    EXPECT_EQ(player.GetEntityIDs(), std::vector<uint32_t>{1001});
    EXPECT_FALSE(world.DestroyEntity(1000));

    // The squad goes while its last member lives on. The entity's link to the squad must be
    // cleared, and the player keeps the entity although it no longer has a squad.
    ASSERT_TRUE(world.DestroySquad(50000));
    EXPECT_EQ(world.GetEntity(1001)->GetSquad(), nullptr);
    EXPECT_TRUE(player.GetSquadIDs().empty());
    EXPECT_FALSE(player.IsPlayerDead());
    ASSERT_TRUE(world.DestroyEntity(1001));
    // Nobody called Kill: losing the last entity is enough to make the player dead.
    EXPECT_TRUE(player.IsPlayerDead());
}

// The lists stay what ordered sets of ids gave: ascending, each id once,
// whatever the order of adds and removals, and an entity taken over by
// another player leaves the first one's list.
TEST(SimWorld, PlayersListWhatTheyOwnInIdOrderEachOnce)
{
    enum Op { AddTo, RemoveFrom };
    struct Step {
        Op op;
        int player; // 0: first, 1: second
        uint32_t id;
    };
    // The steps include repeated adds, takeovers and removals of ids the player does not own.
    // Traced to the end, the first player lists 6, 7, 12 and the second 2, 3, 11. For example, 9
    // goes to the first, is taken over by the second and is then removed, so nobody owns it.
    const Step steps[] = {
        {AddTo, 0, 7},
        {AddTo, 0, 3},
        {AddTo, 0, 9},
        {AddTo, 0, 3},
        {AddTo, 0, 1},
        {AddTo, 0, 12},
        {AddTo, 1, 9},
        {AddTo, 0, 5},
        {RemoveFrom, 0, 4},
        {RemoveFrom, 0, 1},
        {RemoveFrom, 1, 7},
        {AddTo, 1, 2},
        {AddTo, 1, 11},
        {RemoveFrom, 0, 12},
        {AddTo, 0, 12},
        {RemoveFrom, 1, 9},
        {AddTo, 1, 3},
        // Removals in a row, the same one twice, an add between them.
        {AddTo, 0, 6},
        {RemoveFrom, 0, 5},
        {RemoveFrom, 0, 5},
        {RemoveFrom, 0, 6},
        {AddTo, 0, 4},
        {RemoveFrom, 1, 4},
        {RemoveFrom, 0, 4},
        {AddTo, 0, 6},
    };
    // Read after every step, and only at the end (removals in between are
    // kept as marks until a read or an add).
    for (const bool readEachStep : {true, false}) {
        SCOPED_TRACE(readEachStep ? "read after each step" : "read at the end");
        // Declared before the units so that they are destroyed after them: an entity keeps a
        // pointer to its owner. Both rounds start with new players and units.
        Player first(1), second(2);
        EntityBlueprint blueprint(1, "unit");
        std::vector<std::unique_ptr<Entity>> entities;
        std::vector<std::unique_ptr<Squad>> squads;
        for (uint32_t id = 1; id <= 12; ++id) {
            entities.push_back(std::make_unique<Entity>(id, &blueprint));
            squads.push_back(std::make_unique<Squad>(id, nullptr));
        }
        Player* players[] = {&first, &second};
        // The expected result, kept in std::set, which is sorted and free of duplicates by itself.
        std::set<uint32_t> ownedEntities[2], ownedSquads[2];
        const auto listed = [](const std::set<uint32_t>& model) {
            return std::vector<uint32_t>(model.begin(), model.end());
        };
        for (const Step& step : steps) {
            Player& player = *players[step.player];
            // Ids run from 1 to 12 and the vectors from 0, hence the - 1.
            Entity& entity = *entities[step.id - 1];
            Squad& squad = *squads[step.id - 1];
            if (step.op == AddTo) {
                player.AddEntity(entity);
                player.AddSquad(squad, false);
                // An add is also a takeover: the id leaves both sets before it enters the new
                // owner's, so it is never in two.
                for (int other = 0; other < 2; ++other) {
                    ownedEntities[other].erase(step.id);
                    ownedSquads[other].erase(step.id);
                }
                ownedEntities[step.player].insert(step.id);
                ownedSquads[step.player].insert(step.id);
            } else {
                // Read before the removal, which may clear it. The check below needs to know
                // whether this player was the owner at that moment.
                Player* const before = entity.GetOwner();
                player.RemoveEntity(entity);
                player.RemoveSquad(squad);
                ownedEntities[step.player].erase(step.id);
                ownedSquads[step.player].erase(step.id);
                // Removing 7 from the second player, for instance, must leave the first as its
                // owner.
                EXPECT_EQ(entity.GetOwner(), before == &player ? nullptr : before)
                    << "removing an id the player does not list leaves its owner";
            }
            // With readEachStep false the loop ends at once and no list is read, so pending
            // removals pile up across steps.
            for (int p = 0; p < 2 && readEachStep; ++p) {
                EXPECT_EQ(players[p]->GetEntityIDs(), listed(ownedEntities[p])) << "after id " << step.id;
                EXPECT_EQ(players[p]->GetSquadIDs(), listed(ownedSquads[p])) << "after id " << step.id;
            }
        }
        for (int p = 0; p < 2; ++p) {
            EXPECT_EQ(players[p]->GetEntityIDs(), listed(ownedEntities[p]));
            EXPECT_EQ(players[p]->GetSquadIDs(), listed(ownedSquads[p]));
        }
        // Entity 3 was taken over by the second player, 4 and 9 were removed by their owners, and
        // 12 was removed and added again by the first.
        EXPECT_EQ(entities[2]->GetOwner(), &second);
        EXPECT_EQ(entities[3]->GetOwner(), nullptr);
        EXPECT_EQ(entities[8]->GetOwner(), nullptr);
        EXPECT_EQ(entities[11]->GetOwner(), &first);
        // Ownership is recorded both ways: a second player's stale removal
        // does not clear the first's.
        second.RemoveEntity(*entities[11]);
        EXPECT_EQ(entities[11]->GetOwner(), &first);
        // A player whose every unit was removed is dead before anyone reads
        // its list.
        const std::vector<uint32_t> squadsLeft = second.GetSquadIDs();
        // Iterates over a copy, since each removal changes the player's own list. With the squads
        // gone first, the checks below depend on entities alone.
        for (uint32_t id : squadsLeft) second.RemoveSquad(*squads[id - 1]);
        const std::vector<uint32_t> left = second.GetEntityIDs();
        // Without this an empty list would skip the loop and its checks unnoticed.
        ASSERT_FALSE(left.empty());
        for (size_t i = 0; i < left.size(); ++i) {
            // With entities 2, 3 and 11 the player must be alive before each of the three removals
            // and dead after the last. Its list is not read in between, so the answer has to take
            // pending removals into account.
            EXPECT_FALSE(second.IsPlayerDead()) << i;
            second.RemoveEntity(*entities[left[i] - 1]);
        }
        EXPECT_TRUE(second.IsPlayerDead());
        EXPECT_TRUE(second.GetEntityIDs().empty());
    }
}

// Gives each test an empty folder reachable as "data:" and an empty factory. m_folder has to stay
// declared before m_dir, whose initializer calls it.
class BlueprintFactoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FilePath::AddAlias("data", "test", 1, FilePathHD::Create(m_dir.string().c_str(), 1)));
    }
    void TearDown() override
    {
        // The factory outlives the test. Both tests use ids 5 and 6, so blueprints left over from
        // one would make the other's files collide and be refused.
        EntityBlueprintFactory::Instance()->Clear();
        FilePath::RemoveAllAliases();
    }
    void Write(const char* name, const char* text) { m_folder.Write(name, text); }
    TempFolder m_folder{"sim_bp"};
    const std::filesystem::path m_dir = m_folder.Path();
};

TEST_F(BlueprintFactoryTest, LoadsValidFilesAndRefusesBrokenOrCollidingOnes)
{
    // Has no name, so the blueprint is called after its file, and gives only two of the three
    // extents to show that the third keeps its default.
    Write("scout.mgd", "blueprint = { id = 5, speed = 0.5, scale = { 2, 3, 4 }, extents = { 1, 1 } }");
    Write("named.mgd", "blueprint = { id = 6, name = \"Warrior\" }");
    // Each refused file has one fault of its own. This one's name is free but id 5 is taken; the
    // next has a free id but the name that scout.mgd got from its file. Both collide only because
    // scout is loaded first.
    Write("sameid.mgd", "blueprint = { id = 5 }");
    Write("samename.mgd", "blueprint = { id = 9, name = \"scout\" }");
    Write("noid.mgd", "blueprint = { speed = 1 }");
    Write("zeroid.mgd", "blueprint = { id = 0 }");
    Write("notable.mgd", "blueprint = 3");
    Write("syntax.mgd", "blueprint = {");

    EntityBlueprintFactory& factory = *EntityBlueprintFactory::Instance();
    const EntityBlueprint* scout = factory.LoadBlueprint("Data:scout.mgd");
    ASSERT_NE(scout, nullptr);
    EXPECT_EQ(scout->GetID(), 5u);
    EXPECT_EQ(scout->GetName(), "scout");
    EXPECT_EQ(scout->m_speed, 0.5f);
    EXPECT_EQ(scout->m_scale[2], 4.0f);
    EXPECT_EQ(scout->m_extents[1], 1.0f);
    EXPECT_EQ(scout->m_extents[2], 0.5f); // not given: default
    // Loading the same file again, in other letter case, returns the blueprint already held and
    // does not count as a collision with its own id.
    EXPECT_EQ(factory.LoadBlueprint("data:SCOUT.mgd"), scout);

    const EntityBlueprint* named = factory.LoadBlueprint("Data:named.mgd");
    ASSERT_NE(named, nullptr);
    // A name given in the file replaces the one from the file name, and the lookup ignores case.
    EXPECT_EQ(factory.GetBlueprintByName("warrior"), named);
    EXPECT_EQ(factory.GetBlueprintByID(6), named);

    for (const char* broken : {"Data:sameid.mgd", "Data:samename.mgd", "Data:noid.mgd", "Data:zeroid.mgd",
                               "Data:notable.mgd", "Data:syntax.mgd", "Data:missing.mgd"}) {
        EXPECT_EQ(factory.LoadBlueprint(broken), nullptr) << broken;
    }
    // Refused files leave nothing behind: only the two good blueprints are listed.
    EXPECT_EQ(factory.GetAllBlueprints(), (std::vector<const EntityBlueprint*>{scout, named}));
}

TEST_F(BlueprintFactoryTest, GroundShapeAndFloatingComeFromTheFile)
{
    struct Case {
        const char* text;
        int32_t shape;
        bool floats;
        float floatHeight;
    };
    // Shape names are matched without regard to case, and an unknown one falls back to the circle.
    // The divisions stand for infinity and not-a-number: such a height is dropped and the
    // blueprint loads as one that does not float.
    const Case cases[] = {
        {"id = 1", EntityBlueprint::GroundShape_Circle, false, 0.0f},
        {"id = 2, ground_shape = \"Rectangle\"", EntityBlueprint::GroundShape_Rectangle, false, 0.0f},
        {"id = 3, ground_shape = \"circle\", float_height = 0.75", EntityBlueprint::GroundShape_Circle, true, 0.75f},
        {"id = 4, ground_shape = \"hexagon\"", EntityBlueprint::GroundShape_Circle, false, 0.0f},
        {"id = 5, float_height = 1/0", EntityBlueprint::GroundShape_Circle, false, 0.0f},
        {"id = 6, float_height = 0/0", EntityBlueprint::GroundShape_Circle, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Character 5 of the text is the id's digit, so "id = 3, ..." is written to shape3.mgd.
        // This holds for one-digit ids only. Separate files are needed because the unnamed
        // blueprints take their names from them.
        const std::string name = "shape" + std::string(1, c.text[5]) + ".mgd";
        Write(name.c_str(), ("blueprint = { " + std::string(c.text) + " }").c_str());
        const EntityBlueprint* blueprint = EntityBlueprintFactory::Instance()->LoadBlueprint(("Data:" + name).c_str());
        ASSERT_NE(blueprint, nullptr);
        EXPECT_EQ(blueprint->m_groundShape, c.shape);
        EXPECT_EQ(blueprint->m_floats, c.floats);
        EXPECT_EQ(blueprint->m_floatHeight, c.floatHeight);
        // Its entities float as it does.
        Entity entity(1, blueprint);
        // An entity has ground dynamics only if its blueprint floats. The assertion stops the test
        // before the pointer is used below.
        ASSERT_EQ(entity.GetGroundDynamics() != nullptr, c.floats);
        if (c.floats) {
            EXPECT_TRUE(entity.GetGroundDynamics()->IsFloating());
            EXPECT_EQ(entity.GetGroundDynamics()->GetFloatHeight(), c.floatHeight);
        }
    }

    // An unknown shape is named in its trace line, cut to 64 characters
    // (a mod's file may hold any length).
    db::CaptureSink capture;
    // Written and loaded after the sink is in place, so that the trace line is captured. The 300
    // letters are well past the limit of 64.
    Write("shape7.mgd", ("blueprint = { id = 7, ground_shape = \"" + std::string(300, 'x') + "\" }").c_str());
    ASSERT_NE(EntityBlueprintFactory::Instance()->LoadBlueprint("Data:shape7.mgd"), nullptr);
    bool traced = false;
    for (const std::string& text : capture.Texts()) {
        if (text.find("unknown ground shape") == std::string::npos) continue;
        traced = true;
        // The quotes on both sides make the length exact: with a 65th letter the closing quote
        // would not follow and the search would fail.
        EXPECT_NE(text.find("'" + std::string(64, 'x') + "'"), std::string::npos) << text;
    }
    // If no captured line mentioned the shape, the loop would check nothing and still pass.
    EXPECT_TRUE(traced);
}

} // namespace
