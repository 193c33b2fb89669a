/*
 * Moves trails by hand in steps of 0.05 s and checks the points they record and the vertices that
 * come out of them. A trail's Update adds, moves and drops points; its Render, called between the
 * type's BeginRender and EndRender, queues it with the renderer, and the recording device keeps
 * the resulting draws for comparison. Most expected values come from the speed, the trail's length
 * of 1 s and two vertices a point. The last test goes through a manager instead, with definitions
 * written to a temporary folder, to check the counts shared by all trail types.
 */
#include "Cross/FX/FXTrail.h"

#include "Cross/FX/FXCombo.h"
#include "Cross/FX/FXManager.h"
#include "Cross/RenderAnim/tests/RenderTestDevice.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxRecords.h"
#include "Engine/File/FilePath.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Engine/Util/Inventory.h"
#include "Engine/Util/StatGraph.h"
#include "math/CameraDesc.h"
#include "math/Frustum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using rendertest::ImmediateDraws;

// Trails of one type on the recording device, the camera at the origin
// looking down +z (the identity model-view), inside one scene.
class FXTrailTest : public rendertest::RenderDeviceTest {
protected:
    // The temporary folder stands as the "data" alias, so a test can write its own definitions.
    // With no fade-out time the vertex colours keep full alpha; the fade test sets its own value.
    void SetUp() override
    {
        rendertest::RenderDeviceTest::SetUp();
        Inv::Warehouse::Setup();
        ASSERT_TRUE(
            FilePath::AddAlias("data", "fxtrail", 100, FilePathHD::Create(m_folder.Path().string().c_str(), 3)));
        m_type.SetManager(&m_manager);
        m_type.SetName("streak");
        m_type.BuildProperties();
        m_type.fadeOutTime = 0.0f;
        ASSERT_TRUE(vxBeginScene());
    }
    // The trails point at the type, so they go before its resources are released, and both come
    // before the aliases, the warehouse and the device are taken away.
    void TearDown() override
    {
        m_trails.clear();
        m_type.ReleaseResources();
        FilePath::RemoveAllAliases();
        Inv::Warehouse::Shutdown();
        rendertest::RenderDeviceTest::TearDown();
    }

    // Trails are made directly, with null handles, and not through the manager. Each has its own
    // allocation, so a reference returned earlier stays good when the vector grows.
    FXTrail::Object& AddTrail()
    {
        m_trails.push_back(std::make_unique<FXTrail::Object>(&m_type, FXHandle{}, FXHandle{}, 0));
        return *m_trails.back();
    }
    // Only the translation changes; the trail keeps its orientation.
    static void MoveTo(FXTrail::Object& trail, const Math::Vector3f& at)
    {
        Math::Matrix43f transform = trail.GetTransform();
        transform.SetTranslation(at);
        trail.SetTransform(transform);
    }
    // steps updates of 0.05 s, moving by step each time.
    static void Run(FXTrail::Object& trail, Math::Vector3f from, const Math::Vector3f& step, int steps)
    {
        // The trail is placed before each update, so it ends at from + (steps - 1) * step. A run
        // of 1 from x = 0 and then 59 from x = 1 ends at x = 59.
        for (int i = 0; i < steps; ++i) {
            MoveTo(trail, from);
            trail.Update(0.05f);
            from += step;
        }
    }
    // Draws recorded earlier are dropped first and the result is a copy, so it holds this pass
    // alone and outlasts the next one.
    std::vector<rendertest::ImmediateDraw> Pass(std::initializer_list<FXTrail::Object*> trails)
    {
        ImmediateDraws().clear();
        m_type.BeginRender();
        for (FXTrail::Object* trail : trails) trail->Render(1.0f);
        m_type.EndRender(m_camera, nullptr, 0.0f, 0.0f);
        return ImmediateDraws();
    }

    TempFolder m_folder{"fxtrail"};
    FXManager m_manager{false, false};
    FXTrail::Type m_type;
    CameraDesc m_camera;
    // Declared after the type and the manager so that the trails are destroyed before them.
    std::vector<std::unique_ptr<FXTrail::Object>> m_trails;
};

TEST_F(FXTrailTest, PropertiesInTheirOrder)
{
    const char* names[] = {
        "Length",      "Width",       "Blending",   "Texture",       "ColourHead",   "ColourTail", "Billboard",
        "DeathRate",   "FadeOutTime", "Duration",   "LengthEpsilon", "WidthEpsilon", "Offset",     "OffsetInLocalSpace",
        "Detail_From", "Detail_To",   "Hollow_Kin", "No_Rotate"};
    ASSERT_EQ(m_type.GetPropertyCount(), std::size(names));
    for (size_t i = 0; i < std::size(names); ++i) {
        FXPropertyInfo info;
        ASSERT_TRUE(m_type.GetPropertyInfo(i, info));
        EXPECT_EQ(info.name, names[i]);
    }
    EXPECT_EQ(m_type.GetStyle(), 3);
    EXPECT_EQ(m_type.GetLifetime(), 0.5f);
}

