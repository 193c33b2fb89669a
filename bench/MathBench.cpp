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

void BM_Matrix43fTransformPoint(benchmark::State& state)
{
    const auto points = MakePoints(static_cast<size_t>(state.range(0)), 100.0f);
    Math::Matrix43f m = Math::Matrix43f::MakeRotationY(0.3f);
    m.PostRotateX(0.2f);
    m.SetTranslation({1, 2, 3});
    for (auto _ : state) {
        for (Math::Vector3f p : points) {
            p.TransformPoint(m);
            benchmark::DoNotOptimize(p);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Matrix43fTransformPoint)->Arg(4096);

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
