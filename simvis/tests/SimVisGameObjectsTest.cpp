// The per-game objects of the visuals that the game hands to the rules, and
// the once-per-game managers.
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/Squad.h"
#include "math/Matrix43f.h"
#include "simvis/EntityShadowManager.h"
#include "simvis/GhostManager.h"
#include "simvis/PersistentBodyManager.h"
#include "simvis/SimVisAnimator.h"
#include "simvis/SimVisEntityMelee.h"
#include "simvis/SimVisParticleTunables.h"
#include "simvis/SimVisTerrainAnimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// Gravity, update rate and bounce are shared by the whole program, so a test that changes them
// calls this last; otherwise its values would leak into tests that run later in the same process.
// A failed EXPECT does not leave the test, so the call is still reached.
void RestoreThrownBodyDefaults()
{
    SimVisParticleTunables tunables;
    tunables.SetGravity(1.0f);
    tunables.SetUpdateRate(1.0f);
    tunables.SetBounce(0.0f);
}

TEST(SimVisParticleTunablesTest, TheRulesSetProgramWideValuesThroughTheInterface)
{
    SimVisParticleTunables tunables;
    // The setters are reached through the interface and the results read through the class's
    // static getters, which shows that the values do not live in one object.
    ParticleTunablesInterface& rules = tunables;
    rules.SetGravity(9.5f);
    rules.SetUpdateRate(4.0f);
    rules.SetBounce(0.3f);
    EXPECT_EQ(SimVisParticleTunables::GetGravity(), 9.5f);
    // The step is the reciprocal of the rate: a rate of 4 gives 1 / 4 = 0.25, which a float holds
    // exactly, so exact comparison works.
    EXPECT_EQ(SimVisParticleTunables::GetUpdateStep(), 0.25f);
    EXPECT_EQ(SimVisParticleTunables::GetBounce(), 0.3f);
    // Another game's object sees the same values.
    EXPECT_EQ(SimVisParticleTunables().GetGravity(), 9.5f);
    RestoreThrownBodyDefaults();
}

