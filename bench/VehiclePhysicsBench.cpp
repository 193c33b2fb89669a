// Vehicle visual physics: 500 vehicles (two wheels a side, the blueprint
// defaults but 2 m x 3 m) driving circles over rolling ground, each stepped
// once per frame by VehiclePhysics::Update with frames of 34 ms (one fixed
// 30 Hz step, now and then two); beside a plain loop of the same integration
// in the same run.
//
// Pairing: every iteration runs one frame of all vehicles on each side and
// reports ours as the benchmark's time (manual time), with
//   vs_plain = plain loop's time / ours   (1.0: as fast as the loop)
//   ns_per_body = our time per vehicle per frame, in nanoseconds
// Before timing, both sides must draw the same bodies (within 1e-3).
//
// Reference: the same fourth-order step of the same 18 state values with
// the same forces (four wheels over the same terrain heights, the centring
// and heading springs, the tilt against acceleration, gravity), the same
// constraint and the same body transform, written as one function over
// flat arrays: no shared pointers, no virtual actuators or anchors, the
// scalar inertia used directly and the tread transforms left out. So the
// ratio is the price of the object layout.
#include "Cross/RenderAnim/ShadowVolume.h"
#include "Simulation/TerrainHM.h"
#include "math/MathFunc.h"
#include "math/Matrix43f.h"
#include "simvis/VehiclePhysics.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using VehicleBenchClock = std::chrono::steady_clock;
constexpr int kVehicles = 500;
// Slightly longer than the 1/30 s step: about 0.67 ms is left over each frame, so roughly every
// fiftieth frame runs a second step.
constexpr float kVehicleFrame = 0.034f;

void MakeRollingGround(TerrainHM& terrain)
{
    terrain.SetCellSize(1.0f);
    terrain.SetGridSize(129, 129);
    terrain.CreateGrid();
    for (uint32_t row = 0; row < 129; ++row)
        for (uint32_t column = 0; column < 129; ++column)
            terrain.SetHeightAt(column, row,
                                0.6f * std::sin(0.37f * float(column)) + 0.4f * std::cos(0.23f * float(row) + 1.0f));
}

// Vehicle i drives a circle of radius 4 + (i % 10) about its own centre.
struct Driver {
    float cx, cz, radius, speed, angle;
    Math::Matrix43f Transform(const TerrainHM& terrain) const
    {
        const float x = cx + radius * std::cos(angle);
        const float z = cz + radius * std::sin(angle);
        // Heading along the circle (the angle's derivative).
        const Math::Vector3f f(-std::sin(angle), 0.0f, std::cos(angle));
        // Up cross forward, already of unit length: at angle 0 the vehicle faces +z and this is
        // +x. The up axis stays vertical, so the ground's slope never tilts this transform.
        const Math::Vector3f r(f.z, 0.0f, -f.x);
        return Math::Matrix43f(r, {0.0f, 1.0f, 0.0f}, f, {x, terrain.GetHeight(x, z), z});
    }
    // Arc length over radius gives radians: vehicle 0, at speed 3 and radius 4, turns 3 x 0.034 /
    // 4 = 0.0255 a frame.
    void Advance(float dt) { angle += speed * dt / radius; }
};

// Centres form 20 rows of 25, from -48 to 48 in x and -48 to 47 in z. With the largest radius of
// 13 no vehicle's circle passes 61 on either axis, which keeps the vehicles over the ground.
std::vector<Driver> MakeDrivers()
{
    std::vector<Driver> drivers;
    for (int i = 0; i < kVehicles; ++i) {
        const float cx = float(i % 25) * 4.0f - 48.0f;
        const float cz = float(i / 25) * 5.0f - 48.0f;
        drivers.push_back({cx, cz, 4.0f + float(i % 10), 3.0f + float(i % 7), float(i) * 0.1f});
    }
    return drivers;
}

// The size must agree with halfWidth and halfLength in MakePlainConstants, and the defaults kept
// here with its other figures, or the comparison before timing fails.
VehicleParams BenchParams()
{
    VehicleParams params;
    params.width = 2.0f;
    params.length = 3.0f;
    return params;
}

// --- The plain reference ---

