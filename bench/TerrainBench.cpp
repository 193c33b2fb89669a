// The height map's two hot queries on a 512 x 512 terrain (cell size 2,
// rolling hills from 0 to about 60): TerrainHM::GetHeight over 4,096 points
// and TerrainHM::RayCast over 256 slanted rays (each crossing some 30 to 150
// cells before it meets the ground), each beside a plain version of the same
// work in the same run.
//
// Pairing: every iteration runs ours and the reference once each (order
// alternating), reports ours as the benchmark's time (manual time) and
//   vs_bilinear / vs_dda = reference time / our time
// as a counter, so 1.0 is as fast as the plain code and 0.5 half its speed.
//
// References, written directly on a flat copy of the heights:
//  - bilinear: one floor per axis and a bilinear blend of the four corners
//    (no clamp, no triangle split, points known to be inside);
//  - dda: the usual grid walk from the ray's cell, both triangles of each
//    cell tested with a bare two-sided ray-triangle test, no widening and
//    no water or border handling.
// Before timing, both sides must agree: heights within 0.2 (bilinear blend
// against the triangle split) and the same rays hit.
//
// Terrain::ComputeShadows on the same 512 x 512 heights (a render terrain
// without a device), the sun at 45 degrees along x, beside
//  - march: the same march along x written on flat copies of the heights
//    and the decoded normals (vs_march; goal 0.5 or more, within 2x);
// both must give the same light records first.
#include "PairedBench.h"
#include "Simulation/Terrain.h"
#include "Simulation/TerrainHM.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int32_t kTerrainSize = 512;
constexpr float kTerrainCell = 2.0f;

struct BenchTerrain {
    TerrainHM terrain;
    std::vector<float> heights; // the same heights, row-major
    float offset = 0.0f;
};

BenchTerrain& SharedTerrain()
{
    static BenchTerrain* made = [] {
        auto* t = new BenchTerrain;
        t->terrain.SetCellSize(kTerrainCell);
        t->terrain.SetGridSize(kTerrainSize, kTerrainSize);
        t->terrain.CreateGrid();
        t->heights.resize(size_t(kTerrainSize) * kTerrainSize);
        for (int32_t row = 0; row < kTerrainSize; ++row) {
            for (int32_t column = 0; column < kTerrainSize; ++column) {
                const float h = 30.0f + 15.0f * std::sin(float(column) * 0.05f) + 12.0f * std::cos(float(row) * 0.07f) +
                                3.0f * std::sin(float(column + row) * 0.31f);
                t->terrain.SetHeightAt(uint32_t(column), uint32_t(row), h);
                t->heights[size_t(row) * kTerrainSize + size_t(column)] = h;
            }
        }
        t->terrain.ComputeNormals();
        t->offset = t->terrain.GetWidth() * 0.5f;
        return t;
    }();
    return *made;
}

// A fixed stream of numbers in [0, 1).
struct BenchRandom {
    uint32_t state = 12345;
    float Next()
    {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / 16777216.0f;
    }
};

float BilinearHeight(const BenchTerrain& t, float x, float z)
{
    const float gx = (x + t.offset) * (1.0f / kTerrainCell);
    const float gz = (z + t.offset) * (1.0f / kTerrainCell);
    const float cx = std::floor(gx), cz = std::floor(gz);
    const float fx = gx - cx, fz = gz - cz;
    const size_t at = size_t(cz) * kTerrainSize + size_t(cx);
    const float* h = t.heights.data();
    const float top = h[at] * (1.0f - fx) + h[at + 1] * fx;
    const float bottom = h[at + kTerrainSize] * (1.0f - fx) + h[at + kTerrainSize + 1] * fx;
    return top * (1.0f - fz) + bottom * fz;
}

void BM_TerrainGetHeight_vs_bilinear(benchmark::State& state)
{
    const BenchTerrain& t = SharedTerrain();
    std::vector<float> xs, zs;
    BenchRandom random;
    const float span = t.terrain.GetWidth() - 2.0f * kTerrainCell;
    for (int i = 0; i < 4096; ++i) {
        xs.push_back(random.Next() * span - span * 0.5f);
        zs.push_back(random.Next() * span - span * 0.5f);
    }
    for (size_t i = 0; i < xs.size(); ++i) {
        if (std::fabs(t.terrain.GetHeight(xs[i], zs[i]) - BilinearHeight(t, xs[i], zs[i])) > 0.2f) {
            state.SkipWithError("the height map and the plain sample disagree");
            return;
        }
    }
    benchpair::RunPaired(
        state, "vs_bilinear", 0,
        [&] {
            float sum = 0.0f;
            for (size_t i = 0; i < xs.size(); ++i) sum += t.terrain.GetHeight(xs[i], zs[i]);
            benchmark::DoNotOptimize(sum);
        },
        [&] {
            float sum = 0.0f;
            for (size_t i = 0; i < xs.size(); ++i) sum += BilinearHeight(t, xs[i], zs[i]);
            benchmark::DoNotOptimize(sum);
        });
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(xs.size()));
}
BENCHMARK(BM_TerrainGetHeight_vs_bilinear)->UseManualTime()->Unit(benchmark::kMicrosecond);

