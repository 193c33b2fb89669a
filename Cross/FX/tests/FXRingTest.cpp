/*
 * Tests the ring effect from its property list to the vertices it sends to a recording device. The
 * fixture registers one ring type, "puff", with a manager; tests change that type's fields, make
 * rings from it, step them with Update and collect one render pass at a time. Radius, colour and
 * spin are worked out in Update, so a ring needs an update before it is drawn, while blending, fog
 * and depth offset take effect in the pass itself. Tests of lifetime and random draws build rings
 * directly on the stack, and the last one goes through the global manager instead.
 */
#include "Cross/FX/FXRing.h"

#include "Cross/FX/FXDynamics.h"
#include "Cross/FX/FXManager.h"
#include "Cross/FX/FXWeather.h"
#include "Cross/FX/tests/FXTestStyle.h"
#include "Cross/RenderAnim/tests/RenderTestDevice.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxRecords.h"
#include "Engine/File/FilePath.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Engine/Util/Inventory.h"
#include "math/CameraDesc.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using Math::Vector3f;
using rendertest::ImmediateDraws;

constexpr float kRingTestPi = 3.14159265f;

// A flat curve with a key at each end of the life. When v is not 0 the curve does not start at 0,
// so used as a spin curve it also earns a random start angle.
FXTimeFloats Constant(float v)
{
    return {{0.0f, v}, {1.0f, v}};
}

// Rings of one type "puff" in a manager, on the recording device, the camera
// at the origin looking down +z (the identity model-view), inside a scene.
class FXRingTest : public rendertest::RenderDeviceTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first because it sets up the device that the type, the scene and
        // the draws below rely on; TearDown undoes it last.
        rendertest::RenderDeviceTest::SetUp();
        Inv::Warehouse::Setup();
        ASSERT_TRUE(FilePath::AddAlias("data", "fxring", 100, FilePathHD::Create(m_folder.Path().string().c_str(), 3)));
        fxtest::Log().clear();
        FXRegisterStandardDynamics(m_manager);
        auto type = std::make_shared<FXRing::Type>();
        type->SetManager(&m_manager);
        type->SetName("puff");
        type->BuildProperties();
        // A plain square: radius 2, white, five seconds.
        type->radius = Constant(2.0f);
        type->colour = {{0.0f, MathPrim::Colour::FromARGB(0xFFFFFFFFu)},
                        {1.0f, MathPrim::Colour::FromARGB(0xFFFFFFFFu)}};
        // The pointer has to be taken before the shared pointer is moved into the manager. It owns
        // nothing, and tests may use it only until TearDown resets the manager.
        m_type = type.get();
        m_manager.AddType(std::move(type));
        ASSERT_TRUE(vxBeginScene());
    }
    void TearDown() override
    {
        // Objects go before the types are reset, because a ring is built on a pointer to its type.
        // The remaining steps undo SetUp, with the device last.
        m_manager.DestroyAllObjects();
        m_manager.Reset();
        fxtest::Log().clear();
        FilePath::RemoveAllAliases();
        Inv::Warehouse::Shutdown();
        rendertest::RenderDeviceTest::TearDown();
    }

    // A live ring at the point, its transform otherwise the identity,
    // updated once by the step.
    FXRing::Obj& Add(const Vector3f& at, float step = 0.5f)
    {
        // The manager owns the ring, so the reference handed back ends with DestroyAllObjects.
        const FXHandle handle = m_manager.CreateFX("puff");
        EXPECT_FALSE(handle.IsNull());
        auto* ring = static_cast<FXRing::Obj*>(m_manager.GetObject(handle));
        Math::Matrix43f transform;
        transform.SetTranslation(at);
        ring->SetTransform(transform);
        // Radius, colour and spins are computed here from the type's curves, so the type must be
        // set up before Add is called. The result is ignored: the caller has to pick a step
        // shorter than the duration.
        ring->Update(step);
        return *ring;
    }
    // One render pass over the rings given, each drawn `times` times.
    std::vector<rendertest::ImmediateDraw> Pass(std::initializer_list<FXRing::Obj*> rings, float fade = 1.0f,
                                                int times = 1)
    {
        // The device's record is shared between passes, so it is emptied first and a copy is
        // returned; otherwise a later pass would change or add to the result a test is still
        // reading.
        ImmediateDraws().clear();
        m_type->BeginRender();
        for (int i = 0; i < times; ++i) {
            for (FXRing::Obj* ring : rings) ring->Render(fade);
        }
        // Quads still waiting in the buffer are drawn here. Without this call a pass of fewer than
        // 1024 quads would record nothing.
        m_type->EndRender(m_camera, nullptr, 0.0f, 0.0f);
        return ImmediateDraws();
    }
    static Vector3f At(const vx::ImmediateVertex& v) { return {v.x, v.y, v.z}; }
    // Checks one quad starting at vertex `first`, with c its centre and x and z its half-extents.
    // Its two triangles share the edge from c - x + z to c + x - z, which is why those two corners
    // occur twice in the six.
    static void ExpectCorners(const std::vector<vx::ImmediateVertex>& vertices, size_t first, const Vector3f& c,
                              const Vector3f& x, const Vector3f& z)
    {
        const Vector3f expected[6] = {c - x - z, c - x + z, c + x - z, c + x - z, c - x + z, c + x + z};
        for (size_t i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            const Vector3f p = At(vertices[first + i]);
            EXPECT_NEAR(p.x, expected[i].x, 1e-4f);
            EXPECT_NEAR(p.y, expected[i].y, 1e-4f);
            EXPECT_NEAR(p.z, expected[i].z, 1e-4f);
        }
    }

    TempFolder m_folder{"fxring"};
    FXManager m_manager{false, false};
    FXRing::Type* m_type = nullptr;
    CameraDesc m_camera;
};

