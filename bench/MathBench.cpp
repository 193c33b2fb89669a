// Shared math and helpers: CRC-32 throughput against zlib's on the same
// buffer, point transforms and view-volume culling per second.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "math/CameraDesc.h"
#include "math/Crc32.h"
#include "math/Frustum.h"
#include "math/Matrix43f.h"
#include "math/Vector3f.h"

namespace {

const std::vector<unsigned char>& CrcBuffer()
{
    static const std::vector<unsigned char> buffer = [] {
        std::vector<unsigned char> b(64u << 20);
        std::mt19937 rng(1);
        for (auto& v : b) v = static_cast<unsigned char>(rng());
        return b;
    }();
    return buffer;
}

// The project's CRC-32 against zlib's crc32 over the same 64 MiB, each
// timed once per iteration; "vs_zlib" = zlib's time over ours (above 1.0:
// ours is faster). Both must give the same value.
void BM_Crc32Update_vs_zlib(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const auto& buf = CrcBuffer();
    double ours = 0.0;
    double zlib = 0.0;
    for (auto _ : state) {
        const Clock::time_point a = Clock::now();
        const uint32_t mine = Crc32Update(buf.size(), 0, buf.data());
        const Clock::time_point b = Clock::now();
        const uLong theirs = crc32(0L, buf.data(), static_cast<uInt>(buf.size()));
        const Clock::time_point c = Clock::now();
        if (mine != static_cast<uint32_t>(theirs)) {
            state.SkipWithError("the two CRC-32 values differ");
            return;
        }
        ours += std::chrono::duration<double>(b - a).count();
        zlib += std::chrono::duration<double>(c - b).count();
        state.SetIterationTime(std::chrono::duration<double>(b - a).count());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buf.size()));
    if (ours > 0.0) state.counters["vs_zlib"] = zlib / ours;
}
BENCHMARK(BM_Crc32Update_vs_zlib)->UseManualTime()->Unit(benchmark::kMillisecond);

std::vector<Math::Vector3f> MakePoints(size_t n, float spread)
{
    std::vector<Math::Vector3f> pts(n);
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> d(-spread, spread);
    for (auto& p : pts) p = {d(rng), d(rng), d(rng) + spread};
    return pts;
}

// Vector3f::TransformPoint over 4096 points against the same arithmetic
// written out inline over the same points, each timed once per iteration;
// "vs_inline" = the inline loop's time over ours (1.0: no cost of its own).
void BM_Matrix43fTransformPoint_vs_inline(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const auto points = MakePoints(static_cast<size_t>(state.range(0)), 100.0f);
    Math::Matrix43f m = Math::Matrix43f::MakeRotationY(0.3f);
    m.PostRotateX(0.2f);
    m.SetTranslation({1, 2, 3});
    double ours = 0.0;
    double inlined = 0.0;
    for (auto _ : state) {
        const Clock::time_point a = Clock::now();
        for (Math::Vector3f p : points) {
            p.TransformPoint(m);
            benchmark::DoNotOptimize(p);
        }
        const Clock::time_point b = Clock::now();
        for (const Math::Vector3f& p : points) {
            Math::Vector3f q{p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
                             p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
                             p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
            benchmark::DoNotOptimize(q);
        }
        const Clock::time_point c = Clock::now();
        ours += std::chrono::duration<double>(b - a).count();
        inlined += std::chrono::duration<double>(c - b).count();
        state.SetIterationTime(std::chrono::duration<double>(b - a).count());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
    if (ours > 0.0) state.counters["vs_inline"] = inlined / ours;
}
BENCHMARK(BM_Matrix43fTransformPoint_vs_inline)->Arg(4096)->UseManualTime();

Frustum ViewFrustum()
{
    CameraDesc cam;
    Math::Matrix43f frame;
    Math::Matrix43f::LookAt(frame, {0, 50, -200}, {0, 0, 0}, {0, 1, 0});
    frame.InvertAffine();
    cam.SetViewMatrix(frame);
    Frustum f;
    Frustum::FromScreenRect(f, cam, cam.viewport);
    return f;
}

void BM_FrustumIntersectsAABB(benchmark::State& state)
{
    const Frustum f = ViewFrustum();
    const auto centres = MakePoints(4096, 300.0f);
    std::vector<MathPrim::AABBf> boxes;
    for (const auto& c : centres) boxes.push_back({c - Math::Vector3f(2, 2, 2), c + Math::Vector3f(2, 2, 2)});
    for (auto _ : state)
        for (const auto& b : boxes) benchmark::DoNotOptimize(f.IntersectsAABB(b));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(boxes.size()));
}
BENCHMARK(BM_FrustumIntersectsAABB);

void BM_FrustumIntersectsSphere5(benchmark::State& state)
{
    const Frustum f = ViewFrustum();
    const auto centres = MakePoints(4096, 300.0f);
    for (auto _ : state)
        for (const auto& c : centres) benchmark::DoNotOptimize(f.IntersectsSphere5({c, 2.0f}));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(centres.size()));
}
BENCHMARK(BM_FrustumIntersectsSphere5);

void BM_FrustumIntersectsOBB(benchmark::State& state)
{
    const Frustum f = ViewFrustum();
    const auto centres = MakePoints(4096, 300.0f);
    std::vector<MathPrim::OBBf> boxes(centres.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
        boxes[i].centre = centres[i];
        boxes[i].extents = {2, 1, 3};
        boxes[i].TransformBy(Math::Matrix43f::MakeRotationY(static_cast<float>(i) * 0.01f));
    }
    for (auto _ : state)
        for (const auto& b : boxes) benchmark::DoNotOptimize(f.IntersectsOBB(b));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(boxes.size()));
}
BENCHMARK(BM_FrustumIntersectsOBB);

void BM_FrustumContainsPoint(benchmark::State& state)
{
    const Frustum f = ViewFrustum();
    const auto points = MakePoints(4096, 300.0f);
    for (auto _ : state)
        for (const auto& p : points) benchmark::DoNotOptimize(f.ContainsPoint(p));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(points.size()));
}
BENCHMARK(BM_FrustumContainsPoint);

} // namespace
