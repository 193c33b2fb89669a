// The effects manager's frame update: 5,000 live effects, all on screen,
// advanced by one frame of 1/60 s through FXManager::Update (split-step
// check, scheduling pass, update pass through each entry, kill pass),
// beside a plain loop over the same objects that only calls each one's
// Update and copies its position and radius (what the update pass keeps
// per object), with no handles, lists or scheduling.
//
// Reports the manager's time as the benchmark's (manual time) and
//   vs_loop = plain loop's time / manager's time
// as a counter: the goal is the manager within 2x of the loop (vs_loop at
// least 0.5).
#include "Cross/FX/FXManager.h"

#include "PairedBench.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kEffects = 5000;
constexpr float kFrameSeconds = 1.0f / 60.0f;

// A looping effect doing the little work a light effect does per frame:
// ages, moves along its velocity, keeps its cull radius.
class BenchType final : public FXManager::Type {
public:
    int GetStyle() const override { return Style_Light; }
    float GetLifetime() const override { return 1e30f; }
    FXManager::Object* CreateObject(void* storage, FXHandle own, FXHandle parent, int arg) override;
    void Precache(const char*) override {}
    void ReleaseResources() override {}
    void BeginRender() override {}
    void EndRender(const CameraDesc&, Texture*, float, float) override {}
    void ListSubEffects(FXManager::SubEffectList& list) override { list.clear(); }
};

class BenchObj final : public FXManager::Object {
public:
    using FXManager::Object::Object;
    bool Update(float seconds) override
    {
        m_age += seconds;
        Math::Matrix43f t = GetTransform();
        t.m[3][0] += GetVelocity().x * seconds;
        FXManager::Object::SetTransform(t);
        SetCullRadius(1.0f + m_age * 0.0f);
        return IsKilled();
    }
    void Render(float) override {}

private:
    float m_age = 0.0f;
};

FXManager::Object* BenchType::CreateObject(void* storage, FXHandle own, FXHandle parent, int arg)
{
    return FXManager::Construct<BenchObj>(storage, this, own, parent, arg);
}

struct Entry {
    Math::Vector3f centre;
    float radius;
};

void BM_FXUpdate(benchmark::State& state)
{
    FXManager manager(false, false);
    auto type = std::make_shared<BenchType>();
    type->SetManager(&manager);
    type->SetName("bench");
    type->BuildProperties();
    manager.AddType(type);
    std::vector<FXManager::Object*> objects;
    for (int i = 0; i < kEffects; ++i) {
        const FXHandle h = manager.CreateFX("bench");
        manager.SetVelocity(h, {0.5f, 0.0f, 0.0f});
        objects.push_back(manager.GetObject(h));
    }
    manager.Update(kFrameSeconds); // the creation's first updates out of the way
    std::vector<Entry> entries(objects.size());

    benchpair::RunPaired(
        state, "vs_loop", 0, [&] { manager.Update(kFrameSeconds); },
        [&] {
            for (size_t i = 0; i < objects.size(); ++i) {
                FXManager::Object& object = *objects[i];
                if (object.Update(kFrameSeconds)) continue;
                entries[i].centre = object.GetTransform().Row(3);
                entries[i].radius = object.GetCullRadius();
            }
            benchmark::DoNotOptimize(entries.data());
        });
    FXManager::Statistics stats{};
    manager.GetStatistics(stats);
    state.counters["updated"] = double(stats[FXManager::Stat_Updated]);
    state.SetItemsProcessed(state.iterations() * kEffects);
}

} // namespace

BENCHMARK(BM_FXUpdate)->UseManualTime()->Unit(benchmark::kMicrosecond);
