/*
 * Checks the render terrain end to end: how a height grid is cut into patches, how dirty patches
 * are rebuilt and culled, and what reaches the device as draw calls. Most tests follow one path:
 * MakeGrid builds the terrain, UpdateVisibility rebuilds what is dirty and culls against a
 * hand-made frustum, Draw issues the calls, and DrawnPatches maps the recorded draws back to
 * patches. The record of draws is shared and keeps growing, so a test clears it just before the
 * draw it wants to look at. Later tests cover baking to a texture, decals, the sun light, the cull
 * grid link and running without a device. The last fixture saves a scenario and loads it again to
 * see which kind of terrain the holder makes.
 */
#include "Simulation/Terrain.h"

#include "WorldFixture.h"

#include "Cross/RenderAnim/LightManager.h"
#include "Cross/RenderAnim/Texture.h"
#include "Cross/RenderAnim/tests/RenderTestDevice.h"
#include "TerrainDeviceFixture.h"
#include "Cross/Vantix/Common/MemoryVertexSet.h"
#include "Engine/Util/StatGraph.h"
#include "Simulation/CullGrid.h"
#include "Simulation/DynamicDecals.h"
#include "Simulation/StaticDecals.h"
#include "Simulation/TerrainCullGridLink.h"
#include "Simulation/TerrainEditor.h"
#include "Simulation/TerrainHolder.h"
#include "Simulation/TerrainMesh.h"
#include "math/CameraDesc.h"
#include "math/Frustum.h"
#include "math/Matrix22f.h"
#include "simvis/SimVis.h"
#include "Simulation/tests/DecalTestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace terrain_render_test {

// A frustum whose only working plane keeps x >= cut; the other four face up
// from far below and pass everything.
Frustum CutAtX(float cut)
{
    Frustum f;
    // The offset is the negated cut, because a point is kept when normal · p + offset is not
    // negative. With a cut of -1 the offset is 1, so x = -2 gives -1 and is rejected, while x = 0
    // gives 1 and is kept.
    f.planes[0] = {{1.0f, 0.0f, 0.0f}, -cut};
    for (int i = 1; i < 5; ++i) f.planes[i] = {{0.0f, 1.0f, 0.0f}, 1.0e6f};
    return f;
}

// Puts the one working plane a million units to the left, far outside the grids used here, so
// nothing is rejected.
Frustum Everything()
{
    return CutAtX(-1.0e6f);
}

// P = 2 over a 9 x 9 grid of unit cells: 4 x 4 patches, x and z from -4 to 4.
void MakeGrid(Terrain& terrain, bool border = false, uint32_t patchSize = 2, int32_t gridSize = 9,
              float cellSize = 1.0f)
{
    // The settings come first and CreateGrid last, so the grid is built from all of them. Grid
    // sizes count vertices, not cells: the default 9 gives 8 cells, which at 2 cells a patch makes
    // 4 patches a side.
    terrain.SetPatchSize(patchSize);
    terrain.SetCellSize(cellSize);
    terrain.SetGridSize(gridSize, gridSize);
    terrain.SetBorder(border);
    terrain.CreateGrid();
}

// Returns the newest value of a statistics channel, or -1 when the channel is unknown or has no
// samples yet. The values the tests expect are zero or more, so a channel that was not written
// cannot pass for a real reading.
float LastSample(const char* channel)
{
    const StatGraph::Channel* c = StatGraph::ChannelGet(StatGraph::ChannelFind(channel));
    if (!c || c->samples.empty()) return -1.0f;
    // The samples form a ring, and the newest one sits just before the oldest. With 4 samples and
    // the oldest at 1, (1 + 4 - 1) % 4 gives slot 0; with the oldest at 0 it gives slot 3.
    const size_t newest = (c->oldest + c->samples.size() - 1) % c->samples.size();
    return c->samples[newest];
}

// The patches whose meshes were drawn, as (column, row) pairs.
std::set<std::pair<uint32_t, uint32_t>> DrawnPatches(const Terrain& terrain)
{
    // A patch is recognised by the address of its vertex set, since the index list is shared
    // between patches. Draws that match no patch, such as decals, are passed over, and a patch
    // drawn in several passes appears once because this is a set. The order of the draws is lost.
    std::set<std::pair<uint32_t, uint32_t>> drawn;
    for (const rendertest::DrawRecord& d : rendertest::Draws()) {
        for (uint32_t r = 0; r < terrain.GetPatchGridHeight(); ++r)
            for (uint32_t c = 0; c < terrain.GetPatchGridWidth(); ++c) {
                // A patch may have no mesh yet, since meshes are made on demand, so the pointer is
                // tested before use.
                const TerrainMesh* mesh = terrain.GetPatchMesh(c, r);
                if (mesh && d.vertexSet == mesh->GetVertexSet()) drawn.insert({c, r});
            }
    }
    return drawn;
}

using TerrainRender = terraintest::TerrainDeviceTest;

