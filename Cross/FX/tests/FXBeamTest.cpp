/*
 * Draws beams on a device that records immediate draws, then checks the recorded vertices, so the
 * expected numbers are positions, texture coordinates and vertex counts of triangle strips. The
 * fixture sets the type's curves to constants, a test overrides the ones it is about, AddBeam
 * makes a beam ready to draw, and Pass draws a set of beams and hands back what was recorded. A
 * beam of n segments is n + 1 pairs of vertices plus a repeat of the last one, so 1 segment gives
 * 5 vertices and 10 give 23. Curves are changed before AddBeam, whose update comes ahead of the
 * drawing.
 */
#include "Cross/FX/FXBeam.h"

#include "Cross/FX/FXManager.h"
#include "Cross/FX/FXWeather.h"
#include "Cross/FX/tests/FXTestStyle.h"
#include "Cross/RenderAnim/tests/RenderTestDevice.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxRecords.h"
#include "Engine/File/FilePath.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Engine/Util/Inventory.h"
#include "Engine/Util/StatGraph.h"
#include "math/CameraDesc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using rendertest::ImmediateDraws;

// Beams of one type on the recording device, the camera at the origin
// looking down +z (the identity model-view), inside one scene.
class FXBeamTest : public rendertest::RenderDeviceTest {
protected:
    // The curves are assigned after BuildProperties so that the values here are the ones the tests
    // run with. If an ASSERT fails here, gtest skips the test body but still calls TearDown.
    void SetUp() override
    {
        rendertest::RenderDeviceTest::SetUp();
        Inv::Warehouse::Setup();
        ASSERT_TRUE(FilePath::AddAlias("data", "fxbeam", 100, FilePathHD::Create(m_folder.Path().string().c_str(), 3)));
        m_type.SetManager(&m_manager);
        m_type.SetName("zap");
        m_type.BuildProperties();
        // A plain ribbon: one segment, constant length 1, width 2, white.
        m_type.length = {{0.0f, 1.0f}, {1.0f, 1.0f}};
        m_type.width = {{0.0f, 2.0f}, {1.0f, 2.0f}};
        m_type.segments = {{0.0f, 1.0f}, {1.0f, 1.0f}};
        m_type.noise = {{0.0f, 0.0f}, {1.0f, 0.0f}};
        m_type.uOffset = {{0.0f, 0.0f}, {1.0f, 0.0f}};
        m_type.uRepeat = {{0.0f, 1.0f}, {1.0f, 1.0f}};
        m_type.colour = {{0.0f, MathPrim::Colour::FromARGB(0xFFFFFFFFu)},
                         {1.0f, MathPrim::Colour::FromARGB(0xFFFFFFFFu)}};
        ASSERT_TRUE(vxBeginScene());
    }
    // The beams hold a plain pointer to m_type and its renderer goes only once no beam is left, so
    // they are cleared before ReleaseResources. The device goes last, the reverse of SetUp.
    void TearDown() override
    {
        m_beams.clear();
        m_type.ReleaseResources();
        FilePath::RemoveAllAliases();
        Inv::Warehouse::Shutdown();
        rendertest::RenderDeviceTest::TearDown();
    }