TEST_F(FXTrailTest, RecordsAPointEveryTenthOfASecondOverItsLength)
{
    FXTrail::Object& trail = AddTrail();
    Run(trail, {0, 0, 10}, {1, 0, 0}, 1);
    // One update is enough for a segment: an older point and the newest one, which follows the
    // trail from then on.
    ASSERT_EQ(trail.GetPoints().size(), 2u);
    // 3 s at 0.05 s a step: a point is kept once the newest is more than
    // 0.1 s ahead (every third step), and one point older than the 1 s
    // length remains.
    Run(trail, {1, 0, 10}, {1, 0, 0}, 59);
    const FXTrailPoints& points = trail.GetPoints();
    // Gaps of 0.15 s put about 7 points into 1 s. The upper bound allows for gaps just over 0.1 s,
    // plus the newest point and the one beyond the length.
    ASSERT_GE(points.size(), 7u);
    ASSERT_LE(points.size(), 12u);
    // The last gap is left out, because the newest point moves with the trail and may be closer
    // than 0.1 s to the one before.
    for (size_t i = 1; i + 1 < points.size(); ++i) EXPECT_GT(points[i].time - points[i - 1].time, 0.1f);
    EXPECT_LE(points[0].time, trail.GetAge() - 1.0f);
    // Exactly one point is older than the length. It has to stay, since the tail is cut between it
    // and the next one.
    EXPECT_GT(points[1].time, trail.GetAge() - 1.0f);
    EXPECT_EQ(points.back().position, (Math::Vector3f{59, 0, 10}));
    EXPECT_NEAR(points.back().direction.x, 1.0f, 1e-4f); // the fast reciprocal square root
    EXPECT_EQ(points.back().direction.y, 0.0f);
}

TEST_F(FXTrailTest, AStraightTrailFromHeadToTail)
{
    m_type.colourHead = MathPrim::Colour::FromARGB(0xFF0000FFu);
    m_type.colourTail = MathPrim::Colour::FromARGB(0xFFFF0000u);
    FXTrail::Object& trail = AddTrail();
    Run(trail, {0, 0, 10}, {1, 0, 0}, 60); // 20 units a second
    const auto draws = Pass({&trail});
    ASSERT_EQ(draws.size(), 1u);
    const auto& v = draws[0].vertices;
    // Clipping moves the last pair of vertices and adds none, so there are two for each point.
    ASSERT_EQ(v.size(), 2 * trail.GetPoints().size());
    // The head: at the newest point, its side up and down (forward x motion).
    EXPECT_FLOAT_EQ(v[0].x, 59.0f);
    EXPECT_NEAR(std::fabs(v[0].y - v[1].y), 1.0f, 1e-3f);
    EXPECT_EQ(v[0].u, 0.0f);
    EXPECT_EQ(v[0].v, 0.0f);
    EXPECT_EQ(v[1].v, 1.0f);
    EXPECT_EQ(v[0].diffuse, 0xFF0000FFu);
    // The tail is clipped to exactly the length: 1 s back, 20 units.
    const vx::ImmediateVertex& tail = v[v.size() - 1];
    // The head is at 59 and 1 s at 20 units a second lies behind it: 59 - 20 = 39, between two
    // recorded points.
    EXPECT_NEAR(tail.x, 39.0f, 1e-3f);
    EXPECT_EQ(tail.u, 1.0f);
    EXPECT_EQ(tail.diffuse, 0xFFFF0000u);
    // The count grows as 2V - 2 with the V vertices of a strip: a trail of two points has 4
    // vertices and counts 6, the figure the statistics test adds up.
    EXPECT_EQ(m_type.GetRenderer()->GetTriangleCount(), int(2 * v.size() - 2));
}

TEST_F(FXTrailTest, BillboardKeepsItsWindingWhenTheTrailTurnsRound)
{
    FXTrail::Object& trail = AddTrail();
    Run(trail, {0, 0, 10}, {1, 0, 0}, 10);
    // The second run starts at x = 9, where the first one ended, and goes back to 4. All 16 steps
    // take 0.8 s, less than the length, so the turn is still in the trail when it is drawn.
    Run(trail, {9, 0, 10}, {-1, 0, 0}, 6);
    const auto draws = Pass({&trail});
    ASSERT_EQ(draws.size(), 1u);
    const auto& v = draws[0].vertices;
    // Every A vertex stays on the same side of the motion's line.
    ASSERT_GE(v.size(), 6u);
    // The side comes from forward x motion and would flip as the motion reverses, twisting the
    // strip. The first pair sets which side is up, every other pair has to agree, and none may
    // collapse to a single height at the turn.
    const bool above = v[0].y > v[1].y;
    for (size_t i = 0; i + 1 < v.size(); i += 2) {
        SCOPED_TRACE(i);
        EXPECT_EQ(v[i].y > v[i + 1].y, above);
        EXPECT_NE(v[i].y, v[i + 1].y);
    }
}

