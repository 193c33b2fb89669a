// A scenario's terrain folder TERR as the terrain editor reads it
// (TerrainEditor.h has the layout), then built into a render terrain
// (headless: no device objects) that answers the queries the simulation
// and the visuals make, rebuilds and culls its patches, and survives its
// own writer and reader with the same grid.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStream.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"
#include "Simulation/Terrain.h"
#include "Simulation/TerrainEditor.h"
#include "math/CameraDesc.h"
#include "math/Frustum.h"

namespace {

bool ReadTerrain(TerrainEditorImp& editor, RamStream& stream)
{
    try {
        ByteStreamAdapter adapter(stream);
        Chunky reader(adapter);
        editor.Load(reader);
        return true;
    } catch (const ByteStream::Exception&) {
        return false;
    } catch (const Chunky::Exception&) {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    Terrain terrain;
    TerrainEditorImp editor(terrain);
    RamStream input(data, size);
    if (!ReadTerrain(editor, input)) return 0;
    editor.BuildTerrain();

    // The queries, inside, on the edges and far outside the grid.
    const float w = terrain.GetWidth();
    const float d = terrain.GetDepth();
    const float points[][2] = {{0.0f, 0.0f}, {0.5f * w, 0.5f * d}, {-0.5f * w, -0.5f * d}, {3.0f * w, -2.0f * d}};
    for (const auto& p : points) {
        (void)terrain.GetHeight(p[0], p[1]);
        (void)terrain.GetSurfaceKind(p[0], p[1]);
        Math::Vector3f normal;
        terrain.GetNormal(normal, p[0], p[1]);
        for (int32_t layer = 0; layer < 3; ++layer) (void)terrain.GetTerrainType(p[0], p[1], layer);
    }
    TerrainRayResult hit;
    terrain.RayCast(hit, Math::Vector3f(-0.5f * w, 50.0f, -0.5f * d), Math::Vector3f(1.0f, -0.5f, 0.7f), true, true,
                    0.0f);
    CameraDesc camera;
    Frustum frustum;
    Frustum::FromScreenRect(frustum, camera, MathPrim::Rect2f(0.0f, 1.0f, 0.0f, 1.0f));
    terrain.UpdateVisibility(camera, frustum);
    if (terrain.GetDirtyCount() != 0) std::abort();

    // What was taken in must survive its own writer and reader.
    RamStream saved;
    {
        ByteStreamAdapter adapter(saved);
        Chunky writer(adapter);
        editor.Save(writer);
    }
    saved.Seek(0);
    Terrain again;
    TerrainEditorImp reread(again);
    if (!ReadTerrain(reread, saved)) std::abort();
    if (reread.GetGridWidth() != editor.GetGridWidth() || reread.GetGridHeight() != editor.GetGridHeight() ||
        reread.HasBorder() != editor.HasBorder() || reread.GetCellSize() != editor.GetCellSize())
        std::abort();
    return 0;
}
