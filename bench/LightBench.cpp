// The dynamic light manager: LightManager::Update on one frame of 256 lights
// (a directional key light and 255 point lights of ranges 4 to 36, priority
// range + 1 as effect lights have) and 1,000 active receivers spread over a
// 512 x 512 map, 3 lights per receiver, with a view volume that holds about
// a third of the map; beside a plain loop over the same data in the same run.
//
// Pairing: every iteration runs Update and the loop once each, times both,
// and reports Update's time as the benchmark's time (manual time) and
//   vs_loop = plain loop's time / Update's time
// as a counter, so 1.0 is as fast as the loop and 0.5 half its speed.
// Before timing, both sides must choose the same lights for every receiver.
//
// Reference: the same frame's work written directly on flat arrays that are
// already in light order: age each light (twice, as the manager does), test
// its expiry and its sphere against the same view volume with the same
// sphere test, then for each receiver walk the visible lights and keep the
// first three in reach, writing light indices into a fixed array. It has no
// ids, hash tables, counters or per-frame lists to rebuild, so the ratio is
// the price of the manager's bookkeeping over the bare search; the search
// itself (about 1,000 x visible lights distance tests) dominates both.
#include "Cross/RenderAnim/LightManager.h"
#include "math/Frustum.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

namespace {

using LightBenchClock = std::chrono::steady_clock;
constexpr int kLightTotal = 256;
constexpr int kReceiverTotal = 1000;
constexpr int kPerReceiver = 3;
constexpr float kFrameTime = 1.0f / 30.0f;

struct FlatLight {
    Math::Vector3f position;
    float range;
    float age;
    float lifetime;
    bool directional;
    bool enabled;
    bool visible;
};

struct FlatReceiver {
    Math::Vector3f position;
    float radius;
    uint32_t count;
    std::array<uint32_t, 8> lights;
};

struct LightScene {
    std::vector<vx::LightDesc> descs; // in add order
    std::vector<float> priorities;
    std::vector<Math::Vector3f> receiverAt;
    std::vector<float> receiverRadius;
    Frustum view;
};

float Random01(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return float(state >> 8) / float(1u << 24);
}

LightScene MakeLightScene()
{
    LightScene s;
    uint32_t state = 2024;
    vx::LightDesc sun;
    sun.type = vx::LightDesc::Directional;
    sun.direction[1] = -1.0f;
    s.descs.push_back(sun);
    s.priorities.push_back(10000.0f);
    for (int i = 1; i < kLightTotal; ++i) {
        vx::LightDesc d;
        d.type = vx::LightDesc::Point;
        d.position[0] = Random01(state) * 512.0f;
        d.position[1] = 2.0f;
        d.position[2] = Random01(state) * 512.0f;
        d.range = 4.0f + Random01(state) * 32.0f;
        s.descs.push_back(d);
        s.priorities.push_back(d.range + 1.0f);
    }
    for (int i = 0; i < kReceiverTotal; ++i) {
        s.receiverAt.push_back({Random01(state) * 512.0f, 0.0f, Random01(state) * 512.0f});
        s.receiverRadius.push_back(1.0f + Random01(state) * 3.0f);
    }
    // Inside when 100 <= x <= 400 and 150 <= z <= 350 (normals point in).
    s.view.planes[0] = {{-1, 0, 0}, 400};
    s.view.planes[1] = {{1, 0, 0}, -100};
    s.view.planes[2] = {{0, 0, 1}, -150};
    s.view.planes[3] = {{0, 0, -1}, 350};
    s.view.planes[4] = {{0, -1, 0}, 1000};
    return s;
}

// The flat copy of the scene, lights sorted as the manager orders them.
void MakeFlat(const LightScene& s, const LightManager& lm, const std::vector<uint32_t>& ids,
              std::vector<FlatLight>& lights, std::vector<uint32_t>& flatToId, std::vector<FlatReceiver>& receivers)
{
    std::vector<size_t> order(ids.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return s.priorities[a] > s.priorities[b]; });
    for (size_t i : order) {
        const vx::LightDesc& d = s.descs[i];
        lights.push_back({{d.position[0], d.position[1], d.position[2]},
                          d.range,
                          lm.GetLightAge(ids[i]),
                          0.0f,
                          d.type == vx::LightDesc::Directional,
                          true,
                          false});
        flatToId.push_back(ids[i]);
    }
    for (size_t i = 0; i < s.receiverAt.size(); ++i) receivers.push_back({s.receiverAt[i], s.receiverRadius[i], 0, {}});
}