    // A beam at the point, its transform otherwise the identity, updated
    // once so it may be drawn.
    FXBeam::Obj& AddBeam(const Math::Vector3f& at, float length = 3.0f)
    {
        // The number of beams so far goes into the handle, 0 for the first, so the beams of one
        // test have different handles.
        m_beams.push_back(
            std::make_unique<FXBeam::Obj>(&m_type, FXHandle::Make(1, uint32_t(m_beams.size()), 1), FXHandle{}, 0));
        // The vector holds pointers, so this reference stays good when later calls make it grow.
        // Tests rely on that when they keep several beams at once.
        FXBeam::Obj& beam = *m_beams.back();
        Math::Matrix43f transform;
        transform.SetTranslation(at);
        beam.SetTransform(transform);
        beam.SetLength(length);
        // With the default duration of 5 this is a tenth of the beam's life, so it does not end
        // here. A beam that was never updated draws nothing.
        beam.Update(0.5f);
        return beam;
    }
    // One render pass over the beams given.
    std::vector<rendertest::ImmediateDraw> Pass(std::initializer_list<FXBeam::Obj*> beams)
    {
        // The recorded list is shared by everything drawn on the device, so it is emptied first.
        // The result is returned as a copy, which lets a test keep one pass and compare it with
        // the next.
        ImmediateDraws().clear();
        m_type.BeginRender();
        for (FXBeam::Obj* beam : beams) beam->Render(1.0f);
        // Beams gather in a shared strip, so a single Render need not produce a draw; the list is
        // read only after EndRender has closed the pass.
        m_type.EndRender(m_camera, nullptr, 0.0f, 0.0f);
        return ImmediateDraws();
    }
    static Math::Vector3f At(const vx::ImmediateVertex& v) { return {v.x, v.y, v.z}; }

    TempFolder m_folder{"fxbeam"};
    // Members are destroyed from the last to the first: the beams before the type they point to,
    // and the type before the manager it was given.
    FXManager m_manager{false, false};
    FXBeam::Type m_type;
    CameraDesc m_camera;
    std::vector<std::unique_ptr<FXBeam::Obj>> m_beams;
};

TEST_F(FXBeamTest, PropertiesInTheirOrder)
{
    FXBeam::Type type;
    type.BuildProperties();
    // The comparison is exact in names, order and number, so adding, renaming or moving a property
    // means changing this list.
    EXPECT_EQ(fxtest::PropertyNames(type),
              (std::vector<std::string>{
                  "Duration",    "Loop",          "Blending",         "Texture",          "Offset",       "Length",
                  "Noise",       "Segments",      "Texture_U_Offset", "Texture_U_Repeat", "Width",        "Colour",
                  "Arc",         "LengthEpsilon", "WidthEpsilon",     "WorldAlignAxis",   "UseDepthTest", "SortOrder",
                  "Detail_From", "Detail_To",     "Hollow_Kin",       "No_Rotate"}));
    EXPECT_EQ(type.GetStyle(), 2);
    EXPECT_EQ(type.GetLifetime(), 5.0f);
    // The multiplying blend is taken though the help text stops at 2.
    FXValue value;
    value.SetInt(3);
    EXPECT_TRUE(type.SetProperty("Blending", value));
    value.SetInt(4);
    EXPECT_FALSE(type.SetProperty("Blending", value));
    // The refused 4 leaves the field as the accepted 3 set it.
    EXPECT_EQ(type.blending, 3);
}

// Update returns true in the step that ends the beam. Reaching the duration exactly is enough: 1 +
// 1.5 + 2.5 = 5 ends at step 2. The looping case runs 4 + 4 + 12 = 20 seconds, four whole
// durations, so its age is back at 0. A stop lets a non-looping beam run on to 5 but ends a
// looping one at its next update, and a kill ends it at once.
TEST_F(FXBeamTest, LifeOfABeam)
{
    struct Case {
        const char* name;
        bool loop;
        int request; // 0 none, 1 stop, 2 kill (before the first step)
        std::vector<float> steps;
        int endsAt;     // the step that ends it, -1 when it lives on
        float ageAfter; // when it lives on
    } cases[] = {
        {"runs out", false, 0, {1.0f, 1.5f, 2.5f}, 2, 0.0f},
        {"ends in the step that passes its duration", false, 0, {4.0f, 4.0f}, 1, 0.0f},
        {"a loop wraps", true, 0, {4.0f, 4.0f, 12.0f}, -1, 0.0f},
        {"stopped, it lives out its duration", false, 1, {2.0f, 2.5f, 0.5f}, 2, 0.0f},
        {"stopped, a loop ends", true, 1, {1.0f}, 0, 0.0f},
        {"killed", false, 2, {1.0f}, 0, 0.0f},
    };
    m_type.duration = 5.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_type.loop = c.loop;
        FXBeam::Obj beam(&m_type, FXHandle{}, FXHandle{}, 0);
        if (c.request == 1) beam.Stop();
        if (c.request == 2) beam.Kill();
        int ended = -1;
        // The loop leaves off at the step that ends the beam, so an ended beam is not updated
        // again.
        for (size_t i = 0; i < c.steps.size() && ended < 0; ++i) {
            if (beam.Update(c.steps[i])) ended = int(i);
        }
        EXPECT_EQ(ended, c.endsAt);
        if (c.endsAt < 0) {
            EXPECT_FLOAT_EQ(beam.GetAge(), c.ageAfter);
        }
    }
    m_type.loop = false;
}

