// Dynamic decals: one frame's drawing of 2,000 small decals of four types
// scattered over a 256 x 256-cell terrain (each lies in one cell: 4 vertices
// and 6 indices), batched by DynamicDecals::Draw on the null device, beside
// a plain loop that fills the same vertices (position, colour, texture
// coordinates) and indices into arrays reused from frame to frame.
//
// Reported: the set's time as the benchmark's (manual time) and
//   vs_loop = plain loop's time / set's time
// as a counter, so above 1 the set is faster. The set's frame also walks
// the cull grid, sorts the decals by type and id and makes one draw call
// per type; the goal is vs_loop of at least 0.5.
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxDriver.h"
#include "Engine/File/FilePath.h"
#include "Simulation/CullGrid.h"
#include "Simulation/DynamicDecals.h"
#include "Simulation/Terrain.h"
#include "Simulation/TerrainCullGridLink.h"
#include "math/CameraDesc.h"
#include "math/Frustum.h"

#include "PairedBench.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kDecalCount = 2000;
constexpr int32_t kGridVertices = 257;
constexpr int kTypeCount = 4;

class DecalRandom {
public:
    float Unit()
    {
        m_state = m_state * 1664525u + 1013904223u;
        return float(m_state >> 8) / 16777216.0f;
    }

private:
    uint32_t m_state = 4242u;
};

// A 4 x 4 32-bit TGA.
void WriteDecalTga(const std::filesystem::path& path)
{
    std::vector<uint8_t> bytes(18, 0);
    bytes[2] = 2;
    bytes[12] = 4;
    bytes[14] = 4;
    bytes[16] = 32;
    bytes[17] = 0x28;
    bytes.resize(18 + 4 * 4 * 4, 0x80);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

struct PlainVertex {
    float position[3];
    uint32_t colour;
    float uv[2];
};

// The reference: the same fill for every decal, straight into arrays.
void PlainFill(const Terrain& terrain, const std::vector<DynamicDecal*>& decals, std::vector<PlainVertex>& vertices,
               std::vector<uint16_t>& indices)
{
    vertices.clear();
    indices.clear();
    const float half = float(kGridVertices - 1) * 0.5f;
    for (const DynamicDecal* d : decals) {
        const float w = d->scale * d->textureWidth;
        const int32_t x0 = int32_t(std::floor(d->x - w * 0.5f + half));
        const int32_t z0 = int32_t(std::floor(d->z - w * 0.5f + half));
        const auto first = uint16_t(vertices.size());
        for (int32_t r = z0; r <= z0 + 1; ++r) {
            for (int32_t c = x0; c <= x0 + 1; ++c) {
                PlainVertex v;
                v.position[0] = float(c) - half;
                v.position[1] = terrain.GetHeightAt(uint32_t(c), uint32_t(r));
                v.position[2] = float(r) - half;
                v.colour = (uint32_t{d->alpha} << 24) | 0xFFFFFFu;
                v.uv[0] = (v.position[0] - d->x) / w + 0.5f;
                v.uv[1] = (v.position[2] - d->z) / w + 0.5f;
                vertices.push_back(v);
            }
        }
        indices.insert(indices.end(), {first, uint16_t(first + 2), uint16_t(first + 3), first, uint16_t(first + 3),
                                       uint16_t(first + 1)});
    }
}

void BM_DynamicDecalsDraw(benchmark::State& state)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("gravetide-decalbench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "art" / "decals");
    for (int t = 0; t < kTypeCount; ++t)
        WriteDecalTga(folder / "art" / "decals" / ("mark" + std::to_string(t) + ".tga"));
    FilePath::AddAlias("data", "decalbench", 100, FilePathHD::Create(folder.c_str(), 1));

    vx::DriverDesc nullDriver;
    nullDriver.name = "Null";
    vxOpenDevice(&nullDriver);
    vxBeginScene();
    {
        CullGrid grid;
        TerrainCullGridLink::Set(&grid);
        Terrain terrain;
        terrain.SetPatchSize(16);
        terrain.SetCellSize(1.0f);
        terrain.SetGridSize(kGridVertices, kGridVertices);
        terrain.CreateGrid();
        if (grid.GetCellsX() == 0) grid.SetBounds(-128.0f, -128.0f, 128.0f, 128.0f, 16, 16);
        DynamicDecals decals(terrain);
        decals.CreateDeviceBuffers();
        int32_t types[kTypeCount];
        for (int t = 0; t < kTypeCount; ++t) types[t] = decals.GetType(("mark" + std::to_string(t)).c_str());

        DecalRandom random;
        std::vector<DynamicDecal*> live;
        for (int i = 0; i < kDecalCount; ++i) {
            // Cell centres: a 0.8 m decal (4 texels at 0.2) stays in its cell.
            const float x = std::floor((random.Unit() * 2.0f - 1.0f) * 120.0f) + 0.5f;
            const float z = std::floor((random.Unit() * 2.0f - 1.0f) * 120.0f) + 0.5f;
            DynamicDecal* d = decals.CreateDecal(types[i % kTypeCount], x, z, 0.2f, 0.0f);
            d->Start();
            live.push_back(d);
        }
        decals.Update(0.0f);
        Frustum all;
        for (int i = 0; i < 5; ++i) all.planes[i] = {{0.0f, 1.0f, 0.0f}, 1.0e6f};
        grid.QueryFrustum(all);
        CameraDesc camera;

        decals.Draw(camera, all);
        std::vector<PlainVertex> vertices;
        std::vector<uint16_t> indices;
        PlainFill(terrain, live, vertices, indices);
        if (decals.GetDrawnCount() != kDecalCount || decals.GetDrawCalls() != kTypeCount ||
            vertices.size() != size_t(4 * kDecalCount)) {
            state.SkipWithError("the set does not draw every decal");
        } else {
            benchpair::RunPaired(
                state, "vs_loop", 0,
                [&] {
                    decals.Draw(camera, all);
                    benchmark::DoNotOptimize(decals.GetDrawCalls());
                },
                [&] {
                    PlainFill(terrain, live, vertices, indices);
                    benchmark::DoNotOptimize(vertices.data());
                    benchmark::DoNotOptimize(indices.data());
                });
            state.counters["draw_calls"] = double(decals.GetDrawCalls());
        }
        TerrainCullGridLink::Set(nullptr);
    }
    vxEndScene();
    vxDestroyDevice();
    FilePath::RemoveAlias("data", "decalbench");
    std::filesystem::remove_all(folder);
}

} // namespace

BENCHMARK(BM_DynamicDecalsDraw)->UseManualTime()->Unit(benchmark::kMicrosecond);