TEST_F(FXRingTest, PropertiesLifetimeAndSubEffects)
{
    FXRing::Type type;
    type.BuildProperties();
    EXPECT_EQ(fxtest::PropertyNames(type),
              (std::vector<std::string>{
                  "Radius",          "Offset",      "SpinX",        "SpinY",        "SpinZ",        "Colour",
                  "RadiusEpsilon",   "RateEpsilon", "SpinEpsilonX", "SpinEpsilonY", "SpinEpsilonZ", "SpinRandom",
                  "Duration",        "UseMesh",     "UseDepthTest", "UseDepthSort", "Loop",         "Billboard",
                  "SelfIlluminated", "Blending",    "Texture",      "Mesh",         "Spawn_Fx",     "BirthSpawn_Fx",
                  "SortOrder",       "DepthOffset", "Detail_From",  "Detail_To",    "Hollow_Kin",   "No_Rotate"}));
    EXPECT_EQ(type.GetStyle(), 1);
    EXPECT_EQ(type.GetLifetime(), 5.0f);
    FXValue value;
    // 0.05 lies under the shortest duration allowed. Below, 4 is refused as a blending, where 0 to
    // 3 are the modes the drawing tests use.
    value.SetFloat(0.05f);
    EXPECT_FALSE(type.SetProperty("Duration", value));
    value.SetInt(4);
    EXPECT_FALSE(type.SetProperty("Blending", value));
    value.SetFloat(-3.0f); // unchecked
    EXPECT_TRUE(type.SetProperty("DepthOffset", value));

    // The death spawn's life adds to the duration; the birth spawn's runs
    // beside it.
    auto death = std::make_unique<fxtest::TestType>();
    death->life = 2.0f;
    auto birth = std::make_unique<fxtest::TestType>();
    birth->life = 6.5f;
    type.SetSpawnType(std::move(death));
    EXPECT_EQ(type.GetLifetime(), 7.0f);
    type.SetBirthSpawnType(std::move(birth));
    // At the default 5 seconds the ring's side, 5 + 2 = 7, would hide the birth spawn. With 4 it
    // comes to 6, so the birth spawn's 6.5 is the larger and becomes the lifetime.
    type.duration = 4.0f;
    EXPECT_EQ(type.GetLifetime(), 6.5f);
    type.loop = true;
    EXPECT_EQ(type.GetLifetime(), FLT_MAX);
    FXManager::SubEffectList list;
    // The birth spawn is listed first, although Spawn_Fx stands before BirthSpawn_Fx in the
    // property list.
    type.ListSubEffects(list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].info.name, "BirthSpawn_Fx");
    EXPECT_EQ(list[0].type, type.GetBirthSpawnType());
    EXPECT_EQ(list[1].info.name, "Spawn_Fx");
    EXPECT_EQ(list[1].type, type.GetSpawnType());
}

