// A vehicle's visual body over a small terrain: its set-up from blueprint
// values, rest under the entity, fixed-step timing, the drive over a ramp
// and a step (bounded and settling), tread speeds, recoil, and a blown-up
// body put back under its entity.
#include "simvis/VehiclePhysics.h"

#include "Cross/RenderAnim/tests/DebugRenderRecorder.h"
#include "Simulation/TerrainHM.h"
#include "math/MathFunc.h"
#include "simvis/Actuator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vehicle_physics_test {

constexpr float kFrame = VehiclePhysics::kStep;

bool FiniteTransform(const Math::Matrix43f& m)
{
    for (const auto& row : m.m)
        for (float v : row)
            if (!std::isfinite(v)) return false;
    return true;
}

// An entity transform heading `yaw` radians from +z towards +x.
Math::Matrix43f EntityAt(const Math::Vector3f& position, float yaw = 0.0f)
{
    const float s = Math::Sin(yaw);
    const float c = Math::Cos(yaw);
    return Math::Matrix43f({c, 0.0f, -s}, {0.0f, 1.0f, 0.0f}, {s, 0.0f, c}, position);
}

// 65 x 65 vertices half a metre apart (x, z in [-16, 16]). Along z: flat at
// 0 up to -6, a ramp rising 1 m over 4 m, a plateau, a 0.3 m step down at
// z = 2 (one cell), then flat at 0.7.
class VehiclePhysicsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        terrain.SetCellSize(0.5f);
        terrain.SetGridSize(65, 65);
        terrain.CreateGrid();
        for (uint32_t row = 0; row < 65; ++row) {
            const float z = static_cast<float>(row) * 0.5f - 16.0f;
            float height = 0.0f;
            if (z > -6.0f) height = std::min((z + 6.0f) * 0.25f, 1.0f);
            if (z > 2.0f) height = 0.7f;
            for (uint32_t column = 0; column < 65; ++column) terrain.SetHeightAt(column, row, height);
        }
    }

    Math::Matrix43f OnGround(float x, float z, float yaw = 0.0f) const
    {
        return EntityAt({x, terrain.GetHeight(x, z), z}, yaw);
    }

    TerrainHM terrain;
};

