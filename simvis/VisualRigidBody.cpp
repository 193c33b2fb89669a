/*
 * Carries one rigid body through time as a flat array of floats and supplies the gravity and
 * ground height that act on it. SaveState flattens the body, an integrator advances the array, and
 * LoadState rebuilds the body from it. At each stage the integrator calls back through
 * ODEDerivative, where the body is loaded, forces are added and ComputeDerivative reads them out,
 * in that order. Position, orientation and momenta are the integrated values; velocities and the
 * world inverse inertia are derived from them on loading.
 */
#include "simvis/VisualRigidBody.h"

#include "Engine/Sim/SimTerrain.h"

#include <cmath>

namespace {

bool AllFinite(const float* values, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (!std::isfinite(values[i])) return false;
    return true;
}

bool FiniteVector(const Math::Vector3f& v)
{
    const float values[3] = {v.x, v.y, v.z};
    return AllFinite(values, 3);
}

// Reads nine consecutive floats from the first element, so it relies on Matrix33f storing its rows
// without padding.
bool FiniteMatrix(const Math::Matrix33f& m)
{
    return AllFinite(&m.m[0][0], 9);
}

Math::Matrix33f TransposedOrientation(const Math::Matrix33f& m)
{
    return Math::Matrix33f({m.m[0][0], m.m[1][0], m.m[2][0]}, {m.m[0][1], m.m[1][1], m.m[2][1]},
                           {m.m[0][2], m.m[1][2], m.m[2][2]});
}

// out[i] = y[i] + k[i] * scale, unrolled by four with a remainder loop.
void AddScaledStage(float* out, const float* y, const float* k, float scale, size_t n)
{
    // For the 18-value body state the unrolled loop covers indices 0 to 15 in four rounds and the
    // remainder loop handles 16 and 17.
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        out[i] = y[i] + k[i] * scale;
        out[i + 1] = y[i + 1] + k[i + 1] * scale;
        out[i + 2] = y[i + 2] + k[i + 2] * scale;
        out[i + 3] = y[i + 3] + k[i + 3] * scale;
    }
    for (; i < n; ++i) out[i] = y[i] + k[i] * scale;
}

// k[i] *= h, same unrolling.
void ScaleStage(float* k, float h, size_t n)
{
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        k[i] *= h;
        k[i + 1] *= h;
        k[i + 2] *= h;
        k[i + 3] *= h;
    }
    for (; i < n; ++i) k[i] *= h;
}

} // namespace

// --- RigidBody ---

void RigidBody::Reset()
{
    // The mass is saved first because the assignment below replaces every member, the mass
    // included.
    const float mass = m_mass;
    *this = RigidBody(); // matrices default to the identity, vectors to zero
    m_mass = mass;
}

void RigidBody::SetInertia(const Math::Matrix33f& inertia)
{
    // Only the body-frame pair changes here; the world inverse inertia keeps its old value until
    // the next LoadState.
    m_bodyInertia = inertia;
    m_invBodyInertia = inertia;
    m_invBodyInertia.Invert();
}

void RigidBody::SetVelocity(const Math::Vector3f& velocity)
{
    m_velocity = velocity;
    m_linearMomentum = velocity * m_mass;
}

void RigidBody::SetAngularVelocity(const Math::Vector3f& angularVelocity)
{
    m_angularVelocity = angularVelocity;
    Math::Vector3f momentum = angularVelocity;
    m_angularMomentum = momentum.TransformVector(m_bodyInertia);
}

bool RigidBody::IsFinite() const
{
    return std::isfinite(m_mass) && FiniteMatrix(m_bodyInertia) && FiniteMatrix(m_invBodyInertia) &&
           FiniteVector(m_position) && FiniteMatrix(m_orientation) && FiniteVector(m_linearMomentum) &&
           FiniteVector(m_angularMomentum) && FiniteMatrix(m_invWorldInertia) && FiniteVector(m_velocity) &&
           FiniteVector(m_angularVelocity) && FiniteVector(m_force) && FiniteVector(m_torque);
}

void RigidBody::SaveState(std::vector<float>& out) const
{
    // Values are appended, so a caller that reuses a vector must clear it first or LoadState will
    // read the older state at the front.
    out.push_back(m_position.x);
    out.push_back(m_position.y);
    out.push_back(m_position.z);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) out.push_back(m_orientation.m[row][col]);
    out.push_back(m_linearMomentum.x);
    out.push_back(m_linearMomentum.y);
    out.push_back(m_linearMomentum.z);
    out.push_back(m_angularMomentum.x);
    out.push_back(m_angularMomentum.y);
    out.push_back(m_angularMomentum.z);
}