TEST_F(FXRingTest, LifeOfARing)
{
    // The steps add up against a duration of 5 seconds. "runs out" goes 1, 2.5, 5, and reaching 5
    // exactly already ends it. The loop goes 4, 8 - 5 = 3, 3 + 12 = 15, so its last step has to
    // wrap more than once. Stop lets a plain ring finish but ends a loop at its next update, while
    // Kill ends a plain ring at once.
    struct Case {
        const char* name;
        bool loop;
        int request; // 0 none, 1 stop, 2 kill (before the first step)
        std::vector<float> steps;
        int endsAt; // the step that ends it, -1 when it lives on
    } cases[] = {
        {"runs out", false, 0, {1.0f, 1.5f, 2.5f}, 2},
        {"a loop wraps", true, 0, {4.0f, 4.0f, 12.0f}, -1},
        {"stopped, it lives out its duration", false, 1, {2.0f, 2.5f, 0.5f}, 2},
        {"stopped, a loop ends", true, 1, {1.0f}, 0},
        {"killed", false, 2, {1.0f}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_type->loop = c.loop;
        FXRing::Obj ring(m_type, FXHandle{}, FXHandle{}, 0);
        if (c.request == 1) ring.Stop();
        if (c.request == 2) ring.Kill();
        int ended = -1;
        // Stops at the first update that returns true, since a ring that has ended is not to be
        // stepped again.
        for (size_t i = 0; i < c.steps.size() && ended < 0; ++i) {
            if (ring.Update(c.steps[i])) ended = int(i);
        }
        EXPECT_EQ(ended, c.endsAt);
        if (c.loop && c.endsAt < 0) {
            EXPECT_NEAR(ring.GetAge(), 0.0f, 1e-4f);
        } // 20 s wrapped by 5
    }
    m_type->loop = false;

    // Random rates: a one-second ring lives between half a second and one.
    m_type->duration = 1.0f;
    m_type->rateEpsilon = 1.0f;
    float shortest = 2.0f;
    float longest = 0.0f;
    for (int n = 0; n < 20; ++n) {
        FXRing::Obj ring(m_type, FXHandle{}, FXHandle{}, 0);
        EXPECT_GE(ring.GetRateFactor(), 1.0f);
        EXPECT_LE(ring.GetRateFactor(), 2.0f);
        // Counts only the steps that did not end the ring, so it stays one step short. At rate 2
        // the age gains 0.02 a step and the 50th step ends it, leaving 0.49; hence that lower
        // bound instead of 0.5.
        float t = 0.0f;
        while (!ring.Update(0.01f)) t += 0.01f;
        shortest = std::min(shortest, t);
        longest = std::max(longest, t);
    }
    EXPECT_GE(shortest, 0.49f);
    EXPECT_LE(longest, 1.0f);
    EXPECT_LT(shortest, longest);
}

TEST_F(FXRingTest, AStartDrawsItsNumbersInTheirOrderWhateverItsEpsilons)
{
    // What a ring draws, in order: a unit value for each of the five
    // factors, one for each axis's direction when the spin is random, one
    // for the start angle of each spin curve that does not start at 0. The
    // factors, angles and directions, and where the generator is left, must
    // be those draws whichever epsilons are zero.
    struct Case {
        const char* name;
        float radius, rate, spinX, spinY, spinZ;
        bool spinRandom;
    } cases[] = {
        {"no epsilon", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, false},
        {"no epsilon, random spins", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, true},
        {"the radius only", 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, false},
        {"the last spin only", 0.0f, 0.0f, 0.0f, 0.0f, 0.25f, true},
        {"every one", 0.5f, 1.0f, 0.25f, 0.75f, 1.0f, true},
    };
    m_type->spinX = Constant(3.0f);
    m_type->spinZ = Constant(-2.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_type->radiusEpsilon = c.radius;
        m_type->rateEpsilon = c.rate;
        m_type->spinEpsilonX = c.spinX;
        m_type->spinEpsilonY = c.spinY;
        m_type->spinEpsilonZ = c.spinZ;
        m_type->spinRandom = c.spinRandom;
        // A copy, so the draws can be foretold without moving the manager's own generator. Each
        // case takes 5 + 2 = 7 draws, or 10 with random spins.
        Random expected = m_manager.GetRandom();
        const float radius = 1.0f + expected.GetUnitInclusiveFloat() * c.radius;
        const float rate = 1.0f + expected.GetUnitInclusiveFloat() * c.rate;
        // The braces matter: a braced list is evaluated from left to right, so the draws go to x,
        // y and z in that order. Function arguments in parentheses would carry no such promise.
        Vector3f spinFactors{1.0f + expected.GetUnitInclusiveFloat() * c.spinX,
                             1.0f + expected.GetUnitInclusiveFloat() * c.spinY,
                             1.0f + expected.GetUnitInclusiveFloat() * c.spinZ};
        if (c.spinRandom) {
            for (int axis = 0; axis < 3; ++axis) {
                if (expected.GetUnitInclusiveFloat() > 0.5f) spinFactors[axis] = -spinFactors[axis];
            }
        }
        // Only X and Z draw a start angle, as their curves begin at 3 and -2. Y gets no draw and
        // must start at exactly 0.
        const float startX = expected.GetUnitInclusiveFloat() * 360.0f * (2.0f * kRingTestPi / 360.0f);
        const float startZ = expected.GetUnitInclusiveFloat() * 360.0f * (2.0f * kRingTestPi / 360.0f);

        FXRing::Obj ring(m_type, FXHandle{}, FXHandle{}, 0);
        EXPECT_EQ(ring.GetRateFactor(), rate);
        EXPECT_NEAR(ring.GetSpins().x, startX, 1e-5f);
        EXPECT_EQ(ring.GetSpins().y, 0.0f);
        EXPECT_NEAR(ring.GetSpins().z, startZ, 1e-5f);
        // The index is compared before the next line, which draws once from each generator to show
        // that the two also continue alike.
        EXPECT_EQ(m_manager.GetRandom().GetIndex(), expected.GetIndex());
        EXPECT_EQ(m_manager.GetRandom().GetUInt32(), expected.GetUInt32());
        ASSERT_FALSE(ring.Update(0.5f));
        EXPECT_EQ(ring.GetRadius(), 2.0f * radius);
        // The spin curves turn each axis the way its factor points.
        EXPECT_EQ(ring.GetSpins().x > startX, spinFactors.x > 0.0f);
        // The comparison is turned round because the Z curve is -2: a positive factor makes this
        // angle fall, where the X curve of 3 makes it rise.
        EXPECT_EQ(ring.GetSpins().z<startZ, spinFactors.z> 0.0f);
    }
}

TEST_F(FXRingTest, CurvesSpinAndCullRadius)
{
    // The default radius curve: invisible at birth, 5 at the end.
    FXRing::Type plain;
    plain.BuildProperties();
    FXRing::Obj grows(&plain, FXHandle{}, FXHandle{}, 0);
    ASSERT_FALSE(grows.Update(0.0f));
    EXPECT_NEAR(grows.GetRadius(), 0.0f, 1e-4f);
    // The age is now 4.99 of 5, or 0.998 of the life. Green is 255 * 0.998 = 254.49, cut to 0xFE,
    // and red is 0.51, cut to 0.
    ASSERT_FALSE(grows.Update(4.99f));
    EXPECT_NEAR(grows.GetRadius(), 5.0f, 0.01f);
    EXPECT_EQ(grows.GetColour().ToARGB(), 0xFF00FE00u); // red to green, nearly there

    // Spin curves are tens of degrees a second: 9 at half time for a second
    // is a quarter turn. A curve starting at 0 gets no random start angle.
    m_type->duration = 2.0f;
    m_type->spinY = {{0.0f, 0.0f}, {1.0f, 18.0f}};
    m_type->offset = {{0.0f, {0.0f, 3.0f, 4.0f}}, {1.0f, {0.0f, 3.0f, 4.0f}}};
    FXRing::Obj ring(m_type, FXHandle{}, FXHandle{}, 0);
    ring.SetScale(2.0f);
    ring.SetLength(2.0f);
    // The spin uses the curve's value at the end of the step, 9, and not its mean over the step,
    // 4.5, which would turn the ring only 45 degrees.
    ASSERT_FALSE(ring.Update(1.0f));
    EXPECT_NEAR(ring.GetSpins().y, kRingTestPi / 2.0f, 1e-4f);
    EXPECT_EQ(ring.GetSpins().x, 0.0f);
    // a = 2 x 2, b = a + |offset x length| = 4 + 10.
    EXPECT_FLOAT_EQ(ring.GetCollisionRadius(), 14.0f);
    EXPECT_FLOAT_EQ(ring.GetCullRadius(), 14.0f);
    Vector3f end;
    // The end point is the offset curve's value as it stands; the scale and length of 2 do not
    // enter into it.
    ASSERT_TRUE(ring.GetEndPoint(end));
    EXPECT_EQ(end, (Vector3f{0.0f, 3.0f, 4.0f}));
    // A billboard's cull radius leaves the offset out: radius 2 x scale 2 = 4.
    m_type->billboard = true;
    ASSERT_FALSE(ring.Update(0.1f));
    EXPECT_FLOAT_EQ(ring.GetCullRadius(), 4.0f);
}

TEST_F(FXRingTest, SquaresOnTheRecordingDevice)
{
    struct Case {
        const char* name;
        bool billboard;
        FXTimeFloats spinX, spinY, spinZ;
        Vector3f x, z; // the expected half-extent rows for radius 2
    } cases[] = {
        // Flat in the horizontal plane of its transform.
        {"flat", false, Constant(0), Constant(0), Constant(0), {2, 0, 0}, {0, 0, 2}},
        // A quarter turn about Y (9 x 10 degrees for one second).
        {"spun about y", false, Constant(0), {{0, 0}, {1, 18}}, Constant(0), {0, 0, -2}, {2, 0, 0}},
        // Facing the camera: X along camera up, Z along camera right.
        {"billboard", true, Constant(0), Constant(0), Constant(0), {0, 2, 0}, {2, 0, 0}},
        {"billboard ignores x spin", true, {{0, 0}, {1, 18}}, Constant(0), Constant(0), {0, 2, 0}, {2, 0, 0}},
        // The Z spin turns it about the viewing axis.
        {"billboard z spin", true, Constant(0), Constant(0), {{0, 0}, {1, 18}}, {-2, 0, 0}, {0, 2, 0}},
    };
    // With 2 seconds the one-second step below ends at half time, where the curves from 0 to 18
    // stand at 9.
    m_type->duration = 2.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_type->billboard = c.billboard;
        m_type->spinX = c.spinX;
        m_type->spinY = c.spinY;
        m_type->spinZ = c.spinZ;
        // The type's fields are set before this because the update inside Add reads the spin
        // curves. The centre expected below is the same in every row: spins turn a ring about its
        // own centre and do not move it.
        FXRing::Obj& ring = Add({1.0f, 2.0f, 10.0f}, 1.0f);
        const auto draws = Pass({&ring});
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].type, vx::PRIM_TRIANGLELIST);
        ASSERT_EQ(draws[0].vertices.size(), 6u);
        ExpectCorners(draws[0].vertices, 0, {1.0f, 2.0f, 10.0f}, c.x, c.z);
        // In the order of ExpectCorners: u is 0 on the -z side and 1 on the +z side, v is 1 on the
        // -x side and 0 on the +x side.
        const float uv[6][2] = {{0, 1}, {1, 1}, {0, 0}, {0, 0}, {1, 1}, {1, 0}};
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(draws[0].vertices[i].u, uv[i][0]);
            EXPECT_EQ(draws[0].vertices[i].v, uv[i][1]);
            EXPECT_EQ(draws[0].vertices[i].diffuse, 0xFFFFFFFFu);
        }
        m_manager.DestroyAllObjects();
    }
}

