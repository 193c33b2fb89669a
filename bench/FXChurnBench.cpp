// Effects at battle scale, on the null device.
//
// BM_FXRingFrame: 5,000 live rings (camera-facing, spinning, growing and
// fading along their curves) advanced by one frame of 1/60 s and drawn
// through FXManager::Update and FXManager::Render, beside a plain
// structure-of-arrays loop that ages the same rings, evaluates the same
// curves (three spins, offset, radius, colour), culls the same spheres and
// writes the same six vertices a ring into a buffer of the same kind.
//   vs_soa = plain loop's time / manager's time (goal: 0.5 or more)
//
// BM_FXStartVsUpdate: starting 1,000 rings (look-up by name, slot, object
// with its random draws, transform) and ending them again, beside one
// frame's update of 1,000 live rings through the manager (scheduling, the
// rings' curves, the kill pass).
//   vs_update = update's time / start-and-end's time (above 1: a start
//   costs less than an update)
//   Release build, one core, medians of 5 repetitions, the builds before
//   and after interleaved, three runs: 1.01, 1.01, 1.00 before; 1.11,
//   1.11, 1.13 after (BM_FXUpdate's vs_loop 0.60-0.64 and BM_FXRingFrame's
//   vs_soa 0.49-0.50 in both). What bought it: a start by name confirms
//   the type it remembered a word at a time against the type's name
//   words, where the library's comparison took about a tenth of a start
//   and end; a handle is checked against its slot's mark word in one
//   comparison; a ring's constructor is inline in its type's CreateObject,
//   and its destructor leaves the base destructor nothing to read.
#include "Cross/FX/FXManager.h"
#include "Cross/FX/FXRing.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxRecords.h"
#include "Engine/Util/Inventory.h"
#include "math/CameraDesc.h"
#include "math/Frustum.h"
#include "math/MathFunc.h"
#include "math/MathPrim.h"

#include "PairedBench.h"
#include "QuietOutput.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr float kChurnFrame = 1.0f / 60.0f;
constexpr float kChurnSpinUnit = 10.0f * 6.28318530718f / 360.0f;

FXTimeFloats Keys(float a, float b)
{
    return {{0.0f, a}, {1.0f, b}};
}

// The null device open and a ring type "bench_ring" in a manager of its
// own; what the game's dust motes are, looping so that the count stays.
class RingScene {
public:
    RingScene()
    {
        vx::DriverDesc nullDriver;
        nullDriver.name = "Null";
        vxOpenDevice(&nullDriver);
        vxBeginScene();
        Inv::Warehouse::Setup();
        auto type = std::make_shared<FXRing::Type>();
        type->SetManager(&manager);
        type->SetName("bench_ring");
        type->BuildProperties();
        type->radius = Keys(0.15f, 0.6f);
        type->spinZ = Keys(6.0f, 2.0f);
        type->colour = {{0.0f, MathPrim::Colour::FromARGB(0xA0A08866u)},
                        {1.0f, MathPrim::Colour::FromARGB(0x00A08866u)}};
        type->duration = 2.0f;
        type->loop = true;
        type->billboard = true;
        type->blending = 1;
        ring = type.get();
        manager.AddType(std::move(type));
        for (MathPrim::Planef& plane : view.planes) plane = {{0.0f, 1.0f, 0.0f}, 1000.0f};
    }
    ~RingScene()
    {
        manager.DestroyAllObjects();
        manager.Reset();
        Inv::Warehouse::Shutdown();
        if (vxIsInScene()) vxEndScene();
        vxDestroyDevice();
        vxResetState();
    }
    RingScene(const RingScene&) = delete;
    RingScene& operator=(const RingScene&) = delete;

    static Math::Vector3f Place(int i) { return {float(i % 71) * 0.5f, float(i % 13) * 0.25f, float(i / 71) * 0.5f}; }
    static Math::Matrix43f PlaceTransform(int i)
    {
        Math::Matrix43f at;
        at.SetTranslation(Place(i));
        return at;
    }
    // What the game does to start a ring: by name, then placed.
    FXHandle Start(const Math::Matrix43f& at)
    {
        const FXHandle handle = manager.CreateFX("bench_ring");
        manager.SetTransform(handle, at);
        return handle;
    }
    FXHandle Start(int i) { return Start(PlaceTransform(i)); }