// Runs the same 129 x 129 map with and without a border. The playable layout must stay at 8 x 8
// patches while the drawn grid grows to 16 x 16, which moves the first vertex from x = -128 to x =
// -256.
TEST_F(TerrainRender, GridSizesPatchesAndPlacesThemAroundTheOrigin)
{
    struct Case {
        const char* name;
        bool border;
        uint32_t gridW; // per-patch grid, a side
        float firstX;   // x of patch (0, 0)'s first vertex
        // The expected counts fit levels that halve down to a 2 x 2 top: 8, 4, 2 makes three and
        // 16, 8, 4, 2 makes four.
        uint32_t treeLevels;
    };
    // 129 x 129 vertices, P = 16, cell size 2: 8 x 8 playable patches.
    const Case cases[] = {
        {"without border", false, 8, -4 * 16 * 2.0f, 3},
        {"with border the per-patch grid doubles", true, 16, -8 * 16 * 2.0f, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Terrain terrain;
        MakeGrid(terrain, c.border, 16, 129, 2.0f);
        EXPECT_EQ(terrain.GetPatchLayout().patchColumns, 8u);
        EXPECT_EQ(terrain.GetPatchLayout().patchRows, 8u);
        // 16 x 16 cells at two triangles each.
        EXPECT_EQ(terrain.GetTrianglesPerPatch(), 512u);
        ASSERT_EQ(terrain.GetPatchGridWidth(), c.gridW);
        ASSERT_EQ(terrain.GetPatchGridHeight(), c.gridW);
        EXPECT_EQ(terrain.GetDirtyCount(), c.gridW * c.gridW);
        EXPECT_EQ(terrain.GetBoundsTree().GetLevelCount(), c.treeLevels);
        ASSERT_EQ(terrain.GetBoundsTree().GetLevel(0)->width, c.gridW);
        EXPECT_EQ(TerrainMesh::GetMaxLevel(), 0);

        // Asking for the vertex set is enough to get one, even though the patch is still dirty and
        // has not been rebuilt.
        vx::VertexSet* set = terrain.GetPatchVertexSet(0, 0);
        ASSERT_NE(set, nullptr);
        // 16 cells need 17 vertices a side. Neighbouring patches each hold their own copy of the
        // edge they share.
        EXPECT_EQ(set->GetCount(), 17 * 17);
        // A new grid starts with its patches dirty, so the rebuild has to come before the
        // positions are read back.
        terrain.RebuildDirtyPatches();
        EXPECT_EQ(terrain.GetDirtyCount(), 0u);
        std::vector<Math::Vector3f> positions(17 * 17);
        ASSERT_TRUE(vx::VertexSet::GetAttributeData(set, 0, positions.data(), 0, 17 * 17));
        EXPECT_FLOAT_EQ(positions[0].x, c.firstX);
        EXPECT_FLOAT_EQ(positions[0].z, c.firstX);
        // Vertex 16 ends the first row: 16 cells of size 2 lie between it and vertex 0.
        EXPECT_FLOAT_EQ(positions[16].x - positions[0].x, 32.0f);
    }
}

// Checks the order of the one index list that the patches share. Both the winding and the place of
// a cell in the list are fixed here, so a change in either shows up.
TEST_F(TerrainRender, SharedTriangleListFollowsThePatchCells)
{
    Terrain terrain;
    MakeGrid(terrain);
    vx::PrimSet* list = terrain.GetPatchIndexSet();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetPrimitiveType(), 3);
    // 2 x 2 cells, two triangles a cell, three indices a triangle.
    ASSERT_EQ(list->GetIndexCount(), 24);
    uint16_t indices[24];
    list->GetIndices(0, 24, indices);
    // Cell (1, 0) of a 2 x 2 patch: e = 1.
    const uint16_t cell10[6] = {1, 4, 5, 1, 5, 2};
    // Cells follow each other row by row with six indices each, so cell (1, 0) starts at 6.
    // Vertices run three to a row, so from the corner e the cell is split into (e, e + 3, e + 4)
    // and (e, e + 4, e + 1).
    for (int k = 0; k < 6; ++k) EXPECT_EQ(indices[6 + k], cell10[k]) << k;
    // Cell (row 1, column 1): e = 4.
    const uint16_t cell11[6] = {4, 7, 8, 4, 8, 5};
    // This is the fourth cell, hence the start at 3 * 6 = 18. With e = 4 the same pattern gives 4,
    // 7, 8 and 4, 8, 5.
    for (int k = 0; k < 6; ++k) EXPECT_EQ(indices[18 + k], cell11[k]) << k;
}

TEST_F(TerrainRender, DirtyPatchesAreCountedOnceAndRebuiltOnce)
{
    Terrain terrain;
    MakeGrid(terrain);
    const CameraDesc camera;
    // The visibility update also rebuilds: the 16 patches that CreateGrid left dirty are clean
    // after it and have meshes.
    terrain.UpdateVisibility(camera, Everything());
    EXPECT_EQ(terrain.GetDirtyCount(), 0u);
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < 4; ++c) EXPECT_NE(terrain.GetPatchMesh(c, r), nullptr);

    // The count goes up only when a clean patch turns dirty, so marking the same patch twice
    // leaves it at 1.
    terrain.MarkPatchDirty(2, 1);
    terrain.MarkPatchDirty(2, 1);
    terrain.MarkPatchDirty(9, 9); // outside: ignored
    EXPECT_EQ(terrain.GetDirtyCount(), 1u);
    EXPECT_TRUE(terrain.IsPatchDirty(2, 1));

    // One patch is dirty already, so the result must be 16 and not 17.
    terrain.MarkAllPatchesDirty();
    EXPECT_EQ(terrain.GetDirtyCount(), 16u);
    TerrainMesh* kept = terrain.GetPatchMesh(3, 3);
    terrain.UpdateVisibility(camera, Everything());
    EXPECT_EQ(terrain.GetDirtyCount(), 0u);
    EXPECT_FALSE(terrain.IsPatchDirty(2, 1));
    EXPECT_EQ(terrain.GetPatchMesh(3, 3), kept) << "a rebuild keeps the patch's mesh";

    // A new grid starts over: new meshes on demand, every patch dirty.
    MakeGrid(terrain, false, 4);
    // The map still has 8 cells a side. At 4 cells a patch that makes 2 x 2 patches, which is also
    // the new dirty count.
    EXPECT_EQ(terrain.GetPatchGridWidth(), 2u);
    EXPECT_EQ(terrain.GetDirtyCount(), 4u);
    // GetPatchMesh only reports what exists; unlike a request for the vertex set, it does not make
    // the mesh.
    EXPECT_EQ(terrain.GetPatchMesh(0, 0), nullptr);
}

