// Persistent bodies: the levels and their limits, eviction and trimming
// order, ageing out of view, the frozen copy of the entity's look, and the
// hand-over when the world strikes an entity down.
#include "simvis/PersistentBodyManager.h"

#include "Cross/RenderAnim/AnimPose.h"
#include "Cross/RenderAnim/ShaderImp.h"
#include "Simulation/DynamicDecals.h"
#include "Simulation/Terrain.h"
#include "Simulation/tests/DecalTestData.h"
#include "simvis/tests/FrozenModelFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

namespace {

// The tests add bodies for entities made by the base fixture and check which of them the manager
// keeps. The level sets how many bodies may stay and for how long out of view; adding a body or
// lowering the level enforces the number, and Update enforces the time. Update also marks the
// bodies in view and fills the list that Render draws, so it has to run before a render. The tests
// tell bodies apart by their x position, which is frozen when the body is added. Bodies hold
// references to the fixture's model, so the manager is destroyed before the base fixture is torn
// down.
class PersistentBodyTest : public FrozenModelTest {
protected:
    void SetUp() override
    {
        FrozenModelTest::SetUp();
        ASSERT_TRUE(PersistentBodyManager::Create());
        bodies = PersistentBodyManager::Instance();
    }
    void TearDown() override
    {
        PersistentBodyManager::Destroy();
        FrozenModelTest::TearDown();
    }
    // A body of a new entity at (x, 0, 0); the body's x tells bodies apart.
    PersistentBody* AddBodyAt(float x) { return bodies->AddBody(MakeEntity(x, 0.0f), false); }
    // Returns the positions in list order, so that tests can see which slot a body has moved to.
    std::vector<float> BodyXs() const
    {
        std::vector<float> xs;
        for (const PersistentBody* body : bodies->GetBodies()) xs.push_back(body->GetTransform().GetTranslation().x);
        return xs;
    }

