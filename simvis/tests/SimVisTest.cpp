// The simulation visuals' animator nodes and the animators' pool.
#include "Engine/Debug/Debug.h"
#include "Engine/Memory/MemoryPool.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/World.h"
#include "simvis/SimVis.h"
#include "simvis/SimVisAnimator.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Checks how the visuals' nodes and the entities' animators share ownership: an entity owns its
// animator, while a node in the visuals only refers to it. A test gives an entity an animator,
// files it as dynamic or static, then removes one side and looks at the node counts and at the
// pool's live allocations. Taking away a node must leave the animator alive, whereas deleting an
// animator must take its node along. The visuals are one global instance, created before each test
// and destroyed after it, so filing works only in between.
class SimVisTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SimVis::Create(false)); }
    void TearDown() override { SimVis::Destroy(); }

    // Counts live allocations in the pool found by name, and gives 0 if there is no such pool.
    // Tests compare against a count taken at their start, so only differences matter.
    static size_t LiveAnimators()
    {
        MemoryPool* pool = MemoryPoolFind("SimVisAnimatorMem");
        return pool ? pool->GetStats().liveAllocations : 0;
    }
    // Gives the entity its animator and files it.
    static void Add(Entity& entity, bool dynamics, bool interpolate = false, bool stays = false)
    {
        // The animator has to be set first: filing an entity that has none is fatal.
        entity.SetAnimator(std::make_unique<SimVisAnimator>(entity, nullptr));
        SimVis::Instance()->AddAnimator(entity, dynamics, interpolate, stays);
    }

    // Declared before the entities that point to it, so it is destroyed after them.
    EntityBlueprint m_tree{1, "tree"};
    Entity m_unit{1000, &m_tree};
    Entity m_rock{1001, &m_tree};
};

TEST_F(SimVisTest, NodesAreFiledByDynamicsAndReferToTheEntitysAnimator)
{
    const size_t before = LiveAnimators();
    Add(m_unit, true, true, false);
    Add(m_rock, false, true, true);
    EXPECT_EQ(LiveAnimators(), before + 2);
    SimVis& vis = *SimVis::Instance();
    EXPECT_EQ(vis.GetDynamicCount(), 1u);
    EXPECT_EQ(vis.GetStaticCount(), 1u);
    const SimVis::AnimatorNode* unit = vis.FindNode(m_unit);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(&unit->GetAnimator(), m_unit.GetAnimator());
    EXPECT_EQ(unit->GetAnimator().GetCreationMark(), 1);
    EXPECT_TRUE(unit->GetInterpolate());
    EXPECT_FALSE(unit->GetAnimator().IsStatic());
    const SimVis::AnimatorNode* rock = vis.FindNode(m_rock);
    ASSERT_NE(rock, nullptr);
    EXPECT_TRUE(rock->IsStatic());
    EXPECT_FALSE(rock->GetInterpolate()); // only moving nodes interpolate
    EXPECT_TRUE(rock->GetStaysOnceSeen());

    // Removing the node leaves the animator with its entity; so does
    // deleting the visuals.
    vis.RemoveAnimator(m_rock);
    EXPECT_EQ(vis.FindNode(m_rock), nullptr);
    EXPECT_EQ(vis.GetStaticCount(), 0u);
    EXPECT_NE(m_rock.GetAnimator(), nullptr);
    // The fixture's teardown calls this again, so destroying must also work with no instance left.
    SimVis::Destroy();
    EXPECT_EQ(SimVis::Instance(), nullptr);
    EXPECT_EQ(LiveAnimators(), before + 2);
    m_rock.SetAnimator(nullptr);
    m_unit.SetAnimator(nullptr);
    EXPECT_EQ(LiveAnimators(), before);
}