TEST_F(FXRingTest, BlendingFadesItsChannels)
{
    struct Case {
        int blending;
        uint32_t colour;
    } cases[] = {
        {0, 0xFF804020u}, // none and multiply leave the colour
        {1, 0x7F804020u}, // alpha: alpha x 0.5
        {2, 0xFF402010u}, // additive: red, green, blue x 0.5
        {3, 0xFF804020u},
    };
    // Both keys hold the same colour, so the ring's age has no influence on the numbers expected.
    m_type->colour = {{0.0f, MathPrim::Colour::FromARGB(0xFF804020u)}, {1.0f, MathPrim::Colour::FromARGB(0xFF804020u)}};
    FXRing::Obj& ring = Add({0.0f, 0.0f, 10.0f});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blending);
        m_type->blending = c.blending;
        // The ring was updated only once, before the loop, so the blending is read in the pass.
        // Half of 0xFF is 127.5, cut to 0x7F; half of 0x80, 0x40 and 0x20 is exact.
        const auto draws = Pass({&ring}, 0.5f);
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].vertices[0].diffuse, c.colour);
    }
}

TEST_F(FXRingTest, FogFadesAlphaOnlyWhenItHasARange)
{
    struct Case {
        const char* name;
        float start, end;
        uint32_t colour;
    } cases[] = {
        {"halfway into the fog", 0.0f, 20.0f, 0x7FFFFFFFu},
        {"before the fog", 20.0f, 40.0f, 0xFFFFFFFFu},
        {"start equals end: no fade", 5.0f, 5.0f, 0xFFFFFFFFu},
    };
    // The ring is 10 units from the camera. In a fog from 0 to 20 that is half way, and 255 * 0.5
    // is cut to 0x7F. A fog from 5 to 5 has no width to divide by, so alpha must stay full even
    // though the ring lies beyond it.
    FXRing::Obj& ring = Add({0.0f, 0.0f, 10.0f});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vx::FogDesc fog;
        fog.start = c.start;
        fog.end = c.end;
        vxSetFog(&fog);
        const auto draws = Pass({&ring});
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].vertices[0].diffuse, c.colour);
    }
    // Fog is a device setting and not part of the ring, so a default one is put back for whatever
    // runs next.
    vx::FogDesc none;
    vxSetFog(&none);
}