    // Has to be fetched again after a test destroys and recreates the manager.
    PersistentBodyManager* bodies = nullptr;
};

TEST_F(PersistentBodyTest, LevelsSetLimitHiddenTimeAndDecals)
{
    struct Row {
        int32_t level;
        uint32_t limit;
        float maxHidden;
        bool keepDecals;
    };
    // Levels outside 0 to 3 act like level 0: no bodies, no time and no decals. Level 3 uses the
    // largest float as its time, which in practice means that bodies do not expire.
    const Row rows[] = {
        {0, 0, 0.0f, false},    {1, 100, 160.0f, false},
        {2, 500, 600.0f, true}, {3, 2000, std::numeric_limits<float>::max(), true},
        {4, 0, 0.0f, false},    {-1, 0, 0.0f, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.level);
        bodies->SetLevel(row.level);
        EXPECT_EQ(bodies->GetLimit(), row.limit);
        EXPECT_EQ(bodies->GetMaxHiddenTime(), row.maxHidden);
        EXPECT_EQ(bodies->GetKeepDecals(), row.keepDecals);
    }
}

TEST_F(PersistentBodyTest, LevelZeroKeepsNoBodyAndLevelOneKeepsTheLook)
{
    // No level has been set yet, so this also shows that a new manager starts out keeping no
    // bodies.
    EXPECT_EQ(AddBodyAt(1.0f), nullptr);
    EXPECT_TRUE(bodies->GetBodies().empty());

    bodies->SetLevel(1);
    Entity& entity = MakeEntity(5.0f, 7.0f);
    // Counted after the entity is made, so the difference is the body's reference alone.
    const uint32_t refsBefore = ModelRefs();
    PersistentBody* body = bodies->AddBody(entity, true);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(ModelRefs(), refsBefore + 1) << "the body holds the model";
    EXPECT_EQ(body->GetTransform().GetTranslation().x, 5.0f);
    EXPECT_EQ(body->GetTransform().GetTranslation().z, 7.0f);
    EXPECT_EQ(body->GetBox().centre.x, 5.0f);
    ASSERT_NE(body->GetPose(), nullptr);
    EXPECT_NE(body->GetPose(), AnimatorOf(entity).GetModelInstance().GetPose()) << "a copy";
    // The entity moving on (or going) leaves the body where it fell.
    MoveTo(entity, 50.0f, 0.0f);
    EXPECT_EQ(body->GetTransform().GetTranslation().x, 5.0f);
    // Clearing deletes the body, and with it goes its reference to the model.
    bodies->Clear();
    EXPECT_EQ(ModelRefs(), refsBefore);
}

TEST_F(PersistentBodyTest, AtTheLimitTheOldestGoesAndTheLastTakesItsPlace)
{
    bodies->SetLevel(1);
    // Fills the list exactly to the limit of level 1, so nothing has been evicted yet.
    for (int i = 0; i < 100; ++i) ASSERT_NE(AddBodyAt(static_cast<float>(i)), nullptr);
    ASSERT_EQ(bodies->GetBodies().size(), 100u);
    // The 101st removes body 0; body 99 moves into the first slot.
    ASSERT_NE(AddBodyAt(100.0f), nullptr);
    // The list was {0, 1, ..., 99}. Body 0 goes, 99 moves into its slot and 100 is added at the
    // end, giving {99, 1, ..., 98, 100}.
    std::vector<float> xs = BodyXs();
    ASSERT_EQ(xs.size(), 100u);
    EXPECT_EQ(xs.front(), 99.0f);
    EXPECT_EQ(xs[1], 1.0f);
    EXPECT_EQ(xs.back(), 100.0f);
    // So the next one removes body 99, and body 100 moves to the front.
    ASSERT_NE(AddBodyAt(101.0f), nullptr);
    xs = BodyXs();
    EXPECT_EQ(xs.front(), 100.0f);
    EXPECT_EQ(std::count(xs.begin(), xs.end(), 99.0f), 0);
    EXPECT_EQ(xs.back(), 101.0f);
}

TEST_F(PersistentBodyTest, LoweringTheLevelRemovesBodiesOutOfViewFirst)
{
    // Level 3 allows 2000 bodies, so all 150 fit before the level is lowered.
    bodies->SetLevel(3);
    // 150 bodies, those at x < 40 in view.
    for (int i = 0; i < 150; ++i) AddBodyAt(static_cast<float>(i));
    // The strip ends halfway between two bodies, so body 39 is in and body 40 is out.
    bodies->Update(XStrip(-0.5f, 39.5f), 0.1f);
    EXPECT_EQ(bodies->GetVisibleBodies().size(), 40u);
    // The limit drops to 100, so 50 must go; 110 bodies are out of view, which is enough to spare
    // all 40 in view.
    bodies->SetLevel(1);
    ASSERT_EQ(bodies->GetBodies().size(), 100u);
    int inView = 0;
    for (const PersistentBody* body : bodies->GetBodies()) inView += body->IsInView() ? 1 : 0;
    EXPECT_EQ(inView, 40) << "the 50 removed were all out of view";
    // The visible list is emptied by the trim, since it could otherwise still point at deleted
    // bodies. The next Update fills it again, while the bodies' own in-view marks stay as they
    // were.
    EXPECT_TRUE(bodies->GetVisibleBodies().empty());
    // Bodies in view go only when the others do not suffice.
    bodies->Trim(30);
    ASSERT_EQ(bodies->GetBodies().size(), 30u);
    for (const PersistentBody* body : bodies->GetBodies()) EXPECT_TRUE(body->IsInView());
}

TEST_F(PersistentBodyTest, BodiesOutOfViewTooLongAreRemoved)
{
    bodies->SetLevel(1);
    AddBodyAt(0.0f);  // in view
    AddBodyAt(10.0f); // never in view
    const Frustum view = XStrip(-1.0f, 1.0f);
    bodies->Update(view, 100.0f);
    bodies->Update(view, 60.0f);
    // The time is compared with "greater than", so a body exactly at the limit stays. 100 and 60
    // add up exactly in float, which makes the border testable.
    ASSERT_EQ(bodies->GetBodies().size(), 2u) << "160 s is not more than 160 s";
    EXPECT_EQ(bodies->GetBodies()[1]->GetHiddenTime(), 160.0f);
    // Age grows for a body in view as well; it is the hidden time that decides on removal.
    EXPECT_EQ(bodies->GetBodies()[0]->GetAge(), 160.0f);
    bodies->Update(view, 0.5f);
    ASSERT_EQ(bodies->GetBodies().size(), 1u);
    EXPECT_EQ(bodies->GetBodies()[0]->GetTransform().GetTranslation().x, 0.0f);
    ASSERT_EQ(bodies->GetVisibleBodies().size(), 1u);
    // At level 3 bodies only go through the limit.
    bodies->SetLevel(3);
    AddBodyAt(10.0f);
    // Five updates come to 5e30 seconds, far below the largest float of about 3.4e38, so the
    // hidden time does not pass the limit.
    for (int i = 0; i < 5; ++i) bodies->Update(view, 1e30f);
    EXPECT_EQ(bodies->GetBodies().size(), 2u);
}

TEST_F(PersistentBodyTest, RemoveBodyDeletesOnlyBodiesOfTheList)
{
    bodies->SetLevel(1);
    PersistentBody* body = AddBodyAt(1.0f);
    AddBodyAt(2.0f);
    bodies->RemoveBody(nullptr);
    EXPECT_EQ(bodies->GetBodies().size(), 2u);
    // From here on body points at deleted memory and must not be dereferenced.
    bodies->RemoveBody(body);
    ASSERT_EQ(bodies->GetBodies().size(), 1u);
    // Removed already: no longer in the list, so not deleted again (the
    // pointer is only compared).
    bodies->RemoveBody(body);
    ASSERT_EQ(bodies->GetBodies().size(), 1u);
    EXPECT_EQ(bodies->GetBodies()[0]->GetTransform().GetTranslation().x, 2.0f);
}

// With a terrain whose dynamic decals the animators' decals live in.
class PersistentBodyDecalsTest : public PersistentBodyTest {
protected:
    void SetUp() override
    {
        PersistentBodyTest::SetUp();
        OpenNullDevice();
        m_folder.WriteBytes("art/decals/baddecal.tga", decaltest::TgaBytes(4, 4, 0xFF));
        m_folder.WriteBytes("art/decals/blood.tga", decaltest::TgaBytes(4, 4, 0x80));
        terrain = MakeFlatTerrain();
    }
    void TearDown() override
    {
        // The order matters: bodies and animators refer to decals that live in the terrain, so
        // both go before the terrain does, and the terrain goes before the device is closed.
        bodies->Clear();
        m_entities.clear();
        terrain.reset();
        CloseDevice();
        PersistentBodyTest::TearDown();
    }
    // A new entity with one attached decal, its id in `id`.
    Entity& WithDecal(int32_t& id)
    {
        Entity& entity = MakeEntity(0.0f, 0.0f);
        DynamicDecals& decals = terrain->GetDynamicDecals();
        DynamicDecal* decal = decals.CreateDecal(decals.GetType("art/decals/blood"), 0.0f, 0.0f, 1.0f, 0.0f);
        EXPECT_NE(decal, nullptr);
        // A finite hold time, so that the test can see it replaced when a body takes the decal
        // over.
        decal->fade.holdTime = 5.0f;
        decal->Start();
        id = decal->id;
        // The animator is given the decal store first, because AddDecal passes it nothing but an
        // id.
        AnimatorOf(entity).SetDynamicDecals(&decals);
        // The 1 returned is the number under which GetDecalId later finds this decal.
        EXPECT_EQ(AnimatorOf(entity).AddDecal(id), 1);
        return entity;
    }