TEST_F(TerrainRender, HeightEditReachesMeshVerticesAndCulling)
{
    Terrain terrain;
    MakeGrid(terrain);
    const CameraDesc camera;
    // Builds the flat meshes and bounds first, so the later checks can tell an old box from a
    // refreshed one.
    terrain.UpdateVisibility(camera, Everything());

    // Raise the cells of patch (1, 0) (columns 2..4, rows 0..2) to 30.
    for (uint32_t row = 0; row <= 2; ++row)
        for (uint32_t column = 2; column <= 4; ++column) terrain.SetHeightAt(column, row, 30.0f);
    // Before marking, the tree still has the flat patch.
    EXPECT_FLOAT_EQ(terrain.GetBoundsTree().GetLevel(0)->At(1, 0).box.extents.y, 0.0f);
    // Writing heights does not mark anything, so the caller has to. Only this patch is marked
    // although its edge vertices also belong to its neighbours. Their boxes therefore stay flat,
    // which is why a single patch passes the frustum below.
    terrain.MarkPatchDirty(1, 0);

    // Only things above y = 20 are seen: the raised patch alone.
    Frustum high;
    // Here the plane faces up and the offset is -20, so a flat patch at y = 0 gives -20 and is
    // rejected, while the raised one at 30 gives 10.
    high.planes[0] = {{0.0f, 1.0f, 0.0f}, -20.0f};
    for (int i = 1; i < 5; ++i) high.planes[i] = {{0.0f, 1.0f, 0.0f}, 1.0e6f};
    // The rebuild must run before the culling within this one call; culling against the old flat
    // box would hide the raised patch.
    terrain.UpdateVisibility(camera, high);
    const PatchBoundsNode& leaf = terrain.GetBoundsTree().GetLevel(0)->At(1, 0);
    ASSERT_TRUE(leaf.hasBounds);
    // Centre plus extent is the top of the box. The extent alone would not do, because nine
    // vertices at the same height give a box with no thickness.
    EXPECT_FLOAT_EQ(leaf.box.centre.y + leaf.box.extents.y, 30.0f);
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(terrain.IsPatchVisible(c, r), c == 1 && r == 0) << c << "," << r;

    // The patch's own vertex set follows too.
    std::vector<Math::Vector3f> positions(9);
    ASSERT_TRUE(vx::VertexSet::GetAttributeData(terrain.GetPatchVertexSet(1, 0), 0, positions.data(), 0, 9));
    for (const Math::Vector3f& p : positions) EXPECT_FLOAT_EQ(p.y, 30.0f);
}

// A decal is filled from the height array and must match the patch below it vertex for vertex, or
// it would sink into the ground or float above it.
TEST_F(TerrainRender, DecalVerticesLieOnThePatchesTheyCover)
{
    for (bool border : {false, true}) {
        SCOPED_TRACE(border ? "bordered" : "plain");
        Terrain terrain;
        MakeGrid(terrain, border);
        // The heights differ along both axes, by 1 a column and 3 a row, so swapped axes or an
        // offset of one cell would change the result. A flat map would hide both.
        for (uint32_t r = 0; r < terrain.GetArrayHeight(); ++r)
            for (uint32_t c = 0; c < terrain.GetArrayWidth(); ++c) terrain.SetHeightAt(c, r, float(c + 3 * r));
        terrain.RebuildDirtyPatches();
        // Cells 2..3 by 2..3 are patch (1, 1): its 3 x 3 vertices.
        const uint32_t format = Terrain::kPatchVertexFormat;
        vx::MemoryVertexSet decal;
        ASSERT_TRUE(decal.Create(&format, 9, 0));
        // The cell ranges include both ends: cells 2 to 3 span vertices 2 to 4, hence 3 x 3 = 9.
        // Cells and patches are both counted from the corner of the whole array, so the same
        // numbers name patch (1, 1) with and without a border.
        ASSERT_TRUE(terrain.FillDecalVertices(decal, 2, 3, 2, 3, Math::Matrix22f(), 0.0f, 0.0f, false));
        std::vector<Math::Vector3f> onPatch(9), onDecal(9);
        ASSERT_TRUE(vx::VertexSet::GetAttributeData(terrain.GetPatchVertexSet(1, 1), 0, onPatch.data(), 0, 9));
        ASSERT_TRUE(vx::VertexSet::GetAttributeData(&decal, 0, onDecal.data(), 0, 9));
        EXPECT_EQ(onDecal, onPatch);
        // A rectangle off the height array writes nothing.
        EXPECT_FALSE(terrain.FillDecalVertices(decal, 0, int32_t(terrain.GetArrayWidth()), 0, 0, Math::Matrix22f(),
                                               0.0f, 0.0f, false));
    }
}

TEST_F(TerrainRender, CullingDecidesWhichPatchesDraw)
{
    Terrain terrain;
    MakeGrid(terrain);
    const CameraDesc camera;
    // Column 0 spans x -4..-2, column 1 -2..0: a cut at -1 leaves column 0
    // out, rejected patch by patch under top nodes that reach past the cut.
    const Frustum frustum = CutAtX(-1.0f);
    terrain.UpdateVisibility(camera, frustum);
    // Column 0 has four patches. Column 1 straddles the cut and stays, because a box is dropped
    // only when it lies wholly outside.
    EXPECT_EQ(terrain.GetCulledCount(), 4u);
    // The channel records triangles, not patches: each patch has 2 x 2 cells of two triangles, so
    // 4 patches make 32.
    EXPECT_FLOAT_EQ(LastSample(Terrain::kCulledChannel), 4.0f * 8.0f);

    rendertest::Draws().clear();
    terrain.Draw(camera, frustum, false);
    std::set<std::pair<uint32_t, uint32_t>> expected;
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 1; c < 4; ++c) expected.insert({c, r});
    EXPECT_EQ(DrawnPatches(terrain), expected);
    for (const rendertest::DrawRecord& d : rendertest::Draws()) {
        // Without the lighting pass or decals, each draw must use the shared index list and the
        // ground shader.
        EXPECT_EQ(d.primSet, terrain.GetPatchIndexSet());
        EXPECT_EQ(d.shader, TerrainMesh::GetGroundShader());
    }
    // The shader mode is static and so shared between meshes. Draw has to put it back, or the next
    // user would inherit it.
    EXPECT_EQ(TerrainMesh::GetShaderMode(), TerrainMesh::kShaderModeNone);

    // A cut past a whole top node clears it without counting.
    terrain.UpdateVisibility(camera, CutAtX(0.5f));
    // The count covers patches that were tested and rejected one by one. It is not the number of
    // hidden patches: eight are hidden here and the count is 0.
    EXPECT_EQ(terrain.GetCulledCount(), 0u) << "columns 0 and 1 go with their top nodes";
    EXPECT_FLOAT_EQ(LastSample(Terrain::kCulledChannel), 0.0f);
    EXPECT_FALSE(terrain.IsPatchVisible(0, 0));
    EXPECT_FALSE(terrain.IsPatchVisible(1, 0));
    EXPECT_TRUE(terrain.IsPatchVisible(2, 0));

    // Culling off draws every patch; drawing off draws none.
    rendertest::Draws().clear();
    // No new visibility update follows, so the flags still hide columns 0 and 1. All 16 patches
    // must be drawn regardless, which shows that the switch is looked at when drawing.
    terrain.SetCullingEnabled(false);
    terrain.Draw(camera, frustum, false);
    EXPECT_EQ(DrawnPatches(terrain).size(), 16u);
    rendertest::Draws().clear();
    terrain.SetDrawEnabled(false);
    terrain.Draw(camera, frustum, false);
    EXPECT_TRUE(rendertest::Draws().empty());
}