TEST_F(SimVisTest, AnAnimatorDeletedWithItsEntityLeavesNoNode)
{
    const size_t before = LiveAnimators();
    World world;
    for (uint32_t id : {2000u, 2001u, 2002u}) {
        ASSERT_TRUE(world.AddEntity(std::make_unique<Entity>(id, &m_tree)));
        // Only 2001 is static; with the unit added below, that makes three dynamic nodes and one
        // static.
        Add(*world.GetEntity(id), id != 2001u);
    }
    Add(m_unit, true);
    EXPECT_EQ(SimVis::Instance()->GetDynamicCount(), 3u);
    EXPECT_TRUE(world.DestroyEntity(2000));
    EXPECT_EQ(SimVis::Instance()->GetDynamicCount(), 2u);
    world.Simulate(); // animators of the living entities are updated without trouble
    EXPECT_FALSE(world.DestroyEntity(2000));

    // Replacing an entity's animator drops the old one's node too.
    m_unit.SetAnimator(std::make_unique<SimVisAnimator>(m_unit, nullptr));
    // The new animator has not been filed yet, so the dynamic count falls from 2 to 1 until it is
    // added.
    EXPECT_EQ(SimVis::Instance()->FindNode(m_unit), nullptr);
    EXPECT_EQ(SimVis::Instance()->GetDynamicCount(), 1u);
    SimVis::Instance()->AddAnimator(m_unit, true, false, false);
    EXPECT_EQ(SimVis::Instance()->GetDynamicCount(), 2u);
    m_unit.SetAnimator(nullptr);
    // What remains are the animators of 2001 (static) and 2002 (dynamic), both owned by the world.
    EXPECT_EQ(LiveAnimators(), before + 2);
    EXPECT_EQ(SimVis::Instance()->GetDynamicCount(), 1u);
    EXPECT_EQ(SimVis::Instance()->GetStaticCount(), 1u);
}

TEST_F(SimVisTest, RemovingAnEntityWithoutAnimatorIsFatal)
{
    Add(m_unit, true);
    // Caught by hand because the message is checked too: it carries the blueprint's name and the
    // entity's id.
    try {
        SimVis::Instance()->RemoveAnimator(m_rock);
        ADD_FAILURE() << "no fatal";
    } catch (const db::FatalError& e) {
        EXPECT_STREQ(e.what(), "Unable to delete animator for entity 'tree' (1001)!");
    }
    EXPECT_EQ(SimVis::Instance()->GetDynamicCount(), 1u); // nothing else was touched
    SimVis::Instance()->RemoveAnimator(m_unit);
    // The unit still has its animator here, but without a node a second removal is fatal as well.
    EXPECT_THROW(SimVis::Instance()->RemoveAnimator(m_unit), db::FatalError);
}

TEST_F(SimVisTest, AnEntityHasOneNodeAndOnlyItsOwnAnimator)
{
    const size_t before = LiveAnimators();
    Add(m_unit, true);
    SimVis::Instance()->AddAnimator(m_unit, false, false, false); // filed again: the node is replaced
    EXPECT_EQ(SimVis::Instance()->GetDynamicCount(), 0u);
    EXPECT_EQ(SimVis::Instance()->GetStaticCount(), 1u);
    EXPECT_EQ(LiveAnimators(), before + 1);
    // No animator, or one made for another entity.
    EXPECT_THROW(SimVis::Instance()->AddAnimator(m_rock, true, false, false), db::FatalError);
    // The rock accepts an animator built for the unit; the mismatch is only caught on filing, and
    // the unit's own node stays.
    m_rock.SetAnimator(std::make_unique<SimVisAnimator>(m_unit, nullptr));
    EXPECT_THROW(SimVis::Instance()->AddAnimator(m_rock, true, false, false), db::FatalError);
    EXPECT_EQ(SimVis::Instance()->GetStaticCount(), 1u);
}

// An animator whose construction fails hands its memory back to the pool.
class ThrowingAnimator : public SimVisAnimator {
public:
    // The base is fully built when this throws, so its destructor runs before the memory is
    // released.
    explicit ThrowingAnimator(Entity& entity) : SimVisAnimator(entity, nullptr) { throw std::runtime_error("no"); }
};

TEST_F(SimVisTest, FailedConstructionReturnsThePoolMemory)
{
    const size_t before = LiveAnimators();
    EXPECT_THROW((void)std::make_unique<ThrowingAnimator>(m_unit), std::runtime_error);
    EXPECT_EQ(LiveAnimators(), before);
}

} // namespace