    decaltest::DataFolder m_folder{"bodydecals"};
    std::unique_ptr<Terrain> terrain;
};

TEST_F(PersistentBodyDecalsTest, WithKeepDecalsTheBodyTakesTheDecalsForAsLongAsItLasts)
{
    // Level 1 does not keep decals and level 2 does, so the same steps show both outcomes.
    for (int32_t level : {1, 2}) {
        SCOPED_TRACE(level);
        bodies->SetLevel(level);
        int32_t id = -1;
        Entity& entity = WithDecal(id);
        PersistentBody* body = bodies->AddBody(entity, false);
        ASSERT_NE(body, nullptr);
        DynamicDecals& decals = terrain->GetDynamicDecals();
        if (level == 1) {
            EXPECT_TRUE(body->GetDecals().empty());
            EXPECT_EQ(AnimatorOf(entity).GetDecalId(1), id) << "left with the entity";
            continue;
        }
        ASSERT_EQ(body->GetDecals(), std::vector<int32_t>{id});
        EXPECT_EQ(AnimatorOf(entity).GetDecalId(1), -1) << "the animator forgot it";
        EXPECT_EQ(decals.FindDecal(id)->fade.holdTime, -1.0f) << "an endless life";
        // 1000 seconds is far beyond the hold time of 5 the decal was made with, so it survives
        // only because the body made it endless.
        decals.Update(1000.0f);
        ASSERT_NE(decals.FindDecal(id), nullptr);
        // The body going takes its decals along.
        bodies->Clear();
        // The decal is looked up after one more update, which lets the decal store drop what the
        // body has released.
        decals.Update(0.1f);
        EXPECT_EQ(decals.FindDecal(id), nullptr);
    }
}

TEST_F(PersistentBodyTest, AStruckDownEntityLeavesItsBody)
{
    bodies->SetLevel(1);
    Entity& entity = MakeEntity(3.0f, 4.0f);
    // The body is made through the animator's own call; the test does not call AddBody itself.
    entity.GetAnimator()->LeaveBody();
    ASSERT_EQ(bodies->GetBodies().size(), 1u);
    EXPECT_EQ(bodies->GetBodies()[0]->GetTransform().GetTranslation().z, 4.0f);
    // Without a manager nothing happens.
    PersistentBodyManager::Destroy();
    MakeEntity(1.0f, 1.0f).GetAnimator()->LeaveBody();
    ASSERT_TRUE(PersistentBodyManager::Create());
    bodies = PersistentBodyManager::Instance();
}

// Each body draws in the variant of the team colour it remembers, the
// entity's later colour notwithstanding.
TEST_F(PersistentBodyTest, BodiesDrawInTheirTeamColourVariant)
{
    GiveModelAMaterial();
    bodies->SetLevel(1);
    const FrozenTeamColours colours;
    for (int32_t teamColour : {5, 7}) {
        Entity& entity = MakeEntity(0.0f, 0.0f);
        AnimatorOf(entity).SetStoredInt(teamColour);
        ASSERT_NE(bodies->AddBody(entity, false), nullptr);
        // Changed after the body was added: a body that read the entity's colour while drawing
        // would no longer find 5 or 7.
        AnimatorOf(entity).SetStoredInt(0);
    }
    bodies->Update(XStrip(-10.0f, 10.0f), 0.1f);
    ASSERT_EQ(bodies->GetVisibleBodies().size(), 2u);
    FrozenVariantsSeen().clear();
    ShaderImp::SetApplyHook(&NoteFrozenVariant);
    bodies->Render(nullptr, &colours, nullptr);
    ShaderImp::SetApplyHook(nullptr);
    // Team colour 5 maps to variant 2, and the unknown 7 to the plain variant -1, in the order the
    // bodies were added.
    EXPECT_EQ(FrozenVariantsSeen(), (std::vector<int32_t>{2, -1}));
    EXPECT_EQ(ShaderImp::GetActiveVariant(), -1);
}

TEST_F(PersistentBodyTest, TheTintGoesHalfwayOverTheDurationThenStays)
{
    struct Row {
        float duration, age;
        uint32_t tint;
    };
    // From white towards 0x80204060: each byte 255 + trunc((b - 255) * t).
    const Row rows[] = {
        {10.0f, 0.0f, 0xFFFFFFFFu},  {10.0f, 5.0f, 0xE0C8D0D8u}, {10.0f, 10.0f, 0xC090A0B0u},
        {10.0f, 50.0f, 0xC090A0B0u}, {0.0f, 0.0f, 0xC090A0B0u},  {-1.0f, 3.0f, 0xC090A0B0u},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.duration << " s, age " << row.age);
        EXPECT_EQ(PersistentBodyManager::BodyTintColour(0x80204060u, row.duration, row.age), row.tint);
    }
}

