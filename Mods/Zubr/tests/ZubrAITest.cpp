// Zubr computer players fighting out the shipped two-player scenario.
#include "Mods/Zubr/tests/CrossingFixture.h"

#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"
#include "Mods/Zubr/ZubrWorld.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <random>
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

TEST_F(ZubrAIGame, EquallyNearGoalsOfTwoEnemyPlayersGoByTheWorldsOrder)
{
    // Two enemy totems as far from home, held by two enemy players, the
    // later player holding the one of the lower id: the goal is the one
    // that comes first in the world's order (by id), whose side a walker
    // stands on; so the walker sets out for it instead of gathering.
    LoadMap("zubr_four_rivers", true, 4, 7);
    Player& self = *world->GetPlayerAt(3);
    Player& early = *world->GetPlayerAt(1);
    Player& late = *world->GetPlayerAt(2);
    for (size_t p = 0; p < 3; ++p) ASSERT_NE(world->GetPlayerAt(p)->GetTeam(), self.GetTeam());
    const auto find = [&](const Player& owner, bool totem) -> Entity* {
        for (uint32_t id : owner.GetEntityIDs()) {
            Entity* unit = world->GetEntity(id);
            if ((unit->GetBlueprint()->GetName() == "zubr_totem") == totem) return unit;
        }
        return nullptr;
    };
    Entity* home = find(self, true);
    Entity* walker = find(self, false);
    Entity* lower = find(*world->GetPlayerAt(0), true);
    Entity* higher = find(early, true);
    ASSERT_TRUE(home && walker && lower && higher);
    ASSERT_LT(lower->GetID(), higher->GetID());
    std::vector<uint32_t> others;
    world->ForEachEntity([&](const Entity& entity) {
        if (&entity != home && &entity != walker && &entity != lower && &entity != higher)
            others.push_back(entity.GetID());
    });
    for (uint32_t id : others) ASSERT_TRUE(world->DestroyEntity(id));
    late.AddEntity(*lower);
    home->SetPosition(0.0f, 0.0f, 0.0f);
    walker->SetPosition(30.0f, 0.0f, 0.0f);
    lower->SetPosition(50.0f, 0.0f, 0.0f);
    higher->SetPosition(-50.0f, 0.0f, 0.0f);

    std::unique_ptr<AIPlayer> ai = game->GetAIInterface()->CreateAIPlayer(self.GetID());
    ASSERT_NE(ai, nullptr);
    ai->Init(pipe.get(), nullptr);
    ai->SetAILevel(1);
    ai->Update();
    bool attacked = false;
    for (const std::vector<uint8_t>& bytes : pipe->pending) {
        const std::unique_ptr<WorldCommand> command = DecodeWorldCommand(bytes, *world);
        ASSERT_NE(command, nullptr);
        EXPECT_NE(command->GetType(), WorldCommandType::Move) << "the walker gathered";
        if (command->GetType() != WorldCommandType::Attack) continue;
        attacked = true;
        ASSERT_EQ(command->GetTargetCount(), 1u);
        EXPECT_TRUE(command->GetTargetAt(0).GetEntities().Contains(lower->GetID()));
        ASSERT_EQ(command->GetReceivers().size(), 1u);
        EXPECT_EQ(command->GetReceivers()[0].id, walker->GetID());
    }
    EXPECT_TRUE(attacked);
}

// The grid's nearest point against a look at every point, over layouts
// with many equally near points (whole-number places, shared places, cell
// sides on whole numbers so that points lie exactly as far as the next
// ring), on a line, in far-apart clumps, and empty; from places inside and far outside
// the points, with and without a distance limit, and carrying the best of
// earlier searches on as the computer player does over its fighters; and
// whether any point lies within the limit at all.
Zubr::PointGrid::Best NearestOfAll(const std::vector<Zubr::PointGrid::Point>& points, float x, float z, float limit,
                                   Zubr::PointGrid::Best best)
{
    for (size_t i = 0; i < points.size(); ++i) {
        const float distance = Zubr::PointGrid::DistanceSquared(x, z, points[i].x, points[i].z);
        if (distance <= limit &&
            (best.index < 0 || distance < best.distance || (distance == best.distance && points[i].id < best.id)))
            best = {static_cast<int32_t>(i), distance, points[i].id};
    }
    return best;
}

