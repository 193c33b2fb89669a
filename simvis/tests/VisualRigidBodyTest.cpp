// The visual rigid body and its integrators: steps checked against values
// worked out by hand, the state vector's load and save, and the terrain ray
// cast that the wheels feel the ground through.
#include "simvis/VisualRigidBody.h"

#include "Simulation/TerrainHM.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace visual_rigid_body_test {

// dy/dt = f(t, y) elementwise, for any state length.
class ScalarDerivative final : public ODEDerivative {
public:
    explicit ScalarDerivative(std::function<float(float, float)> f) : m_f(std::move(f)) {}
    void Evaluate(float time, const float* state, float* out) override
    {
        ++calls;
        for (size_t i = 0; i < length; ++i) out[i] = m_f(time, state[i]);
    }
    size_t length = 0;
    int calls = 0;

private:
    std::function<float(float, float)> m_f;
};

// A free body under gravity, integrated the way the vehicle does it.
class FallingBody final : public ODEDerivative {
public:
    void Evaluate(float, const float* state, float* out) override
    {
        body.LoadState(state);
        gravity.Apply(body);
        body.ComputeDerivative(out);
    }
    RigidBody body;
    Gravity gravity{{0.0f, -10.0f, 0.0f}};
};

TEST(VisualRigidBodyIntegrators, StepsMatchHandComputedValues)
{
    struct Case {
        const char* name;
        std::function<float(float, float)> f;
        float t0, t1;
        float y0;
        float rk4;   // by hand from the four stages
        float euler; // y0 + h f(t0, y0)
    };
    // dy/dt = -y over h = 0.1: RK4 gives y0 (1 - h + h^2/2 - h^3/6 + h^4/24).
    // dy/dt = t from 1 to 2: k = 1, 1.5, 1.5, 2, so RK4 adds exactly 1.5.
    const Case cases[] = {
        {"decay", [](float, float y) { return -y; }, 0.0f, 0.1f, 2.0f, 2.0f * 0.90483750f, 1.8f},
        {"time-driven", [](float t, float) { return t; }, 1.0f, 2.0f, 3.0f, 4.5f, 4.0f},
        {"no time", [](float, float y) { return y * 7.0f; }, 0.5f, 0.5f, 1.25f, 1.25f, 1.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Five values: the unrolled loops and their remainder both run.
        for (size_t length : {size_t{1}, size_t{5}, size_t{18}}) {
            SCOPED_TRACE(length);
            ScalarDerivative derivative(c.f);
            derivative.length = length;
            const std::vector<float> y(length, c.y0);
            std::vector<float> out;
            RK4Integrator rk4(&derivative);
            rk4.Step(y, c.t0, c.t1, out);
            ASSERT_EQ(out.size(), length);
            for (float v : out) EXPECT_NEAR(v, c.rk4, 1e-6f);
            EXPECT_EQ(derivative.calls, 4);

            EulerIntegrator euler(&derivative);
            euler.Step(y, c.t0, c.t1, out);
            for (float v : out) EXPECT_NEAR(v, c.euler, 1e-6f);
            EXPECT_EQ(derivative.calls, 5);
        }
    }
}

TEST(VisualRigidBodyIntegrators, FallingBodyFollowsTheParabola)
{
    FallingBody falling;
    falling.body.Reset();
    falling.body.SetMass(4.0f);
    falling.body.SetPosition({1.0f, 10.0f, -2.0f});
    falling.body.SetVelocity({3.0f, 0.0f, 0.0f});
    RK4Integrator rk4(&falling);
    std::vector<float> state;
    std::vector<float> out;
    const float h = 0.1f;
    for (int step = 0; step < 10; ++step) {
        state.clear();
        falling.body.SaveState(state);
        ASSERT_EQ(state.size(), RigidBody::kStateSize);
        rk4.Step(state, 0.0f, h, out);
        falling.body.LoadState(out.data());
    }
    // A constant force: fourth order is exact, x = x0 + v t - g t^2 / 2.
    EXPECT_NEAR(falling.body.GetPosition().x, 4.0f, 1e-4f);
    EXPECT_NEAR(falling.body.GetPosition().y, 5.0f, 1e-4f);
    EXPECT_NEAR(falling.body.GetVelocity().y, -10.0f, 1e-4f);
    EXPECT_NEAR(falling.body.GetLinearMomentum().y, -40.0f, 1e-3f);
    // Loading a state clears the force sum.
    EXPECT_EQ(falling.body.GetForce(), Math::Vector3f());
}

TEST(VisualRigidBody, StateSavesLoadsAndDerives)
{
    RigidBody body;
    body.Reset();
    body.SetMass(2.0f);
    Math::Matrix33f inertia({2.0f, 0.0f, 0.0f}, {0.0f, 4.0f, 0.0f}, {0.0f, 0.0f, 8.0f});
    body.SetInertia(inertia);
    body.SetPosition({1.0f, 2.0f, 3.0f});
    // Setting velocities rewrites the momenta: P = m v, L = w I.
    body.SetVelocity({1.0f, -1.0f, 0.5f});
    body.SetAngularVelocity({1.0f, 2.0f, 3.0f});
    EXPECT_EQ(body.GetLinearMomentum(), Math::Vector3f(2.0f, -2.0f, 1.0f));
    EXPECT_EQ(body.GetAngularMomentum(), Math::Vector3f(2.0f, 8.0f, 24.0f));

    std::vector<float> state = {99.0f};
    body.SaveState(state);
    const std::vector<float> expected = {99.0f, 1, 2, 3, 1, 0, 0, 0, 1, 0, 0, 0, 1, 2, -2, 1, 2, 8, 24};
    EXPECT_EQ(state, expected);

    // Identity orientation: w = L I^-1 comes back, and dR/dt = W.
    body.LoadState(state.data() + 1);
    EXPECT_EQ(body.GetVelocity(), Math::Vector3f(1.0f, -1.0f, 0.5f));
    EXPECT_EQ(body.GetAngularVelocity(), Math::Vector3f(1.0f, 2.0f, 3.0f));
    body.AddForce({0.5f, 0.0f, 0.0f});
    body.AddTorque({0.0f, 0.0f, -1.0f});
    body.AddTorque({0.0f, 0.0f, -1.0f});
    float d[RigidBody::kStateSize];
    body.ComputeDerivative(d);
    const float expectedDerivative[RigidBody::kStateSize] = {1,  -1, 0.5f, 0,    -3, 2, 3, 0, -1,
                                                             -2, 1,  0,    0.5f, 0,  0, 0, 0, -2};
    for (size_t i = 0; i < RigidBody::kStateSize; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(d[i], expectedDerivative[i]);
    }
}

TEST(VisualRigidBody, DriftedOrientationIsRebuiltAroundItsUpRow)
{
    RigidBody body;
    body.Reset();
    body.SetMass(1.0f);
    std::vector<float> state(RigidBody::kStateSize, 0.0f);
    const float drifted[9] = {1.1f, 0.2f, 0.0f, 0.0f, 2.0f, 0.5f, 0.3f, 0.0f, 0.9f};
    for (int i = 0; i < 9; ++i) state[3 + i] = drifted[i];
    body.LoadState(state.data());
    const Math::Matrix33f& r = body.GetOrientation();
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(r.Row(i).Length(), 1.0f, 1e-6f);
        for (int j = i + 1; j < 3; ++j) EXPECT_NEAR(r.Row(i).Dot(r.Row(j)), 0.0f, 1e-6f);
    }
    // The up row keeps its direction; the frame stays right-handed.
    const Math::Vector3f up = Math::Vector3f(0.0f, 2.0f, 0.5f).Normalised();
    EXPECT_NEAR(r.Row(1).Dot(up), 1.0f, 1e-6f);
    EXPECT_NEAR(r.Row(0).Cross(r.Row(1)).Dot(r.Row(2)), 1.0f, 1e-6f);
    EXPECT_TRUE(body.IsFinite());

    body.SetVelocity({std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f});
    EXPECT_FALSE(body.IsFinite());
    body.Reset();
    EXPECT_TRUE(body.IsFinite());
    body.SetTorque({0.0f, std::numeric_limits<float>::infinity(), 0.0f});
    EXPECT_FALSE(body.IsFinite());
}

