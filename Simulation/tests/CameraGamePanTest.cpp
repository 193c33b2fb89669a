/*
 * Drives the game camera through its setters and reads back two kinds of value: goals, which a
 * setter changes at once, and current values, which Update moves toward the goals and Snap puts on
 * them. A typical case builds a CameraGamePan from a few lines of settings, calls ResetView so
 * that goal and current agree, changes something and then steps time. The slide functions, the
 * ground point helper and the orbiting input target have tests of their own. Terrain is a local
 * object lent to the fixture's World, so it is taken out again before it goes out of scope.
 */
#include "Simulation/CameraGamePan.h"

#include "Engine/Sim/World.h"
#include "Engine/Sim/tests/FlatTerrain.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Simulation/CameraInputTarget.h"
#include "Simulation/CameraSlide.h"
#include "Simulation/TerrainHM.h"
#include "math/MathFunc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

constexpr float kDeg = Math::kRadiansPerDegree;

// Ground at `inner` within `radius` of the origin (on x and z), `outer`
// beyond; rays meet the plane at `inner`.
class StepGround final : public SimTerrain {
public:
    StepGround(float inner, float outer, float radius) : m_inner(inner), m_outer(outer), m_radius(radius) {}
    bool HasBorder() const override { return false; }
    float GetHeight(float x, float z) const override
    {
        // The distance measured is |x| + |z|, so the inner ground is a diamond and not a disc:
        // with a radius of 5 the point (3, 3) counts as 6 and gets the outer height. A point
        // exactly at the radius still gets the inner one.
        return std::fabs(x) + std::fabs(z) > m_radius ? m_outer : m_inner;
    }
    float GetSurfaceHeight(float x, float z) const override { return GetHeight(x, z); }
    Math::Vector3f& GetNormal(Math::Vector3f& out, float, float) const override { return out; }
    int32_t GetSurfaceKind(float, float) const override { return Surface_Ground; }
    float GetWaterHeight() const override { return 0.0f; }
    float GetWidth() const override { return 400.0f; }
    float GetDepth() const override { return 300.0f; }
    float GetCellSize() const override { return 4.0f; }
    TerrainRayResult& RayCast(TerrainRayResult& out, const Math::Vector3f& origin, const Math::Vector3f& direction,
                              bool, bool, float) const override
    {
        out.kind = Surface_None;
        // How many lengths of the direction lead down to the inner plane: from y = 32 with
        // direction.y = -0.5 and a plane at 2 it is -30 / -0.5 = 60. Level and rising rays get -1,
        // which keeps zero out of the division, and a falling ray that starts below the plane
        // comes out negative too. Both count as a miss and leave the point unset.
        const float t = direction.y < 0.0f ? (m_inner - origin.y) / direction.y : -1.0f;
        if (t < 0.0f) return out;
        out.kind = Surface_Ground;
        out.point = origin + direction * t;
        return out;
    }
    uint8_t GetTerrainType(float, float, int32_t) const override { return 0; }
    const char* GetTerrainTypeName(uint8_t, int32_t) const override { return ""; }
    bool FindTerrainType(const char*, uint8_t&, uint32_t) const override { return false; }
    void BuildGroundPath(std::vector<Math::Vector3f>&, float, float, float, float, float) const override {}

private:
    float m_inner;
    float m_outer;
    float m_radius;
};

class CameraGamePanTest : public ::testing::Test {
protected:
    // The settings go through a real file, since the constructor takes a path and not the text
    // itself.
    std::unique_ptr<CameraGamePan> Make(const std::string& file)
    {
        if (file.empty()) return std::make_unique<CameraGamePan>("");
        m_folder.Write("cam.lua", file);
        return std::make_unique<CameraGamePan>((m_folder.Path() / "cam.lua").string().c_str());
    }
    TempFolder m_folder{"gamepan"};
    World m_world;
};