struct BenchRay {
    Math::Vector3f origin, direction;
};

// Two-sided Moller-Trumbore on corner a and edges e1, e2.
bool PlainTriangle(const BenchRay& ray, const Math::Vector3f& a, const Math::Vector3f& e1, const Math::Vector3f& e2,
                   float& tHit)
{
    const Math::Vector3f p = ray.direction.Cross(e2);
    const float det = e1.Dot(p);
    if (std::fabs(det) < 1e-9f) return false;
    const float inv = 1.0f / det;
    const Math::Vector3f s = ray.origin - a;
    const float u = s.Dot(p) * inv;
    if (u < 0.0f || u > 1.0f) return false;
    const Math::Vector3f q = s.Cross(e1);
    const float v = ray.direction.Dot(q) * inv;
    if (v < 0.0f || u + v > 1.0f) return false;
    tHit = e2.Dot(q) * inv;
    return tHit >= 0.0f;
}

bool PlainDda(const BenchTerrain& t, const BenchRay& ray, Math::Vector3f& hit)
{
    const int32_t cells = kTerrainSize - 1;
    const float gx = (ray.origin.x + t.offset) / kTerrainCell;
    const float gz = (ray.origin.z + t.offset) / kTerrainCell;
    int32_t cx = int32_t(std::floor(gx)), cz = int32_t(std::floor(gz));
    const float dx = ray.direction.x, dz = ray.direction.z;
    const int32_t sx = dx > 0 ? 1 : -1, sz = dz > 0 ? 1 : -1;
    const float deltaX = std::fabs(1.0f / dx), deltaZ = std::fabs(1.0f / dz);
    float nextX = (float(sx > 0 ? cx + 1 : cx) - gx) / dx;
    float nextZ = (float(sz > 0 ? cz + 1 : cz) - gz) / dz;
    const float* h = t.heights.data();
    while (cx >= 0 && cz >= 0 && cx < cells && cz < cells) {
        const size_t at = size_t(cz) * kTerrainSize + size_t(cx);
        const float x0 = float(cx) * kTerrainCell - t.offset, z0 = float(cz) * kTerrainCell - t.offset;
        const Math::Vector3f a(x0, h[at], z0);
        const Math::Vector3f diagonal(kTerrainCell, h[at + kTerrainSize + 1] - h[at], kTerrainCell);
        float tHit = 0.0f;
        if (PlainTriangle(ray, a, Math::Vector3f(0, h[at + kTerrainSize] - h[at], kTerrainCell), diagonal, tHit) ||
            PlainTriangle(ray, a, diagonal, Math::Vector3f(kTerrainCell, h[at + 1] - h[at], 0), tHit)) {
            hit = ray.origin + ray.direction * tHit;
            return true;
        }
        if (nextX <= nextZ) {
            cx += sx;
            nextX += deltaX;
        } else {
            cz += sz;
            nextZ += deltaZ;
        }
    }
    return false;
}

void BM_TerrainRayCast_vs_dda(benchmark::State& state)
{
    const BenchTerrain& t = SharedTerrain();
    std::vector<BenchRay> rays;
    BenchRandom random;
    for (int i = 0; i < 256; ++i) {
        const float angle = random.Next() * 6.2831855f + 0.1f;
        const Math::Vector3f origin(random.Next() * 600.0f - 300.0f, 80.0f, random.Next() * 600.0f - 300.0f);
        rays.push_back({origin, Math::Vector3f(std::cos(angle), -0.3f - 0.3f * random.Next(), std::sin(angle))});
    }
    for (const BenchRay& ray : rays) {
        TerrainRayResult ours;
        t.terrain.RayCast(ours, ray.origin, ray.direction, false, true, 0.0f);
        Math::Vector3f plain;
        const bool plainHit = PlainDda(t, ray, plain);
        if ((ours.kind == SimTerrain::Surface_Ground) != plainHit ||
            (plainHit && (ours.point - plain).Length() > 0.1f)) {
            state.SkipWithError("the height map and the plain walk disagree");
            return;
        }
    }
    benchpair::RunPaired(
        state, "vs_dda", 0,
        [&] {
            TerrainRayResult result;
            float sum = 0.0f;
            for (const BenchRay& ray : rays)
                sum += t.terrain.RayCast(result, ray.origin, ray.direction, false, true, 0.0f).point.y;
            benchmark::DoNotOptimize(sum);
        },
        [&] {
            Math::Vector3f hit;
            float sum = 0.0f;
            for (const BenchRay& ray : rays) sum += PlainDda(t, ray, hit) ? hit.y : 0.0f;
            benchmark::DoNotOptimize(sum);
        });
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(rays.size()));
}
BENCHMARK(BM_TerrainRayCast_vs_dda)->UseManualTime()->Unit(benchmark::kMicrosecond);

