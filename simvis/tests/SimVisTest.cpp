// The simulation visuals' animator nodes and the animators' pool.
#include "Engine/Debug/Debug.h"
#include "Engine/Memory/MemoryPool.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Entity.h"
#include "simvis/SimVis.h"
#include "simvis/SimVisAnimator.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class SimVisTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SimVis::Create(false)); }
    void TearDown() override { SimVis::Destroy(); }

    static size_t LiveAnimators()
    {
        MemoryPool* pool = MemoryPoolFind("SimVisAnimatorMem");
        return pool ? pool->GetStats().liveAllocations : 0;
    }
    void Add(Entity& entity, bool dynamics, bool interpolate = false, bool stays = false)
    {
        SimVis::Instance()->AddAnimator(entity, std::make_unique<SimVisAnimator>(entity, nullptr), dynamics,
                                        interpolate, stays);
    }

    EntityBlueprint m_tree{1, "tree"};
    Entity m_unit{1000, &m_tree};
    Entity m_rock{1001, &m_tree};
};

TEST_F(SimVisTest, AnimatorsAreFiledByDynamicsAndFreedWithTheirNode)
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
    EXPECT_TRUE(unit->GetInterpolate());
    EXPECT_FALSE(unit->GetAnimator().IsStatic());
    const SimVis::AnimatorNode* rock = vis.FindNode(m_rock);
    ASSERT_NE(rock, nullptr);
    EXPECT_TRUE(rock->IsStatic());
    EXPECT_FALSE(rock->GetInterpolate());  // only moving nodes interpolate
    EXPECT_TRUE(rock->GetStaysOnceSeen());

    vis.RemoveAnimator(m_rock);
    EXPECT_EQ(vis.FindNode(m_rock), nullptr);
    EXPECT_EQ(vis.GetStaticCount(), 0u);
    EXPECT_EQ(LiveAnimators(), before + 1);
    SimVis::Destroy();
    EXPECT_EQ(LiveAnimators(), before);
    EXPECT_EQ(SimVis::Instance(), nullptr);
}

TEST_F(SimVisTest, RemovingAnEntityWithoutAnimatorIsFatal)
{
    Add(m_unit, true);
    try {
        SimVis::Instance()->RemoveAnimator(m_rock);
        ADD_FAILURE() << "no fatal";
    } catch (const db::FatalError& e) {
        EXPECT_STREQ(e.what(), "Unable to delete animator for entity 'tree' (1001)!");
    }
    EXPECT_EQ(SimVis::Instance()->GetDynamicCount(), 1u);  // nothing else was touched
    SimVis::Instance()->RemoveAnimator(m_unit);
    EXPECT_THROW(SimVis::Instance()->RemoveAnimator(m_unit), db::FatalError);
}

TEST_F(SimVisTest, AnEntityHasOneNodeAndOnlyItsOwnAnimator)
{
    const size_t before = LiveAnimators();
    Add(m_unit, true);
    Add(m_unit, false);  // the first node was left behind by a world that went away
    EXPECT_EQ(SimVis::Instance()->GetDynamicCount(), 0u);
    EXPECT_EQ(SimVis::Instance()->GetStaticCount(), 1u);
    EXPECT_EQ(LiveAnimators(), before + 1);
    EXPECT_THROW(SimVis::Instance()->AddAnimator(m_rock, std::make_unique<SimVisAnimator>(m_unit, nullptr), true,
                                                 false, false),
                 db::FatalError);
}

// An animator whose construction fails hands its memory back to the pool.
class ThrowingAnimator : public SimVisAnimator {
public:
    explicit ThrowingAnimator(Entity& entity) : SimVisAnimator(entity, nullptr) { throw std::runtime_error("no"); }
};

TEST_F(SimVisTest, FailedConstructionReturnsThePoolMemory)
{
    const size_t before = LiveAnimators();
    EXPECT_THROW((void)std::make_unique<ThrowingAnimator>(m_unit), std::runtime_error);
    EXPECT_EQ(LiveAnimators(), before);
}

} // namespace