TEST_F(FXRingTest, FullBuffersAreDrawnInBatchesOf1024Quads)
{
    FXRing::Obj& ring = Add({0.0f, 0.0f, 10.0f});
    // The buffer empties itself at 1024 quads, 1024 * 6 = 6144 vertices, and EndRender draws the
    // remaining 1500 - 1024 = 476.
    const auto draws = Pass({&ring}, 1.0f, 1500);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].vertices.size(), 6144u);
    EXPECT_EQ(draws[1].vertices.size(), 476u * 6u);
    // Nothing is left over for the next pass.
    EXPECT_TRUE(Pass({}).empty());
    EXPECT_EQ(m_type->GetRenderer()->GetBufferedVertices(), 0);
}

TEST_F(FXRingTest, DepthSortDrawsBackToFrontAndDepthOffsetMovesAlongTheView)
{
    m_type->useDepthSort = true;
    // The flag is changed before the resources are released, so whatever the next pass sets up
    // again is set up with sorting on.
    m_type->ReleaseResources();
    FXRing::Obj& nearRing = Add({0.0f, 0.0f, 5.0f});
    FXRing::Obj& farRing = Add({0.0f, 0.0f, 20.0f});
    FXRing::Obj& middle = Add({0.0f, 0.0f, 10.0f});
    m_type->depthOffset = -1.0f;
    // Handed over as 5, 20, 10, an order that is wrong both forwards and backwards, so only real
    // sorting gives 20, 10, 5. The offset was set after the updates and still counts, so it is
    // applied in the pass.
    const auto draws = Pass({&nearRing, &farRing, &middle});
    ASSERT_EQ(draws.size(), 1u);
    ASSERT_EQ(draws[0].vertices.size(), 18u);
    const float expected[] = {19.0f, 9.0f, 4.0f}; // pulled one unit toward the camera
    for (size_t q = 0; q < 3; ++q) {
        SCOPED_TRACE(q);
        ExpectCorners(draws[0].vertices, 6 * q, {0.0f, 0.0f, expected[q]}, {2, 0, 0}, {0, 0, 2});
    }
}