    benchquiet::QuietOutput quiet;
    FXManager manager{false, false};
    FXRing::Type* ring = nullptr;
    Frustum view;
    CameraDesc camera;
};

float Curve(const FXTimeFloats& keys, float t)
{
    size_t s = 0;
    while (s + 2 < keys.size() && keys[s + 1].first < t) ++s;
    const auto& a = keys[s];
    const auto& b = keys[s + 1];
    if (a.second == b.second) return a.second;
    const float u = (t - a.first) / (b.first - a.first);
    return a.second * (1.0f - u) + u * b.second;
}

Math::Vector3f VectorAt(const FXTimeVectors& keys, float t)
{
    size_t s = 0;
    while (s + 2 < keys.size() && keys[s + 1].first < t) ++s;
    const auto& a = keys[s];
    const auto& b = keys[s + 1];
    if (a.second == b.second) return a.second;
    const float u = (t - a.first) / (b.first - a.first);
    return a.second * (1.0f - u) + b.second * u;
}

uint32_t ColourAt(const FXTimeColours& keys, float t)
{
    if (t >= keys.back().first) return keys.back().second.ToARGB();
    size_t s = 0;
    while (s + 2 < keys.size() && keys[s + 1].first < t) ++s;
    const MathPrim::Colour& a = keys[s].second;
    const MathPrim::Colour& b = keys[s + 1].second;
    const float f = (t - keys[s].first) / (keys[s + 1].first - keys[s].first);
    auto channel = [f](uint8_t x, uint8_t y) {
        return static_cast<uint8_t>(std::clamp(std::trunc(float(x) + (float(y) - float(x)) * f), 0.0f, 255.0f));
    };
    MathPrim::Colour c;
    c.a = channel(a.a, b.a);
    c.r = channel(a.r, b.r);
    c.g = channel(a.g, b.g);
    c.b = channel(a.b, b.b);
    return c.ToARGB();
}

// The same rings as plain arrays.
struct RingArrays {
    std::vector<float> x, y, z, age, rate, radiusFactor, spinFactor, spinX, spinY, spin, radius;
    std::vector<Math::Vector3f> offset;
    std::vector<uint32_t> colour;
    std::vector<vx::ImmediateVertex> vertices;
};