void RigidBody::LoadState(const float* s)
{
    m_position = {s[0], s[1], s[2]};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) m_orientation.m[row][col] = s[3 + row * 3 + col];
    // Integration adds increments to the nine elements separately, which lets the rows drift from
    // unit length and right angles. This must precede the world inertia below, which is built from
    // the orientation.
    Math::OrthonormaliseKeepRow1(m_orientation);
    m_linearMomentum = {s[12], s[13], s[14]};
    m_angularMomentum = {s[15], s[16], s[17]};
    // Needs a non-zero mass; with zero the division makes the velocity non-finite.
    m_velocity = m_linearMomentum * (1.0f / m_mass);
    m_invWorldInertia = m_orientation;
    m_invWorldInertia.Multiply(m_invBodyInertia).Multiply(TransposedOrientation(m_orientation));
    Math::Vector3f w = m_angularMomentum;
    m_angularVelocity = w.TransformVector(m_invWorldInertia);
    // Without clearing, the forces of one Runge-Kutta stage would still be in the sums when the
    // next stage adds its own.
    m_force = Math::Vector3f();
    m_torque = Math::Vector3f();
}

void RigidBody::ComputeDerivative(float* d) const
{
    d[0] = m_velocity.x;
    d[1] = m_velocity.y;
    d[2] = m_velocity.z;
    const Math::Vector3f& w = m_angularVelocity;
    // With w = (0, 2, 0) and the identity orientation, the first row's derivative is (0, 0, 2) and
    // the third row's is (-2, 0, 0).
    Math::Matrix33f spin({0.0f, -w.z, w.y}, {w.z, 0.0f, -w.x}, {-w.y, w.x, 0.0f});
    spin.Multiply(m_orientation);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) d[3 + row * 3 + col] = spin.m[row][col];
    d[12] = m_force.x;
    d[13] = m_force.y;
    d[14] = m_force.z;
    d[15] = m_torque.x;
    d[16] = m_torque.y;
    d[17] = m_torque.z;
}

// --- Integrators ---

void RK4Integrator::Step(const std::vector<float>& y, float t0, float t1, std::vector<float>& out)
{
    const size_t n = y.size();
    const float h = t1 - t0;
    for (std::vector<float>& k : m_k) k.resize(n);
    out.resize(n);
    float* k1 = m_k[0].data();
    float* k2 = m_k[1].data();
    float* k3 = m_k[2].data();
    float* k4 = m_k[3].data();
    // `out` doubles as the buffer of the intermediate states.
    m_derivative->Evaluate(t0, y.data(), k1);
    // Once scaled by h the slopes are increments of the state, so the later sums need no further
    // h. For dy/dt = y with y = 1 and h = 1, the increments are 1, 1.5, 1.75 and 2.75, and the
    // result is about 2.7083.
    ScaleStage(k1, h, n);
    AddScaledStage(out.data(), y.data(), k1, 0.5f, n);
    m_derivative->Evaluate(t0 + 0.5f * h, out.data(), k2);
    ScaleStage(k2, h, n);
    AddScaledStage(out.data(), y.data(), k2, 0.5f, n);
    m_derivative->Evaluate(t0 + 0.5f * h, out.data(), k3);
    ScaleStage(k3, h, n);
    AddScaledStage(out.data(), y.data(), k3, 1.0f, n);
    m_derivative->Evaluate(t0 + h, out.data(), k4);
    ScaleStage(k4, h, n);
    constexpr float kSixth = 0.16666667f;
    constexpr float kThird = 0.33333334f;
    // Starts again from y, which is why y must stay untouched while `out` holds the intermediate
    // states.
    for (size_t i = 0; i < n; ++i) out[i] = y[i] + k1[i] * kSixth + k2[i] * kThird + k3[i] * kThird + k4[i] * kSixth;
}

void EulerIntegrator::Step(const std::vector<float>& y, float t0, float t1, std::vector<float>& out)
{
    const size_t n = y.size();
    m_derivativeValues.resize(n);
    out.resize(n);
    m_derivative->Evaluate(t0, y.data(), m_derivativeValues.data());
    // The slope is not scaled beforehand as in the Runge-Kutta step; the step length goes in as
    // the scale.
    AddScaledStage(out.data(), y.data(), m_derivativeValues.data(), t1 - t0, n);
}

// --- Gravity and the terrain ray cast ---

void Gravity::Apply(RigidBody& body)
{
    // Scaling by mass cancels the division by mass in LoadState, so bodies of different mass fall
    // alike.
    body.AddForce(m_g * body.GetMass());
}

bool IsInsideWorld(const SimTerrain* terrain, const Math::Vector3f& point)
{
    if (!terrain) return false;
    // The area is centred on the origin and its edges count as inside: with a width of 1024, x =
    // 512 passes and x = 513 does not.
    const float halfWidth = terrain->GetWidth() * 0.5f;
    const float halfDepth = terrain->GetDepth() * 0.5f;
    // Written so that NaN coordinates fail every comparison.
    return point.x >= -halfWidth && point.x <= halfWidth && point.z >= -halfDepth && point.z <= halfDepth;
}

float TerrainRayCast::Cast(const Math::Vector3f& localPoint)
{
    Math::Vector3f w = localPoint;
    w.TransformPoint(m_frame);
    // Tested before the height query, so the terrain is asked only about points within its bounds.
    if (!IsInsideWorld(m_terrain, w)) return kOutsideWorld;
    const float ground = m_floatOnWater ? m_terrain->GetSurfaceHeight(w.x, w.z) : m_terrain->GetHeight(w.x, w.z);
    // Negative below the ground and not clamped: a point at height 2 over ground at 2.5 gives
    // -0.5.
    return w.y - ground;
}