TEST(SimVisParticleTunablesTest, RatesGivingNoFiniteStepAreRefused)
{
    SimVisParticleTunables tunables;
    // A good rate first, giving a step of 1 / 8 = 0.125. A refused rate then shows as this step
    // staying in place.
    tunables.SetUpdateRate(8.0f);
    // The reciprocals would be infinite for 0, negative for -2, zero for infinity and NaN for NaN;
    // none of them is a step that can move time forward.
    for (float rate : {0.0f, -2.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(rate);
        tunables.SetUpdateRate(rate);
        EXPECT_EQ(SimVisParticleTunables::GetUpdateStep(), 0.125f);
    }
    RestoreThrownBodyDefaults();
}

TEST(SimVisEntityMeleeTest, BeginAndEndPairTheAnimators)
{
    EntityBlueprint blueprint{1, "marine"};
    Entity a{1, &blueprint};
    Entity b{2, &blueprint};
    SimVisAnimator animatorA(a, nullptr);
    SimVisAnimator animatorB(b, nullptr);
    // It stands for the same entity as animatorB, so the melee code has to tell the two apart by
    // the kind of animator, not by the entity.
    EntityAnimator plain(b); // not the visuals' own

    SimVisEntityMelee melee;
    EntityMeleeInterface& simulation = melee;
    // A count other than zero, so that the reset made by BeginMelee can be seen.
    animatorA.SetMeleeWinsInARow(3);
    simulation.BeginMelee(&animatorA, &animatorB);
    EXPECT_EQ(animatorA.GetMeleeOpponent(), &animatorB);
    EXPECT_EQ(animatorA.GetMeleeWinsInARow(), 0);
    EXPECT_EQ(animatorB.GetMeleeOpponent(), nullptr); // the simulation begins each side itself
    // An opponent of another kind does not leave the old pairing standing: animatorB is replaced
    // by null.
    simulation.BeginMelee(&animatorA, &plain);
    EXPECT_EQ(animatorA.GetMeleeOpponent(), nullptr);
    // Gives animatorB an opponent of its own first; without this the null check after EndMelee
    // would pass even if nothing had been cleared.
    simulation.BeginMelee(&animatorB, &animatorA);
    simulation.EndMelee(&animatorB);
    EXPECT_EQ(animatorB.GetMeleeOpponent(), nullptr);
    simulation.BeginMelee(nullptr, &animatorA); // ignored
    simulation.EndMelee(&plain);
}

// A started effect that notes the commands it hears and answers as a real
// one would.
struct NotedControl {
    // A pointer, so that copies of the control held by the animator write to the test's own
    // vector. The vector must be alive whenever a command is sent.
    std::vector<int32_t>* heard;
    bool endsOnPoll = false;

    bool operator()(int32_t command) const
    {
        // Noted before the answer is chosen, so a stop is recorded as well.
        heard->push_back(command);
        // The answer tells whether the effect is still running. A stop ends it at once, a poll
        // ends it if endsOnPoll is set, and other commands leave it running.
        if (command == SimVisTerrainAnimator::Control_Stop) return false;
        return !(command == SimVisTerrainAnimator::Control_Poll && endsOnPoll);
    }
};

TEST(SimVisTerrainAnimatorTest, TerrainObjectsAreNumberedAndControlled)
{
    SimVisTerrainAnimator animator;
    TerrainAnimatorInterface& rules = animator;
    // Zero is the answer for "no object", which is why real ids start at 1.
    EXPECT_EQ(rules.CreateAt("", Math::Matrix43f::Identity()), 0u);
    // No event file database: no file starts anything, so no object is made.
    EXPECT_EQ(rules.CreateAtPosition("fx/crater", Math::Vector3f(1.0f, 0.0f, 2.0f)), 0u);
    EXPECT_EQ(rules.CreateWith("fx/beam", Math::Vector3f(), Math::Vector3f(1.0f, 0.0f, 0.0f)), 0u);
    // An empty list of controls counts as a failed creation too.
    EXPECT_EQ(animator.AddObject({}), 0u);

    std::vector<int32_t> first;
    std::vector<int32_t> second;
    const uint32_t id = animator.AddObject({NotedControl{&first}, NotedControl{&second}});
    EXPECT_EQ(id, 1u); // failed creations used no id
    rules.Show(id, false);
    rules.Show(id, true);
    rules.Show(0, false);
    rules.Show(7, false);
    rules.Remove(id);
    // Hiding sends 1, showing sends 0 and removing sends 2, in the order of the calls. The calls
    // for ids 0 and 7 name no object and add nothing.
    EXPECT_EQ(first, (std::vector<int32_t>{1, 0, 2}));
    // Each command goes to both controls of the object, not just to the first.
    EXPECT_EQ(second, first);
    EXPECT_FALSE(animator.HasObject(id));
    rules.Remove(id); // gone: nothing
    EXPECT_EQ(first.size(), 3u);

    // Ids grow across removals.
    EXPECT_EQ(animator.AddObject({NotedControl{&first}}), 2u);
    EXPECT_EQ(animator.GetObjectCount(), 1u);
}

TEST(SimVisTerrainAnimatorTest, GroupItemsFollowSquadEntityOrPosition)
{
    SimVisTerrainAnimator animator;
    TerrainAnimatorInterface& rules = animator;
    // For items 0 means failure, although 0 is also a valid group id, as the next lines show.
    EXPECT_EQ(rules.AddToGroup(0, nullptr, nullptr, nullptr, 1.0f, 0.0f, 1.0f), 0u); // no group yet
    const uint32_t red = rules.CreateGroup(0xFFFF0000u);
    const uint32_t blue = rules.CreateGroup(0xFF0000FFu);
    EXPECT_EQ(red, 0u);
    EXPECT_EQ(blue, 1u);
    // With groups 0 and 1 made, 2 is the first id past the end.
    EXPECT_EQ(rules.AddToGroup(2, nullptr, nullptr, nullptr, 1.0f, 0.0f, 1.0f), 0u);

    EntityBlueprint blueprint{1, "marine"};
    Entity entity{40, &blueprint};
    Squad squad{77, nullptr};
    const Math::Vector3f spot(5.0f, 0.0f, 6.0f);
    // All three anchors are given at once: the squad wins over the entity, and the entity over the
    // position. With none given the item sits at the origin.
    const uint32_t both = rules.AddToGroup(red, &squad, &entity, &spot, 3.0f, 0.5f, 1.5f);
    const uint32_t onEntity = rules.AddToGroup(blue, nullptr, &entity, &spot, 2.0f, 0.0f, 6.0f);
    const uint32_t atSpot = rules.AddToGroup(red, nullptr, nullptr, &spot, 1.0f, 0.0f, 6.0f);
    const uint32_t atOrigin = rules.AddToGroup(red, nullptr, nullptr, nullptr, 1.0f, 0.0f, 6.0f);
    EXPECT_EQ(both, 1u); // the failed additions used no id
    // Item ids run on across groups: blue's first item gets 2 because red's already took 1.
    EXPECT_EQ(onEntity, 2u);
    EXPECT_EQ(atSpot, 3u);

    const auto* item = animator.FindGroupItem(red, both);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isSquad);
    EXPECT_EQ(item->squadId, 77u);
    // The entity was passed as well, but the item is marked for the winning anchor alone.
    EXPECT_FALSE(item->isEntity);
    EXPECT_EQ(item->radius, 3.0f);
    EXPECT_EQ(item->endAngle, 1.5f);
    item = animator.FindGroupItem(blue, onEntity);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isEntity);
    EXPECT_EQ(item->entityId, 40u);
    EXPECT_EQ(animator.FindGroupItem(red, atSpot)->position.z, 6.0f);
    EXPECT_EQ(animator.FindGroupItem(red, atOrigin)->position.x, 0.0f);

    rules.RemoveFromGroup(red, onEntity); // right id, wrong group
    EXPECT_NE(animator.FindGroupItem(blue, onEntity), nullptr);
    rules.RemoveFromGroup(blue, onEntity);
    EXPECT_EQ(animator.GetGroupItemCount(blue), 0u);
    // Red still holds three items here: the squad's, the one at the spot and the one at the
    // origin.
    rules.ClearGroup(red);
    EXPECT_EQ(animator.GetGroupItemCount(red), 0u);
    EXPECT_EQ(animator.GetGroupCount(), 2u); // emptied, not removed
    EXPECT_EQ(animator.GetGroupColour(red), 0xFFFF0000u);
}