TEST(ZubrAIGrid, FindsWhatALookAtEveryPointFinds)
{
    // Framed: two points at opposite corners of the square; a square of
    // side w holding w * w / (c * c) points has cells of side c.
    enum class Shape { Square, Line, Clumps, Framed };
    struct Layout {
        size_t count;
        float width; // of the square the points lie in
        bool whole;  // on whole-number places: many ties
        Shape shape;
    };
    const Layout layouts[] = {
        {0, 10.0f, true, Shape::Square},    {1, 10.0f, true, Shape::Square},     {2, 0.0f, true, Shape::Square},
        {40, 4.0f, true, Shape::Square},    {300, 200.0f, false, Shape::Square}, {300, 30.0f, true, Shape::Square},
        {300, 200.0f, true, Shape::Line},   {200, 20.0f, false, Shape::Clumps},  {1500, 192.0f, true, Shape::Square},
        {100, 100.0f, true, Shape::Framed}, {400, 40.0f, true, Shape::Framed},
    };
    const float limits[] = {std::numeric_limits<float>::infinity(), 36.0f, 2.25f, 0.0f};
    std::mt19937 random(20261218);
    for (size_t l = 0; l < std::size(layouts); ++l) {
        const Layout& layout = layouts[l];
        SCOPED_TRACE(l);
        std::uniform_real_distribution<float> coordinate(-layout.width / 2, layout.width / 2);
        const auto place = [&] { return layout.whole ? std::round(coordinate(random)) : coordinate(random); };
        std::vector<uint32_t> ids(layout.count);
        for (size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<uint32_t>(100 + 3 * i);
        std::shuffle(ids.begin(), ids.end(), random); // the lowest id is not the first point
        std::vector<Zubr::PointGrid::Point> points;
        for (size_t i = 0; i < layout.count; ++i) {
            Zubr::PointGrid::Point point{place(), layout.shape == Shape::Line ? 5.0f : place(), ids[i]};
            if (layout.shape == Shape::Clumps && i % 2) point.x += 10000.0f;
            if (layout.shape == Shape::Framed && i < 2) point.x = point.z = (i ? 0.5f : -0.5f) * layout.width;
            points.push_back(point);
        }
        const Zubr::PointGrid grid(points);
        Zubr::PointGrid::Best carried;
        for (int query = 0; query < 1000; ++query) {
            float x = 1.5f * place(), z = 1.5f * place();
            if (layout.whole) {
                x = std::round(x);
                z = std::round(z);
            }
            if (query % 5 == 0 && !points.empty()) { // on a point
                x = points[static_cast<size_t>(query) % points.size()].x;
                z = points[static_cast<size_t>(query) % points.size()].z;
            }
            if (query % 7 == 0) x += 5000.0f; // between the clumps, or far outside
            if (query % 11 == 0) z -= 3000.0f;
            const float limit = limits[static_cast<size_t>(query) % std::size(limits)];
            // Every tenth search starts afresh; the others carry the best on.
            if (query % 10 == 0) carried = {};
            const Zubr::PointGrid::Best expected = NearestOfAll(points, x, z, limit, carried);
            Zubr::PointGrid::Best found = carried;
            grid.Search(x, z, limit, found);
            ASSERT_EQ(found.index, expected.index) << "query " << query << " at " << x << ", " << z;
            ASSERT_EQ(found.id, expected.id);
            ASSERT_EQ(found.distance, expected.distance);
            ASSERT_EQ(grid.AnyWithin(x, z, limit), NearestOfAll(points, x, z, limit, {}).index >= 0);
            carried = found;
        }
    }
}

TEST_F(ZubrAIGame, MadeOnlyForPlayersOfTheWorld)
{
    EXPECT_NE(game->GetAIInterface()->CreateAIPlayer(1001), nullptr);
    EXPECT_EQ(game->GetAIInterface()->CreateAIPlayer(1005), nullptr);
    Zubr::AI withoutSimulation(nullptr);
    EXPECT_EQ(withoutSimulation.CreateAIPlayer(1000), nullptr);
}

} // namespace