TEST_F(TerrainRender, AGridOnePatchWideIsCulledPatchByPatch)
{
    // 1 x 4 patches, x from -1 to 1, z from -4 to 4: a bounds tree without
    // levels.
    Terrain terrain;
    // 3 x 9 vertices are 2 x 8 cells, which gives one patch across and four down. MakeGrid makes
    // square grids only, so the steps are written out.
    terrain.SetPatchSize(2);
    terrain.SetCellSize(1.0f);
    terrain.SetGridSize(3, 9);
    terrain.CreateGrid();
    ASSERT_EQ(terrain.GetPatchGridWidth(), 1u);
    ASSERT_EQ(terrain.GetPatchGridHeight(), 4u);
    ASSERT_EQ(terrain.GetBoundsTree().GetLevelCount(), 0u);

    // Only z >= -1 is in view: row 0 (z -4..-2) goes, counted.
    Frustum frustum = Everything();
    // Keeps z + 1 >= 0. Row 0 ends at z = -2 and gives -1, so it goes; row 1 reaches z = 0 and
    // straddles the plane, so it stays.
    frustum.planes[0] = {{0.0f, 0.0f, 1.0f}, 1.0f};
    const CameraDesc camera;
    terrain.UpdateVisibility(camera, frustum);
    EXPECT_EQ(terrain.GetCulledCount(), 1u);
    // One rejected patch of eight triangles.
    EXPECT_FLOAT_EQ(LastSample(Terrain::kCulledChannel), 8.0f);
    rendertest::Draws().clear();
    terrain.Draw(camera, frustum, false);
    const std::set<std::pair<uint32_t, uint32_t>> expected = {{0, 1}, {0, 2}, {0, 3}};
    EXPECT_EQ(DrawnPatches(terrain), expected);
}

// A render terrain whose lighting textures cannot be made.
class NoLightingTerrain : public Terrain {
protected:
    bool CreateLightingTextures() override { return false; }
};

TEST_F(TerrainRender, FailedLightingTexturesStillCullAndDrawTheGround)
{
    NoLightingTerrain terrain;
    // The two grids differ in size, so a bounds tree left over from the first would show up below
    // as a width of 2 instead of 4.
    MakeGrid(terrain, false, 2, 5); // a 2 x 2 grid first
    MakeGrid(terrain);              // then 4 x 4, failing the same way
    ASSERT_NE(terrain.GetBoundsTree().GetLevel(0), nullptr);
    ASSERT_EQ(terrain.GetBoundsTree().GetLevel(0)->width, 4u);
    ASSERT_EQ(terrain.GetBoundsTree().GetLevel(0)->height, 4u);
    const CameraDesc camera;
    terrain.UpdateVisibility(camera, Everything());
    rendertest::Draws().clear();
    terrain.Draw(camera, Everything(), false);
    EXPECT_EQ(DrawnPatches(terrain).size(), 16u);
}

// The bake draws with its own target, view and switches, and must leave the device and the terrain
// as it found them. Values that differ from the defaults are set first, so merely resetting to
// defaults would not pass.
TEST_F(TerrainRender, RenderToTextureRestoresWhatItChanged)
{
    Terrain terrain;
    MakeGrid(terrain);
    const CameraDesc camera;
    // Nothing visible before the bake: the bake must not depend on it.
    terrain.UpdateVisibility(camera, CutAtX(100.0f));

    vx::Texture* target = vxCreateTexture();
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(target->Create(0, 64, 64, false, 0, true));

    // Device states away from their defaults.
    vxSetDepthWrite(true);
    vxSetDepthFunc(2);
    vxSetDepthBuffer(1);
    const float viewport[4] = {0.1f, 0.9f, 0.2f, 0.8f};
    vxSetViewport(viewport);
    vxSetCullMode(1);
    vxEnableFog(true);
    vx::FogDesc fog;
    fog.mode = 1;
    fog.start = 5.0f;
    fog.end = 9.0f;
    fog.colour = 0xFF102030u;
    vxSetFog(&fog);
    // The scales differ from one another and the other matrix has a distinct offset on each axis,
    // so exchanged matrices or entries are noticed.
    const float projection[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1};
    const float modelView[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    vxLoadMatrix(0, projection);
    vxLoadMatrix(1, modelView);
    // Terrain switches too.
    terrain.SetCullingEnabled(true);
    terrain.SetDetailEnabled(true);
    terrain.SetLodEnabled(true);
    terrain.SetDecalsVisible(false);
    terrain.SetSunColour(0xFF123456u);

    // The second round starts from the state the first one left, so it also depends on that state
    // having been restored.
    for (bool withLighting : {false, true}) {
        SCOPED_TRACE(withLighting ? "with lighting" : "without lighting");
        rendertest::Draws().clear();
        std::unique_ptr<Texture> baked =
            terrain.RenderToTexture(target, 64, 32, 16, 8.0f, 8.0f, 0.0f, 0.0f, withLighting);
        ASSERT_NE(baked, nullptr);
        // The result has the requested 32 x 16 size, not the 64 x 64 of the target: it is a
        // separate texture, owned by the returned pointer.
        EXPECT_EQ(baked->GetDeviceTexture()->GetWidth(), 32);
        EXPECT_EQ(baked->GetDeviceTexture()->GetHeight(), 16);
        // Every patch of the rectangle was drawn, with the bake's own view.
        EXPECT_EQ(DrawnPatches(terrain).size(), 16u);
        ASSERT_FALSE(rendertest::Draws().empty());
        // 0.25 is 2 / 8, the scale that takes the baked width of 8 units to a range of 2. Entry 9
        // is the share of z in the output y, so the ground's z runs up the picture with its sign
        // turned. The caller's matrix has 1 and 0 in these places.
        EXPECT_FLOAT_EQ(rendertest::Draws()[0].modelView[0], 0.25f);
        EXPECT_FLOAT_EQ(rendertest::Draws()[0].modelView[9], -0.25f);

        EXPECT_TRUE(vxGetDepthWrite());
        EXPECT_EQ(vxGetDepthFunc(), 2);
        EXPECT_EQ(vxGetDepthBuffer(), 1);
        // No target was set before the bake, so null is the state to return to.
        EXPECT_EQ(vxGetRenderTarget(), nullptr);
        float v[4];
        vxGetViewport(v);
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(v[i], viewport[i]);
        EXPECT_EQ(vxGetCullMode(), 1);
        EXPECT_TRUE(vxIsFogEnabled());
        vx::FogDesc after;
        vxGetFog(&after);
        EXPECT_EQ(after.colour, fog.colour);
        EXPECT_FLOAT_EQ(after.start, fog.start);
        float m[16];
        vxGetMatrix(0, m);
        for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m[i], projection[i]) << i;
        vxGetMatrix(1, m);
        for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m[i], modelView[i]) << i;
        EXPECT_TRUE(vxIsInScene()) << "the bake's scene nests in ours";

        EXPECT_TRUE(terrain.IsCullingEnabled());
        EXPECT_TRUE(terrain.IsDetailEnabled());
        EXPECT_TRUE(terrain.IsLodEnabled());
        EXPECT_FALSE(terrain.AreDecalsVisible());
        EXPECT_EQ(terrain.GetSunColour(), 0xFF123456u);
    }
    // The test made the target itself and has to give it back; the baked textures went with their
    // own pointers.
    target->Release();
}

