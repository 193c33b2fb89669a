/*
 * Simulates a vehicle's body on wheel springs over the terrain and turns the outcome into one body
 * transform and two tread transforms for drawing. The body moves in a yaw frame that follows the
 * entity's heading and its x and z, while its y stays a world height. Update saves up frame time,
 * derives the entity's acceleration from its motion and runs fixed steps, in which the integrator
 * calls Evaluate to gather the actuators' forces. The result is then limited, reset if it is no
 * longer finite, and composed into the render transforms. Recoil and impact wait in the
 * acceleration simulator until the next step uses them.
 */
#include "simvis/VehiclePhysics.h"

#include "Cross/RenderAnim/DebugRenderProxy.h"
#include "Cross/RenderAnim/ShadowVolume.h"
#include "math/MathFunc.h"
#include "math/MathPrim.h"
#include "simvis/Actuator.h"

#include <algorithm>
#include <cmath>

namespace {

// Both factors apply once per fixed step, not per frame, so the damping does not depend on the
// frame rate. After two steps 0.81 of the angular velocity is left.
constexpr float kVelocityKeep = 0.999f;
constexpr float kAngularVelocityKeep = 0.9f;
constexpr float kMaxTiltDegrees = 80.0f;
constexpr float kMaxYawDegrees = 45.0f;
constexpr float kImpactScale = 29.999998f;
constexpr uint32_t kDebugWheelLine = 0xFF9BFFFFu;  // light cyan
constexpr uint32_t kDebugWheelCross = 0xFF9B9BFFu; // light blue
constexpr uint32_t kDebugBodyBox = 0xFFFFFFFFu;

void AddDebugLine(DebugRenderProxy& proxy, const Math::Vector3f& from, const Math::Vector3f& to, uint32_t colour)
{
    DebugRender::Line line;
    line.x0 = from.x;
    line.y0 = from.y;
    line.z0 = from.z;
    line.x1 = to.x;
    line.y1 = to.y;
    line.z1 = to.z;
    line.colour = colour;
    proxy.AddLine3D(line, DebugRender::GlobalFrame);
}

// Three lines through `at` along x, y and z.
void AddDebugCross(DebugRenderProxy& proxy, const Math::Vector3f& at, float halfSize, uint32_t colour)
{
    for (int axis = 0; axis < 3; ++axis) {
        Math::Vector3f d;
        d[axis] = halfSize;
        AddDebugLine(proxy, at - d, at + d, colour);
    }
}

Math::Vector3f FastNormalised(const Math::Vector3f& v)
{
    return v * InvSqrtFast(v.LengthSquared());
}

// A direction in the parent frame turned into the axes of orientation r
// (rows = axes): v times the transpose.
Math::Vector3f IntoAxes(const Math::Vector3f& v, const Math::Matrix33f& r)
{
    return {v.Dot(r.Row(0)), v.Dot(r.Row(1)), v.Dot(r.Row(2))};
}

Math::Matrix43f TranslationY(float y)
{
    return Math::Matrix43f::MakeTranslation({0.0f, y, 0.0f});
}

} // namespace

// The limits keep later arithmetic valid. A tilt of at most 80 degrees leaves its cosine above
// zero, which Constrain needs to rebuild an up axis, and two wheels per side keep the division by
// n - 1 in Setup away from zero. The mass follows the footprint: 7 by 5 gives 35 * 100 / 17.5 =
// 200, and a footprint of 17.5 or less gives the minimum of 100.
VehiclePhysics::VehiclePhysics(const VehicleParams& params, const SimTerrain* terrain)
    : m_params(params), m_integrator(this)
{
    const float tilt = std::min(std::max(params.maxAngle, 0.0f), kMaxTiltDegrees);
    m_cosMaxTilt = Math::Cos(tilt * Math::kRadiansPerDegree);
    m_cosMaxYaw = Math::Cos(kMaxYawDegrees * Math::kRadiansPerDegree);
    const float mass = std::max(params.width * params.length * 100.0f / 17.5f, 100.0f);
    const float accelerationFactor = std::min(std::max(params.accelerationFactor, -20.0f), 20.0f);
    const int32_t wheelsPerSide = std::min(std::max(params.wheelsPerSide, 2), 5);
    m_travel = std::max(params.wheelTravel, 0.1f);
    const float gravity = params.gravity * 8.81f + 1.0f;
    const float damping = params.damperConstant * 4500.0f + 500.0f;
    const float stiffness = params.springConstant * 29000.0f + 1000.0f;
    m_width = params.width;
    m_length = params.length;
    m_heightOffset = params.heightOffset;
    m_renderOffset = params.renderOffset;
    m_debugRender = params.debugRender;
    m_rayCast = std::make_shared<TerrainRayCast>(terrain, params.floatOnWater);
    // Comes last because Setup reads the width, length, travel and ray cast set above.
    Setup(mass, wheelsPerSide, stiffness, damping, accelerationFactor, gravity);
}