TEST_F(FXTrailTest, FadeOutOverTheEndOfItsDuration)
{
    // The fade-out time is a share of the duration, not seconds. With 0.5 of 10 s the fade starts
    // at 5 s: age 4 gives 0 and age 7.5 gives (7.5 - 5) / 5 = 0.5. With 1.0 it runs from the
    // start, so age 5 also gives 0.5. A share of 0 means no fade, however old the trail is.
    struct Case {
        float fadeOutTime;
        float age;
        float fade;
    } cases[] = {{0.0f, 9.0f, 0.0f}, {0.5f, 4.0f, 0.0f}, {0.5f, 7.5f, 0.5f}, {1.0f, 5.0f, 0.5f}};
    m_type.duration = 10.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.age);
        m_type.fadeOutTime = c.fadeOutTime;
        FXTrail::Object& trail = AddTrail();
        MoveTo(trail, {0, 0, 10});
        trail.Update(0.0f);
        EXPECT_FALSE(trail.Update(c.age));
        EXPECT_FLOAT_EQ(trail.GetPoints().back().fade, c.fade);
        const auto draws = Pass({&trail});
        ASSERT_EQ(draws.size(), 1u);
        // Alpha is cut down, not rounded: a fade of 0.5 gives 127.5 and so 127.
        EXPECT_EQ(draws[0].vertices[0].diffuse >> 24, uint32_t((1.0f - c.fade) * 255.0f));
    }
}

TEST_F(FXTrailTest, AStoppedTrailAgesOut)
{
    FXTrail::Object& trail = AddTrail();
    Run(trail, {0, 0, 10}, {1, 0, 0}, 20);
    trail.Stop();
    int updates = 0;
    while (!trail.Update(0.05f) && updates < 100) ++updates;
    // A stopped trail lasts for about its length, 1 s or 20 steps; the bounds leave room for where
    // its last points fell. The loop's own limit of 100 only keeps a trail that never ends from
    // hanging the test.
    EXPECT_GE(updates, 17);
    EXPECT_LE(updates, 21);
    // Its age passing the duration ends any trail.
    m_type.duration = 1.0f;
    FXTrail::Object& brief = AddTrail();
    EXPECT_FALSE(brief.Update(0.5f));
    // Not stopped, but 0.5 + 0.6 = 1.1 s is past the duration of 1 s.
    EXPECT_TRUE(brief.Update(0.6f));
}

TEST_F(FXTrailTest, DistantTrailsLoseTheirOldestPoints)
{
    struct Case {
        float distance;
        float skippedShare;                                                     // of the points, rounded down
    } cases[] = {{50.0f, 0.0f}, {150.0f, 0.5f}, {300.0f, 1.0f}, {1e30f, 1.0f}}; // the last beyond float squares
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        FXTrail::Object& trail = AddTrail();
        // The tiny step keeps the trail at practically one distance while 1.5 s of updates fill
        // its whole length.
        Run(trail, {0, 0, c.distance}, {0.01f, 0, 0}, 30);
        const int n = int(trail.GetPoints().size());
        // Two points always remain, enough for one segment. With 9 points a share of 0.5 skips 4
        // and leaves 10 vertices; a share of 1 skips 7, not 9, and leaves 4. The square of 1e30
        // overflows to infinity and has to end in the same result as 300.
        const int skipped = std::min(int(float(n) * c.skippedShare), n - 2);
        const auto draws = Pass({&trail});
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(int(draws[0].vertices.size()), 2 * (n - skipped));
    }
}

TEST_F(FXTrailTest, AdditiveTrailsAreGrey)
{
    m_type.blending = FXBlend_Additive;
    FXTrail::Object& trail = AddTrail();
    Run(trail, {0, 0, 10}, {1, 0, 0}, 10);
    const auto draws = Pass({&trail});
    ASSERT_EQ(draws.size(), 1u);
    // With no fade the grey is at its brightest, opaque white from head to tail.
    for (const vx::ImmediateVertex& v : draws[0].vertices) EXPECT_EQ(v.diffuse, 0xFFFFFFFFu);
}