struct PlainVehicle {
    // Position at 0-2, the rotation's right, up and forward rows at 3-11, linear momentum at
    // 12-14, angular momentum at 15-17. All are in the axes of frame, whose origin has y = 0, so x
    // and z are offsets from the driven point while y is a world height.
    float state[18] = {};
    // Time not yet simulated; at most one step remains after PlainUpdate.
    float accumulator = 0.0f;
    bool hasPrevious = false;
    Math::Vector3f previousPosition, previousVelocity;
    Math::Vector3f acceleration; // yaw-frame axes
    Math::Matrix43f frame;
    Math::Matrix43f body;
};

struct PlainConstants {
    float mass, gravity, k, d, travel, sag, cosTilt, cosYaw, gain, maxTorque, halfWidth, halfLength;
};

PlainConstants MakePlainConstants()
{
    PlainConstants c{};
    c.mass = 100.0f; // 2 x 3 x 100 / 17.5 is below the minimum
    c.gravity = 9.81f;
    // 15500 for the whole vehicle, so each of the four wheels gets 3875. The sag is 981 / 15500 =
    // 0.063 m, the compression at which the springs together carry the weight.
    const float stiffness = 0.5f * 29000.0f + 1000.0f;
    c.k = stiffness / 4.0f;
    c.d = (0.5f * 4500.0f + 500.0f) / 4.0f;
    c.travel = 0.5f;
    c.sag = c.mass * c.gravity / stiffness;
    c.cosTilt = Math::Cos(45.0f * Math::kRadiansPerDegree);
    c.cosYaw = Math::Cos(45.0f * Math::kRadiansPerDegree);
    c.gain = c.mass;
    // With gain equal to the mass, the cap of 2000 is reached at a horizontal acceleration of 20.
    c.maxTorque = 20.0f * c.mass;
    c.halfWidth = 1.0f;
    c.halfLength = 1.5f;
    return c;
}

// Row vector times matrix: each component of o scales one row of r, which takes a vehicle-space
// offset into the axes of the frame.
Math::Vector3f Rows(const float* r, const Math::Vector3f& o)
{
    return {o.x * r[0] + o.y * r[3] + o.z * r[6], o.x * r[1] + o.y * r[4] + o.z * r[7],
            o.x * r[2] + o.y * r[5] + o.z * r[8]};
}

// Keeps the direction of row 1 (up), squares row 0 against it and rebuilds row 2 from their cross
// product; the incoming row 2 is ignored.
void Orthonormalise(float* r)
{
    const Math::Vector3f r0(r[0], r[1], r[2]);
    const Math::Vector3f r1(r[3], r[4], r[5]);
    const Math::Vector3f n = r0.Cross(r1);
    const Math::Vector3f a = r1.Cross(n).Normalised();
    const Math::Vector3f b = r1.Normalised();
    const Math::Vector3f c = n.Normalised();
    const float out[9] = {a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z};
    std::copy(out, out + 9, r);
}