TEST_F(VehiclePhysicsTest, BlueprintValuesAreClamped)
{
    struct Case {
        const char* name;
        int32_t wheels;
        float maxAngle;
        float travel;
        size_t wheelsPerSide;
        float tiltDegrees;
        float expectedTravel;
    };
    const Case cases[] = {
        {"defaults", 2, 45.0f, 0.5f, 2, 45.0f, 0.5f},
        {"one wheel", 1, 90.0f, 0.05f, 2, 80.0f, 0.1f},
        {"nine wheels", 9, -10.0f, 0.3f, 5, 0.0f, 0.3f},
        {"four wheels", 4, 30.0f, 0.1f, 4, 30.0f, 0.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VehicleParams params;
        params.width = 2.0f;
        params.length = 4.0f;
        params.wheelsPerSide = c.wheels;
        params.maxAngle = c.maxAngle;
        params.wheelTravel = c.travel;
        VehiclePhysics vehicle(params, &terrain);
        ASSERT_EQ(vehicle.GetLeftWheels().size(), c.wheelsPerSide);
        ASSERT_EQ(vehicle.GetRightWheels().size(), c.wheelsPerSide);
        EXPECT_FLOAT_EQ(vehicle.GetCosMaxTilt(), Math::Cos(c.tiltDegrees * Math::kRadiansPerDegree));
        EXPECT_FLOAT_EQ(vehicle.GetTravel(), c.expectedTravel);
        // Wheels evenly from -length / 2 to +length / 2, left at -width / 2.
        for (size_t i = 0; i < c.wheelsPerSide; ++i) {
            const float z = static_cast<float>(i) * 4.0f / static_cast<float>(c.wheelsPerSide - 1) - 2.0f;
            auto* left = dynamic_cast<RigidBodyAnchor*>(vehicle.GetLeftWheels()[i]->GetAnchor().get());
            auto* right = dynamic_cast<RigidBodyAnchor*>(vehicle.GetRightWheels()[i]->GetAnchor().get());
            ASSERT_TRUE(left && right);
            EXPECT_EQ(left->GetOffset(), Math::Vector3f(-1.0f, 0.0f, z));
            EXPECT_EQ(right->GetOffset(), Math::Vector3f(1.0f, 0.0f, z));
        }
    }
    // Mass 100 (the minimum), g = 9.81, K = 15500: sag = m g / K.
    VehicleParams defaults;
    VehiclePhysics vehicle(defaults, &terrain);
    EXPECT_FLOAT_EQ(vehicle.GetBody().GetMass(), 100.0f);
    EXPECT_FLOAT_EQ(vehicle.GetSag(), 100.0f * 9.81f / 15500.0f);
}

TEST_F(VehiclePhysicsTest, FloatsOnWaterOnlyWhenAsked)
{
    // The whole fixture lies below the water surface at 4; the entity floats
    // on it.
    const Math::Matrix43f floating = EntityAt({0.0f, TerrainHM::kWaterHeight, -12.0f});
    for (bool floatOnWater : {true, false}) {
        SCOPED_TRACE(floatOnWater);
        VehicleParams params;
        params.floatOnWater = floatOnWater;
        VehiclePhysics vehicle(params, &terrain);
        EXPECT_EQ(vehicle.GetFloatOnWater(), floatOnWater);
        vehicle.Resync(floating);
        for (int frame = 0; frame < 240; ++frame) vehicle.Update(floating, kFrame * 1.5f);
        // Without the flag the body drops through the water onto the ground.
        EXPECT_NEAR(vehicle.GetBodyTransform().m[3][1], floatOnWater ? TerrainHM::kWaterHeight : 0.0f, 2e-2f);
    }
}

TEST_F(VehiclePhysicsTest, RestsAtTheEntityRaisedByTheRenderOffset)
{
    VehicleParams params;
    params.width = 2.0f;
    params.length = 3.0f;
    params.renderOffset = 0.25f;
    params.heightOffset = 0.4f;
    VehiclePhysics vehicle(params, &terrain);
    // Flat ground at x = 5, z = -12, heading 30 degrees.
    const Math::Matrix43f entity = OnGround(5.0f, -12.0f, 0.5235988f);
    vehicle.Resync(entity);
    for (int frame = 0; frame < 90; ++frame) {
        vehicle.Update(entity, kFrame * 1.5f);
        SCOPED_TRACE(frame);
        const Math::Matrix43f& body = vehicle.GetBodyTransform();
        EXPECT_NEAR(body.m[3][0], entity.m[3][0], 1e-3f);
        EXPECT_NEAR(body.m[3][1], entity.m[3][1] + 0.25f, 1e-3f);
        EXPECT_NEAR(body.m[3][2], entity.m[3][2], 1e-3f);
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col) EXPECT_NEAR(body.m[row][col], entity.m[row][col], 1e-3f);
    }
    // Every wheel carries its share of the weight: compressed by the sag.
    for (const auto& wheel : vehicle.GetLeftWheels())
        EXPECT_NEAR(wheel->GetClampedCompression(), -vehicle.GetSag(), 1e-3f);
}

