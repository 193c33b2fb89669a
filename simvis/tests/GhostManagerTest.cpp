// Fog-of-war ghosts: their life cycle as the simulation drives it (create,
// show, hide, state bits, destroy through handles), snapshots, and what the
// per-frame update lists.
#include "simvis/GhostManager.h"

#include "math/CameraDesc.h"
#include "simvis/tests/FrozenModelFixture.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

// The fixture gives each test a new ghost manager, and the tests then act as the simulation does:
// they create a ghost for an entity, show or hide it through a handle, and call Update. Update is
// the step that carries out queued deletions and rebuilds the list of visible ghosts, so results
// are mostly read after it. The same manager is also the list that picking reads, through a global
// pointer which has to be cleared when the manager goes. The later tests swap that list for a
// counting one, and hook shader application to see which variant a ghost is drawn in.
class GhostTest : public FrozenModelTest {
protected:
    void SetUp() override
    {
        FrozenModelTest::SetUp();
        ASSERT_TRUE(GhostManager::Create());
        ghosts = GhostManager::Instance();
    }
    void TearDown() override
    {
        GhostManager::Destroy();
        // Destroying the manager must also take it off as picking's list, or the global pointer
        // would be left on a deleted object.
        EXPECT_EQ(GetPickGhostList(), nullptr);
        FrozenModelTest::TearDown();
    }
    // Searches by address without touching the ghost itself. The answer dates from the last
    // Update, since that is where the list is built.
    bool Listed(const GhostManager::Ghost* ghost) const
    {
        const auto& visible = ghosts->GetVisibleGhosts();
        return std::find(visible.begin(), visible.end(), ghost) != visible.end();
    }

    // A test that destroys and recreates the manager must set this again, because the old pointer
    // is then dangling.
    GhostManager* ghosts = nullptr;
    // Wide enough to hold every position used here, so that with this view the listing depends on
    // a ghost's state alone.
    const Frustum everywhere = XStrip(-1e6f, 1e6f);
};