TEST_F(FXRingTest, BirthAndDeathSpawnsFollowTheRing)
{
    auto birth = std::make_unique<fxtest::TestType>();
    birth->SetManager(&m_manager);
    birth->SetName("puff>glow");
    birth->BuildProperties();
    // The birth effect loops so that it cannot run out while its parent is being stepped.
    birth->loop = true;
    auto death = std::make_unique<fxtest::TestType>();
    death->SetManager(&m_manager);
    death->SetName("puff>pop");
    death->BuildProperties();
    // Both pointers are taken before ownership moves to the ring type, and are used only to
    // recognise the children's types.
    fxtest::TestType* pop = death.get();
    fxtest::TestType* glow = birth.get();
    m_type->SetBirthSpawnType(std::move(birth));
    m_type->SetSpawnType(std::move(death));
    m_type->duration = 1.0f;

    const FXHandle handle = m_manager.CreateFX("puff");
    auto* ring = static_cast<FXRing::Obj*>(m_manager.GetObject(handle));
    ASSERT_NE(ring, nullptr);
    Math::Matrix43f at;
    at.SetTranslation({3.0f, 0.0f, 7.0f});
    ring->SetTransform(at);
    ring->SetScale(2.0f);
    // An empty first step still spawns once.
    ASSERT_FALSE(ring->Update(0.0f));
    // Even a step of 0 leaves the age slightly above 0.
    EXPECT_GT(ring->GetAge(), 0.0f);
    std::vector<FXHandle> children;
    m_manager.GetChildren(handle, children);
    ASSERT_EQ(children.size(), 1u);
    const FXManager::Object* child = m_manager.GetObject(children[0]);
    EXPECT_EQ(child->GetType(), glow);
    EXPECT_EQ(child->GetTransform().GetTranslation(), (Vector3f{3.0f, 0.0f, 7.0f}));
    EXPECT_EQ(child->GetScale(), 2.0f);
    ASSERT_FALSE(ring->Update(0.5f));
    m_manager.GetChildren(handle, children);
    EXPECT_EQ(children.size(), 1u); // no second birth
    // The update that ends it starts the death spawn where it was.
    ASSERT_TRUE(ring->Update(0.6f));
    // The age went 0.5 + 0.6 = 1.1, past the duration of 1. Update was called directly, so the
    // ended ring is still in the manager and its handle lists the birth child first and the death
    // child second.
    m_manager.GetChildren(handle, children);
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(m_manager.GetObject(children[1])->GetType(), pop);

    // A loop whose age wraps to exactly 0 is not born again.
    m_type->loop = true;
    const FXHandle looping = m_manager.CreateFX("puff");
    auto* loop = static_cast<FXRing::Obj*>(m_manager.GetObject(looping));
    // Steps of 0.5 are exact in binary, so two of them make exactly 1 and the wrap gives exactly
    // 0. One child at the end means the wrap started neither a second birth nor a death spawn.
    ASSERT_FALSE(loop->Update(0.5f));
    ASSERT_FALSE(loop->Update(0.5f));
    EXPECT_EQ(loop->GetAge(), 0.0f);
    ASSERT_FALSE(loop->Update(0.25f));
    m_manager.GetChildren(looping, children);
    EXPECT_EQ(children.size(), 1u);
}