void FlatUpdate(std::vector<FlatLight>& lights, std::vector<FlatReceiver>& receivers, const Frustum& view,
                float elapsed, std::vector<uint32_t>& visible)
{
    visible.clear();
    for (uint32_t i = 0; i < lights.size(); ++i) {
        FlatLight& l = lights[i];
        l.age += elapsed;
        if (l.lifetime != 0.0f && l.lifetime <= l.age) {
            l.enabled = false;
            continue;
        }
        l.age += elapsed;
        l.visible = l.directional || view.IntersectsSphere5({l.position, l.range});
        if (l.visible) visible.push_back(i);
    }
    for (FlatReceiver& r : receivers) {
        r.count = 0;
        for (uint32_t i : visible) {
            if (r.count >= kPerReceiver) break;
            const FlatLight& l = lights[i];
            if (!l.enabled) continue;
            if (!l.directional) {
                const float reach = l.range + r.radius;
                const float dx = r.position.x - l.position.x;
                const float dy = r.position.y - l.position.y;
                const float dz = r.position.z - l.position.z;
                if (!(reach * reach > dx * dx + dy * dy + dz * dz)) continue;
            }
            r.lights[r.count++] = i;
        }
    }
}

double LightSeconds(LightBenchClock::time_point from, LightBenchClock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

void BM_LightManagerUpdate_vs_loop(benchmark::State& state)
{
    const LightScene scene = MakeLightScene();
    LightManager lm(kPerReceiver);
    std::vector<uint32_t> ids;
    for (size_t i = 0; i < scene.descs.size(); ++i) {
        ids.push_back(lm.AddLight(scene.descs[i], i == 0 ? "WorldKeyLight" : "FXLight"));
        lm.SetLightPriority(ids.back(), scene.priorities[i]);
    }
    lm.SetKeyLight(ids[0], true);
    std::vector<uint32_t> receiverIds;
    for (size_t i = 0; i < scene.receiverAt.size(); ++i) {
        receiverIds.push_back(lm.AddReceiver(scene.receiverAt[i], scene.receiverRadius[i], "RenderModelInstance"));
        lm.SetReceiverActive(receiverIds.back(), true);
    }
    std::vector<FlatLight> flatLights;
    std::vector<uint32_t> flatToId;
    std::vector<FlatReceiver> flatReceivers;
    MakeFlat(scene, lm, ids, flatLights, flatToId, flatReceivers);
    std::vector<uint32_t> visible;
    visible.reserve(flatLights.size());

    lm.Update(kFrameTime, scene.view);
    FlatUpdate(flatLights, flatReceivers, scene.view, kFrameTime, visible);
    int64_t lit = 0;
    for (size_t r = 0; r < receiverIds.size(); ++r) {
        const std::span<const uint32_t> ours = lm.GetReceiverLights(receiverIds[r]);
        const FlatReceiver& flat = flatReceivers[r];
        bool same = ours.size() == flat.count;
        for (uint32_t k = 0; same && k < flat.count; ++k) same = ours[k] == flatToId[flat.lights[k]];
        if (!same) {
            state.SkipWithError("Update and the loop chose different lights");
            return;
        }
        lit += flat.count;
    }

    double oursTotal = 0.0, loopTotal = 0.0;
    for (auto _ : state) {
        const LightBenchClock::time_point a = LightBenchClock::now();
        benchmark::DoNotOptimize(&lm.Update(kFrameTime, scene.view));
        const LightBenchClock::time_point b = LightBenchClock::now();
        FlatUpdate(flatLights, flatReceivers, scene.view, kFrameTime, visible);
        benchmark::DoNotOptimize(flatReceivers.data());
        const LightBenchClock::time_point c = LightBenchClock::now();
        oursTotal += LightSeconds(a, b);
        loopTotal += LightSeconds(b, c);
        state.SetIterationTime(LightSeconds(a, b));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kReceiverTotal);
    state.counters["visible_lights"] = double(lm.GetCounters().visibleLightCount);
    state.counters["lights_per_receiver"] = double(lit) / kReceiverTotal;
    if (oursTotal > 0.0) state.counters["vs_loop"] = loopTotal / oursTotal;
}
BENCHMARK(BM_LightManagerUpdate_vs_loop)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