TEST(SimVisTerrainAnimatorTest, BoxRecordsAreNumberedFromOne)
{
    SimVisTerrainAnimator animator;
    TerrainAnimatorInterface& rules = animator;
    MathPrim::OBBf box;
    box.extents = Math::Vector3f(1.0f, 2.0f, 3.0f);
    EXPECT_EQ(rules.AddRecord(box, 0x80FF0000u, 0xFFFFFFFFu), 1u);
    EXPECT_EQ(rules.AddRecord(box, 0u, 0u), 2u);
    // Stops the test on null, since the lines below read through the pointer.
    ASSERT_NE(animator.FindRecord(1), nullptr);
    EXPECT_EQ(animator.FindRecord(1)->faceColour, 0x80FF0000u);
    EXPECT_EQ(animator.FindRecord(1)->box.extents.y, 2.0f);
    // The answer is 1 when a record was removed and 0 when there was none by that number, so
    // removing record 1 a second time gives 0.
    EXPECT_EQ(rules.RemoveRecord(0), 0u);
    EXPECT_EQ(rules.RemoveRecord(1), 1u);
    EXPECT_EQ(rules.RemoveRecord(1), 0u);
    rules.ClearRecords();
    EXPECT_EQ(animator.GetRecordCount(), 0u);
    // Clearing does not restart the numbering: after 1 and 2 comes 3, so an old number cannot come
    // to mean a new record.
    EXPECT_EQ(rules.AddRecord(box, 0u, 0u), 3u);
}