// Under the terrain's tint each material draws in the tint, blended, and
// is as it was afterwards; without it the material is left alone.
TEST_F(PersistentBodyTest, TintedBodiesDrawInTheTintAndLeaveTheirMaterialsAsTheyWere)
{
    ShaderImp& material = GiveModelAMaterial();
    // Start values that differ from what the tint sets, so that both the change and the return to
    // them can be seen.
    material.SetChannelMode(0, 1);
    material.SetChannelColour(0, 0xFF808080u);
    material.SetChannelColour(4, 0xFFFFFFFFu);
    material.SetBlend(1, 0);
    bodies->SetLevel(1);
    ASSERT_NE(bodies->AddBody(MakeEntity(0.0f, 0.0f), false), nullptr);
    // Gives the body an age of 5 seconds. With the duration of 10 set below, that is the
    // 0xE0C8D0D8 row of the tint table.
    bodies->Update(XStrip(-10.0f, 10.0f), 5.0f);
    std::unique_ptr<Terrain> terrain = MakeFlatTerrain();
    struct Seen {
        int32_t mode0;
        uint32_t colour0, colour4;
        int32_t blendSource, blendDestination;
    };
    // Static so that the lambda can reach it without a capture; a lambda that captures would not
    // convert to a plain function pointer.
    static std::vector<Seen> s_seen;
    const ShaderImp::ApplyHook noteMaterial = [](ShaderImp& shader) -> vx::Shader* {
        Seen seen{shader.GetChannelMode(0), shader.GetChannelColour(0), shader.GetChannelColour(4), 0, 0};
        shader.GetBlend(&seen.blendSource, &seen.blendDestination);
        s_seen.push_back(seen);
        return nullptr;
    };
    struct Row {
        bool on;
        Seen drawn;
    };
    const Row rows[] = {
        {true, {3, 0xE0C8D0D8u, 0xE0C8D0D8u, 6, 7}},
        {false, {1, 0xFF808080u, 0xFFFFFFFFu, 1, 0}},
    };
    // The tinted row runs first, so the untinted one would also notice a material that had not
    // been restored.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.on);
        terrain->SetBodyTint(row.on, 10.0f, 0x80204060u);
        s_seen.clear();
        ShaderImp::SetApplyHook(noteMaterial);
        bodies->Render(terrain.get());
        ShaderImp::SetApplyHook(nullptr);
        ASSERT_EQ(s_seen.size(), 1u);
        EXPECT_EQ(s_seen[0].mode0, row.drawn.mode0);
        EXPECT_EQ(s_seen[0].colour0, row.drawn.colour0);
        EXPECT_EQ(s_seen[0].colour4, row.drawn.colour4);
        EXPECT_EQ(s_seen[0].blendSource, row.drawn.blendSource);
        EXPECT_EQ(s_seen[0].blendDestination, row.drawn.blendDestination);
        // Read after the render, with the tint on and off: the mode, both colours and the blend
        // must be the values set at the start.
        EXPECT_EQ(material.GetChannelMode(0), 1);
        EXPECT_EQ(material.GetChannelColour(0), 0xFF808080u);
        EXPECT_EQ(material.GetChannelColour(4), 0xFFFFFFFFu);
        int32_t source = 0, destination = 0;
        material.GetBlend(&source, &destination);
        EXPECT_EQ(source, 1);
        EXPECT_EQ(destination, 0);
    }
}

} // namespace