void BM_FXRingFrame(benchmark::State& state)
{
    const int rings = static_cast<int>(state.range(0));
    RingScene scene;
    std::vector<FXRing::Obj*> objects;
    for (int i = 0; i < rings; ++i)
        objects.push_back(static_cast<FXRing::Obj*>(scene.manager.GetObject(scene.Start(i))));
    scene.manager.Update(kChurnFrame);
    scene.manager.Render(scene.view, scene.camera, nullptr, 0.0f, 0.0f, false);

    RingArrays soa;
    for (auto* v : {&soa.x, &soa.y, &soa.z, &soa.age, &soa.rate, &soa.radiusFactor, &soa.spinFactor, &soa.spinX,
                    &soa.spinY, &soa.spin, &soa.radius})
        v->resize(size_t(rings));
    soa.offset.resize(size_t(rings));
    soa.colour.resize(size_t(rings));
    soa.vertices.resize(size_t(rings) * 6);
    for (int i = 0; i < rings; ++i) {
        const Math::Vector3f at = RingScene::Place(i);
        soa.x[i] = at.x;
        soa.y[i] = at.y;
        soa.z[i] = at.z;
        soa.age[i] = objects[size_t(i)]->GetAge();
        soa.rate[i] = objects[size_t(i)]->GetRateFactor();
        soa.radiusFactor[i] = 1.0f;
        soa.spinFactor[i] = 1.0f;
        soa.spin[i] = objects[size_t(i)]->GetSpins().z;
    }
    const FXRing::Type& type = *scene.ring;
    // The camera's rows, as the renderer reads them (the identity view).
    const Math::Vector3f up{0.0f, 1.0f, 0.0f};
    const Math::Vector3f right{1.0f, 0.0f, 0.0f};

    benchpair::RunPaired(
        state, "vs_soa", 0,
        [&] {
            scene.manager.Update(kChurnFrame);
            scene.manager.Render(scene.view, scene.camera, nullptr, 0.0f, 0.0f, false);
        },
        [&] {
            const float duration = type.duration;
            for (int i = 0; i < rings; ++i) {
                const float step = kChurnFrame * soa.rate[i];
                float age = soa.age[i] + step;
                while (age >= duration) age -= duration;
                soa.age[i] = age;
                const float c = std::min(age / duration, 1.0f);
                soa.spinX[i] += Curve(type.spinX, c) * kChurnSpinUnit * step * soa.spinFactor[i];
                soa.spinY[i] += Curve(type.spinY, c) * kChurnSpinUnit * step * soa.spinFactor[i];
                soa.spin[i] += Curve(type.spinZ, c) * kChurnSpinUnit * step * soa.spinFactor[i];
                soa.offset[i] = VectorAt(type.offset, c);
                soa.colour[i] = ColourAt(type.colour, c);
                soa.radius[i] = Curve(type.radius, c) * soa.radiusFactor[i];
            }
            vx::ImmediateVertex* out = soa.vertices.data();
            for (int i = 0; i < rings; ++i) {
                const float r = soa.radius[i];
                bool inside = true;
                for (const MathPrim::Planef& plane : scene.view.planes) {
                    const Math::Vector3f& n = plane.normal;
                    if (n.x * soa.x[i] + n.y * soa.y[i] + n.z * soa.z[i] + plane.d < -r) inside = false;
                }
                if (!inside || !(r > 0.0f)) continue;
                const float cs = Math::Cos(soa.spin[i]);
                const float sn = Math::Sin(soa.spin[i]);
                const Math::Vector3f x = (up * cs - right * sn) * r;
                const Math::Vector3f z = (up * sn + right * cs) * r;
                const Math::Vector3f centre = Math::Vector3f{soa.x[i], soa.y[i], soa.z[i]} + soa.offset[i];
                const Math::Vector3f corners[6] = {centre - x - z, centre - x + z, centre + x - z,
                                                   centre + x - z, centre - x + z, centre + x + z};
                for (int k = 0; k < 6; ++k) {
                    out[k].x = corners[k].x;
                    out[k].y = corners[k].y;
                    out[k].z = corners[k].z;
                    out[k].diffuse = soa.colour[i];
                }
                out += 6;
            }
            benchmark::DoNotOptimize(soa.vertices.data());
        });
    state.SetItemsProcessed(state.iterations() * rings);
}
BENCHMARK(BM_FXRingFrame)->Arg(5000)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_FXStartVsUpdate(benchmark::State& state)
{
    constexpr int kRings = 1000;
    RingScene scene;
    // The live rings the update advances, made first so that the started
    // ones take slots and entries the manager already has.
    for (int i = 0; i < kRings; ++i) scene.Start(i);
    std::vector<FXHandle> started(kRings);
    for (int i = 0; i < kRings; ++i) started[size_t(i)] = scene.Start(i);
    for (FXHandle handle : started) scene.manager.DestroyFX(handle);
    scene.manager.Update(kChurnFrame);
    // The places are the caller's, worked out before timing: the start
    // side times the manager's start and end and nothing else.
    std::vector<Math::Matrix43f> places;
    for (int i = 0; i < kRings; ++i) places.push_back(RingScene::PlaceTransform(i));

    benchpair::RunPaired(
        state, "vs_update", 0,
        [&] {
            for (int i = 0; i < kRings; ++i) started[size_t(i)] = scene.Start(places[size_t(i)]);
            for (int i = kRings - 1; i >= 0; --i) scene.manager.DestroyFX(started[size_t(i)]);
        },
        [&] { scene.manager.Update(kChurnFrame); });
    state.SetItemsProcessed(state.iterations() * kRings);
}
BENCHMARK(BM_FXStartVsUpdate)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