TEST_F(VehiclePhysicsTest, StepsOnlyOnceMoreThanOneStepHasPassed)
{
    VehiclePhysics vehicle(VehicleParams(), &terrain);
    const Math::Matrix43f entity = OnGround(3.0f, -10.0f);
    const Math::Matrix43f bone = Math::Matrix43f::MakeTranslation({-0.4f, 0.2f, 0.0f});
    vehicle.SetLeftTreadBone(bone, 3);
    vehicle.Resync(entity);
    // Exactly one step after a resync does not step. Before any step the
    // body is drawn at the entity (not at the origin), pitch included.
    const Math::Matrix43f pitched({1.0f, 0.0f, 0.0f}, {0.0f, 0.8f, 0.6f}, {0.0f, -0.6f, 0.8f}, {3.0f, 0.0f, -10.0f});
    vehicle.Update(pitched, kFrame);
    EXPECT_EQ(vehicle.GetBodyTransform(), pitched);
    EXPECT_EQ(vehicle.GetLeftTreadTransform(), bone);
    // The next frame steps: the body sits level on the flat ground.
    vehicle.Update(entity, 0.001f);
    EXPECT_NEAR(vehicle.GetBodyTransform().m[3][0], 3.0f, 1e-4f);
    EXPECT_NEAR(vehicle.GetBodyTransform().m[3][2], -10.0f, 1e-4f);
    EXPECT_NEAR(vehicle.GetBodyTransform().m[1][1], 1.0f, 1e-4f);
    // At rest the tread is drawn as its bone.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(vehicle.GetLeftTreadTransform().m[i][j], bone.m[i][j], 1e-4f);
    // Frames that do not complete a step keep the last stepped transform.
    const Math::Matrix43f stepped = vehicle.GetBodyTransform();
    vehicle.Update(pitched, 0.01f);
    EXPECT_EQ(vehicle.GetBodyTransform(), stepped);

    // Disabled: the entity transform as it is; the treads stay.
    const Math::Matrix43f treadBefore = vehicle.GetLeftTreadTransform();
    vehicle.SetEnabled(false);
    const Math::Matrix43f tilted({1.0f, 0.0f, 0.0f}, {0.0f, 0.8f, 0.6f}, {0.0f, -0.6f, 0.8f}, {1.0f, 2.0f, 3.0f});
    vehicle.Update(tilted, 1.0f);
    EXPECT_EQ(vehicle.GetBodyTransform(), tilted);
    EXPECT_EQ(vehicle.GetLeftTreadTransform(), treadBefore);

    // A second resync is lowered by the float height.
    const float before = vehicle.GetBody().GetPosition().y;
    vehicle.SetFloatHeight(0.5f);
    vehicle.Resync(entity);
    EXPECT_FLOAT_EQ(vehicle.GetBody().GetPosition().y, before - 0.5f);
}

TEST_F(VehiclePhysicsTest, DrivesOverRampAndStepThenSettles)
{
    VehicleParams params;
    params.width = 2.0f;
    params.length = 3.0f;
    params.wheelsPerSide = 3;
    VehiclePhysics vehicle(params, &terrain);
    const float maxTiltCos = vehicle.GetCosMaxTilt();
    float z = -12.0f;
    vehicle.Resync(OnGround(0.0f, z));
    float highestPitch = 0.0f;
    float largestDrop = 0.0f;
    // 5 m/s along +z for 4.4 s (to z = 10), frames alternating 1/60 and 1/20 s;
    // then 6 s standing.
    int frame = 0;
    for (float t = 0.0f; t < 10.4f; ++frame) {
        const float dt = frame % 2 ? 0.05f : 0.0166667f;
        t += dt;
        if (z < 10.0f) z = std::min(z + 5.0f * dt, 10.0f);
        const Math::Matrix43f entity = OnGround(0.0f, z);
        vehicle.Update(entity, dt);
        SCOPED_TRACE(frame);
        const Math::Matrix43f& body = vehicle.GetBodyTransform();
        ASSERT_TRUE(FiniteTransform(body));
        ASSERT_TRUE(vehicle.GetBody().IsFinite());
        if (frame < 2) continue;
        // Bounded: never more than the half-metre clamps and a little height
        // away from the entity, never tilted past the limit.
        EXPECT_LE(std::fabs(body.m[3][0] - entity.m[3][0]), 0.6f);
        EXPECT_LE(std::fabs(body.m[3][2] - entity.m[3][2]), 0.6f);
        EXPECT_LE(std::fabs(body.m[3][1] - entity.m[3][1]), 0.6f);
        EXPECT_GE(body.m[1][1], maxTiltCos - 1e-3f);
        highestPitch = std::max(highestPitch, body.m[2][1]);
        largestDrop = std::min(largestDrop, body.m[2][1]);
    }
    // The wheels felt the ground: nose up on the ramp, nose down off the step.
    EXPECT_GT(highestPitch, 0.1f);
    EXPECT_LT(largestDrop, -0.02f);
    // Settled: at the entity, level, at rest.
    const Math::Matrix43f entity = OnGround(0.0f, 10.0f);
    const Math::Matrix43f& body = vehicle.GetBodyTransform();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(body.m[i][j], entity.m[i][j], 2e-2f) << i << "," << j;
    EXPECT_LT(vehicle.GetBody().GetVelocity().Length(), 1e-2f);
    EXPECT_LT(vehicle.GetBody().GetAngularVelocity().Length(), 1e-2f);
    EXPECT_NEAR(vehicle.GetLeftTreadSpeed(), 0.0f, 1e-4f);
}