TEST_F(TerrainRender, SwitchesAndLodFade)
{
    Terrain terrain;
    MakeGrid(terrain, false, 16, 129, 2.0f);
    // The rebuild request and the decaled flag are static, shared between terrains, so a request
    // left by MakeGrid or an earlier test is cleared before anything is checked.
    Terrain::ClearTextureRebuild();
    EXPECT_FALSE(Terrain::IsDecaledTexture());

    EXPECT_TRUE(terrain.IsFogOfWarRefreshRequested());
    EXPECT_FALSE(terrain.IsFogOfWarOff());

    terrain.SetLodEnabled(true);
    EXPECT_TRUE(terrain.IsLodEnabled());
    EXPECT_TRUE(Terrain::IsDecaledTexture());
    EXPECT_TRUE(Terrain::IsTextureRebuildRequested());
    // The fade ends one patch diagonal short of the LOD distance. A patch is 16 * 2 = 32 units a
    // side, so its diagonal is 45.254834, and 200 less that is 154.745166.
    EXPECT_NEAR(terrain.GetLodFadeEnd(), 154.745166f, 1e-3f);
    EXPECT_FLOAT_EQ(terrain.GetLodFadeLength(), 70.0f);
    Terrain::ClearTextureRebuild();
    // Switching on what is already on must not request another rebuild.
    terrain.SetLodEnabled(true);
    EXPECT_FALSE(Terrain::IsTextureRebuildRequested()) << "no change, no rebuild";

    // The square root of 1000 is about 31.6, less than the diagonal of 45.25. The difference would
    // be negative, so the fade end is held at 0, and the length goes to 0 with it.
    terrain.SetLodDistance(std::sqrt(1000.0f), 123.0f);
    EXPECT_FLOAT_EQ(terrain.GetLodFadeEnd(), 0.0f);
    EXPECT_FLOAT_EQ(terrain.GetLodFadeLength(), 0.0f);

    // The switch hands the static decals their fade, worked out from the
    // LOD distance at the time of the call.
    struct FadeCase {
        float lodDistance;
        bool on;
        float end, length; // when on
    };
    // The lengths fit half the fade end with a limit of 70: 154.7 / 2 would be 77.4 and becomes
    // 70, while 145.254834 ends at 100 and gives 50.
    const FadeCase fades[] = {{200.0f, true, 154.745166f, 70.0f},
                              {200.0f, false, 0.0f, 0.0f},
                              {std::sqrt(1000.0f), true, 0.0f, 0.0f},
                              {145.254834f, true, 100.0f, 50.0f}};
    StaticDecals& decals = terrain.GetStaticDecals();
    for (const FadeCase& f : fades) {
        SCOPED_TRACE(testing::Message() << f.lodDistance << (f.on ? " on" : " off"));
        terrain.SetLodDistance(f.lodDistance, 0.0f);
        // The distance has to be set before this call, since the decals get their fade here. The
        // last two rows both switch on, so a call that leaves the switch unchanged must still pass
        // on the new fade.
        terrain.SetLodEnabled(f.on);
        EXPECT_EQ(decals.GetDistanceFade(), f.on);
        // With the switch off, the end and length in the row mean nothing and are not compared.
        if (!f.on) continue;
        EXPECT_NEAR(decals.GetFadeEnd(), f.end, 1e-3f);
        EXPECT_NEAR(decals.GetFadeLength(), f.length, 1e-3f);
    }
    // The last row must leave the fade on, otherwise the checks after the new grid would pass
    // without anything having been dropped.
    ASSERT_TRUE(decals.GetDistanceFade());

    // A new grid drops the decaled textures and the fade, and asks for a
    // rebuild.
    MakeGrid(terrain, false, 16, 129, 2.0f);
    EXPECT_FALSE(terrain.IsLodEnabled());
    EXPECT_FALSE(decals.GetDistanceFade());
    EXPECT_FALSE(Terrain::IsDecaledTexture());
    EXPECT_TRUE(Terrain::IsTextureRebuildRequested());
    Terrain::ClearTextureRebuild();

    // Values outside 0 to 255 are held at the nearest end. Cutting them down to a byte would give
    // 44 for 300 and 252 for -4.
    terrain.SetShadowDarkness(300);
    EXPECT_EQ(terrain.GetShadowDarkness(), 255);
    terrain.SetShadowDarkness(-4);
    EXPECT_EQ(terrain.GetShadowDarkness(), 0);
}

