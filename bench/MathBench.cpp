// Shared math and helpers: CRC-32 throughput against zlib's on the same
// buffer, point transforms and view-volume culling, each against its
// reference in the same benchmark (zlib, or the same arithmetic written out
// inline).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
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
    // A function-local static is filled once, on the first call, and later calls return the same
    // 64 MiB (67,108,864 bytes). The fixed seed gives the same bytes on every run, so results stay
    // comparable between runs.
    static const std::vector<unsigned char> buffer = [] {
        std::vector<unsigned char> b(64u << 20);
        std::mt19937 rng(1);
        // Each 32-bit draw is cut to its low eight bits, one draw per byte.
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
    using SteadyClock = std::chrono::steady_clock;
    // Fetched before the loop, so that filling the buffer on first use stays out of both timings.
    const auto& buf = CrcBuffer();
    double ours = 0.0;
    double zlib = 0.0;
    for (auto _ : state) {
        const SteadyClock::time_point a = SteadyClock::now();
        const uint32_t mine = Crc32Update(buf.size(), 0, buf.data());
        const SteadyClock::time_point b = SteadyClock::now();
        // The two functions take their arguments in different orders: size, start value, data for
        // ours, and start value, data, length for zlib. The length fits zlib's 32-bit uInt at 64
        // MiB, but a buffer of 4 GiB or more would be cut by the cast.
        const uLong theirs = crc32(0L, buf.data(), static_cast<uInt>(buf.size()));
        const SteadyClock::time_point c = SteadyClock::now();
        // Compared after the last clock reading, so the check costs neither side time. It also
        // uses both results, which keeps the compiler from dropping either call. uLong may be 64
        // bits wide, hence the cast to 32.
        if (mine != static_cast<uint32_t>(theirs)) {
            state.SkipWithError("the two CRC-32 values differ");
            return;
        }
        ours += std::chrono::duration<double>(b - a).count();
        zlib += std::chrono::duration<double>(c - b).count();
        // UseManualTime makes this the reported time, so it has to be set in each iteration. Only
        // our interval goes in; zlib's reaches the output through the ratio alone.
        state.SetIterationTime(std::chrono::duration<double>(b - a).count());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buf.size()));
    // A ratio of the summed times rather than a mean of ratios: 2 s for ours and 3 s for zlib give
    // 1.5. The test avoids dividing by zero when no time was measured.
    if (ours > 0.0) state.counters["vs_zlib"] = zlib / ours;
}
BENCHMARK(BM_Crc32Update_vs_zlib)->UseManualTime()->Unit(benchmark::kMillisecond);