VehiclePhysics::~VehiclePhysics() = default;

void VehiclePhysics::SetTerrain(const SimTerrain* terrain)
{
    // The wheels share this one ray cast, so they all see the new terrain without being rebuilt.
    m_rayCast->SetTerrain(terrain);
}

void VehiclePhysics::Setup(float mass, int32_t n, float stiffness, float damping, float accelerationFactor,
                           float gravity)
{
    // The stiffness and damping are for the whole vehicle and are split over both sides: a
    // stiffness of 30000 with two wheels per side gives each wheel 7500.
    const float k = stiffness / static_cast<float>(2 * n);
    const float d = damping / static_cast<float>(2 * n);
    m_mass = mass;
    m_body = std::make_shared<RigidBody>();
    m_body->Reset();
    m_body->SetMass(mass);
    Math::Matrix33f inertia;
    for (int i = 0; i < 3; ++i) inertia.m[i][i] = mass;
    m_body->SetInertia(inertia);
    m_gravity = std::make_shared<Gravity>(Math::Vector3f{0.0f, -gravity, 0.0f});
    // The sag is how far the springs together give under the weight: 200 * 9.81 / 30000 is about
    // 0.065. The body therefore rests at travel - sag above the ground, and the rest offset is the
    // exact opposite, so that a resting vehicle is drawn without a shift.
    m_sag = mass * gravity / stiffness;
    m_restOffset = TranslationY(m_sag - m_travel);
    m_body->SetPosition({0.0f, m_travel - m_sag, 0.0f});

    for (int32_t i = 0; i < n; ++i) {
        // Spreads the wheels evenly from -length / 2 to length / 2; three wheels on a length of 6
        // stand at -3, 0 and 3. The first wheel of each list is thus the rearmost and the last the
        // foremost, which the tread slope relies on.
        const float z = static_cast<float>(i) * m_length / static_cast<float>(n - 1) - m_length / 2.0f;
        m_leftWheels.push_back(AddWheel({-m_width / 2.0f, 0.0f, z}, k, d));
        m_rightWheels.push_back(AddWheel({m_width / 2.0f, 0.0f, z}, k, d));
    }

    auto centre = std::make_shared<RigidBodyAnchor>(m_body, Math::Vector3f());
    auto origin = std::make_shared<WorldAnchor>(Math::Vector3f());
    m_actuators.push_back(
        std::make_shared<PlaneSpring>(centre, origin, Math::Vector3f{0.0f, 1.0f, 0.0f}, 10.0f * mass));
    m_actuators.push_back(std::make_shared<FaceForwardSpring>(centre, 10.0f * mass, 5.0f * mass));
    // Kept in a member as well as in the actuator list, because Update and the Apply methods feed
    // and clear it directly while Evaluate applies it like the others.
    m_accelerationSimulator = std::make_shared<AccelerationSimulator>(centre, mass * accelerationFactor, 20.0f * mass);
    m_actuators.push_back(m_accelerationSimulator);
}

std::shared_ptr<Wheel> VehiclePhysics::AddWheel(const Math::Vector3f& offset, float k, float d)
{
    auto anchor = std::make_shared<RigidBodyAnchor>(m_body, offset);
    auto wheel = std::make_shared<Wheel>(m_rayCast, anchor, m_travel, k, d);
    // The wheel is held twice: here for its forces, and in its side's list for the tread
    // transforms.
    m_actuators.push_back(wheel);
    return wheel;
}

void VehiclePhysics::SetLeftTreadBone(const Math::Matrix43f& bone, int32_t index)
{
    m_treadBone[0] = bone;
    m_treadBoneIndex[0] = index;
}

void VehiclePhysics::SetRightTreadBone(const Math::Matrix43f& bone, int32_t index)
{
    m_treadBone[1] = bone;
    m_treadBoneIndex[1] = index;
}

// The trial state must be in the body before the actuators run, since they work on the body
// through their anchors, and the derivative comes last because it needs their forces. The body is
// left holding the trial state, so Update has to load the final result after each step.
void VehiclePhysics::Evaluate(float /*time*/, const float* state, float* out)
{
    m_body->LoadState(state);
    for (const std::shared_ptr<Actuator>& actuator : m_actuators) actuator->Apply();
    m_gravity->Apply(*m_body);
    m_body->ComputeDerivative(out);
}