// A terrain of 4 x 4 patches (x and z from -4 to 4) with one static and
// one dynamic decal at the origin, filed in a cull grid that sees all.
class TerrainDecalRender : public terraintest::TerrainDeviceTest {
protected:
    void SetUp() override
    {
        terraintest::TerrainDeviceTest::SetUp();
        // The image files must be in place before the decals ask for their textures by name.
        m_folder.WriteBytes("art/decals/scorch.tga", decaltest::TgaBytes(8, 4, 0x80));
        m_folder.WriteBytes("art/decals/blood.tga", decaltest::TgaBytes(4, 4, 0x80));
        // The link is set before the terrain is made, because creating a grid also sizes the cull
        // grid registered here.
        TerrainCullGridLink::Set(&m_grid);
        m_terrain = std::make_unique<Terrain>();
        MakeGrid(*m_terrain);
        StaticDecals& decals = m_terrain->GetStaticDecals();
        ASSERT_NE(decals.CreateStoredDecal(decals.AddTexture("scorch"), 1, 0.0f, 0.0f, 0.25f, 0.0f), nullptr);
        decals.RefitAll();
        DynamicDecals& dynamic = m_terrain->GetDynamicDecals();
        DynamicDecal* blood = dynamic.CreateDecal(dynamic.GetType("blood"), 0.0f, 0.0f, 0.5f, 0.0f);
        ASSERT_NE(blood, nullptr);
        blood->Start();
        // The query comes after both decals have been filed, so that it finds them.
        m_grid.QueryFrustum(Everything());
    }
    void TearDown() override
    {
        // The terrain and its decals go first, while the cull grid they are filed in and the
        // device are still there. The base fixture is torn down last.
        m_terrain.reset();
        TerrainCullGridLink::Set(nullptr);
        terraintest::TerrainDeviceTest::TearDown();
    }
    // The draws of the static and the dynamic decals (not the patches').
    std::vector<rendertest::DrawRecord> DecalDraws() const
    {
        std::vector<rendertest::DrawRecord> draws;
        // The lighting pass draws patches with the same shared index list, so this test leaves it
        // out along with the ground.
        for (const rendertest::DrawRecord& d : rendertest::Draws())
            if (d.primSet != m_terrain->GetPatchIndexSet()) draws.push_back(d);
        return draws;
    }

    decaltest::DataFolder m_folder{"terraindecals"};
    CullGrid m_grid;
    std::unique_ptr<Terrain> m_terrain;
};

TEST_F(TerrainDecalRender, DecalsDrawOverTheGroundBeforeTheLightingPass)
{
    const CameraDesc camera;
    m_terrain->UpdateVisibility(camera, Everything());
    // The static decals to draw are collected in a step of their own, which has to come before
    // Draw. The dynamic decal relies on the frustum query made in SetUp.
    m_terrain->GetStaticDecals().CollectVisible(camera, Everything(), 0.0f);
    rendertest::Draws().clear();
    m_terrain->Draw(camera, Everything(), true);

    // Ground, then both decals, then the lighting that multiplies over them.
    std::vector<char> passes;
    for (const rendertest::DrawRecord& d : rendertest::Draws()) {
        const char pass = d.primSet != m_terrain->GetPatchIndexSet()   ? 'd'
                          : d.shader == m_terrain->GetOverlayShader()  ? 'l'
                          : d.shader == TerrainMesh::GetGroundShader() ? 'g'
                                                                       : '?';
        // Repeats of the same pass are folded into one letter, so sixteen ground draws give a
        // single g. Passes that alternate would still show, for example as gdgdl, and a patch
        // drawn with an unexpected shader appears as a question mark.
        if (passes.empty() || passes.back() != pass) passes.push_back(pass);
    }
    EXPECT_EQ(std::string(passes.begin(), passes.end()), "gdl");
    EXPECT_EQ(DecalDraws().size(), 2u);
}

TEST_F(TerrainDecalRender, RenderToTextureDrawsEveryDecalThroughItsOwnProjection)
{
    // A fade that ends 50 m out: the bake's eye, 90 m above the decals,
    // would lose them.
    m_terrain->SetLodDistance(50.0f + std::sqrt(2.0f) * 2.0f, 0.0f);
    // Switched on after the distance is set, because this call works out the fade: 50 plus the
    // diagonal of a 2 x 2 patch, less that same diagonal, leaves 50.
    m_terrain->SetLodEnabled(true);
    // Hides the decals for normal drawing. The bake has to draw them all the same and then hide
    // them again.
    m_terrain->SetDecalsVisible(false);
    StaticDecals& decals = m_terrain->GetStaticDecals();
    ASSERT_NEAR(decals.GetFadeEnd(), 50.0f, 1e-3f);

    vx::Texture* target = vxCreateTexture();
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(target->Create(0, 64, 64, false, 0, true));
    for (bool withLighting : {false, true}) {
        SCOPED_TRACE(withLighting ? "with lighting" : "without lighting");
        rendertest::Draws().clear();
        // The baked texture is dropped at the end of this statement; only the recorded draws and
        // the restored state matter here.
        ASSERT_NE(m_terrain->RenderToTexture(target, 64, 32, 16, 8.0f, 8.0f, 0.0f, 0.0f, withLighting), nullptr);
        const std::vector<rendertest::DrawRecord> draws = DecalDraws();
        ASSERT_EQ(draws.size(), 2u) << "the static and the dynamic decal";
        for (const rendertest::DrawRecord& d : draws) {
            // The same scales as the ground gets in a bake of this size, so the decals land on the
            // right spot of the picture.
            EXPECT_FLOAT_EQ(d.modelView[0], 0.25f);
            EXPECT_FLOAT_EQ(d.modelView[9], -0.25f);
        }

        EXPECT_FALSE(m_terrain->AreDecalsVisible());
        EXPECT_TRUE(decals.GetDistanceFade());
        EXPECT_NEAR(decals.GetFadeEnd(), 50.0f, 1e-3f);
        // Both decal sets must be back in the camera pass after the bake, or later frames would go
        // on treating them as part of a bake.
        EXPECT_TRUE(decals.GetCameraPass());
        EXPECT_TRUE(m_terrain->GetDynamicDecals().GetCameraPass());
    }
    target->Release();
}

