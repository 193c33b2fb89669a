// A scenario's terrain chunks as the terrain editor reads them
// (TerrainEditor.h has the layout): the folder TERR alone, or inside the
// terrain holder's folder WSTC (v2001) followed by the rules' own
// impassability (the default rules store none). Then built into a render
// terrain (headless: no device objects) that answers the queries the
// simulation and the visuals make, rebuilds and culls its patches, paints
// every overlay, and survives its own writer and reader with the same grid.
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
#include "Simulation/WorldRules.h"
#include "math/CameraDesc.h"
#include "math/Frustum.h"

namespace {

bool ReadTerrain(TerrainEditorImp& editor, RamStream& stream)
{
    try {
        ByteStreamAdapter adapter(stream);
        Chunky reader(adapter);
        Chunky::ChunkHeader next;
        const bool wrapped = reader.PeekNextChunk(next) && next.GetID() == Chunky::MakeID("WSTC");
        if (wrapped) reader.ReadFolderChunk(Chunky::MakeID("WSTC"), 2001);
        editor.Load(reader);
        if (wrapped) {
            GetWorldRules().ReadImpassability(reader);
            reader.PopChunk();
        }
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

    // Every overlay over what was read, and an edit of each kind.
    editor.ShowOverlay(TerrainEditorImp::Overlay_Impassability);
    editor.ShowCurrentTerrainTypes();
    editor.ShowGridLines();
    uint32_t palette[256] = {};
    const TerrainEditorImp::Grid heights = editor.GetGrid(TerrainEditorImp::Grid_Height);
    editor.ShowOverlayMap(heights.data, heights.width, heights.height, palette);
    editor.MarkVertexChanged(1, 1, TerrainEditorImp::kChangedImpassability);
    editor.MarkVertexChanged(static_cast<int32_t>(heights.width) - 1, 0, TerrainEditorImp::kChangedHeights);
    editor.Rebuild();
    (void)editor.BuildMinimapImage();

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
