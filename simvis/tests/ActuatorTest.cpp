// Anchors and actuators on one rigid body: the forces and torques each adds
// for a body state worked out by hand.
#include "simvis/Actuator.h"

#include "simvis/VisualRigidBody.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace actuator_test {

// A ground at a fixed height below every point, or no ground at all.
class FlatGround final : public RayCastBase {
public:
    explicit FlatGround(float height) : groundHeight(height) {}
    float Cast(const Math::Vector3f& p) override
    {
        return outside ? TerrainRayCast::kOutsideWorld : p.y - groundHeight;
    }
    float groundHeight;
    bool outside = false;
};

std::shared_ptr<RigidBody> MakeActuatorBody()
{
    auto body = std::make_shared<RigidBody>();
    body->Reset();
    body->SetMass(10.0f);
    return body;
}

void ExpectVector(const Math::Vector3f& actual, const Math::Vector3f& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

TEST(VisualAnchors, BodyAnchorMovesWithTheBody)
{
    auto body = MakeActuatorBody();
    // Turned a quarter about y: body x points along world -z.
    body->SetOrientation(Math::Matrix33f({0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}));
    body->SetPosition({1.0f, 2.0f, 3.0f});
    body->SetVelocity({0.5f, 0.0f, 0.0f});
    body->SetAngularVelocity({0.0f, 2.0f, 0.0f});
    RigidBodyAnchor anchor(body, {2.0f, 0.0f, 0.0f});
    // r = o R = (0, 0, -2).
    ExpectVector(anchor.GetPosition(), {1.0f, 2.0f, 1.0f});
    // v + r x w = (0.5, 0, 0) + (0, 0, -2) x (0, 2, 0) = (0.5 + 4, 0, 0).
    ExpectVector(anchor.GetVelocity(), {4.5f, 0.0f, 0.0f});
    // F x r = (0, 1, 0) x (0, 0, -2) = (-2, 0, 0).
    anchor.ApplyForce({0.0f, 1.0f, 0.0f});
    anchor.ApplyTorque({0.0f, 0.0f, 3.0f});
    ExpectVector(body->GetForce(), {0.0f, 1.0f, 0.0f});
    ExpectVector(body->GetTorque(), {-2.0f, 0.0f, 3.0f});

    WorldAnchor fixed({4.0f, 5.0f, 6.0f});
    fixed.ApplyForce({1.0f, 1.0f, 1.0f});
    EXPECT_EQ(fixed.GetPosition(), Math::Vector3f(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(fixed.GetVelocity(), Math::Vector3f());
    EXPECT_EQ(fixed.GetOrientation(), Math::Matrix33f());
}

TEST(VisualActuators, WheelSpringsAndDampsOnlyOnTheGround)
{
    struct Case {
        const char* name;
        float bodyHeight; // the ground is at 0, travel 0.5
        float verticalSpeed;
        bool outside;
        float force; // k = 100, d = 10: -(k x + d u.y) while x <= 0
        float clamped;
    };
    const Case cases[] = {
        {"compressed", 0.25f, 0.0f, false, 25.0f, -0.25f},
        {"compressed and sinking", 0.25f, -1.0f, false, 35.0f, -0.25f},
        {"exactly at travel: damping only", 0.5f, -2.0f, false, 20.0f, 0.0f},
        {"in the air", 0.75f, -2.0f, false, 0.0f, 0.0f},
        {"below the ground", -1.0f, 0.0f, false, 150.0f, -0.5f},
        {"outside the world", 0.25f, -1.0f, true, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto body = MakeActuatorBody();
        body->SetPosition({0.0f, c.bodyHeight, 0.0f});
        body->SetVelocity({0.0f, c.verticalSpeed, 0.0f});
        auto ground = std::make_shared<FlatGround>(0.0f);
        ground->outside = c.outside;
        Wheel wheel(ground, std::make_shared<RigidBodyAnchor>(body, Math::Vector3f(1.0f, 0.0f, 0.0f)), 0.5f, 100.0f,
                    10.0f);
        wheel.Apply();
        ExpectVector(body->GetForce(), {0.0f, c.force, 0.0f});
        // The force at offset (1, 0, 0) rolls the body: F x r.
        ExpectVector(body->GetTorque(), {0.0f, 0.0f, -c.force});
        EXPECT_FLOAT_EQ(wheel.GetClampedCompression(), c.clamped);
    }
}

TEST(VisualActuators, SpringsPullTowardsCentreAndHeading)
{
    auto body = MakeActuatorBody();
    body->SetPosition({0.5f, 3.0f, -0.25f});
    auto centre = std::make_shared<RigidBodyAnchor>(body, Math::Vector3f());
    PlaneSpring plane(centre, std::make_shared<WorldAnchor>(Math::Vector3f()), {0.0f, 1.0f, 0.0f}, 8.0f);
    plane.Apply();
    // Height is left free.
    ExpectVector(body->GetForce(), {-4.0f, 0.0f, 2.0f});
    ExpectVector(body->GetTorque(), {});

    // Forward axis with x component 0.6, yaw rate 0.5: k 0.6 - c 0.5.
    body->SetTorque({});
    body->SetOrientation(Math::Matrix33f({0.8f, 0.0f, -0.6f}, {0.0f, 1.0f, 0.0f}, {0.6f, 0.0f, 0.8f}));
    body->SetAngularVelocity({0.0f, 0.5f, 0.0f});
    FaceForwardSpring face(centre, 10.0f, 4.0f);
    face.Apply();
    ExpectVector(body->GetTorque(), {0.0f, 4.0f, 0.0f});
}

TEST(VisualActuators, AccelerationTorqueIsClampedAndImpulsesAdded)
{
    auto body = MakeActuatorBody();
    AccelerationSimulator simulator(std::make_shared<RigidBodyAnchor>(body, Math::Vector3f()), 2.0f, 10.0f);
    // Forward acceleration lifts the nose: torque (a.z, 0, -a.x) * gain.
    simulator.SetAcceleration({1.0f, 0.0f, 2.0f});
    simulator.Apply();
    ExpectVector(body->GetTorque(), {4.0f, 0.0f, -2.0f});

    // A very large acceleration gives exactly the maximum torque.
    body->SetTorque({});
    simulator.SetAcceleration({-3000.0f, 0.0f, 4000.0f});
    simulator.Apply();
    EXPECT_NEAR(body->GetTorque().Length(), 10.0f, 1e-5f);
    ExpectVector(body->GetTorque(), {8.0f, 0.0f, 6.0f});

    // Impulses add i x (0, 1, 0) unclamped; straight up or down adds nothing.
    body->SetTorque({});
    simulator.SetAcceleration({});
    simulator.AddRecoilTorque({0.0f, 5.0f, 0.0f});
    simulator.AddImpactTorque({0.0f, -5.0f, 0.0f});
    EXPECT_EQ(simulator.GetRecoilTorque(), Math::Vector3f());
    EXPECT_EQ(simulator.GetImpactTorque(), Math::Vector3f());
    simulator.AddRecoilTorque({100.0f, 0.0f, 0.0f});
    simulator.AddImpactTorque({0.0f, 0.0f, 30.0f});
    simulator.Apply();
    ExpectVector(body->GetTorque(), {-30.0f, 0.0f, 100.0f});
    simulator.ClearRecoil();
    simulator.ClearImpact();
    body->SetTorque({});
    simulator.Apply();
    ExpectVector(body->GetTorque(), {});
}

} // namespace actuator_test