TEST_F(FXTrailTest, WhatIsNotQueued)
{
    FXTrail::Object& fresh = AddTrail(); // no points yet
    FXTrail::Object& hidden = AddTrail();
    Run(hidden, {0, 0, 10}, {1, 0, 0}, 3);
    hidden.SetVisible(false);
    EXPECT_TRUE(Pass({&fresh, &hidden}).empty());
    // An empty texture: no shader, the strip still drawn (the device's default).
    FXTrail::Type plain;
    // This type is separate from the fixture's, so Pass, which is tied to m_type, cannot draw it
    // and the three steps are written out below.
    plain.texture.clear();
    plain.BuildProperties();
    FXTrail::Object drawn(&plain, FXHandle{}, FXHandle{}, 0);
    drawn.Update(0.05f);
    ASSERT_NE(plain.GetRenderer(), nullptr);
    EXPECT_EQ(plain.GetRenderer()->GetShader(), nullptr);
    ImmediateDraws().clear();
    plain.BeginRender();
    drawn.Render(1.0f);
    plain.EndRender(m_camera, nullptr, 0.0f, 0.0f);
    ASSERT_EQ(ImmediateDraws().size(), 1u);
    EXPECT_EQ(ImmediateDraws()[0].shader, nullptr);
}

// Every trail type counts towards one pair of counts: a frame of the
// manager gives the channel one sample, the triangles of all trails drawn,
// those of a combination's member trail included.
TEST_F(FXTrailTest, AllTrailTypesFeedOneSampleAFrame)
{
    // The manager builds a type from the style its definition names, so both styles must be
    // registered before the first CreateFX.
    m_manager.RegisterStyle(FXManager::Type::Style_Trail, &FXTrail::CreateType);
    m_manager.RegisterStyle(FXManager::Type::Style_Combo, &FXCombo::CreateType);
    m_folder.Write("ART/FX/streak.lua", "fx = { style = \"STYLE_TRAIL\", properties = { { name = \"Texture\", "
                                        "type = \"VARTYPE_STRING\", value = \"\" } } }");
    // The combination names its member "tail", which is defined in the same file as "root>tail".
    // The empty textures let the trails load without any image in the folder.
    m_folder.Write("ART/FX/comet.lua",
                   "fxtypes = { { effect = \"root\", fx = { style = \"STYLE_COMBO\", properties = { { name = "
                   "\"Fx1\", type = \"VARTYPE_STRING\", value = \"tail\" } } } }, { effect = \"root>tail\", "
                   "fx = { style = \"STYLE_TRAIL\", properties = { { name = \"Texture\", type = "
                   "\"VARTYPE_STRING\", value = \"\" } } } } }");
    const FXHandle streaks[] = {m_manager.CreateFX("streak"), m_manager.CreateFX("streak")};
    const FXHandle comet = m_manager.CreateFX("comet");
    for (FXHandle handle : {streaks[0], streaks[1], comet}) {
        ASSERT_FALSE(handle.IsNull());
        Math::Matrix43f at;
        at.SetTranslation({0.0f, 0.0f, 10.0f});
        m_manager.SetTransform(handle, at);
    }
    // No trail is drawn yet: creating the effects is enough for the channel to exist.
    const StatGraph::Handle channel = StatGraph::ChannelFind(FXTrailRenderer::kChannel);
    ASSERT_TRUE(channel.IsValid());
    Frustum everything;
    // All planes are made the same one, which has the trails at z = 10 on its inner side, so
    // culling takes none of them out of the counts.
    for (MathPrim::Planef& plane : everything.planes) plane = {{0.0f, 0.0f, 1.0f}, 100.0f};
    for (int frame = 1; frame <= 2; ++frame) {
        m_manager.Update(0.05f);
        m_manager.Render(everything, m_camera, nullptr, 0.0f, 0.0f, false);
        // Three trails of two points: 6 triangles each.
        EXPECT_EQ(FXTrailRenderer::GetTrailCount(), 3);
        // Submitting turns the running triangle count into one sample and sets it back to 0. Two
        // trail types are at work here, so a sample for each type would leave two a frame, and a
        // count not reset would make the second sample 36, not 18.
        m_manager.SubmitStatistics();
        const StatGraph::Channel* record = StatGraph::ChannelGet(channel);
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(record->samples.size(), size_t(frame));
        EXPECT_EQ(record->samples.back(), 18.0f);
        EXPECT_EQ(FXTrailRenderer::GetTriangleCount(), 0);
    }
    // The channel stays while any trail renderer does.
    m_manager.Reset();
    EXPECT_FALSE(StatGraph::ChannelFind(FXTrailRenderer::kChannel).IsValid());
}

} // namespace