TEST_F(FXRingTest, RingsOfAWeatherAreDrawnAtItsGhostsAndNeverCulled)
{
    auto weather = std::make_shared<FXWeather::Type>();
    weather->SetManager(&m_manager);
    weather->SetName("snow");
    weather->BuildProperties();
    weather->RebuildGhostOffsets(2, 30.0f, 10.0f);
    FXWeather::Type* snow = weather.get();
    m_manager.AddType(std::move(weather));
    const FXHandle parent = m_manager.CreateFX("snow");
    ASSERT_FALSE(parent.IsNull());
    // Made as a child of the weather, which is what gives the ring its ghosts; a ring made by name
    // alone has no such parent.
    const FXHandle child = m_manager.CreateChild(m_type, nullptr, parent, 0.0f);
    auto* flake = static_cast<FXRing::Obj*>(m_manager.GetObject(child));
    ASSERT_NE(flake, nullptr);
    Math::Matrix43f at;
    at.SetTranslation({0.0f, 0.0f, 10.0f});
    flake->SetTransform(at);
    ASSERT_FALSE(flake->Update(0.5f));
    // Ghosts are drawn away from the ring's own place, so culling by its true size could drop
    // ghosts that are in view. The collision radius keeps the real 2.
    EXPECT_FLOAT_EQ(flake->GetCullRadius(), 1000000.0f);
    EXPECT_FLOAT_EQ(flake->GetCollisionRadius(), 2.0f);
    const auto draws = Pass({flake});
    ASSERT_EQ(draws.size(), 1u);
    ASSERT_EQ(draws[0].vertices.size(), 18u);
    for (size_t g = 0; g < 2; ++g) {
        SCOPED_TRACE(g);
        // The 18 vertices are three quads, the ring's own and one for each of the two ghosts. The
        // ghosts are expected from vertex 6 on, in the order of the offsets.
        ExpectCorners(draws[0].vertices, 6 + 6 * g, Vector3f{0.0f, 0.0f, 10.0f} + snow->GetGhostOffsets()[g], {2, 0, 0},
                      {0, 0, 2});
    }
}