TEST(VisualRigidBodyRayCast, HeightAboveGroundOrWater)
{
    // 17 x 17 vertices one metre apart: x and z in [-8, 8], the water at 4.
    TerrainHM terrain;
    terrain.SetCellSize(1.0f);
    terrain.SetGridSize(17, 17);
    terrain.CreateGrid();
    for (uint32_t row = 0; row < 17; ++row)
        for (uint32_t column = 0; column < 17; ++column) terrain.SetHeightAt(column, row, column >= 8 ? 6.0f : 1.0f);

    // The frame turns a quarter about y and moves by (2, 10, 3): local (1, 0, 0)
    // lands at world (2, 10, 2), local (0, 0, 3) at (5, 10, 3).
    Math::Matrix43f frame({0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {2.0f, 10.0f, 3.0f});
    struct Case {
        const char* name;
        bool floatOnWater;
        Math::Vector3f local;
        float expected;
    };
    const float far = TerrainRayCast::kOutsideWorld;
    const Case cases[] = {
        {"above high ground", false, {1.0f, 0.0f, 0.0f}, 4.0f},
        {"above low ground", false, {1.0f, 0.0f, -3.0f}, 9.0f},
        {"water over low ground", true, {1.0f, 0.0f, -3.0f}, 6.0f},
        {"ground above water", true, {0.0f, 0.0f, 3.0f}, 4.0f},
        {"past the edge", false, {0.0f, 0.0f, 6.5f}, far},
        {"past the edge on water", true, {-12.0f, 0.0f, 0.0f}, far},
        {"not a number", false, {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f}, far},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerrainRayCast cast(&terrain, c.floatOnWater);
        cast.SetFrame(frame);
        EXPECT_FLOAT_EQ(cast.Cast(c.local), c.expected);
    }
    TerrainRayCast noTerrain(nullptr, false);
    EXPECT_EQ(noTerrain.Cast({}), far);
}

} // namespace visual_rigid_body_test