TEST(TerrainFogOfWar, OnlyAChangeRequestsARefresh)
{
    // A fresh terrain asks for its first fog-of-war update.
    Terrain terrain;
    // Fog of war is not off on a fresh terrain, so this first call changes nothing; the next one
    // does.
    terrain.SetFogOfWarOff(false);
    EXPECT_FALSE(terrain.IsFogOfWarOff());
    terrain.SetFogOfWarOff(true);
    EXPECT_TRUE(terrain.IsFogOfWarOff());
    EXPECT_TRUE(terrain.IsFogOfWarRefreshRequested());
    // Through the height map's interface, as the game calls it.
    TerrainHM& heights = terrain;
    // The switch is on at this point, so the call through the base class makes a real change that
    // can be read back.
    heights.SetFogOfWarOff(false);
    EXPECT_FALSE(heights.IsFogOfWarOff());
}

TEST(TerrainDetail, PatchDetailFollowsTheMap)
{
    Terrain terrain;
    MakeGrid(terrain);
    auto make = [] { return std::make_unique<Texture>(); };
    auto first = make();
    // The terrain takes ownership of the texture, so a plain pointer is kept to compare addresses.
    Texture* firstRaw = first.get();
    terrain.SetDetailTexture(7, std::move(first));
    // The patch is given an id, which is looked up in the terrain's map of detail textures.
    terrain.SetPatchDetailTexture(1, 1, 7);
    EXPECT_EQ(terrain.GetPatchDetailTexture(1, 1), firstRaw);
    terrain.SetPatchDetailTexture(1, 1, 8); // not in the map: unchanged
    EXPECT_EQ(terrain.GetPatchDetailTexture(1, 1), firstRaw);

    // Replacing the id's texture moves the patch to the new one; erasing it
    // leaves no patch pointing at a freed texture.
    auto second = make();
    // The second texture is made while the first still exists, so their addresses must differ and
    // the comparison below cannot succeed by chance.
    Texture* secondRaw = second.get();
    terrain.SetDetailTexture(7, std::move(second));
    EXPECT_EQ(terrain.GetPatchDetailTexture(1, 1), secondRaw);
    terrain.SetDetailTexture(7, nullptr);
    EXPECT_EQ(terrain.GetPatchDetailTexture(1, 1), nullptr);
}

TEST(TerrainSun, IsTheKeyLightWhileTheTerrainLives)
{
    // The manager has to exist before the terrain, which registers its sun there under a fixed
    // name.
    LightManager::Create(4);
    // Declared outside the inner block so that the id can still be tried after the terrain is
    // gone.
    uint32_t id = LightManager::kInvalidId;
    {
        Terrain terrain;
        LightManager& lights = *LightManager::Instance();
        id = lights.FindLight("worldkeylight");
        ASSERT_NE(id, LightManager::kInvalidId);
        EXPECT_TRUE(lights.IsKeyLight(id));
        EXPECT_FLOAT_EQ(lights.GetLightPriority(id), 10000.0f);
        const Math::Vector3f start = lights.GetLightDirection(id);
        EXPECT_NEAR(start.x, terrain.GetSunDirection().x, 1e-6f);
        EXPECT_NEAR(start.y, terrain.GetSunDirection().y, 1e-6f);
        // The given vector has length 2 and the light must report -1, so the direction is
        // normalised on the way.
        terrain.SetSunDirection({0.0f, -2.0f, 0.0f});
        EXPECT_NEAR(lights.GetLightDirection(id).y, -1.0f, 1e-6f);
    }
    // Removed: a second removal finds it gone.
    EXPECT_FALSE(LightManager::Instance()->RemoveLight(id));
    LightManager::Destroy();
}

TEST(TerrainHeadless, WorksWithoutADevice)
{
    // The test means nothing with a device open, so one left by an earlier test stops it here.
    ASSERT_EQ(vxGetDevice(), nullptr);
    Terrain terrain;
    MakeGrid(terrain, true);
    EXPECT_EQ(terrain.GetPatchGridWidth(), 8u);
    EXPECT_EQ(terrain.GetPatchIndexSet(), nullptr);
    EXPECT_EQ(terrain.GetPatchVertexSet(0, 0), nullptr);
    const CameraDesc camera;
    terrain.UpdateVisibility(camera, Everything());
    // The dirty count must reach zero even though no meshes can be built, or the patches would
    // stay dirty for good.
    EXPECT_EQ(terrain.GetDirtyCount(), 0u);
    terrain.Draw(camera, Everything(), true);
    terrain.DrawOverlay();
    // With no device there is nothing to bake, so the result is null and the culling switch stays
    // as it was.
    EXPECT_EQ(terrain.RenderToTexture(nullptr, 64, 32, 32, 8.0f, 8.0f, 0.0f, 0.0f, false), nullptr);
    EXPECT_TRUE(terrain.IsCullingEnabled());
    // Heights still answer as the simulation asks them.
    terrain.SetHeightAt(8, 8, 3.0f);
    EXPECT_FLOAT_EQ(terrain.GetHeightAt(8, 8), 3.0f);
}

TEST(TerrainCullGrid, GridIsSizedToTheDrawnGround)
{
    ASSERT_TRUE(SimVis::Create(false));
    CullGrid* grid = SimVis::Instance()->GetCullGrid();
    ASSERT_EQ(TerrainCullGridLink::Get(), grid);
    {
        Terrain terrain;
        MakeGrid(terrain, true); // per-patch grid 8 x 8 over -8..8
        // One cull cell for each drawn patch, border included: the 4 x 4 playable patches double
        // to 8 x 8. A patch is 2 units wide, so the grid starts at -8 and its cells have size 2.
        EXPECT_EQ(grid->GetCellsX(), 8);
        EXPECT_EQ(grid->GetCellsZ(), 8);
        EXPECT_FLOAT_EQ(grid->GetOriginX(), -8.0f);
        EXPECT_FLOAT_EQ(grid->GetOriginZ(), -8.0f);
        EXPECT_FLOAT_EQ(grid->GetCellSizeX(), 2.0f);
        // Through the visuals' own sizing, which makes room for their
        // dynamic nodes.
        EXPECT_GE(SimVis::Instance()->GetDynamicCapacity(), 256u);
    }
    // A replacing instance registers its own grid; destroying it clears the
    // link, and a terrain made then sizes nothing.
    ASSERT_TRUE(SimVis::Create(false));
    // The link is compared with the new instance's grid; the earlier pointer belongs to the
    // replaced instance and is not used again.
    EXPECT_EQ(TerrainCullGridLink::Get(), SimVis::Instance()->GetCullGrid());
    SimVis::Destroy();
    EXPECT_EQ(TerrainCullGridLink::Get(), nullptr);
    // Nothing is compared after this: the test passes if a terrain can be built while the link is
    // empty.
    Terrain terrain;
    MakeGrid(terrain);
}