void VehiclePhysics::Update(const Math::Matrix43f& entity, float dt)
{
    // While disabled the body simply follows the entity; the treads, the saved time and the
    // simulated body stay as they were.
    if (!m_enabled) {
        m_bodyTransform = entity;
        return;
    }
    // A frame time that is not a number of seconds would never let the
    // step count below finish.
    if (!std::isfinite(dt)) return;
    m_timeAccumulator += dt;
    // The comparison is strict: exactly one step of saved time still waits for the next frame.
    if (!(m_timeAccumulator > kStep)) {
        // Until the first step there are no last transforms to keep: a new
        // vehicle is drawn where its entity is (not at the origin), its
        // treads as the bones are at rest.
        if (!m_stepped) {
            m_bodyTransform = entity;
            m_treadTransform[0] = m_treadBone[0];
            m_treadTransform[1] = m_treadBone[1];
        }
        return;
    }
    m_stepped = true;

    // Finds the simulated time this frame stands for. With 2.5 steps saved up, covered grows to 2
    // steps and half a step stays for later. It is at least one step here, so TrackMotion can
    // divide by it.
    float covered = 0.0f;
    while (!(covered > m_timeAccumulator - kStep)) covered += kStep;
    const Math::Vector3f acceleration = TrackMotion(entity, covered);

    // The yaw frame keeps only the entity's heading and ground position.
    const Math::Vector3f forward = Math::Vector3f(entity.m[2][0], 0.0f, entity.m[2][2]).Normalised();
    const Math::Vector3f right = Math::Vector3f(forward.z, 0.0f, -forward.x).Normalised();
    // The height is left at 0, so the body's y needs no conversion to world height; Resync and the
    // height limit in Constrain count on this.
    const Math::Matrix43f yawFrame(right, {0.0f, 1.0f, 0.0f}, forward, {entity.m[3][0], 0.0f, entity.m[3][2]});
    m_rayCast->SetFrame(yawFrame);
    // The acceleration is measured in world axes but the body lives in the yaw frame, hence the
    // projection. It holds for every step of this frame.
    m_accelerationSimulator->SetAcceleration({acceleration.Dot(right), acceleration.y, acceleration.Dot(forward)});

    while (m_timeAccumulator > kStep) {
        m_timeAccumulator -= kStep;
        m_state.clear();
        m_body->SaveState(m_state);
        m_integrator.Step(m_state, 0.0f, kStep, m_stepResult);
        m_state.swap(m_stepResult);
        m_body->LoadState(m_state.data());
        m_body->SetVelocity(m_body->GetVelocity() * kVelocityKeep);
        m_body->SetAngularVelocity(m_body->GetAngularVelocity() * kAngularVelocityKeep);
        // Recoil and impact act for a single step. Without the clearing, a frame with more steps
        // would apply them more often.
        m_accelerationSimulator->ClearRecoil();
        m_accelerationSimulator->ClearImpact();
    }

    // The order matters: the limits let a NaN position through, because both comparisons fail on
    // it, and the finite check then catches it before it can reach the render transforms.
    Constrain();
    RecoverIfNotFinite(entity);
    ComputeRenderTransforms(yawFrame);
    if (m_debugRender && m_debugProxy) DebugDraw(yawFrame, *m_debugProxy);
}

// Derives velocity and acceleration from the change in position since the last call, and the tread
// speeds from the change in heading. The first call, or the first after a recovery, has nothing to
// compare with: it records the position and heading and returns no acceleration.
Math::Vector3f VehiclePhysics::TrackMotion(const Math::Matrix43f& entity, float covered)
{
    float hx = entity.m[2][0];
    float hz = entity.m[2][2];
    const float inv = 1.0f / Math::Sqrt(hx * hx + hz * hz);
    hx *= inv;
    hz *= inv;
    const Math::Vector3f position = entity.GetTranslation();
    Math::Vector3f velocity;
    Math::Vector3f acceleration;
    if (!m_hasPrevious) {
        m_hasPrevious = true;
    } else {
        velocity = (position - m_previousPosition) / covered;
        acceleration = (velocity - m_previousVelocity) / covered;
        // Rounding can push the dot product of two unit headings just past 1, where the arc cosine
        // has no value.
        const float dot = std::min(std::max(hx * m_previousHeading[0] + hz * m_previousHeading[1], -1.0f), 1.0f);
        float turn = covered > 1e-6f ? Math::Acos(dot) / covered : 0.0f;
        // A turn towards the right counts as negative, which makes the left tread the faster one.
        // With a width of 4, a forward speed of 5 and a turn of -0.5, the left tread gets 6 and
        // the right 4.
        if (!(hz * m_previousHeading[0] - hx * m_previousHeading[1] >= 0.0f)) turn = -turn;
        const float forwardSpeed = velocity.x * hx + velocity.z * hz;
        m_treadSpeed[0] = forwardSpeed - turn * m_width / 2.0f;
        m_treadSpeed[1] = forwardSpeed + turn * m_width / 2.0f;
    }
    m_previousPosition = position;
    m_previousVelocity = velocity;
    m_previousHeading[0] = hx;
    m_previousHeading[1] = hz;
    return acceleration;
}