TEST_F(VehiclePhysicsTest, TreadSpeedsFollowDrivingAndTurning)
{
    struct Case {
        const char* name;
        float speed;   // m/s along the heading
        float yawRate; // rad/s, positive towards +x (to the right)
        float left, right;
    };
    // Width 2: the treads differ by yaw rate x width.
    const Case cases[] = {
        {"forward", 3.0f, 0.0f, 3.0f, 3.0f},
        {"backward", -2.0f, 0.0f, -2.0f, -2.0f},
        {"turning right on the spot", 0.0f, 0.5f, 0.5f, -0.5f},
        {"turning left while driving", 1.0f, -0.5f, 0.5f, 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VehicleParams params;
        params.width = 2.0f;
        VehiclePhysics vehicle(params, &terrain);
        Math::Vector3f position(0.0f, 0.0f, -12.0f);
        float yaw = 0.0f;
        vehicle.Resync(EntityAt(position));
        for (int frame = 0; frame < 6; ++frame) {
            const float dt = kFrame * 2.0f; // two steps a frame
            position += Math::Vector3f(Math::Sin(yaw), 0.0f, Math::Cos(yaw)) * (c.speed * dt);
            yaw += c.yawRate * dt;
            vehicle.Update(EntityAt(position, yaw), dt);
        }
        EXPECT_NEAR(vehicle.GetLeftTreadSpeed(), c.left, 0.02f);
        EXPECT_NEAR(vehicle.GetRightTreadSpeed(), c.right, 0.02f);
    }
}

TEST_F(VehiclePhysicsTest, RecoilRocksTheBodyForOneStep)
{
    VehiclePhysics vehicle(VehicleParams(), &terrain);
    const Math::Matrix43f entity = OnGround(0.0f, -12.0f);
    vehicle.Resync(entity);
    for (int frame = 0; frame < 10; ++frame) vehicle.Update(entity, kFrame * 1.5f);
    EXPECT_NEAR(vehicle.GetBodyTransform().m[2][1], 0.0f, 1e-4f);
    // Firing forward kicks the nose up; the torque lasts one step and the
    // springs bring the body back.
    vehicle.ApplyRecoil({0.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 1.0f}, -1.0f);
    vehicle.Update(entity, kFrame * 1.5f);
    const float kicked = vehicle.GetBodyTransform().m[2][1];
    EXPECT_GT(std::fabs(kicked), 1e-3f);
    for (int frame = 0; frame < 150; ++frame) vehicle.Update(entity, kFrame * 1.5f);
    EXPECT_NEAR(vehicle.GetBodyTransform().m[2][1], 0.0f, 1e-3f);
    EXPECT_NEAR(vehicle.GetBodyTransform().m[3][1], entity.m[3][1], 1e-2f);
}

TEST_F(VehiclePhysicsTest, BlownUpBodyIsPutBackUnderTheEntity)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Math::Matrix43f entity = OnGround(2.0f, -12.0f, 0.3f);
    {
        SCOPED_TRACE("state made not finite");
        VehiclePhysics vehicle(VehicleParams(), &terrain);
        vehicle.Resync(entity);
        vehicle.Update(entity, kFrame * 1.5f);
        vehicle.GetBody().SetVelocity({0.0f, nan, 0.0f});
        vehicle.GetBody().SetAngularVelocity({std::numeric_limits<float>::infinity(), 0.0f, 0.0f});
        vehicle.Update(entity, kFrame * 1.5f);
        EXPECT_TRUE(vehicle.GetBody().IsFinite());
        EXPECT_EQ(vehicle.GetBody().GetVelocity(), Math::Vector3f());
        const Math::Matrix43f& body = vehicle.GetBodyTransform();
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(body.m[i][j], entity.m[i][j], 1e-3f) << i << "," << j;
    }
    {
        SCOPED_TRACE("a damper far too stiff for the step");
        VehicleParams params;
        params.damperConstant = 1000.0f;
        VehiclePhysics vehicle(params, &terrain);
        vehicle.Resync(OnGround(0.0f, -12.0f));
        bool recovered = false;
        for (int frame = 0; frame < 60; ++frame) {
            const Math::Matrix43f moving = OnGround(0.0f, -12.0f + 0.2f * static_cast<float>(frame));
            vehicle.Update(moving, kFrame * 1.5f);
            ASSERT_TRUE(FiniteTransform(vehicle.GetBodyTransform())) << frame;
            ASSERT_TRUE(vehicle.GetBody().IsFinite()) << frame;
            recovered = recovered || vehicle.GetBody().GetVelocity() == Math::Vector3f();
        }
        EXPECT_TRUE(recovered);
    }
}