TEST_F(FXBeamTest, CurvesAndCullRadius)
{
    m_type.duration = 2.0f;
    // Halfway through, length is (0 + 4) / 2 = 2 and width (1 + 3) / 2 = 2. The getters return
    // these curve values without the beam's own length or scale, which enter only into the radii.
    m_type.length = {{0.0f, 0.0f}, {1.0f, 4.0f}};
    m_type.width = {{0.0f, 1.0f}, {1.0f, 3.0f}};
    // Blue ends at 0xFE, not 0xFF, so that its half is the whole number 127 and the check does not
    // hang on rounding.
    m_type.colour = {{0.0f, MathPrim::Colour::FromARGB(0xFF000000u)}, {1.0f, MathPrim::Colour::FromARGB(0xFF0000FEu)}};
    FXBeam::Obj beam(&m_type, FXHandle{}, FXHandle{}, 0);
    beam.SetLength(2.0f);
    beam.SetScale(2.0f);
    ASSERT_FALSE(beam.Update(1.0f)); // c = 0.5
    EXPECT_FLOAT_EQ(beam.GetBeamLength(), 2.0f);
    EXPECT_FLOAT_EQ(beam.GetBeamWidth(), 2.0f);
    EXPECT_EQ(beam.GetColour().b, 0x7F);
    // d = 2 x 2 (length above 1), g = 0.5 x 2 x 2 (width above 1).
    EXPECT_FLOAT_EQ(beam.GetCullRadius(), std::sqrt(4.0f + 16.0f));
    // With d = 4 and g = 2 both radii are the square root of 16 + 4, about 4.47.
    EXPECT_FLOAT_EQ(beam.GetCollisionRadius(), std::sqrt(4.0f + 16.0f));
}

// The beam runs along the transform's y axis, from y = 0 to its length 3, and its width of 2 is
// split as 1 to each side in x. The u coordinate is the fraction along the beam times the repeat,
// less the offset: 0 x 2 - 0.25 = -0.25 at the start and 1 x 2 - 0.25 = 1.75 at the end.
TEST_F(FXBeamTest, OneSegmentIsAStraightRibbonFacingTheCamera)
{
    m_type.noise = {{0.0f, 1.0f}, {1.0f, 1.0f}}; // no effect on one segment
    m_type.uOffset = {{0.0f, 0.25f}, {1.0f, 0.25f}};
    m_type.uRepeat = {{0.0f, 2.0f}, {1.0f, 2.0f}};
    FXBeam::Obj& beam = AddBeam({0.0f, 0.0f, 10.0f});
    const auto draws = Pass({&beam});
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].type, vx::PRIM_TRIANGLESTRIP);
    struct Expected {
        float x, y, z, u, v;
    } expected[] = {
        {1, 0, 10, -0.25f, 1}, {-1, 0, 10, -0.25f, 0}, {1, 3, 10, 1.75f, 1},
        {-1, 3, 10, 1.75f, 0}, {-1, 3, 10, 1.75f, 0},
    };
    // An ASSERT, because the loop below indexes the vertices by the size of the expected table.
    ASSERT_EQ(draws[0].vertices.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const vx::ImmediateVertex& v = draws[0].vertices[i];
        EXPECT_FLOAT_EQ(v.x, expected[i].x);
        EXPECT_FLOAT_EQ(v.y, expected[i].y);
        EXPECT_FLOAT_EQ(v.z, expected[i].z);
        EXPECT_FLOAT_EQ(v.u, expected[i].u);
        EXPECT_FLOAT_EQ(v.v, expected[i].v);
        EXPECT_EQ(v.diffuse, 0xFFFFFFFFu);
    }
    // Five strip vertices span three triangles, but the one made by the repeated last vertex has
    // no area and is not counted.
    EXPECT_EQ(m_type.GetRenderer()->GetTriangleCount(), 2);
}