// The game's terrain travels through a scenario file; with a device open the
// holder makes the render terrain, cut by the scenario's patch size.
class TerrainHolderRender : public worldtest::WorldFixture {
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        // Starts from a known state with no device open and no drivers registered, whatever ran
        // before.
        CloseDevice();
        m_drivers.Write("vxnone.so", "not a library");
        // The recording driver must be registered before the enumeration for it to appear in the
        // list searched below.
        vxRegisterBuiltInDriver(&rendertest::InspectRecording, &rendertest::CreateRecording);
        int32_t status = 0;
        vxEnumerateDrivers(&status, (m_drivers.Path().string() + "/").c_str());
        for (const vx::DriverDesc& d : vxGetDriverList()) {
            if (d.name == "Recording") {
                ASSERT_TRUE(vxOpenDevice(&d));
            }
        }
        ASSERT_NE(vxGetDevice(), nullptr);
    }
    void TearDown() override
    {
        // The holder goes before the device, since its terrain owns meshes made on that device.
        TerrainHolder::Destroy();
        TerrainMesh::ResetModuleValues();
        CloseDevice();
        WorldFixture::TearDown();
    }
    // Can be called with or without a device open, and twice in a row, as happens when a test
    // closes the device itself and TearDown follows. An open scene is ended before its device is
    // destroyed.
    static void CloseDevice()
    {
        if (vxIsInScene()) vxEndScene();
        if (vxGetDevice()) vxDestroyDevice();
        vxResetState();
        vxClearBuiltInDrivers();
    }

    // Saves a 33 x 17 map with a raised vertex and loads it into a fresh
    // world through a fresh holder.
    std::unique_ptr<World> RoundTrip()
    {
        TerrainHolder::Create();
        TerrainEditorImp& editor = *TerrainHolder::Instance()->GetEditor();
        editor.SetGridSize(33, 17);
        TerrainEditorImp::Grid heights = editor.GetGrid(TerrainEditorImp::Grid_Height);
        // Picks the middle vertex. For a 33 x 17 grid that is column 16 of row 8, index 16 + 8 *
        // 33 = 280.
        heights.data[heights.width / 2 + (heights.height / 2) * heights.width] = 200;
        editor.BuildTerrain();
        EXPECT_TRUE(GetWorldManager().SaveScenario("Data:Scenarios/MP/cut", u"Cut", u"", nullptr,
                                                   ScenarioInfo::Type_Multiplayer));
        const ScenarioInfo info = GetWorldManager().FindScenarioByFileName("cut", true);
        // The old world is detached and destroyed before the factories and the holder. With a new
        // holder in place, the heights checked later can only have come from the saved file.
        AttachFactoriesToWorld(nullptr);
        m_world.reset();
        DestroyEntityFactory();
        DestroySquadFactory();
        TerrainHolder::Destroy();
        TerrainHolder::Create();
        return GetWorldManager().LoadScenario(info, nullptr, nullptr, false);
    }

private:
    TempFolder m_drivers{"vxdrivers"};
};

TEST_F(TerrainHolderRender, DeviceMakesTheRenderTerrainWithTheScenarioPatchSize)
{
    std::unique_ptr<World> world = RoundTrip();
    ASSERT_NE(world, nullptr);
    // The cast tells the two kinds of terrain apart: it gives null for a plain height map.
    auto* terrain = dynamic_cast<Terrain*>(TerrainHolder::Instance()->GetTerrain());
    ASSERT_NE(terrain, nullptr);
    EXPECT_EQ(world->GetTerrain(), terrain);
    const int32_t patchSize = TerrainHolder::Instance()->GetEditor()->GetPatchSize();
    ASSERT_GT(patchSize, 0);
    EXPECT_EQ(terrain->GetPatchSize(), uint32_t(patchSize));
    // 33 x 17 vertices are 32 x 16 cells, which are divided by the patch size.
    EXPECT_EQ(terrain->GetPatchGridWidth(), 32u / uint32_t(patchSize));
    EXPECT_EQ(terrain->GetPatchGridHeight(), 16u / uint32_t(patchSize));
    // The heights the editor synced after sizing are the ones the patches
    // are built from.
    EXPECT_FLOAT_EQ(terrain->GetHeight(0.0f, 0.0f), 50.0f);
    // Brings the meshes up to date before their boxes are read. A top of 50 then shows that the
    // raised vertex reached the patches and not just the height array.
    terrain->RebuildDirtyPatches();
    float highest = 0.0f;
    for (uint32_t r = 0; r < terrain->GetPatchGridHeight(); ++r)
        for (uint32_t c = 0; c < terrain->GetPatchGridWidth(); ++c) {
            // The patches' own boxes: a grid this small has no bounds tree.
            TerrainMesh* mesh = terrain->GetPatchMesh(c, r);
            Math::Vector3f lo;
            Math::Vector3f hi;
            if (mesh && mesh->GetBounds(lo, hi)) highest = std::max(highest, hi.y);
        }
    EXPECT_FLOAT_EQ(highest, 50.0f);
    // Hands the world to the fixture, which then owns it. A local pointer would destroy it at the
    // end of this body, before TearDown runs.
    m_world = std::move(world);
}

TEST_F(TerrainHolderRender, WithoutADeviceTheHolderKeepsTheHeightMap)
{
    // SetUp opened a device, so it is closed before the holder makes its terrain.
    CloseDevice();
    TerrainHolder::Create();
    TerrainEditorImp& editor = *TerrainHolder::Instance()->GetEditor();
    editor.SetGridSize(9, 9);
    TerrainHM* terrain = editor.BuildTerrain();
    // Checked first because casting a null pointer also gives null, and the last check would then
    // pass with no terrain at all.
    ASSERT_NE(terrain, nullptr);
    EXPECT_EQ(dynamic_cast<Terrain*>(terrain), nullptr);
}

} // namespace terrain_render_test
