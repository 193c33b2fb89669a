/*
 * Tests the models that move particles. Each model carries its own position and velocity; Step
 * advances them by a time step, may place the particle object, and returns true when the particle
 * has to end, with a separate kill flag that only some models set. Most tests build a model by
 * hand and step it once against worked values, while the first and last go through the shared
 * FXManager, its prototypes and its update loop. Gravity, wind and weather force are global
 * settings, so TearDown puts them back for the next test.
 */
#include "Cross/FX/FXDynamics.h"

#include "Cross/FX/FXUtil.h"
#include "Cross/FX/tests/FXTestStyle.h"
#include "math/Matrix43f.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using fxtest::AddTestType;
using fxtest::Log;
using fxtest::ObjOf;
using fxtest::TestObj;
using fxtest::TestType;
using Math::Vector3f;

void ExpectNear(const Vector3f& got, const Vector3f& want, float tolerance = 1e-4f)
{
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

// A lone particle object (no manager) with a chosen collision radius, for
// the models that need nothing but the object itself.
struct LoneParticle {
    explicit LoneParticle(float radius = 0.1f) : object(&type, kNullFXHandle, kNullFXHandle, 0)
    {
        object.SetCollisionRadius(radius);
    }
    // Declared before the object, which is constructed with its address: members are built in this
    // order and destroyed in reverse.
    TestType type;
    TestObj object;
};

class FXDynamicsTest : public ::testing::Test {
protected:
    void SetUp() override { Log().clear(); }
    void TearDown() override
    {
        // The expected numbers below count on this gravity: 58.86 over 0.1 s gives the 5.886 in
        // the "fall" case.
        FXSetGravity({0.0f, -58.86f, 0.0f});
        FXSetWind({0.0f, 0.0f, 0.0f});
        FXSetWeatherForce({0.0f, 0.0f, 0.0f});
        // Runs after tests that never created the shared manager as well, so it has to cope with
        // there being none.
        FXManager::Destroy();
        Log().clear();
    }
};

TEST_F(FXDynamicsTest, StandardPrototypesAndTheirSettings)
{
    ASSERT_TRUE(FXManager::Create(false, false));
    FXManager& manager = *FXManager::Instance();
    struct Row {
        int32_t id;
        float gravity, wind;
        int32_t mode;
    };
    // The columns are id, gravity scale, wind scale and collision mode. The collision test below
    // shows the modes at work: 0 passes through, 1 bounces, 2 sticks and 3 ends the particle.
    const Row newtons[] = {{0, 0.0f, 0.0f, 0}, {1, 1.0f, 0.5f, 3}, {2, 1.0f, 0.5f, 1},
                           {3, 1.0f, 0.5f, 2}, {4, 0.0f, 1.0f, 0}, {8, 1.0f, 1.0f, 0}};
    for (const Row& row : newtons) {
        SCOPED_TRACE(row.id);
        const auto* newton = dynamic_cast<const FXDynamicsNewton*>(manager.GetDynamics(row.id));
        ASSERT_NE(newton, nullptr);
        // The leashed model has the same settings and could pass the first cast too, so it is
        // ruled out here.
        EXPECT_EQ(dynamic_cast<const FXDynamicsNewtonLength*>(newton), nullptr);
        EXPECT_EQ(newton->GetGravityScale(), row.gravity);
        EXPECT_EQ(newton->GetWindScale(), row.wind);
        EXPECT_EQ(newton->GetDrag(), 1.0f);
        EXPECT_EQ(newton->GetCollisionMode(), row.mode);
        EXPECT_EQ(newton->GetBounceLoss(), 0.2f);
        EXPECT_EQ(newton->GetSurface(), &FXDefaultCollisionSurface());
    }
    EXPECT_NE(dynamic_cast<const FXDynamicsPlanar*>(manager.GetDynamics(5)), nullptr);
    EXPECT_NE(dynamic_cast<const FXDynamicsLocal*>(manager.GetDynamics(6)), nullptr);
    EXPECT_NE(dynamic_cast<const FXDynamicsPlanar*>(manager.GetDynamics(7)), nullptr);
    // Ids 5 and 7 share a class but not an object, so values set on one prototype do not show in
    // the other.
    EXPECT_NE(manager.GetDynamics(5), manager.GetDynamics(7)); // two prototypes
    EXPECT_NE(dynamic_cast<const FXDynamicsGravwell*>(manager.GetDynamics(10)), nullptr);
    const auto* length = dynamic_cast<const FXDynamicsNewtonLength*>(manager.GetDynamics(11));
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length->GetGravityScale(), 0.0f);
    EXPECT_EQ(length->GetMaxLength(), 1.0f);
    const auto* weather = dynamic_cast<const FXWeatherDynamics*>(manager.GetDynamics(13));
    ASSERT_NE(weather, nullptr);
    EXPECT_EQ(weather->GetGravityScale(), 1.0f);
    EXPECT_EQ(weather->GetDrag(), 1.0f);
    EXPECT_EQ(weather->GetSway(), 0.0f);
    // Ids without a prototype give null, so a caller has to check before using the result.
    EXPECT_EQ(manager.GetDynamics(9), nullptr);
    EXPECT_EQ(manager.GetDynamics(12), nullptr);
}