// The middle is displaced first, by at most 1 on each axis, and then the quarter points by at most
// 0.5. Each quarter point is measured from halfway between its neighbours, the displaced middle
// included, not from the straight line.
TEST_F(FXBeamTest, NoiseHalvesWithEachSubdivisionAndRepeatsWithinAFrame)
{
    m_type.segments = {{0.0f, 4.0f}, {1.0f, 4.0f}};
    m_type.noise = {{0.0f, 1.0f}, {1.0f, 1.0f}};
    FXBeam::Obj& beam = AddBeam({0.0f, 0.0f, 10.0f}, 1.0f); // noise 1 x 1 x 1
    const auto first = Pass({&beam});
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(first[0].vertices.size(), 11u);
    // Pair centres: start, quarter, middle, three quarters, end.
    std::vector<Math::Vector3f> centre;
    for (int i = 0; i < 5; ++i)
        centre.push_back((At(first[0].vertices[2 * i]) + At(first[0].vertices[2 * i + 1])) * 0.5f);
    const Math::Vector3f start{0, 0, 10}, end{0, 1, 10};
    EXPECT_EQ(centre[0], start);
    EXPECT_EQ(centre[4], end);
    const Math::Vector3f middle = (start + end) * 0.5f;
    // The limits above would also hold for a perfectly straight beam, so at least one axis of the
    // middle has to differ.
    bool moved = false;
    for (int k = 0; k < 3; ++k) {
        EXPECT_LE(std::fabs(centre[2][k] - middle[k]), 1.0f);
        EXPECT_LE(std::fabs(centre[1][k] - (start[k] + centre[2][k]) * 0.5f), 0.5f);
        EXPECT_LE(std::fabs(centre[3][k] - (centre[2][k] + end[k]) * 0.5f), 0.5f);
        moved = moved || centre[2][k] != middle[k];
    }
    EXPECT_TRUE(moved);
    // Drawn again in the same frame: the same pattern; a frame later, another.
    const auto again = Pass({&beam});
    ASSERT_EQ(again.size(), 1u);
    // Vertex 4 is the first of the middle pair, where the noise is largest.
    EXPECT_EQ(At(again[0].vertices[4]), At(first[0].vertices[4]));
    beam.Update(0.1f);
    const auto later = Pass({&beam});
    ASSERT_EQ(later.size(), 1u);
    EXPECT_NE(At(later[0].vertices[4]), At(first[0].vertices[4]));
}

// Two segments give three pairs and so 7 vertices, the middle pair moved by the whole arc: z = 10
// + 2 = 12. One segment has no inner pair to move.
TEST_F(FXBeamTest, ArcBendsTheMiddleOnlyWithSegments)
{
    m_type.arc = {{0.0f, {0.0f, 0.0f, 2.0f}}, {1.0f, {0.0f, 0.0f, 2.0f}}};
    struct Case {
        float segments;
        size_t vertices;
        float middleZ; // of the middle pair, when there is one
    } cases[] = {{1.0f, 5u, 0.0f}, {2.0f, 7u, 12.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.segments);
        m_type.segments = {{0.0f, c.segments}, {1.0f, c.segments}};
        FXBeam::Obj& beam = AddBeam({0.0f, 0.0f, 10.0f});
        const auto draws = Pass({&beam});
        ASSERT_EQ(draws.size(), 1u);
        ASSERT_EQ(draws[0].vertices.size(), c.vertices);
        EXPECT_EQ(draws[0].vertices[0].z, 10.0f);
        // With one segment vertex 2 belongs to the end pair, so there is no middle to check.
        if (c.segments >= 2.0f) {
            EXPECT_FLOAT_EQ(draws[0].vertices[2].z, c.middleZ);
        }
    }
}