TEST_F(VehiclePhysicsTest, DebugDrawingShowsWheelsAndBody)
{
    VehicleParams params;
    params.width = 2.0f;
    params.length = 4.0f;
    rendertest::DebugRenderRecorder recorder;
    const Math::Matrix43f entity = OnGround(1.0f, -12.0f);
    {
        SCOPED_TRACE("not asked for");
        VehiclePhysics vehicle(params, &terrain);
        vehicle.SetDebugRenderProxy(&recorder);
        vehicle.Resync(entity);
        vehicle.Update(entity, kFrame * 1.5f);
        EXPECT_TRUE(recorder.lines.empty());
        EXPECT_TRUE(recorder.cubes.empty());
    }
    params.debugRender = true;
    VehiclePhysics vehicle(params, &terrain);
    vehicle.SetDebugRenderProxy(&recorder);
    vehicle.Resync(entity);
    vehicle.Update(entity, kFrame * 1.5f);
    // Four wheels: a reach line and two three-line crosses each.
    ASSERT_EQ(recorder.lines.size(), 4u * 7u);
    ASSERT_EQ(recorder.cubes.size(), 1u);
    // The first (rear left) wheel's mount, travel - sag above the flat
    // ground, reaching down to it.
    const DebugRender::Line& reach = recorder.lines[0].record;
    EXPECT_EQ(recorder.lines[0].display, DebugRender::GlobalFrame);
    EXPECT_EQ(reach.colour, 0xFF9BFFFFu);
    EXPECT_NEAR(reach.x0, 0.0f, 1e-4f);
    EXPECT_NEAR(reach.z0, -14.0f, 1e-4f);
    EXPECT_NEAR(reach.y0, vehicle.GetTravel() - vehicle.GetSag(), 1e-3f);
    EXPECT_NEAR(reach.y1, 0.0f, 1e-3f);
    EXPECT_EQ(recorder.lines[1].record.colour, 0xFF9B9BFFu);
    EXPECT_NEAR(recorder.lines[1].record.x1 - recorder.lines[1].record.x0, 0.4f, 1e-5f);
    EXPECT_NEAR(recorder.lines[4].record.x1 - recorder.lines[4].record.x0, 0.3f, 1e-5f);
    // The body's box: white, half extents (1, 1, 2) about the body centre.
    const DebugRender::Cube& box = recorder.cubes[0].record;
    EXPECT_EQ(box.colour, 0xFFFFFFFFu);
    EXPECT_NEAR(box.corners[0][0], 2.0f, 1e-4f);
    EXPECT_NEAR(box.corners[0][1], vehicle.GetTravel() - vehicle.GetSag() + 1.0f, 1e-3f);
    EXPECT_NEAR(box.corners[0][2], -10.0f, 1e-4f);
    EXPECT_NEAR(box.corners[6][0], 0.0f, 1e-4f);
    EXPECT_NEAR(box.corners[6][2], -14.0f, 1e-4f);
}

} // namespace vehicle_physics_test