// Each manager exists from its Create to its Destroy only, and a second
// Create keeps the first.
TEST(SimVisManagersTest, InstancesLiveFromCreateToDestroy)
{
    // Closures give three unrelated calls one shape, including the shadow manager's Create with
    // its two arguments, and the untyped pointer lets one loop compare all the instances.
    struct Manager {
        const char* name;
        std::function<bool()> create;
        std::function<void()> destroy;
        std::function<const void*()> instance;
    };
    const Manager managers[] = {
        {"ghosts", [] { return GhostManager::Create(); }, [] { GhostManager::Destroy(); },
         [] { return static_cast<const void*>(GhostManager::Instance()); }},
        {"bodies", [] { return PersistentBodyManager::Create(); }, [] { PersistentBodyManager::Destroy(); },
         [] { return static_cast<const void*>(PersistentBodyManager::Instance()); }},
        {"shadows", [] { return EntityShadowManager::Create(true, false); }, [] { EntityShadowManager::Destroy(); },
         [] { return static_cast<const void*>(EntityShadowManager::Instance()); }},
    };
    for (const Manager& m : managers) {
        SCOPED_TRACE(m.name);
        // Holds only if earlier tests destroyed the managers they created.
        EXPECT_EQ(m.instance(), nullptr);
        EXPECT_TRUE(m.create());
        const void* first = m.instance();
        EXPECT_NE(first, nullptr);
        // A refused Create answers false; the address kept in first then proves that the instance
        // was not swapped for a new one.
        EXPECT_FALSE(m.create());
        EXPECT_EQ(m.instance(), first);
        m.destroy();
        EXPECT_EQ(m.instance(), nullptr);
        m.destroy(); // none: nothing
    }
}

TEST(SimVisManagersTest, PersistentBodyLevels)
{
    struct Level {
        int32_t level;
        uint32_t limit;
        float hidden;
        bool decals;
    };
    // Levels outside 1 to 3 come after level 3 on purpose: their zeros show that the settings are
    // cleared, not left over from the level before.
    const Level levels[] = {
        {1, 100, 160.0f, false}, {2, 500, 600.0f, true}, {3, 2000, std::numeric_limits<float>::max(), true},
        {0, 0, 0.0f, false},     {4, 0, 0.0f, false},    {-1, 0, 0.0f, false},
    };
    ASSERT_TRUE(PersistentBodyManager::Create());
    PersistentBodyManager& bodies = *PersistentBodyManager::Instance();
    EXPECT_EQ(bodies.GetLimit(), 0u); // keeps none until a level is set
    for (const Level& l : levels) {
        SCOPED_TRACE(l.level);
        bodies.SetLevel(l.level);
        EXPECT_EQ(bodies.GetLimit(), l.limit);
        // Level 3 expects the largest finite float, so no finite hidden time can exceed the limit.
        EXPECT_EQ(bodies.GetMaxHiddenTime(), l.hidden);
        EXPECT_EQ(bodies.GetKeepDecals(), l.decals);
    }
    PersistentBodyManager::Destroy();
}

TEST(SimVisManagersTest, ShadowSettings)
{
    ASSERT_TRUE(EntityShadowManager::Create(false, true));
    EntityShadowManager& shadows = *EntityShadowManager::Instance();
    EXPECT_FALSE(shadows.AreBlobsEnabled());
    EXPECT_TRUE(shadows.AreMapsEnabled());
    // The target size depends on the maps switch, the second argument of Create: 256 with maps on,
    // and 1 further down with maps off.
    EXPECT_EQ(shadows.GetTargetSize(), 256u);
    EXPECT_EQ(shadows.GetShadowStrength(), 255);
    // Create refuses while an instance exists, so the other settings need a Destroy first. The
    // shadows reference must not be used after this.
    EntityShadowManager::Destroy();
    ASSERT_TRUE(EntityShadowManager::Create(true, false));
    EXPECT_EQ(EntityShadowManager::Instance()->GetTargetSize(), 1u);
    EntityShadowManager::Destroy();

    ASSERT_TRUE(GhostManager::Create());
    EXPECT_EQ(GhostManager::Instance()->GetGhostCount(), 0u);
    GhostManager::Destroy();
}

} // namespace