// A zero axis means the beam follows its transform. Any other gives only a direction: {0, 5, 0}
// has length 5, yet the beam ends at its own length of 3.
TEST_F(FXBeamTest, WorldAlignAxisOverridesTheTransform)
{
    struct Case {
        const char* name;
        Math::Vector3f axis;
        Math::Vector3f end;
    } cases[] = {
        {"follows the transform", {0, 0, 0}, {3, 0, 10}},
        {"straight up", {0, 5, 0}, {0, 3, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_type.worldAlignAxis = c.axis;
        FXBeam::Obj& beam = AddBeam({0, 0, 0});
        Math::Matrix43f turned = Math::Matrix43f::MakeRotationZ(-1.5707964f); // row 1 becomes +x
        turned.SetTranslation({0, 0, 10});
        // The transform is replaced after the beam's update, and drawing takes it as it then
        // stands.
        beam.SetTransform(turned);
        const auto draws = Pass({&beam});
        ASSERT_EQ(draws.size(), 1u);
        const Math::Vector3f endCentre = (At(draws[0].vertices[2]) + At(draws[0].vertices[3])) * 0.5f;
        EXPECT_NEAR(endCentre.x, c.end.x, 1e-5f);
        EXPECT_NEAR(endCentre.y, c.end.y, 1e-5f);
        EXPECT_NEAR(endCentre.z, c.end.z, 1e-5f);
    }
}

// The vertex counts give the segments as (vertices - 3) / 2: all 10 at 500, 5 at 1500 and a single
// one from 2000 on. At 1e30 the squared distance overflows to infinity and must still come out as
// one segment.
TEST_F(FXBeamTest, DistantBeamsLoseSegments)
{
    m_type.segments = {{0.0f, 10.0f}, {1.0f, 10.0f}};
    struct Case {
        float distance;
        size_t vertices;
    } cases[] = {
        {500.0f, 23u}, {1500.0f, 13u}, {2000.0f, 5u}, {5000.0f, 5u}, {1e30f, 5u}}; // the last beyond float squares
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        FXBeam::Obj& beam = AddBeam({0.0f, 0.0f, c.distance});
        const auto draws = Pass({&beam});
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].vertices.size(), c.vertices);
    }
}

TEST_F(FXBeamTest, SegmentsBeyondTheirLimitsStayInsideTheBuffer)
{
    // Curves set in code skip the property's check: a segment count far
    // above 10 must not write past the 2048-vertex buffer.
    struct Case {
        float segments;
        // The count is held between 1 and 10: 5000 draws as 10, while 0 and -3 draw as 1. NaN
        // compares false with everything, so a changed clamp has to be checked for it separately;
        // it too must give 1.
        size_t vertices;
    } cases[] = {{5000.0f, 23u}, {0.0f, 5u}, {-3.0f, 5u}, {std::nanf(""), 5u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.segments);
        m_type.segments = {{0.0f, c.segments}, {1.0f, c.segments}};
        FXBeam::Obj& beam = AddBeam({0.0f, 0.0f, 10.0f});
        const auto draws = Pass({&beam});
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].vertices.size(), c.vertices);
    }
}