TEST_F(FXDynamicsTest, AccessorsIgnoreValuesOutOfRange)
{
    FXDynamicsNewton newton;
    // A value out of range leaves the setting as it was and is not clamped to the nearest limit:
    // 5.5 leaves gravity at 1.0, and a bounce loss of 1.5 leaves 0.2.
    newton.SetGravityScale(5.5f);
    newton.SetWindScale(-0.1f);
    newton.SetBounceLoss(1.5f);
    newton.SetCollisionMode(4);
    newton.SetDragValue(-1.0f);
    EXPECT_EQ(newton.GetGravityScale(), 1.0f);
    EXPECT_EQ(newton.GetWindScale(), 1.0f);
    EXPECT_EQ(newton.GetBounceLoss(), 0.2f);
    EXPECT_EQ(newton.GetCollisionMode(), 0);
    // Reads 0 here, where the manager's prototypes have a drag of 1. A model built by hand
    // therefore needs its drag set before a step, as the tests below do.
    EXPECT_EQ(newton.GetDrag(), 0.0f);
    newton.SetDrag(-1.0f); // the emitter's setter stores anything
    EXPECT_EQ(newton.GetDrag(), -1.0f);

    FXWeatherDynamics weather;
    // The weather model has the tighter range: it refuses 2.0, which the clone test below stores
    // in a Newton model.
    weather.SetGravityScale(2.0f);
    weather.SetSway(1.5f);
    EXPECT_EQ(weather.GetGravityScale(), 1.0f);
    EXPECT_EQ(weather.GetSway(), 0.0f);
}

