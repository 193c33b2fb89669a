// Particle dynamics: 100,000 particles in free flight (the "Grav(Ignore)"
// Newton model: gravity, wind, drag, the speed and world limits, facing
// their flight) moved by one frame of 1/60 s, each through its own dynamics
// instance and its object's SetTransform, beside a plain structure-of-arrays
// loop doing the same integration and writing the same transforms.
//
// Reports the dynamics' time as the benchmark's (manual time) and
//   vs_soa = plain loop's time / dynamics' time
// as a counter: the goal is the dynamics within 2x of the loop (vs_soa at
// least 0.5).
#include "Cross/FX/FXDynamics.h"
#include "Cross/FX/FXManager.h"
#include "math/Matrix33f.h"
#include "math/Matrix43f.h"

#include "PairedBench.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kParticles = 100000;
constexpr float kParticleFrame = 1.0f / 60.0f;

class ParticleBenchObj final : public FXManager::Object {
public:
    ParticleBenchObj() : FXManager::Object(nullptr, kNullFXHandle, kNullFXHandle, 0) {}
    bool Update(float) override { return false; }
    void Render(float) override {}
};

// The same particles as plain arrays.
struct ParticleArrays {
    std::vector<float> px, py, pz, vx, vy, vz;
    std::vector<Math::Matrix43f> transform;
};

Math::Vector3f StartVelocity(int i)
{
    return {float(i % 17) - 8.0f, 20.0f + float(i % 13), float(i % 11) - 5.0f};
}

void BM_ParticleDynamicsVsArrays(benchmark::State& state)
{
    std::vector<std::unique_ptr<FXDynamicsNewton>> dynamics;
    dynamics.reserve(kParticles);
    auto objects = std::make_unique<ParticleBenchObj[]>(kParticles);
    ParticleArrays arrays;
    for (auto* v : {&arrays.px, &arrays.py, &arrays.pz, &arrays.vx, &arrays.vy, &arrays.vz}) v->resize(kParticles);
    arrays.transform.resize(kParticles);
    for (int i = 0; i < kParticles; ++i) {
        auto newton = std::make_unique<FXDynamicsNewton>();
        newton->SetGravityScale(1.0f);
        newton->SetWindScale(1.0f);
        newton->SetDragValue(1.0f);
        newton->SetPosition({float(i % 100), 50.0f, float(i / 100 % 100)});
        newton->SetVelocity(StartVelocity(i));
        dynamics.push_back(std::move(newton));
        arrays.px[i] = float(i % 100);
        arrays.py[i] = 50.0f;
        arrays.pz[i] = float(i / 100 % 100);
        const Math::Vector3f v = StartVelocity(i);
        arrays.vx[i] = v.x;
        arrays.vy[i] = v.y;
        arrays.vz[i] = v.z;
    }
    bool kill = false;
    int ended = 0;
    benchpair::RunPaired(
        state, "vs_soa", 0,
        [&]() {
            for (int i = 0; i < kParticles; ++i) ended += dynamics[i]->Step(objects[i], kParticleFrame, kill) ? 1 : 0;
            benchmark::DoNotOptimize(ended);
        },
        [&]() {
            const Math::Vector3f g = FXGetGravity();
            const Math::Vector3f w = FXGetWind();
            const float keep = FXDragFactor(1.0f, kParticleFrame);
            for (int i = 0; i < kParticles; ++i) {
                float vx = (arrays.vx[i] + g.x * kParticleFrame + w.x * kParticleFrame) * keep;
                float vy = (arrays.vy[i] + g.y * kParticleFrame + w.y * kParticleFrame) * keep;
                float vz = (arrays.vz[i] + g.z * kParticleFrame + w.z * kParticleFrame) * keep;
                const float speedSq = vx * vx + vy * vy + vz * vz;
                arrays.vx[i] = vx;
                arrays.vy[i] = vy;
                arrays.vz[i] = vz;
                if (speedSq > 360000.0f) continue;
                const float nx = arrays.px[i] + vx * kParticleFrame;
                const float ny = arrays.py[i] + vy * kParticleFrame;
                const float nz = arrays.pz[i] + vz * kParticleFrame;
                if (nx * nx + ny * ny + nz * nz > 4000000.0f) continue;
                arrays.px[i] = nx;
                arrays.py[i] = ny;
                arrays.pz[i] = nz;
                if (speedSq > 0.05f) {
                    Math::Matrix33f basis;
                    Math::BasisFromDirection(basis, {vx, vy, vz});
                    arrays.transform[i].SetBasis(basis);
                    arrays.transform[i].SetTranslation({nx, ny, nz});
                }
            }
            benchmark::DoNotOptimize(arrays.transform.data());
        });
}
// 300 frames (5 s of flight): every particle is still in flight at the end.
BENCHMARK(BM_ParticleDynamicsVsArrays)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);

} // namespace