TEST_F(FXBeamTest, BeamsShareOneStripUntilTheBufferIsFull)
{
    FXBeam::Obj& a = AddBeam({0.0f, 0.0f, 10.0f});
    FXBeam::Obj& b = AddBeam({0.0f, 0.0f, 20.0f});
    auto draws = Pass({&a, &b});
    ASSERT_EQ(draws.size(), 1u);
    // The second beam has one vertex more than the first because its own first vertex is repeated
    // ahead of it. The repeats form triangles without area that join the two ribbons invisibly.
    ASSERT_EQ(draws[0].vertices.size(), 5u + 6u);
    // The join: the first beam's last vertex twice, then the second's first twice.
    EXPECT_EQ(At(draws[0].vertices[4]), At(draws[0].vertices[3]));
    EXPECT_EQ(At(draws[0].vertices[5]), At(draws[0].vertices[6]));
    EXPECT_EQ(At(draws[0].vertices[6]), (Math::Vector3f{1, 0, 20}));

    // Ten segments: 23 vertices for the first, 24 for each further beam;
    // the 86th would pass 2048 and flushes first.
    m_type.segments = {{0.0f, 10.0f}, {1.0f, 10.0f}};
    std::vector<FXBeam::Obj*> many;
    // At x up to 89 the beams are still near enough to keep all ten segments.
    for (int i = 0; i < 90; ++i) many.push_back(&AddBeam({float(i), 0.0f, 10.0f}));
    // Pass takes an initializer list, which a vector cannot fill, so its steps are written out
    // here.
    ImmediateDraws().clear();
    m_type.BeginRender();
    for (FXBeam::Obj* beam : many) beam->Render(1.0f);
    m_type.EndRender(m_camera, nullptr, 0.0f, 0.0f);
    ASSERT_EQ(ImmediateDraws().size(), 2u);
    // 23 + 84 x 24 = 2039 vertices hold 85 beams, and one more would make 2063. The remaining 5
    // start a new strip, whose first beam again needs only 23.
    EXPECT_EQ(ImmediateDraws()[0].vertices.size(), 23u + 84u * 24u);
    EXPECT_EQ(ImmediateDraws()[1].vertices.size(), 23u + 4u * 24u);
}

// Four reasons to draw nothing: no update yet, scale 0, length 0 and hidden. Such beams are not
// counted either.
TEST_F(FXBeamTest, WhatIsNotDrawn)
{
    FXBeam::Obj fresh(&m_type, FXHandle{}, FXHandle{}, 0); // never updated
    FXBeam::Obj& flat = AddBeam({0, 0, 10});
    flat.SetScale(0.0f);
    FXBeam::Obj& shortBeam = AddBeam({0, 0, 10}, 0.0f);
    FXBeam::Obj& hidden = AddBeam({0, 0, 10});
    hidden.SetVisible(false);
    EXPECT_TRUE(Pass({&fresh, &flat, &shortBeam, &hidden}).empty());
    EXPECT_EQ(m_type.GetRenderer()->GetBeamCount(), 0);
}