TEST(CameraSlide, StepsFollowTheLogarithmicHermite)
{
    struct Case {
        const char* name;
        float remaining, velocity, t, base, threshold;
        // The share of the remaining way covered by this step, and the velocity it leaves for the
        // next one.
        float fraction, newVelocity;
    };
    // The figures fit a glide in log_base(1 + remaining / threshold). From rest with 10 left, base
    // 2 and threshold 1, that scale is log2(11) = 3.459; at t = 0.5 the Hermite curve has halved
    // it, so 2^1.73 - 1 = 2.317 is left and 0.768 of the way is done. The velocity is the curve's
    // slope, -1.5 x 3.459 = -5.189, in log units and not in world units.
    const Case cases[] = {
        {"from rest", 10.0f, 0.0f, 0.5f, 2.0f, 1.0f, 0.768338f, -5.189147f},
        {"a whole step arrives", 10.0f, 0.0f, 1.0f, 2.0f, 1.0f, 1.0f, 0.0f},
        {"t clamped to 1", 10.0f, 0.0f, 3.0f, 2.0f, 1.0f, 1.0f, 0.0f},
        {"moving already", 100.0f, -3.0f, 0.2f, 4.0f, 1.0f, 0.642987f, -4.155942f},
        {"threshold 4", 5.0f, 0.0f, 0.25f, 4.0f, 4.0f, 0.214216f, -0.658083f},
        {"smallest target base", 0.5f, 0.0f, 0.1f, 1.01f, 1.0f, 0.033866f, -22.004410f},
        // No logarithmic scale at a base of 1 or less: a linear step of t.
        {"base 1", 10.0f, 5.0f, 0.25f, 1.0f, 1.0f, 0.25f, 0.0f},
        {"base 0.5", 10.0f, 0.0f, 0.25f, 0.5f, 1.0f, 0.25f, 0.0f},
        {"base 0", 10.0f, 0.0f, 0.4f, 0.0f, 1.0f, 0.4f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float v = c.velocity;
        // This call must come before the check of v, because it writes the new velocity through
        // its reference. The velocity gets the wider tolerance, as log units grow when the base
        // nears 1: -22 at a base of 1.01.
        EXPECT_NEAR(SlideStep(c.remaining, v, c.t, c.base, c.threshold), c.fraction, 2e-5f);
        EXPECT_NEAR(v, c.newVelocity, 2e-3f);
    }
    float value = 3.0f;
    float v = 7.0f;
    SlideValue(value, 3.0f, v, 0.5f, 2.0f, 1.0f); // at the goal: no move, velocity 0
    EXPECT_EQ(value, 3.0f);
    EXPECT_EQ(v, 0.0f);
}

TEST_F(CameraGamePanTest, KeyboardPanSpeedScalesWithDistanceAndScrollRate)
{
    // Defaults: DistMin 0, DefaultDistance 30, keyboard and screen MinZ 10,
    // DefZ 20, no acceleration.
    struct Case {
        const char* name;
        int32_t key;
        float distance, scrollRate;
        float step; // distance moved in 0.1 s
    };
    // The speed runs in a line from MinZ at DistMin to DefZ at the default distance, times the
    // scroll rate. At 15 of 30 it is 10 + 0.5 x 10 = 15 a second, so 1.5 in 0.1 s. The line goes
    // on past the default distance: at 60 it gives 10 + 2 x 10 = 30, a step of 3.
    const Case cases[] = {
        {"default distance", 0, 30.0f, 1.0f, 2.0f}, {"at DistMin", 0, 0.0f, 1.0f, 1.0f},
        {"half way", 3, 15.0f, 1.0f, 1.5f},         {"scroll rate 2", 1, 30.0f, 2.0f, 4.0f},
        {"screen edge", 6, 0.0f, 1.0f, 1.0f},       {"past the default", 2, 60.0f, 1.0f, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto pan = Make("");
        // Starting at the origin makes the length of the target equal to the distance panned.
        pan->ResetView({0.0f, 0.0f, 0.0f});
        pan->SetDistance(c.distance);
        pan->SetScrollRate(c.scrollRate);
        pan->SetPanKey(c.key, true);
        pan->Update(0.1f);
        EXPECT_NEAR(pan->GetTarget().Length(), c.step, 1e-4f);
    }
}

TEST_F(CameraGamePanTest, PanKeysMoveAlongTheViewAndCancel)
{
    auto pan = Make("");
    pan->ResetView({0.0f, 0.0f, 0.0f});
    const Math::Vector3f forward = pan->GetCamera().GetForward();
    pan->SetPanKey(0, true);
    pan->Update(0.1f);
    const Math::Vector3f moved = pan->GetTarget();
    // Only x and z enter the product, because the view looks down at the ground while panning must
    // stay level. A positive result rules out a backward or purely sideways move.
    EXPECT_GT(moved.x * forward.x + moved.z * forward.z, 0.0f); // forward on the ground
    EXPECT_NEAR(moved.y, 0.0f, 1e-6f);
    pan->SetPanKey(1, true); // back as well: they cancel
    pan->Update(0.1f);
    EXPECT_NEAR((pan->GetTarget() - moved).Length(), 0.0f, 1e-5f);
    pan->SetPanKey(9, true); // not a key
    pan->ClearPanKeys();
    EXPECT_FALSE(pan->IsPanKeyHeld(0));
}

// The speed is multiplied by start scalar + acceleration x hold time, up to the maximum. The hold
// time already includes the running step, so the very first one uses 1.1 and not 1.0.
TEST_F(CameraGamePanTest, PanAccelerationGrowsWithHoldTimeUpToTheMaximum)
{
    auto pan = Make("PanAccelerate = 1\nPanStartSpeedScalar = 1\nPanMaxSpeedScalar = 2\n");
    pan->ResetView({0.0f, 0.0f, 0.0f});
    pan->SetPanKey(0, true);
    float last = 0.0f;
    std::vector<float> steps;
    // Fifteen steps make 1.5 s, well past the 1 s at which 1 + t reaches the maximum of 2.
    for (int i = 0; i < 15; ++i) {
        pan->Update(0.1f);
        // The pan runs straight away from the origin, so the growth of this length is the size of
        // one step.
        const float now = pan->GetTarget().Length();
        steps.push_back(now - last);
        last = now;
    }
    EXPECT_NEAR(steps[0], 0.1f * 1.1f * 20.0f, 1e-4f);
    EXPECT_NEAR(steps[4], 0.1f * 1.5f * 20.0f, 1e-3f);
    EXPECT_NEAR(steps[14], 0.1f * 2.0f * 20.0f, 1e-3f); // doubled at most
    pan->SetPanKey(0, false);                           // release: back to the start speed
    // No Update runs between release and press, so the change of the key alone has to forget the
    // hold time. The next step is then 0.1 x 1.1 x 20 = 2.2 again, the same as the first.
    pan->SetPanKey(0, true);
    const Math::Vector3f before = pan->GetTarget();
    pan->Update(0.1f);
    EXPECT_NEAR((pan->GetTarget() - before).Length(), 2.2f, 1e-3f);
}

TEST_F(CameraGamePanTest, ResetViewPlacesTheDefaultViewAtOnce)
{
    // The file gives angles in degrees while the getters return radians.
    auto pan = Make("DefaultDistance = 40\nDefaultDeclination = 45\nDefaultOrbit = 90\n");
    pan->ResetView({5.0f, 0.0f, 7.0f});
    EXPECT_FLOAT_EQ(pan->GetDistance(), 40.0f);
    // Goal and current distance are equal without any Update in between: a reset does not glide.
    EXPECT_FLOAT_EQ(pan->GetCurrentDistance(), 40.0f);
    EXPECT_FLOAT_EQ(pan->GetDeclination(), 45.0f * kDeg);
    EXPECT_FLOAT_EQ(pan->GetOrbit(), 90.0f * kDeg);
    const CameraDesc& camera = pan->GetCamera();
    const Math::Vector3f offset = camera.GetPosition() - Math::Vector3f{5.0f, 0.0f, 7.0f};
    EXPECT_NEAR(offset.Length(), 40.0f, 1e-3f);
    EXPECT_NEAR(offset.y, 40.0f * std::sin(45.0f * kDeg), 1e-3f);                // the eye above the point
    // Scaling the offset by -1/40 gives the unit vector from the eye to the point, so a product of
    // 1 means that the camera looks exactly along it.
    EXPECT_NEAR(camera.GetForward().Dot(offset * (-1.0f / 40.0f)), 1.0f, 1e-5f); // looking at it
    EXPECT_EQ(pan->GetPosition(), camera.GetPosition());
}

// The default orbit is 30 degrees plus whole turns, and the goal becomes the copy nearest to the
// present orbit, so the glide back never takes more than half a turn.
TEST_F(CameraGamePanTest, DefaultOrientationTakesTheNearestTurn)
{
    struct Case {
        const char* name;
        float orbitDeg;
        float expectedDeg;
    };
    // Three turns and 30 degrees make 1110. From 1210 that is 100 away and the next copy, 1470, is
    // 260 away, so 1110 wins; from 1310 the distances are 200 and 160, so 1470 wins. From -400 the
    // copy at -330 is the nearest, 70 away.
    const Case cases[] = {
        {"three turns on", 30.0f + 3 * 360.0f, 30.0f + 3 * 360.0f},
        {"just past three turns", 30.0f + 3 * 360.0f + 100.0f, 30.0f + 3 * 360.0f},
        {"nearer the fourth", 30.0f + 3 * 360.0f + 200.0f, 30.0f + 4 * 360.0f},
        {"at zero", 0.0f, 30.0f},
        {"below zero", -400.0f, 30.0f - 360.0f},
        {"wound up far", 1.0e7f, 0.0f}, // only finite here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto pan = Make("");
        pan->ResetView({0.0f, 0.0f, 0.0f});
        pan->SetOrbit(c.orbitDeg * kDeg);
        pan->SetDistance(70.0f);
        pan->DefaultOrientation();
        // At ten million degrees, about 174533 radians, neighbouring floats lie 1/64 radian or
        // nearly a degree apart. An exact copy cannot be expected there, only a finite goal within
        // half a turn plus some slack.
        if (c.orbitDeg < 1.0e6f) {
            EXPECT_NEAR(pan->GetOrbit() / kDeg, c.expectedDeg, 1e-2f);
        } else {
            EXPECT_TRUE(std::isfinite(pan->GetOrbit()));
            EXPECT_NEAR(pan->GetOrbit(), c.orbitDeg * kDeg, Math::kPi + 1.0f);
        }
        EXPECT_FLOAT_EQ(pan->GetDistance(), 30.0f);
        EXPECT_NEAR(pan->GetDeclination(), 30.0f * kDeg, 1e-6f);
        EXPECT_NEAR(pan->GetCurrentOrbit(), 30.0f * kDeg, 1e-6f); // no snap: the current value glides
    }
}

TEST_F(CameraGamePanTest, TerrainClipRaisesTheDeclination)
{
    struct Case {
        const char* name;
        float high;
        const char* file;
        float declDeg; // asked
        float expectedDeg;
        float currentDeg; // the current view is clipped, not limited
    };
    // An eye 30 away from the look-at point stands 10 above it at asin(10 / 30), about 19.47
    // degrees. A ground height of 2 lifts the point and the lowest legal eye alike, so the same
    // angle comes out.
    const float lifted = std::asin(10.0f / 30.0f) / kDeg;
    const Case cases[] = {
        {"eye below the plateau", 10.0f, "", 0.0f, lifted, lifted},
        {"with ground height", 10.0f, "DistGroundHeight = 2\n", 0.0f, lifted, lifted},
        {"high enough already", 10.0f, "", 40.0f, 40.0f, 40.0f},
        {"wall: 90, then DeclMax", 100.0f, "", 0.0f, 80.0f, 90.0f},
        {"wall without the file limit", 100.0f, "DeclMax = 90\n", 0.0f, 90.0f, 90.0f},
        {"clip off", 10.0f, "TerrainClip = 0\n", 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A radius of 5 keeps the look-at point on the low ground and the eye over the high one:
        // even at 80 degrees the eye is 30 x cos(80) = 5.2 out.
        StepGround terrain(0.0f, c.high, 5.0f);
        m_world.SetTerrain(&terrain);
        auto pan = Make(c.file);
        pan->SetWorld(&m_world);
        pan->ResetView({0.0f, 0.0f, 0.0f});
        pan->SetDeclination(c.declDeg * kDeg);
        EXPECT_NEAR(pan->GetDeclination() / kDeg, c.expectedDeg, 1e-3f);
        // With the glide taken out, the current angle can differ from the goal only by what Update
        // itself does to it. That is how the wall case shows 90 against a goal of 80.
        pan->Snap();
        pan->Update(0.1f);
        EXPECT_NEAR(pan->GetCurrentDeclination() / kDeg, c.currentDeg, 1e-3f);
        m_world.SetTerrain(nullptr);
    }
}

TEST_F(CameraGamePanTest, LookAtPointStaysOnTheMapAtGroundHeight)
{
    FlatTerrain terrain(3.0f, 100.0f, 60.0f);
    m_world.SetTerrain(&terrain);
    auto pan = Make("DistGroundHeight = 1.5\n");
    pan->SetWorld(&m_world);
    pan->ResetView({0.0f, 0.0f, 0.0f});
    pan->SetTarget({200.0f, -40.0f, -100.0f});
    // The map is centred on the origin, so x stops at 50 and z at -30. The height asked for is
    // dropped in favour of ground 3 + 1.5.
    EXPECT_EQ(pan->GetTarget(), Math::Vector3f(50.0f, 4.5f, -30.0f));
    pan->SetPosition({-80.0f, -5.0f, 10.0f});
    EXPECT_EQ(pan->GetPosition(), Math::Vector3f(-50.0f, 4.5f, 10.0f));
    pan->Update(0.1f);
    // Far clip from the map: sqrt(min(30, L/2)^2 + L^2), L the diagonal.
    const float l = std::sqrt(100.0f * 100.0f + 60.0f * 60.0f);
    // The diagonal is about 116.6 and half of it exceeds 30, so the result is sqrt(30^2 +
    // 116.6^2), about 120.4.
    EXPECT_NEAR(pan->GetCamera().far, std::sqrt(30.0f * 30.0f + l * l), 1e-2f);
    m_world.SetTerrain(nullptr);
    pan->SetTarget({200.0f, -40.0f, -100.0f}); // no map: taken as it is
    EXPECT_EQ(pan->GetTarget(), Math::Vector3f(200.0f, -40.0f, -100.0f));
}

TEST_F(CameraGamePanTest, BasesAtOrBelowOneStillGiveAFiniteCamera)
{
    auto pan = Make("SlideDistBase = 0.5\nSlideOrbitBase = 1\nSlideDeclBase = 0\n");
    pan->ResetView({0.0f, 0.0f, 0.0f});
    pan->SetDistance(100.0f);
    pan->SetOrbit(2.0f);
    pan->SetDeclination(60.0f * kDeg);
    pan->Update(0.01f); // t = 20 x 0.01 = 0.2 of the way
    // A base of 1 or less has no logarithmic scale and falls back to a linear share: 30 + 0.2 x 70
    // = 44.
    EXPECT_NEAR(pan->GetCurrentDistance(), 30.0f + 0.2f * 70.0f, 1e-3f);
    EXPECT_NEAR(pan->GetCurrentOrbit(), 30.0f * kDeg + 0.2f * (2.0f - 30.0f * kDeg), 1e-4f);
    // Each step of 0.05 s gives t = 20 x 0.05 = 1 and so arrives by itself; the others show that
    // the view holds once it is there.
    for (int i = 0; i < 50; ++i) pan->Update(0.05f);
    EXPECT_FLOAT_EQ(pan->GetCurrentDistance(), 100.0f);
    const CameraDesc& camera = pan->GetCamera();
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::isfinite(camera.view.m[r][k]));
}

TEST_F(CameraGamePanTest, OddFileLimitsStillGiveALegalFiniteView)
{
    // DeclMin above DeclMax: DeclMin is the only legal declination.
    auto inverted = Make("DeclMin = 60\nDeclMax = 30\n");
    // One value below both limits, one between them and one above both.
    for (const float asked : {10.0f, 45.0f, 85.0f}) {
        SCOPED_TRACE(asked);
        inverted->SetDeclination(asked * kDeg);
        EXPECT_NEAR(inverted->GetDeclination(), 60.0f * kDeg, 1e-6f);
    }
    // Straight down the view has no forward on the ground: the keys pan
    // along the screen's up instead.
    auto down = Make("DeclMax = 90\n");
    down->ResetView({0.0f, 0.0f, 0.0f});
    down->SetDeclination(90.0f * kDeg);
    down->Snap();
    down->SetPanKey(0, true);
    down->Update(0.1f);
    EXPECT_TRUE(std::isfinite(down->GetTarget().x) && std::isfinite(down->GetTarget().z));
    // The pan keeps its full speed of 20 a second straight down, so a fallback direction that was
    // not of unit length would show here.
    EXPECT_NEAR(down->GetTarget().Length(), 2.0f, 1e-3f);
}

TEST_F(CameraGamePanTest, MouseControlsAndTheirSwitches)
{
    auto pan = Make("");
    pan->ResetView({0.0f, 0.0f, 0.0f});
    pan->SetInvertDeclination(false);
    pan->AddDeclination(-1000.0f); // DeclRateMouse -0.01: +10 rad, clamped to DeclMax 80
    EXPECT_NEAR(pan->GetDeclination(), 80.0f * kDeg, 1e-5f);
    pan->SetInvertDeclination(true);
    pan->AddDeclination(-500.0f); // negated: -5 rad, clamped to DeclMin 0
    EXPECT_NEAR(pan->GetDeclination(), 0.0f, 1e-6f);
    pan->AddOrbit(100.0f);
    // The goal goes to about -0.48 radians and is not wrapped into a full turn.
    EXPECT_NEAR(pan->GetOrbit(), 30.0f * kDeg - 1.0f, 1e-5f);
    pan->Zoom(0.1f); // (10 x 0.1 + 1) x 30
    EXPECT_FLOAT_EQ(pan->GetDistance(), 60.0f);
    pan->WheelZoom(1.0f);
    EXPECT_FLOAT_EQ(pan->GetDistance(), 360.0f);
    pan->SetDistance(1.0e9f);
    EXPECT_FLOAT_EQ(pan->GetDistance(), 25000.0f);

    // With the switches off, the Add calls must leave both goals at their defaults.
    auto fixed = Make("OrbitEnabled = 0\nDeclinationEnabled = 0\n");
    fixed->ResetView({0.0f, 0.0f, 0.0f});
    fixed->AddOrbit(100.0f);
    fixed->AddDeclination(100.0f);
    EXPECT_FLOAT_EQ(fixed->GetOrbit(), 30.0f * kDeg);
    EXPECT_FLOAT_EQ(fixed->GetDeclination(), 30.0f * kDeg);
}

TEST(CameraGamePanGround, PointUnderTheViewWithinReachOrAtTheSurface)
{
    // Both heights are 2, so the radius plays no part and the eye at y = 32 stands 30 above the
    // ground everywhere.
    const StepGround ground(2.0f, 2.0f, 1.0e9f);
    const Math::Vector3f from{3.0f, 32.0f, 4.0f};
    struct Case {
        const char* name;
        float declDeg, maxDistance;
        bool found;
        float distance;
    };
    // At 30 degrees the ray needs 30 / sin(30) = 60 to reach the ground, which lies within 100 but
    // not within 40.
    const Case cases[] = {
        {"straight down, in reach", 90.0f, 50.0f, true, 30.0f},
        {"30 degrees, in reach", 30.0f, 100.0f, true, 60.0f},
        {"30 degrees, too far", 30.0f, 40.0f, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CameraGamePan::GroundPoint g =
            CameraGamePan::GroundPointUnderView(from, c.declDeg * kDeg, 0.7f, c.maxDistance, &ground);
        EXPECT_EQ(g.found, c.found);
        EXPECT_NEAR(g.point.y, 2.0f, 1e-4f);
        // A miss still reports the distance from the eye to the point it returns.
        EXPECT_NEAR(g.distance, c.found ? c.distance : (g.point - from).Length(), 1e-3f);
        if (!c.found) {
            // The reach along the view, on the ground: max x sin(declination).
            const float flat = std::hypot(g.point.x - from.x, g.point.z - from.z);
            // For a reach of 40 at 30 degrees this is 40 x 0.5 x 0.866 = 17.32 along the ground.
            EXPECT_NEAR(flat, c.maxDistance * std::sin(c.declDeg * kDeg) * std::cos(c.declDeg * kDeg), 1e-3f);
        }
    }
    // Looking up: no hit, the point straight below.
    const CameraGamePan::GroundPoint up =
        CameraGamePan::GroundPointUnderView(from, -30.0f * kDeg, 0.0f, 50.0f, &ground);
    EXPECT_FALSE(up.found);
    EXPECT_EQ(up.point, Math::Vector3f(3.0f, 2.0f, 4.0f));
    EXPECT_FLOAT_EQ(up.distance, 30.0f);
}

TEST(CameraInputTarget, OrbitCameraClampsGlidesAndSnaps)
{
    ra::CameraInputTarget target(KeyFromName("FrontEndOrbit"), "");
    EXPECT_TRUE(target.IsActive());
    target.SetDeclination(-45.0f * kDeg);
    EXPECT_FLOAT_EQ(target.GetDeclination(), 0.0f);
    // Lifts the lower limit of 0 that turned the same request into 0 just above.
    target.AllowFullDeclination();
    target.SetDeclination(-45.0f * kDeg);
    EXPECT_FLOAT_EQ(target.GetDeclination(), -45.0f * kDeg);
    target.SetDistance(-3.0f);
    EXPECT_FLOAT_EQ(target.GetDistance(), 0.0f);
    target.SetDistance(20.0f);
    target.SetTarget({4.0f, 0.0f, 0.0f});
    // A short step, so that the eye is seen between its old and new place before Snap finishes the
    // move.
    target.Update(0.01f);
    EXPECT_GT(target.GetCamera().GetPosition().x, 0.0f); // on its way
    target.Snap();
    EXPECT_NEAR((target.GetCamera().GetPosition() - Math::Vector3f{4.0f, 0.0f, 0.0f}).Length(), 20.0f, 1e-4f);
}

} // namespace
