// The minimap's frame: 2,000 blips (the second argument: 0 without, 1 with
// the map turning with the camera; turning, zooming or panning rebuilds the
// blip triangles every frame) over the terrain quad, with the camera's view
// area clipped to the diamond and a few circles, drawn on the null device
// inside a scene.
//
// BM_MiniMapFrame/N/rotate times what the minimap widget does each frame:
// BuildMiniMapTransform, then DrawMiniMapFrame (terrain, and in one batch the
// blips rebuilt through the transform and drawn as one triangle list, the
// view area, the circles). Beside it the plain loop: the same points
// through the same transform into the same twelve vertices a blip, written
// into an array reused from frame to frame, and nothing drawn. It reports
// the minimap's time as the benchmark's (manual time) and
//   vs_loop = plain loop's time / minimap's time
// as a counter, so the goal (within 2x of the loop) is vs_loop >= 0.5.
// Before timing both sides must write the same vertices. Without turning
// (rotate 0) the frame keeps its blips and is timed alone: no pair.
#include "Src/GameObj/GUI/MiniMapDraw.h"

#include "Cross/Vantix/Common/Vantix.h"
#include "math/CameraDesc.h"
#include "math/Matrix43f.h"

#include "PairedBench.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr float kPixelX = 1.0f / 1280.0f;
constexpr float kPixelY = 1.0f / 800.0f;
constexpr float kVerticalScale = 4.0f / 3.0f;

// The same blips every run: a fixed linear congruential walk over the map.
std::vector<MiniMapBlip> MakeBlips(size_t count)
{
    std::vector<MiniMapBlip> blips(count);
    uint32_t seed = 12345u;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24) - 0.5f; // [-0.5, 0.5)
    };
    for (MiniMapBlip& blip : blips) {
        blip.u = next() * 0.2f;
        blip.v = next() * 0.2f;
        blip.colour = 0xFF000000u | (seed & 0x00FFFFFFu);
    }
    return blips;
}

MiniMapVertex PlainVertex(float x, float y, uint32_t colour)
{
    MiniMapVertex v;
    v.x = x;
    v.y = y;
    v.diffuse = colour;
    return v;
}

// The reference: transform, snap and write the twelve vertices of every
// blip, outlines in the first half, fills in the second.
void PlainLoop(const std::vector<MiniMapBlip>& blips, const Math::Matrix43f& t, std::vector<MiniMapVertex>& out)
{
    const size_t half = blips.size() * 6;
    out.resize(half * 2);
    MiniMapVertex* outline = out.data();
    MiniMapVertex* fill = out.data() + half;
    auto square = [](MiniMapVertex* o, float x0, float y0, float x1, float y1, uint32_t colour) {
        o[0] = PlainVertex(x0, y0, colour);
        o[1] = PlainVertex(x1, y0, colour);
        o[2] = PlainVertex(x1, y1, colour);
        o[3] = PlainVertex(x0, y0, colour);
        o[4] = PlainVertex(x1, y1, colour);
        o[5] = PlainVertex(x0, y1, colour);
        return o + 6;
    };
    for (const MiniMapBlip& b : blips) {
        const float x = b.u * t.m[0][0] + b.v * t.m[1][0] + t.m[3][0];
        const float y = b.u * t.m[0][1] + b.v * t.m[1][1] + t.m[3][1];
        const float px = kPixelX * (std::round(x / kPixelX + 0.50001f) - 1.0f);
        const float py = kPixelY * (std::round(y / kPixelY + 0.50001f) - 1.0f);
        outline = square(outline, px - 2.0f * kPixelX, py - 2.0f * kPixelY, px + 3.0f * kPixelX, py + 3.0f * kPixelY,
                         0xFF000000u);
        fill = square(fill, px - kPixelX, py - kPixelY, px + 1.5f * kPixelX, py + 1.5f * kPixelY, b.colour);
    }
}

CameraDesc GameCamera()
{
    CameraDesc camera;
    Math::Matrix43f frame;
    Math::Matrix43f::LookAt(frame, {40.0f, 60.0f, -50.0f}, {40.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    camera.SetViewMatrix(frame.InvertAffine());
    return camera;
}

void BM_MiniMapFrame(benchmark::State& state)
{
    if (!vxGetDevice()) {
        vx::DriverDesc null;
        null.name = "Null";
        vxOpenDevice(&null);
    }
    const std::vector<MiniMapBlip> blips = MakeBlips(static_cast<size_t>(state.range(0)));
    const bool rotate = state.range(1) != 0;
    const float heading = 0.6f;
    const float zoom = 0.65f;

    std::vector<MiniMapVertex> quad;
    BuildQuad(quad, {-0.1f, 0.1f, -0.1f, 0.1f}, MiniMapAspect{});
    const std::vector<MiniMapCircle> circles = {{0.0f, 0.0f, 0.02f, 0xFF00FF00u}, {0.03f, -0.02f, 0.01f, 0xFFFF0000u}};
    const CameraDesc camera = GameCamera();
    std::vector<MiniMapVertex> blipVertices;
    std::vector<MiniMapVertex> loopVertices;

    Math::Matrix43f transform;
    MiniMapFrameInputs in;
    in.transform = &transform;
    in.quad = &quad;
    in.blips = &blips;
    in.blipVertices = &blipVertices;
    in.rebuildBlips = rotate;
    in.circles = &circles;
    in.camera = &camera;
    in.cameraTarget = {40.0f, 0.0f, 0.0f};
    in.mapScaleX = 0.2f / 1024.0f;
    in.mapScaleY = -0.2f / 1024.0f;
    in.verticalScale = kVerticalScale;
    in.pixelX = kPixelX;
    in.pixelY = kPixelY;
    in.clipRect = {-0.13f, 0.13f, -0.13f, 0.13f};

    vxBeginScene();
    auto minimapFrame = [&] {
        transform = BuildMiniMapTransform(0.0f, 0.0f, rotate, heading, zoom, kVerticalScale);
        vxPushMatrix(1);
        DrawMiniMapFrame(in);
        vxPopMatrix(1);
        benchmark::DoNotOptimize(blipVertices.data());
    };
    auto plainFrame = [&] {
        const Math::Matrix43f t = BuildMiniMapTransform(0.0f, 0.0f, rotate, heading, zoom, kVerticalScale);
        PlainLoop(blips, t, loopVertices);
        benchmark::DoNotOptimize(loopVertices.data());
    };
    minimapFrame();
    plainFrame();
    if (blipVertices.size() != loopVertices.size() ||
        std::memcmp(blipVertices.data(), loopVertices.data(), blipVertices.size() * sizeof(MiniMapVertex)) != 0) {
        vxEndScene();
        state.SkipWithError("the minimap and the loop write different vertices");
        return;
    }
    if (rotate) {
        benchpair::RunPaired(state, "vs_loop", 0, minimapFrame, plainFrame);
    } else {
        // A map that does not turn keeps its blips' vertices from frame to
        // frame: the loop that writes them all is no pair for that frame
        // (and, hundreds of times slower, made the run last most of a
        // minute), so the kept frame is timed alone.
        using Clock = std::chrono::steady_clock;
        for (auto _ : state) {
            const Clock::time_point start = Clock::now();
            minimapFrame();
            state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        }
    }
    vxEndScene();
    state.counters["vertices"] = double(blipVertices.size());
}

} // namespace

BENCHMARK(BM_MiniMapFrame)->Args({2000, 0})->Args({2000, 1})->UseManualTime()->Unit(benchmark::kMicrosecond);