void PlainDerivative(const PlainVehicle& v, const PlainConstants& c, const TerrainHM& terrain, const float* s, float* d)
{
    // The trial states between steps add scaled derivatives to the rotation, which leaves it
    // skewed, so a squared-up copy is used and s stays untouched.
    float r[9];
    std::copy(s + 3, s + 12, r);
    Orthonormalise(r);
    const Math::Vector3f pos(s[0], s[1], s[2]);
    const Math::Vector3f vel = Math::Vector3f(s[12], s[13], s[14]) * (1.0f / c.mass);
    // The scalar inertia equals the mass, hence the same divisor as for the linear velocity.
    const Math::Vector3f w = Math::Vector3f(s[15], s[16], s[17]) * (1.0f / c.mass);
    Math::Vector3f force, torque;
    const Math::Vector3f offsets[4] = {{-c.halfWidth, 0.0f, -c.halfLength},
                                       {c.halfWidth, 0.0f, -c.halfLength},
                                       {-c.halfWidth, 0.0f, c.halfLength},
                                       {c.halfWidth, 0.0f, c.halfLength}};
    const float halfW = terrain.GetWidth() * 0.5f;
    const float halfD = terrain.GetDepth() * 0.5f;
    for (const Math::Vector3f& o : offsets) {
        const Math::Vector3f arm = Rows(r, o);
        Math::Vector3f p = pos + arm;
        // The order arm x w goes with f x arm for the torque below and with the signs in spin.
        // Swapping one alone would make the damping and the rotation disagree about the direction
        // of turn.
        const Math::Vector3f u = vel + arm.Cross(w);
        p.TransformPoint(v.frame);
        // Wheels outside the terrain give no force. Written as a negated test so that a NaN
        // position is skipped too.
        if (!(p.x >= -halfW && p.x <= halfW && p.z >= -halfD && p.z <= halfD)) continue;
        // Negative while the spring is compressed. At rest x is -0.063, so each wheel pushes up
        // with 3875 x 0.0633 = 245 and the four balance the weight of 981.
        const float x = p.y - terrain.GetHeight(p.x, p.z) - c.travel;
        // A wheel hanging beyond its travel must not pull the body down.
        if (x > 0.0f) continue;
        const Math::Vector3f f(0.0f, -(c.k * x + c.d * u.y), 0.0f);
        force += f;
        torque += f.Cross(arm);
    }
    force += Math::Vector3f(-pos.x, 0.0f, -pos.z) * (10.0f * c.mass);
    // r[6] is the sideways part of the forward axis, zero when the body points along the frame;
    // the second term damps the swing back.
    torque.y += 10.0f * c.mass * r[6] - 5.0f * c.mass * w.y;
    Math::Vector3f tilt = Math::Vector3f(v.acceleration.z, 0.0f, -v.acceleration.x) * c.gain;
    const float length = tilt.Length();
    // Scales the whole vector, so the tilt keeps its direction: an acceleration of 25 asks for
    // 2500 and gets 2000.
    if (length > c.maxTorque) tilt *= c.maxTorque / length;
    torque += tilt;
    force.y -= c.mass * c.gravity;
    d[0] = vel.x;
    d[1] = vel.y;
    d[2] = vel.z;
    const float spin[9] = {0.0f, -w.z, w.y, w.z, 0.0f, -w.x, -w.y, w.x, 0.0f};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            d[3 + i * 3 + j] = spin[i * 3] * r[j] + spin[i * 3 + 1] * r[3 + j] + spin[i * 3 + 2] * r[6 + j];
    d[12] = force.x;
    d[13] = force.y;
    d[14] = force.z;
    d[15] = torque.x;
    d[16] = torque.y;
    d[17] = torque.z;
}