TEST_F(FXRingTest, AMissingMeshCollectsButDrawsNothingAndTheStatesComeBack)
{
    m_type->useMesh = true;
    m_type->selfIlluminated = true;
    m_type->useDepthTest = true;
    // The temporary folder behind "data" is never given this file, so loading the mesh has to
    // fail.
    m_type->mesh = "nothere.sgm";
    m_type->ReleaseResources();
    FXRing::Obj& ring = Add({0.0f, 0.0f, 10.0f});
    // Light mask, ambient colour, depth write and cull mode are set by the test before the pass,
    // so the checks afterwards show that the caller's own values come back and not some fixed
    // defaults.
    vxSetLightMask(0x5u);
    const float ambient[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    vxSetAmbientColour(ambient);
    vxSetDepthWrite(false);
    vxSetCullMode(2);
    // Two records are checked because immediate draws and other draws are kept apart: a missing
    // mesh must not fall back to a flat square either.
    EXPECT_TRUE(Pass({&ring}).empty());
    EXPECT_TRUE(rendertest::Draws().empty());
    // What the pass changed for its meshes is as it was.
    EXPECT_EQ(vxGetLightMask(), 0x5u);
    // The getter returns a pointer, so null has to be ruled out before the loop reads through it.
    ASSERT_NE(vxGetAmbientColour(), nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(vxGetAmbientColour()[i], ambient[i]);
    EXPECT_FALSE(vxGetDepthWrite());
    EXPECT_EQ(vxGetCullMode(), 2);
}

TEST_F(FXRingTest, TheManagerMakesRingsFromDefinitions)
{
    FXManager::StyleFactory factory = nullptr;
    ASSERT_TRUE(FXManager::Create(false, false));
    factory = FXManager::Instance()->GetStyleFactory(FXManager::Type::Style_Ring);
    // The factory is copied out before the global manager is destroyed and called only afterwards,
    // so making a ring type must not need that manager to be alive.
    FXManager::Destroy();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory()->GetStyle(), 1);
}

} // namespace