void VehiclePhysics::Constrain()
{
    Math::Vector3f p = m_body->GetPosition();
    Math::Vector3f v = m_body->GetVelocity();
    auto hold = [](float& value, float& speed, float limit) {
        if (value < -limit) {
            value = -limit;
            speed = 0.0f;
        } else if (value > limit) {
            value = limit;
            speed = 0.0f;
        }
    };
    // The body may stray half a unit from the entity in x and z, while y is limited as a world
    // height. Reaching a limit also stops the motion along that axis, so the body does not keep
    // pushing against it.
    hold(p.x, v.x, 0.5f);
    hold(p.z, v.z, 0.5f);
    hold(p.y, v.y, 100.0f);
    m_body->SetPosition(p);
    m_body->SetVelocity(v);

    const Math::Matrix33f& r = m_body->GetOrientation();
    Math::Vector3f up = FastNormalised(r.Row(1));
    Math::Vector3f forward = r.Row(2);
    if (up.y < m_cosMaxTilt) {
        // Raising y and normalising brings the axis near the limit, not exactly onto it: with a
        // limit of 60 degrees, an up axis of (1, 0, 0) becomes (1, 0.5, 0), about 63 degrees. An
        // upside-down body comes back upright.
        up = FastNormalised({up.x, m_cosMaxTilt, up.z});
        m_body->SetAngularVelocity(Math::Vector3f());
    }
    if (forward.z < m_cosMaxYaw) {
        // Making z slightly longer than the x and y part together puts the axis just inside 45
        // degrees: (1, 0, 0) becomes (1, 0, 1.01), about 44.7 degrees. The extra 0.01 also keeps
        // the vector from being zero when the body faces straight backwards.
        const float s = Math::Sqrt(forward.x * forward.x + forward.y * forward.y) + 0.01f;
        forward = FastNormalised({forward.x, forward.y, s});
        m_body->SetAngularVelocity(Math::Vector3f());
    }
    // Rebuilds a right-angled basis in which up wins and forward gives way. This runs on every
    // call, so it also removes drift that the integration leaves in the orientation.
    const Math::Vector3f right = FastNormalised(up.Cross(forward));
    forward = FastNormalised(right.Cross(up));
    m_body->SetOrientation(Math::Matrix33f(right, up, forward));
}

void VehiclePhysics::ComputeRenderTransforms(const Math::Matrix43f& yawFrame)
{
    Math::Matrix43f body;
    body.SetBasis(m_body->GetOrientation());
    body.SetTranslation(m_body->GetPosition());
    m_bodyTransform = TranslationY(-m_heightOffset);
    // The leftmost transform acts first. The pair of height offsets makes the body tilt about a
    // point at that height instead of the model's origin. The render offset is added afterwards,
    // straight up in the world, so it does not lean with the body.
    m_bodyTransform.Multiply(body).Multiply(TranslationY(m_heightOffset)).Multiply(m_restOffset).Multiply(yawFrame);
    m_bodyTransform.m[3][1] += m_renderOffset;

    const std::vector<std::shared_ptr<Wheel>>* sides[2] = {&m_leftWheels, &m_rightWheels};
    for (int side = 0; side < 2; ++side) {
        const float last = sides[side]->back()->GetClampedCompression();
        const float first = sides[side]->front()->GetClampedCompression();
        const float average = (last + first) / 2.0f;
        // The slope runs from the middle of the tread to its front wheel. Compression is zero in
        // the air and negative under load, so front -0.3 and rear -0.1 average -0.2, and the front
        // end rises by 0.1 over half the length.
        Math::Vector3f dir(0.0f, average - last, m_length / 2.0f);
        // A vehicle of no length has no tread slope.
        dir = dir.LengthSquared() > 0.0f ? dir.Normalised() : Math::Vector3f(0.0f, 0.0f, 1.0f);
        const Math::Matrix43f slope({1.0f, 0.0f, 0.0f}, {0.0f, dir.z, -dir.y}, {0.0f, dir.y, dir.z}, {});
        // At rest each wheel is compressed by the sag, so the sum is zero and the tread stays at
        // its bone.
        m_treadTransform[side] = TranslationY(m_sag + average);
        m_treadTransform[side].Multiply(m_treadBone[side]).Multiply(slope);
    }
}