TEST_F(FXDynamicsTest, NewtonFlightOverSteps)
{
    struct Case {
        const char* name;
        float gravity;
        float drag;
        Vector3f start, velocity;
        float dt;
        bool ends;
        Vector3f position, finalVelocity;
    };
    // The new velocity is worked out first and then used for the move. In "drag short" the speed
    // drops from 10 to 7.5 and the particle covers 7.5 * 0.05 = 0.375; in "drag long" it is 5 *
    // 0.2 = 1. A particle that ends keeps its old position, because the move is given up: 1999.5
    // plus 1 would pass 2000.
    const Case cases[] = {
        // Falling from rest: v = g dt, p = v dt.
        {"fall", 1.0f, 1.0f, {0, 10, 0}, {0, 0, 0}, 0.1f, false, {0, 10 - 0.5886f, 0}, {0, -5.886f, 0}},
        // Drag 0.5 over half of 0.1 s keeps three quarters, over 0.2 s half.
        {"drag short", 0.0f, 0.5f, {0, 10, 0}, {10, 0, 0}, 0.05f, false, {0.375f, 10, 0}, {7.5f, 0, 0}},
        {"drag long", 0.0f, 0.5f, {0, 10, 0}, {10, 0, 0}, 0.2f, false, {1.0f, 10, 0}, {5.0f, 0, 0}},
        // Above 600 the speed is cut to 600 and the particle ends in place.
        {"too fast", 0.0f, 1.0f, {0, 10, 0}, {601, 0, 0}, 0.1f, true, {0, 10, 0}, {600, 0, 0}},
        // Beyond 2000 from the origin it ends in place.
        {"too far", 0.0f, 1.0f, {1999.5f, 10, 0}, {10, 0, 0}, 0.1f, true, {1999.5f, 10, 0}, {10, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoneParticle particle;
        FXDynamicsNewton newton;
        newton.SetGravityScale(c.gravity);
        newton.SetWindScale(0.0f);
        newton.SetDragValue(c.drag);
        newton.SetPosition(c.start);
        newton.SetVelocity(c.velocity);
        bool kill = false;
        EXPECT_EQ(newton.Step(particle.object, c.dt, kill), c.ends);
        // Ending by speed or distance is told by the return value alone; the kill flag stays
        // false.
        EXPECT_FALSE(kill);
        ExpectNear(newton.GetPosition(), c.position);
        ExpectNear(newton.GetVelocity(), c.finalVelocity);
    }
}

TEST_F(FXDynamicsTest, NewtonFacesItsFlightAndAddsWind)
{
    FXSetWind({0.0f, 0.0f, 20.0f});
    LoneParticle particle;
    FXDynamicsNewton newton;
    newton.SetDragValue(1.0f);
    // Half of a wind of 20 over 0.1 s adds 1 to z in each step, while gravity keeps its default
    // scale of 1 and adds -5.886 to y.
    newton.SetWindScale(0.5f);
    newton.SetVelocity({0.0f, 0.0f, 0.0f});
    bool kill = false;
    // Two steps: v1 = (0, -5.886, 1), v2 = 2 v1; p = v1 dt + v2 dt.
    newton.Step(particle.object, 0.1f, kill);
    newton.Step(particle.object, 0.1f, kill);
    ExpectNear(newton.GetVelocity(), {0.0f, -11.772f, 2.0f});
    ExpectNear(newton.GetPosition(), {0.0f, -1.7658f, 0.3f});
    const Math::Matrix43f& transform = particle.object.GetTransform();
    ExpectNear(transform.GetTranslation(), newton.GetPosition());
    // Row 1 is the object's own y axis, which is turned to point along the flight.
    ExpectNear(transform.Row(1), newton.GetVelocity().Normalised());

    // Too slow to turn: the transform stays as it was.
    FXDynamicsNewton slow;
    slow.SetGravityScale(0.0f);
    slow.SetWindScale(0.0f);
    slow.SetDragValue(1.0f);
    slow.SetPosition({5.0f, 5.0f, 5.0f});
    slow.SetVelocity({0.1f, 0.0f, 0.0f});
    // Steps the same particle object again, so the transform it must keep is the one left by the
    // first model and not the slow model's (5, 5, 5).
    slow.Step(particle.object, 0.1f, kill);
    ExpectNear(particle.object.GetTransform().GetTranslation(), newton.GetPosition());
}

TEST_F(FXDynamicsTest, NewtonCollidesWithTheGroundPlane)
{
    struct Case {
        const char* name;
        int32_t mode;
        Vector3f start, velocity;
        bool ends;
        Vector3f position, finalVelocity;
    };
    // Radius 0.1, steps of 0.1 s, no gravity, straight down onto y = 0.
    const Case cases[] = {
        {"none passes through", 0, {0, 0.5f, 0}, {0, -10, 0}, false, {0, -0.5f, 0}, {0, -10, 0}},
        // Bounce: contact at 0.1, leaves at 8 upward for the remaining
        // fraction a / (a + b) = 0.6 / 1.0 of the step.
        {"bounce", 1, {0, 0.5f, 0}, {0, -10, 0}, false, {0, 0.58f, 0}, {0, 8, 0}},
        // Stick: r before the hit point, back along the path.
        {"stick", 2, {0, 1, 0}, {0, -20, 0}, false, {0, 0.1f, 0}, {0, 0, 0}},
        {"end", 3, {0, 0.5f, 0}, {0, -10, 0}, true, {0, 0.5f, 0}, {0, -10, 0}},
        // Already within r of the ground and moving into it: stays put.
        {"stick in contact", 2, {0, 0.05f, 0}, {0, -10, 0}, false, {0, 0.05f, 0}, {0, 0, 0}},
        // Oblique bounce mirrors the direction: contact 0.1 / sqrt 2 before
        // (0.5, 0), then 0.5707 of the step at (8, 8).
        {"bounce oblique", 1, {0, 0.5f, 0}, {10, -10, 0}, false, {0.885858f, 0.527280f, 0}, {8, 8, 0}},
        // Moving away from the ground: no hit.
        {"leaving", 2, {0, 0.05f, 0}, {0, 10, 0}, false, {0, 1.05f, 0}, {0, 10, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The radius decides where contact begins: the centre stops 0.1 above the plane, not on
        // it.
        LoneParticle particle(0.1f);
        FXDynamicsNewton newton;
        newton.SetGravityScale(0.0f);
        newton.SetDragValue(1.0f);
        // Bounce loss is left at its default of 0.2, so a speed of 10 leaves the ground as 8. In
        // "bounce" the fall from 0.5 to the contact at 0.1 uses 0.4 of the step; the other 0.06 s
        // at 8 adds 0.48, which gives 0.58.
        newton.SetCollisionMode(c.mode);
        newton.SetPosition(c.start);
        newton.SetVelocity(c.velocity);
        bool kill = false;
        // Only mode 3 ends the particle, and it does so at the start of the step with its velocity
        // unchanged. A particle that sticks lives on with zero velocity.
        EXPECT_EQ(newton.Step(particle.object, 0.1f, kill), c.ends);
        EXPECT_FALSE(kill);
        ExpectNear(newton.GetPosition(), c.position);
        ExpectNear(newton.GetVelocity(), c.finalVelocity);
    }
}

TEST_F(FXDynamicsTest, NewtonLengthStaysOnItsLeash)
{
    struct Case {
        const char* name;
        Vector3f start;
        bool ends;
        Vector3f position;
    };
    // Anchor (1, 0, 0) is the emitter; speed 5 along x for 0.1 s.
    const Case cases[] = {
        {"inside", {1.2f, 0.3f, 0}, false, {1.7f, 0.3f, 0}},
        {"leaves", {2.0f, 0, 0}, true, {2.0f, 0, 0}}, // 1.5 out, put back at 1.0
        {"leaves at an angle", {0.5f, 1.2f, 0}, true, {1.0f, 1.0f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoneParticle particle;
        FXDynamicsNewtonLength length;
        length.SetGravityScale(0.0f);
        length.SetDragValue(1.0f);
        length.SetAnchor({1.0f, 0.0f, 0.0f});
        // The limit is a distance from the anchor, not from the origin. In "leaves at an angle"
        // the step reaches (1, 1.2), which is 1.2 from (1, 0), and the particle is pulled back
        // along that line to (1, 1).
        length.SetLength(1.0f);
        length.SetPosition(c.start);
        length.SetVelocity({5.0f, 0.0f, 0.0f});
        bool kill = false;
        EXPECT_EQ(length.Step(particle.object, 0.1f, kill), c.ends);
        // Unlike the plain Newton model, which leaves the flag alone, running out of the leash
        // sets kill as well.
        EXPECT_EQ(kill, c.ends);
        ExpectNear(length.GetPosition(), c.position);
    }
}

TEST_F(FXDynamicsTest, ClonesCopyEverySetting)
{
    FXDynamicsNewtonLength length;
    // Each setting is given a value other than its default, so one that Clone forgets to copy
    // fails its check.
    length.SetGravityScale(2.0f);
    length.SetWindScale(0.25f);
    length.SetBounceLoss(0.5f);
    length.SetCollisionMode(2);
    length.SetDrag(0.7f);
    length.SetPosition({1, 2, 3});
    length.SetVelocity({4, 5, 6});
    length.SetAnchor({7, 8, 9});
    length.SetLength(3.0f);
    const std::unique_ptr<FXManager::Dynamics> copy = length.Clone();
    // Clone is called for a base class pointer, and the cast proves that the copy has the full
    // type; a plain Newton copy would have lost the anchor and the length.
    const auto* clone = dynamic_cast<const FXDynamicsNewtonLength*>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetGravityScale(), 2.0f);
    EXPECT_EQ(clone->GetWindScale(), 0.25f);
    EXPECT_EQ(clone->GetBounceLoss(), 0.5f);
    EXPECT_EQ(clone->GetCollisionMode(), 2);
    EXPECT_EQ(clone->GetDrag(), 0.7f);
    EXPECT_EQ(clone->GetPosition(), Vector3f(1, 2, 3));
    EXPECT_EQ(clone->GetVelocity(), Vector3f(4, 5, 6));
    EXPECT_EQ(clone->GetAnchor(), Vector3f(7, 8, 9));
    EXPECT_EQ(clone->GetMaxLength(), 3.0f);

    FXWeatherDynamics weather;
    weather.SetVelocity({0, 0, 2});
    // Set after the velocity, since the sway vector takes its direction from it: (0, 0, 2) with
    // sway 0.5 gives (0, 0, 0.5).
    weather.SetSway(0.5f);
    const std::unique_ptr<FXManager::Dynamics> weatherCopy = weather.Clone();
    const auto* weatherClone = dynamic_cast<const FXWeatherDynamics*>(weatherCopy.get());
    ASSERT_NE(weatherClone, nullptr);
    EXPECT_EQ(weatherClone->GetSwayVector(), Vector3f(0, 0, 0.5f));
}

// A test object with a gravity well of strength 4.
class WellObj : public TestObj {
public:
    using TestObj::TestObj;
    float GetGravwellStrength() const override { return 4.0f; }
};

class WellType : public TestType {
public:
    // The manager supplies the storage and the object is built inside it, so the type does not own
    // what it returns.
    FXManager::Object* CreateObject(void* storage, FXHandle own, FXHandle parent, int arg) override
    {
        return FXManager::Construct<WellObj>(storage, this, own, parent, arg);
    }
};

TEST_F(FXDynamicsTest, GravwellPullsTowardItsParent)
{
    FXManager manager(false, false);
    auto wellType = std::make_shared<WellType>();
    wellType->SetManager(&manager);
    // The name has to be set before the type is added, because CreateFX finds it as "well".
    wellType->SetName("well");
    wellType->BuildProperties();
    wellType->loop = true;
    manager.AddType(wellType);
    TestType* spark = AddTestType(manager, "spark");
    spark->loop = true;

    const FXHandle well = manager.CreateFX("well");
    manager.SetTransform(well, Math::Matrix43f::MakeTranslation({10.0f, 0.0f, 0.0f}));
    FXDynamicsGravwell prototype;
    prototype.SetPosition({0.0f, 0.0f, 0.0f});
    prototype.SetVelocity({0.0f, 0.0f, 0.0f});
    prototype.SetDrag(1.0f);
    const FXHandle particle = manager.CreateChild(spark, &prototype, well, 0.0f);
    ASSERT_FALSE(particle.IsNull());

    // The test steps a clone of its own; the one made for the particle stays idle because Update
    // is not called. The raw pointer released here is owned by the unique_ptr on the next line.
    FXDynamicsGravwell& dynamics = *dynamic_cast<FXDynamicsGravwell*>(prototype.Clone().release());
    std::unique_ptr<FXDynamicsGravwell> owner(&dynamics);
    bool kill = false;
    // Half a second is taken as 0.125 s: v = 4 * 0.125, p = v * 0.125.
    EXPECT_FALSE(dynamics.Step(*ObjOf(manager, particle), 0.5f, kill));
    // Nobody told the model about the well: Step found it through the particle's parent.
    EXPECT_EQ(dynamics.GetAttractor(), well);
    // The pull is the full strength of 4 along x; the distance of 10 to the well does not show in
    // the result.
    ExpectNear(dynamics.GetVelocity(), {0.5f, 0.0f, 0.0f});
    ExpectNear(dynamics.GetPosition(), {0.0625f, 0.0f, 0.0f});
    ExpectNear(ObjOf(manager, particle)->GetTransform().GetTranslation(), {0.0625f, 0.0f, 0.0f});

    // Without an attractor it drifts and never ends.
    const FXHandle loner = manager.CreateFX("spark");
    FXDynamicsGravwell drifting;
    drifting.SetPosition({0.0f, 0.0f, 0.0f});
    drifting.SetVelocity({1.0f, 0.0f, 0.0f});
    drifting.SetDrag(1.0f);
    EXPECT_FALSE(drifting.Step(*ObjOf(manager, loner), 0.1f, kill));
    ExpectNear(drifting.GetPosition(), {0.1f, 0.0f, 0.0f});
    EXPECT_FALSE(kill);
}

TEST_F(FXDynamicsTest, LocalFollowsItsParent)
{
    FXManager manager(false, false);
    TestType* spark = AddTestType(manager, "spark");
    spark->loop = true;
    const FXHandle parent = manager.CreateFX("spark");
    // A quarter turn about y makes the parent's local x axis differ from the world's, so mixing up
    // the two frames would give wrong numbers.
    Math::Matrix43f frame = Math::Matrix43f::MakeRotationY(1.5707963f);
    frame.SetTranslation({5.0f, 0.0f, 0.0f});
    manager.SetTransform(parent, frame);
    // Made without a model of its own, so only the local model below moves this particle.
    const FXHandle particle = manager.CreateChild(spark, nullptr, parent, 0.0f);

    // Emitted one unit along the parent's local x axis, moving along it.
    const Vector3f start = frame.GetTranslation() + frame.Row(0);
    FXDynamicsLocal local;
    local.SetPosition(start);
    local.SetVelocity(frame.Row(0) * 2.0f);
    local.SetDrag(1.0f);
    bool kill = false;
    // Position and velocity are given in world space, and the first step converts them into the
    // parent's frame. With no time passing the conversion shows alone: one unit along the parent's
    // x axis reads (1, 0, 0), and the object stays at its start.
    EXPECT_FALSE(local.Step(*ObjOf(manager, particle), 0.0f, kill));
    ExpectNear(local.GetPosition(), {1.0f, 0.0f, 0.0f});
    ExpectNear(local.GetVelocity(), {2.0f, 0.0f, 0.0f});
    ExpectNear(ObjOf(manager, particle)->GetTransform().GetTranslation(), start);

    // The parent moves and turns back: the particle goes with it.
    manager.SetTransform(parent, Math::Matrix43f::MakeTranslation({0.0f, 3.0f, 0.0f}));
    EXPECT_FALSE(local.Step(*ObjOf(manager, particle), 0.5f, kill));
    // The local position advances by 2 * 0.5 from 1 to 2, whatever the parent did. The world
    // position is then rebuilt from the parent's new place at (0, 3, 0).
    ExpectNear(local.GetPosition(), {2.0f, 0.0f, 0.0f});
    ExpectNear(ObjOf(manager, particle)->GetTransform().GetTranslation(), {2.0f, 3.0f, 0.0f});
    EXPECT_EQ(ObjOf(manager, particle)->GetTransform().Row(0), Vector3f(1.0f, 0.0f, 0.0f));

    // The origin is the parent's end point placed by its transform.
    spark->offset = {0.0f, 1.0f, 0.0f};
    // The end point adds (0, 1, 0) to the parent's (0, 3, 0); with the local (2, 0, 0) that makes
    // (2, 4, 0).
    EXPECT_FALSE(local.Step(*ObjOf(manager, particle), 0.0f, kill));
    ExpectNear(ObjOf(manager, particle)->GetTransform().GetTranslation(), {2.0f, 4.0f, 0.0f});

    // No frame (a root object): ends at once.
    FXDynamicsLocal orphan;
    orphan.SetPosition({0, 0, 0});
    orphan.SetVelocity({0, 0, 0});
    // The object stepped here is the parent itself, which has no parent to follow.
    EXPECT_TRUE(orphan.Step(*ObjOf(manager, parent), 0.1f, kill));
}

TEST_F(FXDynamicsTest, PlanarLiesOnTheGround)
{
    LoneParticle particle;
    FXDynamicsPlanar planar;
    // The height is dropped as soon as the position is set, so y reads 0 before any step.
    planar.SetPosition({3.0f, 7.0f, 2.0f});
    planar.SetVelocity({4.0f, 5.0f, 6.0f});
    ExpectNear(planar.GetPosition(), {3.0f, 0.0f, 2.0f});
    EXPECT_EQ(planar.GetVelocity(), Vector3f(0, 0, 0));
    bool kill = false;
    // Several steps, to show that the particle neither moves nor ends on its own.
    for (int step = 0; step < 3; ++step) EXPECT_FALSE(planar.Step(particle.object, 0.5f, kill));
    ExpectNear(planar.GetPosition(), {3.0f, 0.0f, 2.0f});
    EXPECT_EQ(particle.object.GetTransform().GetTranslation(), Vector3f(3.0f, 0.0f, 2.0f));
    ExpectNear(particle.object.GetTransform().Row(1), {0.0f, 1.0f, 0.0f});

    // Must come before SetVelocity, which otherwise stores zero. Even when the velocity is kept,
    // its vertical part is removed.
    planar.SetKeepVelocity(1);
    planar.SetVelocity({4.0f, 5.0f, 6.0f});
    EXPECT_EQ(planar.GetVelocity(), Vector3f(4.0f, 0.0f, 6.0f));
}

// A weather emitter stand-in blowing a fixed wind, scaled by the random
// unit it is given when it randomises.
class WindObj : public TestObj, public FXWeatherWindSource {
public:
    using TestObj::TestObj;
    // Gives 10 along x whatever the argument, so every step of 0.1 s adds exactly 1 to the
    // velocity.
    Math::Vector3f GetWeatherWind(float randomUnit) const override
    {
        (void)randomUnit;
        return {10.0f, 0.0f, 0.0f};
    }
};

class WindType : public TestType {
public:
    FXManager::Object* CreateObject(void* storage, FXHandle own, FXHandle parent, int arg) override
    {
        return FXManager::Construct<WindObj>(storage, this, own, parent, arg);
    }
};

TEST_F(FXDynamicsTest, WeatherFallsWithTheEmittersWind)
{
    FXSetWeatherForce({0.0f, -20.0f, 0.0f});
    FXManager manager(false, false);
    auto windType = std::make_shared<WindType>();
    windType->SetManager(&manager);
    windType->SetName("rain");
    windType->BuildProperties();
    windType->loop = true;
    manager.AddType(windType);
    TestType* drop = AddTestType(manager, "drop");
    drop->loop = true;
    const FXHandle emitter = manager.CreateFX("rain");
    // The emitter is passed as the parent, which is how the particle's model gets at the wind.
    const FXHandle particle = manager.CreateChild(drop, nullptr, emitter, 0.0f);

    struct Case {
        const char* name;
        Vector3f start, velocity;
        float gravity;
        bool ends;
        Vector3f position, finalVelocity;
    };
    // Steps of 0.1 s, drag 1: v += (wind + scale * force) dt.
    const Case cases[] = {
        {"falls", {0, 50, 0}, {0, 0, 0}, 1.0f, false, {0.1f, 49.8f, 0}, {1, -2, 0}},
        {"half force", {0, 50, 0}, {0, 0, 0}, 0.5f, false, {0.1f, 49.9f, 0}, {1, -1, 0}},
        {"too fast", {0, 50, 0}, {0, -199.9f, 0}, 1.0f, true, {0, 50, 0}, {1, -201.9f, 0}},
        {"below the floor", {0, -149.9f, 0}, {0, -5, 0}, 1.0f, true, {0, -149.9f, 0}, {1, -7, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FXWeatherDynamics weather;
        weather.SetDragValue(1.0f);
        // The scale applies to the weather force and not to the wind: -20 over 0.1 s adds -2 at
        // scale 1 and -1 at 0.5, while x gains 1 in both.
        weather.SetGravityScale(c.gravity);
        weather.SetPosition(c.start);
        weather.SetVelocity(c.velocity);
        bool kill = false;
        // When the particle ends, the new velocity is kept but the position is not. In "below the
        // floor" the speed becomes -7, the move would reach -150.6, and the position stays at
        // -149.9. The speed is not cut back either, unlike in the Newton model.
        EXPECT_EQ(weather.Step(*ObjOf(manager, particle), 0.1f, kill), c.ends);
        ExpectNear(weather.GetPosition(), c.position);
        ExpectNear(weather.GetVelocity(), c.finalVelocity);
    }
    // No time, no change.
    FXWeatherDynamics still;
    still.SetVelocity({0, -5, 0});
    bool kill = false;
    EXPECT_FALSE(still.Step(*ObjOf(manager, particle), 0.0f, kill));
    EXPECT_EQ(still.GetVelocity(), Vector3f(0, -5, 0));
}

TEST_F(FXDynamicsTest, WeatherSwayPointsAlongTheVelocity)
{
    struct Case {
        const char* name;
        Vector3f velocity;
        float sway;
        Vector3f swayVector;
    };
    const Case cases[] = {
        {"along velocity", {0, 0, -4}, 0.5f, {0, 0, -0.5f}},
        {"no velocity points down", {0, 0, 0}, 0.25f, {0, -0.25f, 0}},
        {"zero sway keeps none", {0, 0, -4}, 0.0f, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FXWeatherDynamics weather;
        weather.SetVelocity(c.velocity);
        // The vector is the velocity's direction times the sway, so the speed of 4 has no effect
        // and the velocity has to be set first. A velocity of zero has no direction, and straight
        // down is used.
        weather.SetSway(c.sway);
        EXPECT_EQ(weather.GetSway(), c.sway);
        ExpectNear(weather.GetSwayVector(), c.swayVector);
    }
}

TEST_F(FXDynamicsTest, ParticlesMoveInTheUpdateLoop)
{
    ASSERT_TRUE(FXManager::Create(false, false));
    FXManager& manager = *FXManager::Instance();
    TestType* spark = AddTestType(manager, "spark");
    spark->loop = true;
    const FXHandle emitter = manager.CreateFX("spark");
    FXManager::Dynamics* prototype = manager.GetDynamics(FXDyn_GravDie);
    ASSERT_NE(prototype, nullptr);
    // Set before CreateChild, which copies the prototype with these values into the new particle.
    prototype->SetPosition({0.0f, 0.5f, 0.0f});
    prototype->SetVelocity({0.0f, -10.0f, 0.0f});
    const FXHandle particle = manager.CreateChild(spark, prototype, emitter, 0.0f);
    // The prototype is scratch: the next particle's values do not reach
    // the first one's clone.
    prototype->SetPosition({0.0f, 100.0f, 0.0f});
    manager.Update(0.01f);
    ASSERT_TRUE(manager.IsLive(particle));
    // The first step goes from 0.5 down to about 0.39. A particle that shared the prototype would
    // be near 100 instead.
    EXPECT_LT(ObjOf(manager, particle)->GetTransform().GetTranslation().y, 0.5f);
    // Hitting the ground ends a Grav(Die) particle: stopped, it finishes
    // and goes; its emitter stays.
    for (int frame = 0; frame < 20 && manager.IsLive(particle); ++frame) manager.Update(0.05f);
    EXPECT_FALSE(manager.IsLive(particle));
    EXPECT_TRUE(manager.IsLive(emitter));
}

} // namespace