struct ShadowBenchTerrain {
    Terrain terrain;
    std::vector<float> heights;
    std::vector<Math::Vector3f> normals;
};

ShadowBenchTerrain& SharedShadowTerrain()
{
    static ShadowBenchTerrain* made = [] {
        auto* t = new ShadowBenchTerrain;
        const BenchTerrain& source = SharedTerrain();
        t->terrain.SetPatchSize(16);
        t->terrain.SetCellSize(kTerrainCell);
        t->terrain.SetGridSize(kTerrainSize, kTerrainSize);
        t->terrain.CreateGrid();
        for (int32_t row = 0; row < kTerrainSize; ++row)
            for (int32_t column = 0; column < kTerrainSize; ++column)
                t->terrain.SetHeightAt(uint32_t(column), uint32_t(row),
                                       source.heights[size_t(row) * kTerrainSize + size_t(column)]);
        t->terrain.ComputeNormals();
        t->terrain.SetSunDirection({1.0f, -1.0f, 0.0f});
        t->heights = source.heights;
        for (int32_t row = 0; row < kTerrainSize; ++row)
            for (int32_t column = 0; column < kTerrainSize; ++column)
                t->normals.push_back(t->terrain.GetNormalAt(uint32_t(column), uint32_t(row)));
        return t;
    }();
    return *made;
}

// The march along +x over flat arrays: diffuse from the normal, faded under
// water, and the ray restarted wherever it meets the ground.
void PlainMarch(const ShadowBenchTerrain& t, const Math::Vector3f& sun, std::vector<Terrain::LightRecord>& out)
{
    const float slope = sun.y / sun.x;
    const float water = t.terrain.GetWaterHeight();
    const int32_t half = kTerrainSize / 2;
    for (int32_t row = 0; row < kTerrainSize; ++row) {
        const size_t first = size_t(row) * kTerrainSize;
        float base = t.heights[first] - float(-half) * kTerrainCell * slope;
        bool previousLit = true;
        for (int32_t column = 0; column < kTerrainSize; ++column) {
            const size_t at = first + size_t(column);
            const float ground = t.heights[at];
            const Math::Vector3f& n = t.normals[at];
            float diffuse = std::max(0.0f, -(sun.x * n.x + sun.y * n.y + sun.z * n.z));
            if (water > ground) {
                const float fade = (water - ground) * 0.125f;
                diffuse = fade >= 1.0f ? 0.0f : diffuse * (1.0f - std::max(fade, 0.0f));
            }
            const float x = float(column - half) * kTerrainCell;
            const float ray = x * slope + base;
            const bool lit = ground >= ray;
            if (!lit && previousLit && column > 0) out[at - 1].shadowHeight = t.heights[at - 1] - 0.1f;
            out[at] = Terrain::LightRecord{diffuse, ray};
            if (ray <= ground) base = ground - x * slope;
            previousLit = lit;
        }
    }
}

void BM_TerrainComputeShadows_vs_march(benchmark::State& state)
{
    ShadowBenchTerrain& t = SharedShadowTerrain();
    std::vector<Terrain::LightRecord> plain(size_t(kTerrainSize) * kTerrainSize);
    t.terrain.ComputeShadows();
    PlainMarch(t, t.terrain.GetSunDirection(), plain);
    for (int32_t row = 0; row < kTerrainSize; ++row) {
        for (int32_t column = 0; column < kTerrainSize; ++column) {
            const Terrain::LightRecord& ours = t.terrain.GetLightRecord(uint32_t(column), uint32_t(row));
            const Terrain::LightRecord& reference = plain[size_t(row) * kTerrainSize + size_t(column)];
            if (std::fabs(ours.intensity - reference.intensity) > 1e-5f ||
                std::fabs(ours.shadowHeight - reference.shadowHeight) > 1e-3f) {
                state.SkipWithError("the terrain's march and the plain march disagree");
                return;
            }
        }
    }
    benchpair::RunPaired(
        state, "vs_march", 0, [&] { t.terrain.ComputeShadows(); },
        [&] {
            PlainMarch(t, t.terrain.GetSunDirection(), plain);
            benchmark::DoNotOptimize(plain.data());
        });
    state.SetItemsProcessed(int64_t(state.iterations()) * kTerrainSize * kTerrainSize);
}
BENCHMARK(BM_TerrainComputeShadows_vs_march)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