void PlainUpdate(PlainVehicle& v, const PlainConstants& c, const TerrainHM& terrain, const Math::Matrix43f& m, float dt)
{
    constexpr float h = VehiclePhysics::kStep;
    v.accumulator += dt;
    // Strictly greater, as in the stepping loop below; past this point covered is at least one
    // step, so the divisions by it are sound.
    if (!(v.accumulator > h)) return;
    // Counts in advance the time the stepping loop will consume: 0.034 s gives one step, 0.067 s
    // gives two.
    float covered = 0.0f;
    while (!(covered > v.accumulator - h)) covered += h;
    Math::Vector3f acceleration;
    const Math::Vector3f position = m.GetTranslation();
    // Velocity and acceleration are differences between the calls that step, not between all
    // calls. The first such call has nothing to compare with and uses zero for both.
    const Math::Vector3f velocity = v.hasPrevious ? (position - v.previousPosition) / covered : Math::Vector3f();
    if (v.hasPrevious) acceleration = (velocity - v.previousVelocity) / covered;
    v.hasPrevious = true;
    v.previousPosition = position;
    v.previousVelocity = velocity;
    // Only the heading is kept, so pitch and roll in m do not reach the frame.
    const Math::Vector3f f = Math::Vector3f(m.m[2][0], 0.0f, m.m[2][2]).Normalised();
    const Math::Vector3f right = Math::Vector3f(f.z, 0.0f, -f.x).Normalised();
    v.frame = Math::Matrix43f(right, {0.0f, 1.0f, 0.0f}, f, {m.m[3][0], 0.0f, m.m[3][2]});
    v.acceleration = {acceleration.Dot(right), acceleration.y, acceleration.Dot(f)};

    // Classic fourth-order Runge-Kutta: slopes at the start, twice at the middle and at the end,
    // weighted 1/6, 1/3, 1/3, 1/6. The frame and acceleration set above stay fixed for all steps
    // of this call.
    float k[4][18];
    float mid[18];
    while (v.accumulator > h) {
        v.accumulator -= h;
        float* y = v.state;
        PlainDerivative(v, c, terrain, y, k[0]);
        for (int i = 0; i < 18; ++i) mid[i] = y[i] + 0.5f * h * k[0][i];
        PlainDerivative(v, c, terrain, mid, k[1]);
        for (int i = 0; i < 18; ++i) mid[i] = y[i] + 0.5f * h * k[1][i];
        PlainDerivative(v, c, terrain, mid, k[2]);
        for (int i = 0; i < 18; ++i) mid[i] = y[i] + h * k[2][i];
        PlainDerivative(v, c, terrain, mid, k[3]);
        for (int i = 0; i < 18; ++i)
            y[i] += h * (k[0][i] * 0.16666667f + k[1][i] * 0.33333334f + k[2][i] * 0.33333334f + k[3][i] * 0.16666667f);
        // Adding slopes to nine separate numbers does not keep a rotation, so it is squared up
        // after each step.
        Orthonormalise(y + 3);
        // Damped velocities written back as momenta (scalar inertia).
        for (int i = 12; i < 15; ++i) y[i] *= 0.999f;
        // Applied per step, not per second, so the strength depends on the step length: 30 steps
        // leave about 4% of the spin.
        for (int i = 15; i < 18; ++i) y[i] *= 0.9f;
    }
    // The constraint.
    float* s = v.state;
    // Runs once per call, after the last step. The momentum along a clamped axis is cleared, or it
    // would go on pressing against the limit.
    for (int axis : {0, 2}) {
        if (s[axis] < -0.5f || s[axis] > 0.5f) {
            s[axis] = std::clamp(s[axis], -0.5f, 0.5f);
            s[12 + axis] = 0.0f;
        }
    }
    if (s[1] < -100.0f || s[1] > 100.0f) {
        s[1] = std::clamp(s[1], -100.0f, 100.0f);
        s[13] = 0.0f;
    }
    Math::Vector3f up(s[6], s[7], s[8]);
    Math::Vector3f forward(s[9], s[10], s[11]);
    up *= InvSqrtFast(up.LengthSquared());
    // Raises the vertical part and rescales, which eases the lean without landing exactly on the
    // limit: (0.8, 0.6, 0) becomes about (0.749, 0.662, 0).
    if (up.y < c.cosTilt) {
        up = Math::Vector3f(up.x, c.cosTilt, up.z);
        up *= InvSqrtFast(up.LengthSquared());
        s[15] = s[16] = s[17] = 0.0f;
    }
    // Making z just longer than the x-y part brings forward barely inside 45 degrees: (0.8, 0,
    // 0.6) becomes about (0.703, 0, 0.711). The 0.01 also keeps the length above zero when x and y
    // are both zero.
    if (forward.z < c.cosYaw) {
        forward =
            Math::Vector3f(forward.x, forward.y, std::sqrt(forward.x * forward.x + forward.y * forward.y) + 0.01f);
        forward *= InvSqrtFast(forward.LengthSquared());
        s[15] = s[16] = s[17] = 0.0f;
    }
    // The two corrections may leave the axes out of square; up wins, and forward is rebuilt from
    // it.
    Math::Vector3f r0 = up.Cross(forward);
    r0 *= InvSqrtFast(r0.LengthSquared());
    forward = r0.Cross(up);
    forward *= InvSqrtFast(forward.LengthSquared());
    const float rows[9] = {r0.x, r0.y, r0.z, up.x, up.y, up.z, forward.x, forward.y, forward.z};
    std::copy(rows, rows + 9, s + 3);
    // The body transform: body x rest offset x frame (no height offset).
    Math::Matrix43f b(r0, up, forward, {s[0], s[1] + c.sag - c.travel, s[2]});
    // At rest s[1] is ground + travel - sag, so the offset in b cancels to put the body at ground
    // height.
    v.body = b.Multiply(v.frame);
}