// Gives n points with x and y from -spread to spread and z shifted to 0 to 2 * spread; a spread of
// 300 puts z between 0 and 600. The seed is fixed and a braced list is evaluated left to right, so
// the draws reach x, y and z in the same order each time.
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
    using SteadyClock = std::chrono::steady_clock;
    const auto points = MakePoints(static_cast<size_t>(state.range(0)), 100.0f);
    Math::Matrix43f m = Math::Matrix43f::MakeRotationY(0.3f);
    m.PostRotateX(0.2f);
    m.SetTranslation({1, 2, 3});
    double ours = 0.0;
    double inlined = 0.0;
    for (auto _ : state) {
        const SteadyClock::time_point a = SteadyClock::now();
        // Taken by value because TransformPoint changes the point in place; the source points must
        // stay as they are for the inline loop and for later iterations. The copy counts towards
        // our time.
        for (Math::Vector3f p : points) {
            p.TransformPoint(m);
            benchmark::DoNotOptimize(p);
        }
        const SteadyClock::time_point b = SteadyClock::now();
        for (const Math::Vector3f& p : points) {
            // Points are row vectors here: each result component is the point dotted with a matrix
            // column, plus that column's entry in row 3. The origin therefore maps to m.m[3].
            Math::Vector3f q{p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
                             p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
                             p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
            benchmark::DoNotOptimize(q);
        }
        const SteadyClock::time_point c = SteadyClock::now();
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
    // Passing the camera's own viewport as the rectangle makes the volume cover the whole view,
    // not a part of it.
    Frustum::FromScreenRect(f, cam, cam.viewport);
    return f;
}

// A view-volume test of Frustum over 4096 shapes against the same test
// written out inline here as plane-distance arithmetic over the same
// shapes and planes, each loop timed once per iteration (the manual time
// is Frustum's); "vs_inline" = the inline loop's time over Frustum's (1.0:
// the class costs nothing of its own). Both loops keep every answer
// (DoNotOptimize) and must accept the same number of shapes.
template <typename Shape, typename Ours, typename Inline>
void CullAgainstInline(benchmark::State& state, const std::vector<Shape>& shapes, Ours ours, Inline inlined)
{
    using SteadyClock = std::chrono::steady_clock;
    // The tests arrive as template parameters, so each lambda has its own type and the compiler
    // can inline it. A std::function here would add a call cost to both loops and pull the ratio
    // towards 1.
    double oursSeconds = 0.0;
    double inlineSeconds = 0.0;
    for (auto _ : state) {
        size_t oursIn = 0;
        size_t inlineIn = 0;
        const SteadyClock::time_point a = SteadyClock::now();
        for (const Shape& shape : shapes) {
            const bool in = ours(shape);
            benchmark::DoNotOptimize(in);
            oursIn += in;
        }
        const SteadyClock::time_point b = SteadyClock::now();
        for (const Shape& shape : shapes) {
            const bool in = inlined(shape);
            benchmark::DoNotOptimize(in);
            inlineIn += in;
        }
        const SteadyClock::time_point c = SteadyClock::now();
        if (oursIn != inlineIn) {
            state.SkipWithError("Frustum and the inline test accept different shapes");
            return;
        }
        oursSeconds += std::chrono::duration<double>(b - a).count();
        inlineSeconds += std::chrono::duration<double>(c - b).count();
        state.SetIterationTime(std::chrono::duration<double>(b - a).count());
        // Overwritten in each iteration; the shapes and the volume do not change, so the last
        // value stands for them all.
        state.counters["accepted"] = static_cast<double>(oursIn);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(shapes.size()));
    if (oursSeconds > 0.0) state.counters["vs_inline"] = inlineSeconds / oursSeconds;
}

// n . p + d, in the order Vector3f::Dot adds.
inline float PlaneDistance(const MathPrim::Planef& plane, float x, float y, float z)
{
    // Negative means behind the plane, which the callers treat as outside. With normal (-1, 0, 0)
    // and d 400, x = 401 gives -1. Float addition depends on its order, so another order could
    // round differently and change the answer for a shape right at a plane.
    return plane.normal.x * x + plane.normal.y * y + plane.normal.z * z + plane.d;
}

void BM_FrustumIntersectsAABB_vs_inline(benchmark::State& state)
{
    const Frustum f = ViewFrustum();
    const auto centres = MakePoints(4096, 300.0f);
    std::vector<MathPrim::AABBf> boxes;
    for (const auto& c : centres) boxes.push_back({c - Math::Vector3f(2, 2, 2), c + Math::Vector3f(2, 2, 2)});
    CullAgainstInline(
        state, boxes, [&f](const MathPrim::AABBf& b) { return f.IntersectsAABB(b); },
        [&f](const MathPrim::AABBf& b) {
            const float cx = (b.max.x + b.min.x) * 0.5f, cy = (b.max.y + b.min.y) * 0.5f,
                        cz = (b.max.z + b.min.z) * 0.5f;
            const float hx = (b.max.x - b.min.x) * 0.5f, hy = (b.max.y - b.min.y) * 0.5f,
                        hz = (b.max.z - b.min.z) * 0.5f;
            for (const MathPrim::Planef& p : f.planes) {
                // The box's reach along the normal. For half sizes of 2 and normal (0.6, 0, 0.8)
                // it is 1.2 + 1.6 = 2.8, so a centre at distance -2.5 is kept and one at -3 is
                // rejected. A box is rejected only when it lies wholly behind a single plane, so
                // one outside near a corner of the volume can still be accepted.
                const float r = std::fabs(p.normal.x * hx) + std::fabs(p.normal.y * hy) + std::fabs(p.normal.z * hz);
                if (-r > PlaneDistance(p, cx, cy, cz)) return false;
            }
            return true;
        });
}
BENCHMARK(BM_FrustumIntersectsAABB_vs_inline)->UseManualTime();

void BM_FrustumIntersectsSphere5_vs_inline(benchmark::State& state)
{
    const Frustum f = ViewFrustum();
    std::vector<MathPrim::Spheref> spheres;
    for (const auto& c : MakePoints(4096, 300.0f)) spheres.push_back({c, 2.0f});
    CullAgainstInline(
        state, spheres, [&f](const MathPrim::Spheref& s) { return f.IntersectsSphere5(s); },
        [&f](const MathPrim::Spheref& s) {
            for (const MathPrim::Planef& p : f.planes) {
                const float b = PlaneDistance(p, s.centre.x, s.centre.y, s.centre.z);
                // Rejects a sphere wholly behind the plane. With radius 2, b = -3 gives -1 and 5,
                // so it is out; b = -1 gives 1, so it stays; b = -2 gives +0, so a touching sphere
                // stays.
                if (std::signbit(s.radius + b) && !std::signbit(s.radius - b)) return false;
            }
            return true;
        });
}
BENCHMARK(BM_FrustumIntersectsSphere5_vs_inline)->UseManualTime();

void BM_FrustumIntersectsOBB_vs_inline(benchmark::State& state)
{
    const Frustum f = ViewFrustum();
    const auto centres = MakePoints(4096, 300.0f);
    std::vector<MathPrim::OBBf> boxes(centres.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
        boxes[i].centre = centres[i];
        // Three different extents and an angle that grows by 0.01 per box, up to 40.95, vary the
        // orientations, so the sign choices below do not come out the same for all boxes.
        boxes[i].extents = {2, 1, 3};
        boxes[i].TransformBy(Math::Matrix43f::MakeRotationY(static_cast<float>(i) * 0.01f));
    }
    CullAgainstInline(
        state, boxes, [&f](const MathPrim::OBBf& b) { return f.IntersectsOBB(b); },
        [&f](const MathPrim::OBBf& b) {
            const Math::Vector3f& n0 = f.planes[0].normal;
            // Looks at the first plane only, and rejects the box if a component of its normal is
            // not finite or is above 1e7. A unit normal never triggers it.
            for (float v : {n0.x, n0.y, n0.z})
                if (!std::isfinite(v) || v > 1e7f) return false;
            const Math::Vector3f* a = b.axis;
            for (const MathPrim::Planef& p : f.planes) {
                const Math::Vector3f& n = p.normal;
                // Picks the corner farthest along the normal by flipping each axis that points
                // against it. With n = (1, 0, 0), axis (-1, 0, 0) and extent 2, the dot product is
                // -1, so s0 is -2 and the axis adds +2 in x. If even this corner is behind the
                // plane, the whole box is.
                const float s0 = n.x * a[0].x + n.y * a[0].y + n.z * a[0].z < 0.0f ? -b.extents.x : b.extents.x;
                const float s1 = n.x * a[1].x + n.y * a[1].y + n.z * a[1].z < 0.0f ? -b.extents.y : b.extents.y;
                const float s2 = n.x * a[2].x + n.y * a[2].y + n.z * a[2].z < 0.0f ? -b.extents.z : b.extents.z;
                const float x = b.centre.x + (s0 * a[0].x + s1 * a[1].x + s2 * a[2].x);
                const float y = b.centre.y + (s0 * a[0].y + s1 * a[1].y + s2 * a[2].y);
                const float z = b.centre.z + (s0 * a[0].z + s1 * a[1].z + s2 * a[2].z);
                if (std::signbit(PlaneDistance(p, x, y, z))) return false;
            }
            return true;
        });
}
BENCHMARK(BM_FrustumIntersectsOBB_vs_inline)->UseManualTime();

void BM_FrustumContainsPoint_vs_inline(benchmark::State& state)
{
    const Frustum f = ViewFrustum();
    const auto points = MakePoints(4096, 300.0f);
    CullAgainstInline(
        state, points, [&f](const Math::Vector3f& q) { return f.ContainsPoint(q); },
        [&f](const Math::Vector3f& q) {
            for (const MathPrim::Planef& p : f.planes)
                if (std::signbit(PlaneDistance(p, q.x, q.y, q.z))) return false;
            return true;
        });
}
BENCHMARK(BM_FrustumContainsPoint_vs_inline)->UseManualTime();

} // namespace