TEST_F(FXBeamTest, TheTriangleChannelLivesWithTheRenderers)
{
    FXBeam::Obj& beam = AddBeam({0, 0, 10});
    // The channel is already there when the first beam exists, before anything is drawn.
    const StatGraph::Handle channel = StatGraph::ChannelFind(FXBeamRenderer::kChannel);
    ASSERT_TRUE(channel.IsValid());
    Pass({&beam, &beam});
    m_type.SubmitStatistics();
    const StatGraph::Channel* record = StatGraph::ChannelGet(channel);
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->samples.size(), 1u);
    // The same beam drawn twice counts twice: 2 x 2 triangles.
    EXPECT_EQ(record->samples[0], 4.0f);
    m_type.SubmitStatistics(); // nothing drawn since: nothing submitted
    EXPECT_EQ(StatGraph::ChannelGet(channel)->samples.size(), 1u);

    // Beams of every type count together: one sample, whichever type
    // submits.
    FXBeam::Type other;
    other.SetManager(&m_manager);
    other.SetName("arc");
    other.BuildProperties();
    {
        // The block makes this beam go before its type releases its resources below.
        FXBeam::Obj arc(&other, FXHandle::Make(1, 99, 1), FXHandle{}, 0);
        arc.SetLength(3.0f);
        arc.Update(0.5f);
        Pass({&beam});
        other.BeginRender();
        arc.Render(1.0f);
        other.EndRender(m_camera, nullptr, 0.0f, 0.0f);
        EXPECT_EQ(FXBeamRenderer::GetBeamCount(), 2);
        // Read before the submissions, after which there is nothing left to submit. It is not a
        // fixed number because this second type keeps its default curves.
        const int triangles = FXBeamRenderer::GetTriangleCount();
        other.SubmitStatistics();
        m_type.SubmitStatistics();
        // Two submissions add only one sample, since the first one takes the count of both types.
        ASSERT_EQ(StatGraph::ChannelGet(channel)->samples.size(), 2u);
        EXPECT_EQ(StatGraph::ChannelGet(channel)->samples[1], float(triangles));
    }
    // The channel is shared between the types, so both release their resources before the final
    // check that it is gone.
    other.ReleaseResources();

    // The renderer goes once the type has no beam, and the channel with it.
    m_beams.clear();
    // TearDown calls this again, so it has to work when the renderer is already gone.
    m_type.ReleaseResources();
    EXPECT_EQ(m_type.GetRenderer(), nullptr);
    EXPECT_FALSE(StatGraph::ChannelFind(FXBeamRenderer::kChannel).IsValid());
}

TEST_F(FXBeamTest, BeamsOfAWeatherAreDrawnAtItsGhosts)
{
    auto weather = std::make_shared<FXWeather::Type>();
    weather->SetManager(&m_manager);
    weather->SetName("storm");
    weather->BuildProperties();
    weather->RebuildGhostOffsets(2, 30.0f, 10.0f);
    // The manager takes over the shared pointer, so a plain one is kept for reading the ghost
    // offsets later.
    FXWeather::Type* storm = weather.get();
    m_manager.AddType(std::move(weather));
    const FXHandle parent = m_manager.CreateFX("storm");
    ASSERT_FALSE(parent.IsNull());
    // The weather is found through the beam's parent handle, so the beam is created as its child
    // and not with AddBeam.
    const FXHandle child = m_manager.CreateChild(&m_type, nullptr, parent, 0.0f);
    auto* bolt = static_cast<FXBeam::Obj*>(m_manager.GetObject(child));
    ASSERT_NE(bolt, nullptr);
    Math::Matrix43f at;
    at.SetTranslation({0.0f, 0.0f, 10.0f});
    bolt->SetTransform(at);
    bolt->Update(0.5f);
    const auto draws = Pass({bolt});
    ASSERT_EQ(draws.size(), 1u);
    // One copy at the beam's own place and one for each of the two ghosts, all joined in a single
    // strip.
    ASSERT_EQ(draws[0].vertices.size(), 5u + 6u + 6u);
    for (int g = 0; g < 2; ++g) {
        SCOPED_TRACE(g);
        // The first copy takes vertices 0 to 4, the next 5 to 10 and the last 11 to 16. Each of
        // the later two opens with its repeated vertex, so their start pairs are 6, 7 and 12, 13.
        const Math::Vector3f expected = Math::Vector3f{0.0f, 0.0f, 10.0f} + storm->GetGhostOffsets()[size_t(g)];
        const Math::Vector3f centre =
            (At(draws[0].vertices[size_t(6 + 6 * g)]) + At(draws[0].vertices[size_t(7 + 6 * g)])) * 0.5f;
        EXPECT_NEAR(centre.x, expected.x, 1e-4f);
        EXPECT_NEAR(centre.y, expected.y, 1e-4f);
        EXPECT_NEAR(centre.z, expected.z, 1e-4f);
    }
    // The manager owns the child, which points to the fixture's type. It has to go before TearDown
    // releases that type and before the type is destroyed, which happens ahead of the manager.
    m_manager.DestroyAllObjects();
}

} // namespace