// Steps of the simulation on one ghost, and whether it is listed (drawn)
// after the next update.
TEST_F(GhostTest, LifeCycleTable)
{
    enum Step { Show, Hide, Wait8 };
    struct Row {
        const char* name;
        std::vector<Step> steps;
        bool listed;
    };
    // The rows with bit 0x8 show its rule: a show does not list the ghost until it has been hidden
    // once. The hide counts whether or not a show came before it, so both {Wait8, Show, Hide,
    // Show} and {Wait8, Hide, Show} end up listed.
    const Row rows[] = {
        {"created, never shown", {}, false},
        {"shown", {Show}, true},
        {"shown, hidden", {Show, Hide}, false},
        {"shown, hidden, shown", {Show, Hide, Show}, true},
        {"bit 0x8, shown", {Wait8, Show}, false},
        {"bit 0x8, shown, hidden, shown", {Wait8, Show, Hide, Show}, true},
        {"bit 0x8, hidden, shown", {Wait8, Hide, Show}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Entity& entity = MakeEntity(0.0f, 0.0f);
        GhostManager::Ghost* ghost = ghosts->CreateGhost(&entity);
        ASSERT_NE(ghost, nullptr);
        EXPECT_EQ(ghost->GetState(), 4);
        for (Step step : row.steps) {
            if (step == Show) ghosts->UpdateGhost(&entity, &ghost);
            if (step == Hide) ghosts->HideGhost(ghost);
            if (step == Wait8) ghosts->SetGhostState(ghost, GhostManager::Ghost::kStateWaitForHide);
        }
        ghosts->Update(everywhere);
        EXPECT_EQ(Listed(ghost), row.listed);
        EXPECT_EQ(ghost->IsSeen(), row.listed);
        // DestroyGhost clears the handle at once but only queues the ghost. The Update that
        // follows deletes it, which leaves the manager empty for the next row.
        ghosts->DestroyGhost(&ghost);
        EXPECT_EQ(ghost, nullptr);
        ghosts->Update(everywhere);
        EXPECT_EQ(ghosts->GetGhostCount(), 0u);
    }
}

TEST_F(GhostTest, ShowingAgainKeepsTheSnapshotShowingAfterAHideTakesAFreshOne)
{
    Entity& entity = MakeEntity(1.0f, 2.0f);
    GhostManager::Ghost* ghost = ghosts->CreateGhost(&entity);
    ghosts->UpdateGhost(&entity, &ghost);
    EXPECT_EQ(ghosts->GetGhostTransform(ghost).GetTranslation().x, 1.0f);
    // The first show has taken the snapshot, so the second show below finds nothing to take,
    // although the entity has moved from x = 1 to x = 30 in between.
    EXPECT_FALSE(ghost->NeedsSnapshot());
    MoveTo(entity, 30.0f, 2.0f);
    ghosts->UpdateGhost(&entity, &ghost);
    EXPECT_EQ(ghost->GetTransform().GetTranslation().x, 1.0f) << "still shown: the old look";
    EXPECT_EQ(ghost->GetOBB().centre.x, 1.0f);
    ghosts->HideGhost(ghost);
    EXPECT_TRUE(ghost->WasHiddenOnce());
    // The hide in between is what makes this show copy the entity again; transform and box are
    // both renewed, so they stay in step.
    ghosts->UpdateGhost(&entity, &ghost);
    EXPECT_EQ(ghost->GetTransform().GetTranslation().x, 30.0f);
    EXPECT_EQ(ghost->GetOBB().centre.x, 30.0f);
}

TEST_F(GhostTest, TheGhostHoldsItsModelAndGivesTheEntityOnlyWithBitOne)
{
    // Counted before the entity is made, so the rise by exactly one further down belongs to the
    // ghost and not to the entity.
    const uint32_t refs = ModelRefs();
    Entity& entity = MakeEntity(0.0f, 0.0f);
    GhostManager::Ghost* ghost = ghosts->CreateGhost(&entity);
    EXPECT_EQ(ModelRefs(), refs + 1);
    EXPECT_EQ(ghost->GetEntity(), nullptr);
    // Setting the state replaces the old value and does not add bits to it: a new ghost has state
    // 4, and 1 is read back here, not 5.
    ghosts->SetGhostState(ghost, GhostManager::Ghost::kStateEntity);
    EXPECT_EQ(ghosts->GetGhostState(ghost), 1);
    EXPECT_EQ(ghost->GetEntity(), &entity);
    // The state bit is still set after this, yet GetEntity gives null: the bit permits the answer,
    // but the link itself is gone.
    ghost->ForgetEntity();
    EXPECT_EQ(ghost->GetEntity(), nullptr);
    GhostInterface::Colour colour;
    colour.r = 10;
    ghosts->SetGhostColour(ghost, colour);
    EXPECT_EQ(ghosts->GetGhostColourRef(ghost).r, 10);
    EXPECT_EQ(ghosts->GetGhostColourRef(ghost).a, 255);
    GhostManager::Destroy();
    EXPECT_EQ(ModelRefs(), refs) << "deleting the manager deletes its ghosts";
    // The fixture's pointer still names the deleted manager, so a new one is created and fetched
    // before TearDown runs.
    ASSERT_TRUE(GhostManager::Create());
    ghosts = GhostManager::Instance();
}

TEST_F(GhostTest, AQueuedGhostStaysUntilTheNextUpdateAndCopiesOfItsHandleDeleteItOnce)
{
    Entity& entity = MakeEntity(0.0f, 0.0f);
    GhostManager::Ghost* first = ghosts->CreateGhost(&entity);
    GhostManager::Ghost* second = ghosts->CreateGhost(&entity);
    GhostManager::Ghost* third = ghosts->CreateGhost(&entity);
    // The loop variable is a copy of each handle, so UpdateGhost is given the address of that copy
    // and not of first, second or third.
    for (GhostManager::Ghost* ghost : {first, second, third}) ghosts->UpdateGhost(&entity, &ghost);
    ghosts->Update(everywhere);
    // Destroying through first clears first alone. This copy still points at the ghost, so the
    // manager has to notice the second request or it would delete the ghost twice.
    GhostManager::Ghost* copy = first;
    ghosts->DestroyGhost(&first);
    ghosts->DestroyGhost(&copy);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(ghosts->GetGhostsToDelete().size(), 1u) << "queued once";
    EXPECT_EQ(ghosts->GetGhostCount(), 3u);
    EXPECT_EQ(ghosts->GetVisibleCount(), 3u) << "still drawn until the update";
    ghosts->Update(everywhere);
    // The slots were {first, second, third}. Slot 0 is freed and filled from the end, which gives
    // {third, second}, so the order of creation is not kept.
    ASSERT_EQ(ghosts->GetGhostCount(), 2u);
    // The last ghost took the freed slot.
    EXPECT_EQ(ghosts->GetGhosts()[0], third);
    EXPECT_EQ(ghosts->GetGhosts()[1], second);
    EXPECT_TRUE(ghosts->GetGhostsToDelete().empty());
}

TEST_F(GhostTest, NullHandlesChangeNothing)
{
    GhostManager::Ghost* none = nullptr;
    ghosts->DestroyGhost(&none);
    // Both kinds of null are covered: above, the address of a handle that is null; here, no handle
    // at all.
    ghosts->DestroyGhost(nullptr);
    ghosts->HideGhost(nullptr);
    ghosts->UpdateGhost(nullptr, &none);
    ghosts->SetGhostState(nullptr, 8);
    EXPECT_EQ(ghosts->GetGhostState(nullptr), 0);
    EXPECT_TRUE(ghosts->GetGhostsToDelete().empty());
    EXPECT_EQ(ghosts->CreateGhost(nullptr), nullptr);
    Entity bare(99, nullptr);
    EXPECT_EQ(ghosts->CreateGhost(&bare), nullptr) << "no visual to remember";
    EXPECT_EQ(ghosts->GetGhostCount(), 0u);
}

TEST_F(GhostTest, OnlyGhostsInTheViewVolumeAreListed)
{
    Entity& near = MakeEntity(0.0f, 0.0f);
    Entity& far = MakeEntity(100.0f, 0.0f);
    GhostManager::Ghost* a = ghosts->CreateGhost(&near);
    GhostManager::Ghost* b = ghosts->CreateGhost(&far);
    ghosts->UpdateGhost(&near, &a);
    ghosts->UpdateGhost(&far, &b);
    // The strip spans x from -10 to 10, so the ghost at 0 is inside it and the one at 100 is
    // outside. Both were shown, so the view alone decides.
    ghosts->Update(XStrip(-10.0f, 10.0f));
    EXPECT_TRUE(a->IsInView());
    EXPECT_FALSE(b->IsInView());
    ASSERT_EQ(ghosts->GetVisibleCount(), 1u);
    EXPECT_EQ(ghosts->GetVisibleGhosts()[0], a);
    // Picking reads the ghosts in view.
    ASSERT_EQ(GetPickGhostList(), ghosts);
    ASSERT_EQ(ghosts->GetPickGhostCount(), 1u);
    const PickGhostEntry& entry = ghosts->GetPickGhost(0);
    EXPECT_TRUE(entry.IsPickable());
    EXPECT_STREQ(entry.blueprintName, "");
    EXPECT_EQ(entry.entityId, 0u) << "state bit 0x1 is clear";
    EXPECT_EQ(entry.box.centre.x, 0.0f);
    EXPECT_EQ(entry.footprint.axis[0].x, 1.0f);
    // Drawing without a device or a terrain changes nothing.
    ghosts->Render(nullptr);
    EXPECT_EQ(ghosts->GetGhostCount(), 2u);
}

// Picking's list of ghosts, counting the passes of a pick (each pass asks
// for the count once).
class CountingGhostList final : public PickGhostList {
public:
    // Keeps a reference, so the wrapped list must outlive this object.
    explicit CountingGhostList(const PickGhostList& list) : m_list(list) {}
    size_t GetPickGhostCount() const override
    {
        ++passes;
        return m_list.GetPickGhostCount();
    }
    const PickGhostEntry& GetPickGhost(size_t index) const override { return m_list.GetPickGhost(index); }
    // Mutable because the count goes up inside a const method of the interface.
    mutable int passes = 0;

private:
    const PickGhostList& m_list;
};

// A blueprint's selection sloppiness is the ghost's pick allowance, held
// to a few units: a ghost far beside the cursor with a huge allowance
// neither widens the search for ever nor is found from afar.
TEST_F(GhostTest, AGhostsPickAllowanceIsBoundedSoPickingEndsAfterAFewPasses)
{
    struct Case {
        const char* name;
        float sloppiness;
        float allowance;
    };
    const Case cases[] = {
        {"small, kept", 1.5f, 1.5f},
        {"huge, held", 1000.0f, GhostManager::kMaxPickAllowance},
        {"infinite, held", std::numeric_limits<float>::infinity(), GhostManager::kMaxPickAllowance},
        {"negative, kept: never widened", -3.0f, -3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 500 units to the side of the ray through the middle of the view.
        Entity& entity = MakeEntity(500.0f, 20.0f, {{"selection_sloppiness", c.sloppiness}});
        GhostManager::Ghost* ghost = ghosts->CreateGhost(&entity);
        ghosts->UpdateGhost(&entity, &ghost);
        ghosts->Update(everywhere);
        ASSERT_EQ(ghosts->GetPickGhostCount(), 1u);
        EXPECT_EQ(ghosts->GetPickGhost(0).expansionAllowance, c.allowance);

        CountingGhostList counting(*ghosts);
        SetPickGhostList(&counting);
        const PickGhostEntry* picked = PickGhost(nullptr, CameraDesc(), Math::Vector2f(0.5f, 0.5f), true);
        // The manager is put back before counting goes out of scope; otherwise picking would keep
        // a pointer to a dead local.
        SetPickGhostList(ghosts);
        EXPECT_EQ(picked, nullptr);
        // The unwidened pass, one a quarter unit further up to the bound,
        // and the one that finds no ghost left to widen for.
        EXPECT_LE(counting.passes, static_cast<int>(GhostManager::kMaxPickAllowance / 0.25f) + 2);
        ghosts->DestroyGhost(&ghost);
        ghosts->Update(everywhere);
    }
}

// The ghost draws in the variant of the team colour it remembers; the
// plain variant is active again after the pass.
TEST_F(GhostTest, GhostsDrawInTheirTeamColourVariant)
{
    GiveModelAMaterial();
    const FrozenTeamColours colours;
    struct Row {
        const char* name;
        int32_t teamColour;
        const SimVisPlayerRelations* relations;
        int32_t variant;
    };
    const Row rows[] = {
        {"a known team colour", 5, &colours, 2},
        {"an unknown team colour", 7, &colours, -1},
        {"no relations", 5, nullptr, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Entity& entity = MakeEntity(0.0f, 0.0f);
        // Stored before the ghost is created, so that the ghost can remember it.
        AnimatorOf(entity).SetStoredInt(row.teamColour);
        GhostManager::Ghost* ghost = ghosts->CreateGhost(&entity);
        ghosts->UpdateGhost(&entity, &ghost);
        ghosts->Update(everywhere);
        // 3 is a value no row expects, so a pass that failed to choose a variant, or to reset it
        // afterwards, would show.
        ShaderImp::SetActiveVariant(3);
        FrozenVariantsSeen().clear();
        ShaderImp::SetApplyHook(&NoteFrozenVariant);
        ghosts->Render(nullptr, row.relations, nullptr);
        ShaderImp::SetApplyHook(nullptr);
        // The braces make a list of one element, so this also checks that the shader was applied
        // exactly once.
        EXPECT_EQ(FrozenVariantsSeen(), std::vector<int32_t>{row.variant});
        EXPECT_EQ(ShaderImp::GetActiveVariant(), -1);
        ghosts->DestroyGhost(&ghost);
        ghosts->Update(everywhere);
    }
}

} // namespace