void BM_VehiclePhysics_vs_plain(benchmark::State& state)
{
    TerrainHM terrain;
    MakeRollingGround(terrain);
    std::vector<Driver> oursDrivers = MakeDrivers();
    // A copy, so each side advances its own drivers through the same path.
    std::vector<Driver> plainDrivers = oursDrivers;
    std::vector<std::unique_ptr<VehiclePhysics>> vehicles;
    std::vector<PlainVehicle> plain(kVehicles);
    const PlainConstants constants = MakePlainConstants();
    for (int i = 0; i < kVehicles; ++i) {
        vehicles.push_back(std::make_unique<VehiclePhysics>(BenchParams(), &terrain));
        const Math::Matrix43f m = oursDrivers[size_t(i)].Transform(terrain);
        vehicles.back()->Resync(m);
        PlainVehicle& p = plain[size_t(i)];
        // Starts at the springs' balance height with an identity rotation; the momenta not listed
        // are zero.
        const float rest[18] = {0, constants.travel + m.m[3][1] - constants.sag, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::copy(rest, rest + 18, p.state);
    }
    auto oursFrame = [&] {
        for (int i = 0; i < kVehicles; ++i) {
            Driver& driver = oursDrivers[size_t(i)];
            driver.Advance(kVehicleFrame);
            vehicles[size_t(i)]->Update(driver.Transform(terrain), kVehicleFrame);
        }
        benchmark::DoNotOptimize(vehicles.back()->GetBodyTransform());
    };
    auto plainFrame = [&] {
        for (int i = 0; i < kVehicles; ++i) {
            Driver& driver = plainDrivers[size_t(i)];
            driver.Advance(kVehicleFrame);
            PlainUpdate(plain[size_t(i)], constants, terrain, driver.Transform(terrain), kVehicleFrame);
        }
        benchmark::DoNotOptimize(plain.back().body);
    };
    // Both sides draw the same bodies before anything is timed.
    for (int frame = 0; frame < 60; ++frame) {
        // 60 frames make 2.04 s, or 61 steps, so the comparison also covers a frame with two
        // steps.
        oursFrame();
        plainFrame();
    }
    for (int i = 0; i < kVehicles; ++i) {
        const Math::Matrix43f& a = vehicles[size_t(i)]->GetBodyTransform();
        const Math::Matrix43f& b = plain[size_t(i)].body;
        // The negated test makes a NaN on either side count as a difference.
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 3; ++col)
                if (!(std::fabs(a.m[row][col] - b.m[row][col]) <= 1e-3f)) {
                    char message[128];
                    std::snprintf(message, sizeof(message), "vehicle %d differs at [%d][%d]: %f vs %f", i, row, col,
                                  double(a.m[row][col]), double(b.m[row][col]));
                    state.SkipWithError(message);
                    return;
                }
    }

    double oursTotal = 0.0;
    double plainTotal = 0.0;
    bool oursFirst = true;
    for (auto _ : state) {
        double oursTime = 0.0;
        for (int side = 0; side < 2; ++side) {
            // The side that runs first changes every iteration, so neither always finds the caches
            // warmed by the other.
            const bool runOurs = (side == 0) == oursFirst;
            const VehicleBenchClock::time_point start = VehicleBenchClock::now();
            if (runOurs)
                oursFrame();
            else
                plainFrame();
            const double seconds = std::chrono::duration<double>(VehicleBenchClock::now() - start).count();
            (runOurs ? oursTotal : plainTotal) += seconds;
            if (runOurs) oursTime = seconds;
        }
        oursFirst = !oursFirst;
        // Only our side is reported as time; the plain side enters through vs_plain.
        state.SetIterationTime(oursTime);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVehicles);
    if (oursTotal > 0.0) {
        state.counters["vs_plain"] = plainTotal / oursTotal;
        // For example, 0.1 s over 1000 iterations is 1e8 ns / 500000 = 200 ns.
        state.counters["ns_per_body"] = oursTotal * 1e9 / (double(state.iterations()) * kVehicles);
    }
}
BENCHMARK(BM_VehiclePhysics_vs_plain)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