void VehiclePhysics::DebugDraw(const Math::Matrix43f& yawFrame, DebugRenderProxy& proxy) const
{
    for (const std::shared_ptr<Actuator>& actuator : m_actuators) {
        const auto* wheel = dynamic_cast<const Wheel*>(actuator.get());
        if (!wheel) continue;
        Math::Vector3f mount = wheel->GetAnchor()->GetPosition();
        mount.TransformPoint(yawFrame);
        // Down to the wheel's lowest point: the whole travel in the air, the
        // ground while it presses on it.
        const Math::Vector3f reach = mount - Math::Vector3f(0.0f, m_travel + wheel->GetClampedCompression(), 0.0f);
        AddDebugLine(proxy, mount, reach, kDebugWheelLine);
        AddDebugCross(proxy, reach, 0.2f, kDebugWheelCross);
        AddDebugCross(proxy, mount, 0.15f, kDebugWheelCross);
    }
    MathPrim::OBBf box;
    box.centre = m_body->GetPosition();
    box.centre.TransformPoint(yawFrame);
    // The half height is a fixed 1. The box shows the simulated body, so it lacks the rest, height
    // and render offsets of the drawn transform.
    box.extents = {m_width / 2.0f, 1.0f, m_length / 2.0f};
    Math::Matrix33f axes = m_body->GetOrientation();
    axes.Multiply(yawFrame.GetBasis());
    for (int i = 0; i < 3; ++i) box.axis[i] = axes.Row(i);
    proxy.AddCube(DebugRender::CubeOfBox(box, kDebugBodyBox), DebugRender::GlobalFrame);
}

// Starts the body afresh with the mass and inertia that Setup gave it; the two places must agree.
// Forgetting the previous motion keeps the next frame from computing an acceleration out of old
// values.
void VehiclePhysics::RecoverIfNotFinite(const Math::Matrix43f& entity)
{
    if (m_body->IsFinite()) return;
    m_body->Reset();
    m_body->SetMass(m_mass);
    Math::Matrix33f inertia;
    for (int i = 0; i < 3; ++i) inertia.m[i][i] = m_mass;
    m_body->SetInertia(inertia);
    m_hasPrevious = false;
    m_treadSpeed[0] = m_treadSpeed[1] = 0.0f;
    Resync(entity);
}

// Puts the body at its rest height above the entity: travel 0.5, sag 0.1 and an entity at 12 give
// 12.4. From the second call on, the float height is taken off as well. Velocity and orientation
// are kept, while waiting recoil, impact and saved time are dropped.
void VehiclePhysics::Resync(const Math::Matrix43f& entity)
{
    float y = m_travel + entity.m[3][1] - m_sag;
    if (m_resynchronised) y -= m_floatHeight;
    m_body->SetPosition({0.0f, y, 0.0f});
    m_resynchronised = true;
    m_accelerationSimulator->ClearRecoil();
    m_accelerationSimulator->ClearImpact();
    m_timeAccumulator = 0.0f;
}

void VehiclePhysics::ApplyRecoil(const Math::Vector3f& /*point*/, const Math::Vector3f& direction, float strength)
{
    // Divided by the step length because the recoil acts for one step, so its total effect does
    // not hang on that length. The direction is read in the yaw frame's axes, to which the body's
    // orientation is relative.
    const Math::Vector3f impulse = IntoAxes(direction, m_body->GetOrientation()) * (m_mass * 0.2f * strength / kStep);
    m_accelerationSimulator->AddRecoilTorque(impulse);
}

void VehiclePhysics::ApplyImpact(const Math::Vector3f& direction)
{
    // After the first Resync an impact counts a fifth: with a mass of 100 the scale falls from 20
    // to 4. The direction is not normalised, so its length carries the strength.
    const float scale = m_resynchronised ? m_mass * 0.2f * 0.2f : m_mass * 0.2f;
    m_accelerationSimulator->AddImpactTorque(IntoAxes(direction * kImpactScale, m_body->GetOrientation()) * scale);
}
