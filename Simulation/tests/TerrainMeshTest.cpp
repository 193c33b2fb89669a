/*
 * Checks the patch bounds tree, the terrain and decal meshes and the vertex fills on small grids
 * whose expected numbers can be worked out by hand. The tree tests need no device: they set leaf
 * boxes, refit and cull against a one-plane frustum. The mesh tests run on a recording device that
 * notes the shader graph at every draw, and a small host supplies heights, layout and the shared
 * index set. Module-wide mesh settings and the list of recorded graphs outlive a single test, so
 * the fixture resets them around each one.
 */
#include "Simulation/PatchBoundsTree.h"
#include "Simulation/TerrainDecalMesh.h"
#include "Simulation/TerrainHM.h"
#include "Simulation/TerrainMesh.h"

#include "Cross/RenderAnim/tests/RenderTestDevice.h"
#include "Cross/Vantix/Common/MemoryVertexSet.h"
#include "math/BitGrid.h"
#include "math/Frustum.h"
#include "math/Matrix22f.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// --- Bounds tree ------------------------------------------------------------

// A frustum whose only working plane keeps x >= cut; the other four face up
// from far below and pass everything.
Frustum CutAtX(float cut)
{
    // A point is inside when normal . p + distance >= 0, hence the negated cut: with a cut at 5.5,
    // x = 6 gives 0.5 and passes, x = 5 gives -0.5 and fails. The other planes ask for y >= -1e6,
    // which the boxes in these tests meet.
    Frustum f;
    f.planes[0] = {{1.0f, 0.0f, 0.0f}, -cut};
    for (int i = 1; i < 5; ++i) f.planes[i] = {{0.0f, 1.0f, 0.0f}, 1.0e6f};
    return f;
}

// Patch (c, r) gets the unit box [c, c + 1] x [0, 1] x [r, r + 1].
void GiveUnitBoxes(PatchBoundsTree& tree, uint32_t width, uint32_t height)
{
    // A failing ASSERT in a helper returns from the helper alone, so the calling test would carry
    // on with some leaves unset. The first failure in the log is then the one to read.
    for (uint32_t r = 0; r < height; ++r)
        for (uint32_t c = 0; c < width; ++c)
            ASSERT_TRUE(tree.SetLeafBounds(c, r, {float(c), 0.0f, float(r)}, {float(c + 1), 1.0f, float(r + 1)}));
}

// Compares the level sizes with a table, then climbs from every leaf to the top to check the links
// both ways. In the table the number of levels is log2 of the narrower side, rounded down, while
// each size is half the one below, rounded up. So 7 x 12 has two levels and stops at 4 x 6,
// although 4 x 6 could be halved again.
TEST(PatchBoundsTree, LevelsCoverEveryPatch)
{
    struct Case {
        const char* name;
        uint32_t width;
        uint32_t height;
        // Width and height of each level, leaves first; an empty list means the tree has no
        // levels.
        std::vector<std::pair<uint32_t, uint32_t>> levels;
    };
    const Case cases[] = {
        {"8 x 8 halves to 2 x 2", 8, 8, {{8, 8}, {4, 4}, {2, 2}}},
        {"16 x 8 stops with the narrower side", 16, 8, {{16, 8}, {8, 4}, {4, 2}}},
        {"2 x 2 is the leaves alone", 2, 2, {{2, 2}}},
        {"6 x 6 rounds up to 3 x 3", 6, 6, {{6, 6}, {3, 3}}},
        {"7 x 12 rounds up", 7, 12, {{7, 12}, {4, 6}}},
        {"5 x 3 keeps its leaves", 5, 3, {{5, 3}}},
        {"one patch wide has no levels", 1, 5, {}},
        {"one patch deep has no levels", 8, 1, {}},
        {"empty grid", 0, 4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PatchBoundsTree tree;
        tree.Resize(c.width, c.height);
        // Fatal, because the loop below dereferences GetLevel(l) for every expected level.
        ASSERT_EQ(tree.GetLevelCount(), c.levels.size());
        // The index just past the top gives null. For a grid with no levels this is GetLevel(0),
        // so even the leaf level must be checked before use.
        EXPECT_EQ(tree.GetLevel(tree.GetLevelCount()), nullptr);
        for (uint32_t l = 0; l < c.levels.size(); ++l) {
            EXPECT_EQ(tree.GetLevel(l)->width, c.levels[l].first) << "level " << l;
            EXPECT_EQ(tree.GetLevel(l)->height, c.levels[l].second) << "level " << l;
        }
        // Without this, top would be 0 - 1 in unsigned arithmetic and wrap to a huge level index.
        if (c.levels.empty()) continue;
        // Every leaf climbs to a top-level node, each parent lists the
        // child it came from at its place, and no node has bounds yet.
        const uint32_t top = tree.GetLevelCount() - 1;
        for (uint32_t r = 0; r < c.height; ++r) {
            for (uint32_t col = 0; col < c.width; ++col) {
                const PatchBoundsNode* node = &tree.GetLevel(0)->At(col, r);
                EXPECT_FALSE(node->hasBounds);
                uint32_t x = col;
                uint32_t z = r;
                // One step up per level. Patch (5, 2) of an 8 x 8 grid has its parent at (2, 1)
                // and sits in child slot 1 + 2 * 0 = 1; that node has its parent at (1, 0) and
                // sits in slot 0 + 2 * 1 = 2.
                for (uint32_t l = 0; l < top; ++l) {
                    const PatchBoundsNode* parent = node->parent;
                    ASSERT_NE(parent, nullptr) << "patch " << col << "," << r << " level " << l;
                    EXPECT_EQ(parent, &tree.GetLevel(l + 1)->At(x / 2, z / 2));
                    EXPECT_EQ(parent->children[(x & 1) + 2 * (z & 1)], node);
                    node = parent;
                    x /= 2;
                    z /= 2;
                }
                // The climb ends at the top level, where a null parent marks the end for code that
                // walks upwards.
                EXPECT_EQ(node->parent, nullptr);
            }
        }
    }
}

// Follows the valid flag through edits and refits. Setting a leaf makes the tree invalid, Refit
// rebuilds the parents from children that have bounds, and a second Refit on a valid tree does
// nothing.
TEST(PatchBoundsTree, RefitUnitesChildrenAndSkipsEmptyOnes)
{
    PatchBoundsTree tree;
    tree.Resize(4, 4);
    // Three of the four children of level-1 node (0, 0) and none under
    // (1, 1); one child of (1, 0) with a tall box.
    tree.SetLeafBounds(0, 0, {0, 0, 0}, {1, 1, 1});
    // Together the three boxes under (0, 0) span x 0..2, y -1..3 and z 0..2. Their union has its
    // centre at (1, 1, 1) and extents (1, 2, 1), the values expected below.
    tree.SetLeafBounds(1, 0, {1, 2, 0}, {2, 3, 1});
    tree.SetLeafBounds(0, 1, {0, -1, 1}, {1, 0, 2});
    tree.SetLeafBounds(3, 0, {3, 0, 0}, {4, 9, 1});
    // SetLeafBounds leaves the parents stale, so a caller has to Refit before relying on the upper
    // levels.
    EXPECT_FALSE(tree.IsValid());
    tree.Refit();
    EXPECT_TRUE(tree.IsValid());

    const PatchBoundsLevel& level1 = *tree.GetLevel(1);
    const PatchBoundsNode& a = level1.At(0, 0);
    ASSERT_TRUE(a.hasBounds);
    EXPECT_EQ(a.box.centre, Math::Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(a.box.extents, Math::Vector3f(1.0f, 2.0f, 1.0f));
    // Patch (3, 0) is the one child with bounds here, so the parent takes its y range 0..9
    // unchanged: half of 9 is 4.5.
    EXPECT_EQ(level1.At(1, 0).box.extents.y, 4.5f);
    // Nodes (1, 1) and (0, 1) have four children without bounds each, so they get none themselves
    // rather than a box at the origin.
    EXPECT_FALSE(level1.At(1, 1).hasBounds);
    EXPECT_FALSE(level1.At(0, 1).hasBounds);

    // A valid tree is not refitted: a leaf edited behind its back stays
    // unseen until someone invalidates it.
    tree.GetLevel(0)->At(1, 1).box.SetFromCorners({1, 0, 1}, {2, 50, 2});
    // Writing the node directly bypasses SetLeafBounds, which is what would have marked the tree
    // invalid.
    tree.GetLevel(0)->At(1, 1).hasBounds = true;
    tree.Refit();
    EXPECT_EQ(level1.At(0, 0).box.extents.y, 2.0f);
    tree.Invalidate();
    tree.Refit();
    // The new leaf reaches y = 50 and its sibling still reaches down to -1, so the extent is 51 /
    // 2 = 25.5.
    EXPECT_EQ(level1.At(0, 0).box.extents.y, 25.5f);

    // Refit after a leaf lost its bounds (an empty box) shrinks the parent.
    EXPECT_TRUE(tree.SetLeafBounds(3, 0, {1, 1, 1}, {0, 0, 0}));
    // No Invalidate is needed here, since SetLeafBounds has already made the tree invalid. A box
    // whose minimum lies above its maximum is accepted and counts as no bounds, and as (3, 0) was
    // the only bounded child, the parent loses its bounds too.
    tree.Refit();
    EXPECT_FALSE(level1.At(1, 0).hasBounds);

    // Coordinates run 0..3 on a 4 x 4 grid, so 4 is refused on either axis and the call reports it
    // by returning false.
    EXPECT_FALSE(tree.SetLeafBounds(4, 0, {0, 0, 0}, {1, 1, 1}));
    EXPECT_FALSE(tree.SetLeafBounds(0, 4, {0, 0, 0}, {1, 1, 1}));
}

// Runs one cull per row of the table and compares each visibility bit with the plain test on the
// patch's own box. The returned count covers only patches rejected individually at the leaves, not
// those dropped together with a parent node.
TEST(PatchBoundsTree, CullMarksWhatTheFrustumMeets)
{
    struct Case {
        const char* name;
        uint32_t width;
        uint32_t height;
        float cut;
        // For 8 x 8 cut at 5.5, the top nodes over columns 0-3 end at x = 4 and are dropped whole,
        // adding nothing. The node over columns 4-5 meets the cut, its column 4 ends at x = 5 and
        // fails in each of 8 rows, which gives 8. For 7 x 3 there are no parents, so columns 0-5
        // fail in 3 rows: 18.
        uint32_t culledOneByOne;
    };
    const Case cases[] = {
        // The 4-wide top node left of the cut goes in one step; column 4
        // is rejected patch by patch under the node that meets the cut.
        {"8 x 8", 8, 8, 5.5f, 8},
        // Touching passes: the node over columns 0-3 meets a cut at 4.
        {"8 x 8 cut on a node edge", 8, 8, 4.0f, 8},
        {"16 x 8", 16, 8, 9.5f, 8},
        // Not powers of two: the last column and row sit under rounded-up
        // nodes and must be seen like any other.
        {"6 x 5", 6, 5, 2.5f, 0},
        {"6 x 5 cut inside a pair", 6, 5, 3.5f, 5},
        {"7 x 3 has only leaves", 7, 3, 6.5f, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PatchBoundsTree tree;
        tree.Resize(c.width, c.height);
        GiveUnitBoxes(tree, c.width, c.height);
        tree.Refit();
        BitGrid visible;
        visible.Resize(int32_t(c.width), int32_t(c.height));
        // Starting from all false shows that Cull sets the bits of visible patches itself and does
        // not merely clear the hidden ones.
        visible.Fill(false);
        EXPECT_EQ(tree.Cull(CutAtX(c.cut), visible), c.culledOneByOne);
        // A patch's right edge is at col + 1, and touching counts as visible, hence >=. With a cut
        // at 4, column 3 is seen and column 2 is not.
        for (uint32_t r = 0; r < c.height; ++r)
            for (uint32_t col = 0; col < c.width; ++col)
                EXPECT_EQ(visible.GetBit(int32_t(col), int32_t(r)), float(col + 1) >= c.cut)
                    << "patch " << col << "," << r;

        // Seen from the other side everything is cleared again.
        tree.Cull(CutAtX(100.0f), visible);
        // The bits set by the first cull must go even though whole nodes are now rejected at the
        // top: dropping a node has to clear every patch below it.
        for (uint32_t r = 0; r < c.height; ++r)
            for (uint32_t col = 0; col < c.width; ++col) EXPECT_FALSE(visible.GetBit(int32_t(col), int32_t(r)));
    }
}

// Pins down two cases in which Cull must not write: patches under a node without bounds, and a bit
// grid whose size does not match the tree.
TEST(PatchBoundsTree, CullSkipsNodesWithoutBounds)
{
    PatchBoundsTree tree;
    tree.Resize(4, 4);
    // Only the right half has geometry: the level-1 nodes over columns 0-1
    // have no bounds, so their bits keep whatever they held.
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 2; c < 4; ++c)
            tree.SetLeafBounds(c, r, {float(c), 0, float(r)}, {float(c + 1), 1, float(r + 1)});
    tree.Refit();
    EXPECT_FALSE(tree.GetLevel(1)->At(0, 0).hasBounds);
    BitGrid visible;
    visible.Resize(4, 4);
    // All bits start true so that an untouched bit can be told from a cleared one.
    visible.Fill(true);
    // The cut at 100 rejects the right-hand nodes at the top level, so no patch is tested by
    // itself and the count is 0, although eight bits are cleared.
    EXPECT_EQ(tree.Cull(CutAtX(100.0f), visible), 0u);
    for (int32_t r = 0; r < 4; ++r) {
        EXPECT_TRUE(visible.GetBit(0, r));
        EXPECT_TRUE(visible.GetBit(1, r));
        EXPECT_FALSE(visible.GetBit(2, r));
        EXPECT_FALSE(visible.GetBit(3, r));
    }

    // A bit grid of another size is left alone.
    BitGrid other;
    // One column narrower than the tree. Writing column 3 of the tree into it would run past the
    // row, so the sizes have to match before any bit is touched.
    other.Resize(3, 4);
    other.Fill(true);
    EXPECT_EQ(tree.Cull(CutAtX(100.0f), other), 0u);
    EXPECT_TRUE(other.GetBit(2, 0));
}

// --- Meshes on the recording device --------------------------------------

// The state of the drawn shader's graph at the moment of each draw: the
// shared shaders change between draws, so the record must be taken then.
struct DrawnGraph {
    // Plain pointers without a reference of their own. They are good for comparing, but may be
    // dereferenced only while the object's owner is alive.
    vx::PrimSet* primSet = nullptr;
    vx::Shader* shader = nullptr;
    vx::VertexSet* vertexSet = nullptr;
    // Stays -1 when there is no shader or when the root is not an operation node.
    int32_t operation = -1;
    vx::Texture* textures[2] = {};
    // -1 means that no texture node was found for that slot. A null texture beside a filter other
    // than -1 means a node was there with no texture set.
    int32_t filters[2] = {-1, -1};
    uint32_t colour = 0;
};

// One list for the whole process, because the device is made by a plain function and the tests
// hold no pointer to it. SetUp empties it, and a further draw may move its elements, so references
// into it are to be taken after the last draw.
std::vector<DrawnGraph>& Graphs()
{
    static std::vector<DrawnGraph> s_graphs;
    return s_graphs;
}

// Adds a DrawnGraph to Graphs() for every draw, on top of what the base device records. Index i in
// Graphs() and in rendertest::Draws() therefore refers to the same draw as long as both are
// cleared together, as SetUp does.
class GraphRecordingDevice : public rendertest::RecordingDevice {
public:
    void DrawPrimSet(vx::PrimSet* primSet) override
    {
        rendertest::RecordingDevice::DrawPrimSet(primSet);
        DrawnGraph g;
        g.primSet = primSet;
        g.shader = primSet->GetShader();
        g.vertexSet = primSet->GetVertexSet();
        // A draw without a shader is still recorded, with the graph fields left at their defaults,
        // so tests can count it and see that no shader was set.
        if (vx::Shader* s = g.shader) {
            vx::ShaderNode* root = s->GetRoot();
            std::vector<vx::ShaderNode*> leaves;
            // Looks one level deep only: the two children of an operation root, or the root itself
            // when it is a lone leaf. Operations nested below the root would not be recorded.
            if (root && s->GetNodeKind(root) == vx::NODE_OPERATION) {
                g.operation = s->GetOperation(root);
                for (int i = 0; i < 2; ++i)
                    if (vx::ShaderNode* child = s->GetChild(root, i)) leaves.push_back(child);
            } else if (root) {
                leaves.push_back(root);
            }
            // Counts texture leaves, not child positions, so a colour leaf takes no slot. For
            // texture times colour the texture lands in slot 0 and the colour in its own field.
            int texture = 0;
            for (vx::ShaderNode* leaf : leaves) {
                if (s->GetNodeKind(leaf) == vx::NODE_TEXTURE && texture < 2) {
                    g.textures[texture] = s->GetTexture(leaf);
                    g.filters[texture++] = s->GetFilter(leaf);
                } else if (s->GetNodeKind(leaf) == vx::NODE_COLOUR) {
                    s->GetConstantColour(&g.colour, leaf);
                }
            }
        }
        Graphs().push_back(g);
    }
};

// Matches the creation callback that vxRegisterBuiltInDriver takes; both arguments are ignored.
// The new device is handed over, and nothing here deletes it.
vx::Device* CreateGraphRecording(int32_t, const char*)
{
    return new GraphRecordingDevice();
}

// A render terrain reduced to what its meshes ask of it: a height map, the
// patch layout, the shared patch triangle list, and the patch vertex fill.
class GridHost : public TerrainMeshHost {
public:
    // Sizes are given in vertices, one more than cells: 2 patches of 2 cells need 2 * 2 + 1 = 5
    // per side. The grid is created only after the cell size and grid size are set.
    GridHost(uint32_t patchSize, uint32_t columns, uint32_t rows, float cellSize)
    {
        layout = {patchSize, columns, rows};
        heights.SetCellSize(cellSize);
        heights.SetGridSize(int32_t(patchSize * columns + 1), int32_t(patchSize * rows + 1));
        heights.CreateGrid();
        m_indexSet = vxCreatePrimSet();
        // Without a device there is no primitive set to fill; the pointer stays null and
        // GetPatchIndexSet passes that null on to the meshes.
        if (m_indexSet) {
            m_indexSet->Create(nullptr, nullptr, 0);
            m_indexSet->SetPrimitiveType(3);
            // Two triangles of three indices per cell: a patch of 2 x 2 cells takes 6 * 2 * 2 =
            // 24. The tests use just the count, so no index values are written.
            m_indexSet->SetIndexCount(int32_t(6 * patchSize * patchSize));
        }
    }
    // Meshes keep using their host after construction, so tests declare the host first; locals are
    // destroyed in reverse order and the meshes go before it.
    ~GridHost() override
    {
        if (m_indexSet) m_indexSet->Release();
    }

    vx::PrimSet* GetPatchIndexSet() override { return m_indexSet; }
    float GetCellSize() const override { return heights.GetCellSize(); }
    void FillPatchVertices(vx::VertexSet& set, int32_t x0, int32_t x1, int32_t z0, int32_t z1) override
    {
        // The counter tells tests how often a mesh really rebuilt. The call below needs its
        // leading ::, because this member hides the free function of the same name.
        ++fills;
        ::FillPatchVertices(heights, layout, set, x0, x1, z0, z1);
    }

    TerrainHM heights;
    TerrainPatchLayout layout;
    int fills = 0;

private:
    vx::PrimSet* m_indexSet = nullptr;
};

// Opens a recording device with a scene begun and four textures for each test, and takes it all
// down afterwards. When SetUp stops at a failed ASSERT, the test body is skipped but TearDown
// still runs, so the teardown has to cope with a half-finished setup.
class TerrainMeshDraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Closing first clears any device, scene or driver registration that an earlier test in
        // the same process left behind.
        Close();
        rendertest::Draws().clear();
        Graphs().clear();
        TerrainMesh::ResetModuleValues();
        // The scanned folder holds just this text file, which cannot be loaded as a library. The
        // device the tests use comes from the built-in driver, registered before the enumeration
        // so that it can appear in the list.
        m_drivers.Write("vxnone.so", "not a library");
        vxRegisterBuiltInDriver(&rendertest::InspectRecording, &CreateGraphRecording);
        int32_t status = 0;
        vxEnumerateDrivers(&status, (m_drivers.Path().string() + "/").c_str());
        for (const vx::DriverDesc& d : vxGetDriverList()) {
            if (d.name == "Recording") {
                ASSERT_TRUE(vxOpenDevice(&d));
            }
        }
        // Also catches the case where no driver called Recording was listed and the loop above
        // opened nothing.
        ASSERT_NE(vxGetDevice(), nullptr);
        ASSERT_TRUE(vxBeginScene());
        colour = vxCreateTexture();
        colour2 = vxCreateTexture();
        detail = vxCreateTexture();
        overlay = vxCreateTexture();
    }
    void TearDown() override
    {
        // These are still null if SetUp stopped before creating them. They are released ahead of
        // Close, while their device still exists.
        for (vx::Texture* t : {colour, colour2, detail, overlay})
            if (t) t->Release();
        TerrainMesh::ResetModuleValues();
        Close();
    }
    // Ends the scene before destroying the device, and guards both steps so that it can run with
    // nothing open, as it does at the start of SetUp. Leaving no device behind matters to the
    // headless test, which begins by asserting that there is none.
    static void Close()
    {
        if (vxIsInScene()) vxEndScene();
        if (vxGetDevice()) vxDestroyDevice();
        vxResetState();
        vxClearBuiltInDrivers();
    }

    vx::Texture* colour = nullptr;
    vx::Texture* colour2 = nullptr;
    vx::Texture* detail = nullptr;
    vx::Texture* overlay = nullptr;

private:
    TempFolder m_drivers{"vxdrivers"};
};

// Draws two neighbouring patches through the one shared index set and shader, one with detail and
// one without. The per-draw records must differ although the shader object is the same, which
// shows that each mesh loads its own state before drawing.
TEST_F(TerrainMeshDraw, GroundPassDrawsEachPatchWithItsTextures)
{
    GridHost host(2, 2, 2, 1.0f);
    TerrainMesh nearMesh(host);
    TerrainMesh farMesh(host);
    // Cell rectangles include both ends: 0..1 is the two cells of patch (0, 0), and 2..3 those of
    // patch (1, 0).
    nearMesh.SetCellRect(0, 1, 0, 1);
    farMesh.SetCellRect(2, 3, 0, 1);
    nearMesh.SetTexture(colour);
    nearMesh.SetDetailTexture(detail);
    nearMesh.SetDetail(true);
    farMesh.SetTexture(colour2);
    farMesh.SetDetailTexture(detail);
    farMesh.SetDetail(false);

    TerrainMesh::SetShaderMode(TerrainMesh::kShaderModeGround);
    nearMesh.Draw();
    farMesh.Draw();

    ASSERT_EQ(Graphs().size(), 2u);
    ASSERT_EQ(rendertest::Draws().size(), 2u);
    vx::Shader* ground = TerrainMesh::GetGroundShader();
    ASSERT_NE(ground, nullptr);
    // The reference stays good because nothing draws after this point, so the list cannot grow.
    const DrawnGraph& a = Graphs()[0];
    EXPECT_EQ(a.primSet, host.GetPatchIndexSet());
    EXPECT_EQ(a.vertexSet, nearMesh.GetVertexSet());
    EXPECT_EQ(a.shader, ground);
    EXPECT_EQ(a.operation, vx::OP_BLEND);
    EXPECT_EQ(a.textures[0], colour);
    EXPECT_EQ(a.textures[1], detail);
    EXPECT_EQ(a.filters[0], 4);
    EXPECT_EQ(a.filters[1], 4);
    const DrawnGraph& b = Graphs()[1];
    EXPECT_EQ(b.vertexSet, farMesh.GetVertexSet());
    EXPECT_NE(b.vertexSet, a.vertexSet);
    EXPECT_EQ(b.shader, ground);
    EXPECT_EQ(b.operation, vx::OP_SELECTA) << "far patches show the colour texture alone";
    EXPECT_EQ(b.textures[0], colour2);
    // farMesh does have a detail texture, but with detail off it must clear the slot; otherwise
    // the one set by nearMesh would still be in the shared shader.
    EXPECT_EQ(b.textures[1], nullptr);
    // The shared index set is handed back clean.
    EXPECT_EQ(host.GetPatchIndexSet()->GetShader(), nullptr);
    EXPECT_EQ(host.GetPatchIndexSet()->GetVertexSet(), nullptr);

    // The ground shader's graph: colour on uv0 clamped, detail on uv1 tiled.
    vx::ShaderNode* root = ground->GetRoot();
    vx::ShaderNode* colourNode = ground->GetChild(root, 0);
    vx::ShaderNode* detailNode = ground->GetChild(root, 1);
    EXPECT_EQ(ground->GetTexCoordSource(colourNode), 0);
    EXPECT_EQ(ground->GetAddressMode(colourNode), 0);
    EXPECT_EQ(ground->GetTexCoordSource(detailNode), 1);
    EXPECT_EQ(ground->GetAddressMode(detailNode), 1);
    // The outputs start at 0 here and at -1 for the fresh shader, so the comparison cannot pass
    // merely because neither call wrote anything. Equal pairs mean the ground shader keeps default
    // blending.
    int32_t source = 0;
    int32_t destination = 0;
    ground->GetBlendFactors(&source, &destination);
    vx::Shader* fresh = vxCreateShader();
    int32_t freshSource = -1;
    int32_t freshDestination = -1;
    fresh->GetBlendFactors(&freshSource, &freshDestination);
    fresh->Release();
    EXPECT_EQ(std::make_pair(source, destination), std::make_pair(freshSource, freshDestination));
}

// Draws one mesh under three module-wide modes. Mode and filter are static and are read at draw
// time, so one mesh can go through several passes without being changed.
TEST_F(TerrainMeshDraw, ShaderModeAndFilterPickWhatIsDrawn)
{
    GridHost host(2, 2, 2, 1.0f);
    TerrainMesh mesh(host);
    mesh.SetCellRect(0, 1, 0, 1);
    mesh.SetTexture(colour);
    mesh.SetOverlayTexture(overlay);
    mesh.SetDetail(true); // but no detail texture

    struct Step {
        const char* name;
        int32_t mode;
        int32_t filter;
    };
    const Step steps[] = {{"ground", 0, 4}, {"overlay pass", 2, 0}, {"after the ground pass", 3, 4}};
    for (const Step& s : steps) {
        TerrainMesh::SetShaderMode(s.mode);
        TerrainMesh::SetTextureFilter(s.filter);
        mesh.Draw();
    }
    ASSERT_EQ(Graphs().size(), 3u);
    {
        SCOPED_TRACE("detail on without a detail texture");
        const DrawnGraph& g = Graphs()[0];
        EXPECT_EQ(g.shader, TerrainMesh::GetGroundShader());
        // The detail flag alone selects the blend; the missing texture shows up as an empty second
        // slot.
        EXPECT_EQ(g.operation, vx::OP_BLEND);
        EXPECT_EQ(g.textures[1], nullptr);
    }
    {
        SCOPED_TRACE("overlay");
        const DrawnGraph& g = Graphs()[1];
        // Fatal, because the shader is dereferenced below. That works here as the mesh is still
        // alive and keeps the shared shaders in existence.
        ASSERT_NE(g.shader, nullptr);
        EXPECT_EQ(g.shader, TerrainMesh::GetOverlayShader());
        EXPECT_EQ(g.textures[0], overlay);
        EXPECT_EQ(g.filters[0], 0);
        int32_t source = 0;
        int32_t destination = 0;
        g.shader->GetBlendFactors(&source, &destination);
        EXPECT_EQ(source, 6);
        EXPECT_EQ(destination, 7);
    }
    {
        SCOPED_TRACE("any other mode draws without a shader");
        EXPECT_EQ(Graphs()[2].shader, nullptr);
        // The geometry is still bound and drawn, so a pass in another mode can run with state set
        // elsewhere.
        EXPECT_EQ(Graphs()[2].vertexSet, mesh.GetVertexSet());
    }
}

// The first mesh creates the two shared shaders and the last one to go frees them. Pointers from
// the getters are therefore valid only while at least one mesh lives.
TEST_F(TerrainMeshDraw, SharedShadersLiveAsLongAsAMesh)
{
    GridHost host(2, 2, 2, 1.0f);
    EXPECT_EQ(TerrainMesh::GetGroundShader(), nullptr);
    std::vector<std::unique_ptr<TerrainMesh>> meshes;
    for (int i = 0; i < 5; ++i) meshes.push_back(std::make_unique<TerrainMesh>(host));
    vx::Shader* ground = TerrainMesh::GetGroundShader();
    vx::Shader* overlayShader = TerrainMesh::GetOverlayShader();
    ASSERT_NE(ground, nullptr);
    ASSERT_NE(overlayShader, nullptr);
    EXPECT_EQ(TerrainMesh::GetLiveMeshCount(), 5);
    // Leaves one of five meshes, which must be enough to keep both shaders at the same addresses.
    for (int i = 0; i < 4; ++i) meshes.pop_back();
    EXPECT_EQ(TerrainMesh::GetGroundShader(), ground);
    EXPECT_EQ(TerrainMesh::GetOverlayShader(), overlayShader);
    meshes.pop_back();
    EXPECT_EQ(TerrainMesh::GetLiveMeshCount(), 0);
    EXPECT_EQ(TerrainMesh::GetGroundShader(), nullptr);
    EXPECT_EQ(TerrainMesh::GetOverlayShader(), nullptr);
}

// SetCellRect marks the mesh stale even when the rectangle is unchanged, and Draw rebuilds a stale
// mesh once. Callers can thus force a refill after a height change by setting the same rectangle
// again.
TEST_F(TerrainMeshDraw, SettingTheSameRectangleRebuildsOnTheNextDraw)
{
    GridHost host(2, 2, 2, 1.0f);
    TerrainMesh mesh(host);
    // A new mesh has no rectangle to build yet, so it does not count as stale.
    EXPECT_TRUE(mesh.IsBuilt());
    mesh.SetCellRect(0, 1, 0, 1);
    EXPECT_FALSE(mesh.IsBuilt());
    mesh.Draw();
    mesh.Draw();
    // Two draws but one fill: the first draw rebuilds, the second reuses the vertices.
    EXPECT_EQ(host.fills, 1);
    EXPECT_TRUE(mesh.IsBuilt());
    mesh.SetCellRect(0, 1, 0, 1);
    EXPECT_FALSE(mesh.IsBuilt());
    mesh.Draw();
    EXPECT_EQ(host.fills, 2);
    EXPECT_EQ(Graphs().size(), 3u);
}

TEST_F(TerrainMeshDraw, BuiltVerticesFollowTheHeightsAndPatch)
{
    // 2 x 2 patches of 2 cells, cell size 2: patch (1, 0) covers columns
    // 2..4 and rows 0..2 of the 5 x 5 height array; without a border the
    // origin sits at patch (1, 1), so x runs 0..4 and z -4..0.
    GridHost host(2, 2, 2, 2.0f);
    // Height 10 * column + row is different for each vertex of the grid, so swapped axes or an
    // offset of one would show in y.
    for (uint32_t r = 0; r < 5; ++r)
        for (uint32_t c = 0; c < 5; ++c) host.heights.SetHeightAt(c, r, float(10 * c + r));
    // The detail coordinate runs 0..3 across the patch's 2 cells, a step of 1.5 per vertex, while
    // uv0 runs 0..1 in steps of 0.5.
    TerrainMesh::SetDetailRepeats(3);
    TerrainMesh mesh(host);
    mesh.SetCellRect(2, 3, 0, 1);
    mesh.Rebuild();
    ASSERT_TRUE(mesh.IsBuilt());
    ASSERT_EQ(mesh.GetVertexCount(), 9u);
    // 97 is 1 + 32 + 64, that is bits 0, 5 and 6, the same three streams whose locks are checked
    // below.
    EXPECT_EQ(*mesh.GetVertexSet()->GetFormat(), 97u);
    ASSERT_TRUE(mesh.LockVertices());
    for (uint32_t i = 0; i < 3; ++i) {
        for (uint32_t j = 0; j < 3; ++j) {
            SCOPED_TRACE("vertex row " + std::to_string(i) + " column " + std::to_string(j));
            // Vertices are stored row by row, three to a row. Vertex 5 is row 1, column 2: x = 4,
            // z = -2, and height 10 * 4 + 1 = 41.
            const TerrainVertex v = mesh.GetVertex(i * 3 + j);
            EXPECT_EQ(v.position.x, 2.0f * float(j));
            EXPECT_EQ(v.position.z, 2.0f * float(i) - 4.0f);
            EXPECT_EQ(v.position.y, float(10 * (2 + j) + i));
            EXPECT_EQ(v.uv0.x, 0.5f * float(j));
            EXPECT_EQ(v.uv0.y, 0.5f * float(i));
            EXPECT_EQ(v.uv1.x, 1.5f * float(j));
            EXPECT_EQ(v.uv1.y, 1.5f * float(i));
        }
    }
    mesh.UnlockVertices();
    auto* memory = dynamic_cast<vx::MemoryVertexSet*>(mesh.GetVertexSet());
    ASSERT_NE(memory, nullptr);
    for (int32_t stream : {0, 5, 6}) EXPECT_FALSE(memory->IsLocked(stream)) << stream;

    Math::Vector3f lo;
    Math::Vector3f hi;
    // A rebuild leaves fresh bounds pending and GetBounds clears that mark, so a caller can tell
    // which meshes have changed since it last asked.
    ASSERT_TRUE(mesh.HasPendingBounds());
    ASSERT_TRUE(mesh.GetBounds(lo, hi));
    EXPECT_FALSE(mesh.HasPendingBounds());
    // The lowest vertex is column 2, row 0 with height 20, and the highest is column 4, row 2 with
    // 42.
    EXPECT_EQ(lo, Math::Vector3f(0.0f, 20.0f, -4.0f));
    EXPECT_EQ(hi, Math::Vector3f(4.0f, 42.0f, 0.0f));
}

// Runs the whole path from a height edit to the tree: mesh rebuild, mesh bounds, leaf bounds,
// refit. The order matters, since each step reads what the one before produced.
TEST_F(TerrainMeshDraw, HeightChangeReachesTheTreeAfterRefit)
{
    // The render terrain's rebuild: mesh bounds into the leaves, refit.
    GridHost host(2, 2, 2, 1.0f);
    std::vector<std::unique_ptr<TerrainMesh>> meshes;
    PatchBoundsTree tree;
    tree.Resize(2, 2);
    const auto rebuild = [&] {
        for (uint32_t r = 0; r < 2; ++r) {
            for (uint32_t c = 0; c < 2; ++c) {
                TerrainMesh& mesh = *meshes[c + 2 * r];
                mesh.SetCellRect(int32_t(2 * c), int32_t(2 * c + 1), int32_t(2 * r), int32_t(2 * r + 1));
                mesh.Rebuild();
                Math::Vector3f lo;
                Math::Vector3f hi;
                // An ASSERT inside the lambda leaves the lambda only; the tree would then miss its
                // refit while the test went on.
                ASSERT_TRUE(mesh.GetBounds(lo, hi));
                tree.SetLeafBounds(c, r, lo, hi);
            }
        }
        tree.Refit();
    };
    for (int i = 0; i < 4; ++i) meshes.push_back(std::make_unique<TerrainMesh>(host));
    rebuild();
    EXPECT_EQ(tree.GetLevel(0)->At(1, 1).box.extents.y, 0.0f);

    // A hill under patch (1, 1), then the ground flattened again: the box
    // follows both ways.
    host.heights.SetHeightAt(3, 3, 8.0f);
    rebuild();
    // The reference remains usable through the later rebuild because the tree is resized only
    // once, before the first rebuild.
    const PatchBoundsNode& leaf = tree.GetLevel(0)->At(1, 1);
    EXPECT_EQ(leaf.box.centre.y, 4.0f);
    EXPECT_EQ(leaf.box.extents.y, 4.0f);
    // Vertex (3, 3) lies inside patch (1, 1), which spans columns and rows 2..4. A hill on column
    // or row 2 would belong to the neighbours as well and raise their boxes.
    EXPECT_EQ(tree.GetLevel(0)->At(0, 0).box.extents.y, 0.0f);
    host.heights.SetHeightAt(3, 3, 0.0f);
    rebuild();
    EXPECT_EQ(leaf.box.extents.y, 0.0f);
}

TEST_F(TerrainMeshDraw, LevelIsClampedToTheModuleMaximum)
{
    GridHost host(2, 2, 2, 1.0f);
    TerrainMesh mesh(host);
    struct Case {
        int32_t count;
        int32_t level;
        int32_t expected;
    };
    // The level is held to 0..count - 1 and also to at most 4: 3 of 3 levels gives 2, but 7 of 10
    // gives 4. A count of 0 behaves like 1.
    const Case cases[] = {{1, 3, 0}, {3, 3, 2}, {10, 7, 4}, {10, -1, 0}, {0, 1, 0}};
    for (const Case& c : cases) {
        TerrainMesh::SetLevelCount(c.count);
        mesh.SetLevel(c.level);
        EXPECT_EQ(mesh.GetLevel(), c.expected) << c.count << " levels, asked " << c.level;
    }
    // The count is module-wide, so it is put back for meshes that come later.
    TerrainMesh::SetLevelCount(1);
}

// Replacing the host's shared index set must both raise the flag and take effect on the next draw.
TEST_F(TerrainMeshDraw, IndexSetSwapIsFlaggedAndUsed)
{
    GridHost host(2, 2, 2, 1.0f);
    TerrainMesh mesh(host);
    mesh.SetCellRect(0, 1, 0, 1);
    EXPECT_FALSE(mesh.IsIndexSetChanged());
    vx::PrimSet* other = vxCreatePrimSet();
    other->Create(nullptr, nullptr, 0);
    other->SetIndexCount(6);
    mesh.SetIndexSet(other);
    EXPECT_TRUE(mesh.IsIndexSetChanged());
    mesh.Draw();
    ASSERT_EQ(Graphs().size(), 1u);
    EXPECT_EQ(Graphs()[0].primSet, other);
    // Six indices make two triangles; the host's own set would have given 24 / 3 = 8, so the count
    // follows the replacement.
    EXPECT_EQ(mesh.GetTriangleCount(), 2u);
    other->Release();
}

// Takes a decal mesh from empty to initialised, drawn and re-draped. The shader belongs to the
// caller, who passes in the nodes that the mesh fills before each draw.
TEST_F(TerrainMeshDraw, DecalMeshDrawsWithItsAlpha)
{
    GridHost host(2, 2, 2, 1.0f);
    vx::VertexSet* vertices = vxCreateVertexSet();
    // 0x21 has bits 0 and 5 set: positions in stream 0 and one set of texture coordinates in
    // stream 5.
    const uint32_t format = 0x21;
    ASSERT_TRUE(vertices->Create(&format, 4, 0));
    const float positions[4][3] = {{1, 2, 3}, {-1, 5, 0}, {4, -2, 1}, {0, 0, 7}};
    ASSERT_TRUE(vx::VertexSet::SetAttributeData(vertices, 0, positions, 0, 4));
    vx::PrimSet* indices = vxCreatePrimSet();
    indices->Create(nullptr, nullptr, 0);
    indices->SetIndexCount(6);

    // Decal shader as the decal set builds it: texture times constant colour.
    vx::Shader* shader = vxCreateShader();
    vx::ShaderNode* textureNode = shader->CreateNode(vx::NODE_TEXTURE);
    vx::ShaderNode* colourNode = shader->CreateNode(vx::NODE_COLOUR);
    vx::ShaderNode* root = shader->CreateNode(vx::NODE_OPERATION);
    shader->SetOperation(root, vx::OP_MULT);
    shader->SetChild(root, 0, textureNode);
    shader->SetChild(root, 1, colourNode);
    shader->SetRoot(root);

    {
        // The inner block ends the decal's life, and with it the two sets it took over in Init,
        // before the shader is released.
        TerrainDecalMesh decal(host);
        decal.Draw(shader, textureNode, colourNode); // nothing to draw before Init
        EXPECT_TRUE(Graphs().empty());
        decal.Init(vertices, indices, 3, 1);
        EXPECT_EQ(indices->GetVertexSet(), vertices);
        EXPECT_EQ(decal.GetCellsX(), 3);
        EXPECT_EQ(decal.GetCellsZ(), 1);
        Math::Vector3f lo;
        Math::Vector3f hi;
        ASSERT_TRUE(decal.GetBounds(lo, hi));
        EXPECT_EQ(lo, Math::Vector3f(-1.0f, -2.0f, 0.0f));
        EXPECT_EQ(hi, Math::Vector3f(4.0f, 5.0f, 7.0f));

        // Six indices hold triangles 0 and 1, so writing number 2 must be refused.
        const uint16_t triangle[3] = {0, 2, 3};
        EXPECT_TRUE(decal.SetTriangle(1, triangle));
        EXPECT_FALSE(decal.SetTriangle(2, triangle));
        uint16_t back[3] = {};
        ASSERT_TRUE(decal.GetTriangle(1, back));
        EXPECT_EQ(back[2], 3);

        decal.SetAlpha(0x40);
        decal.Draw(shader, textureNode, colourNode);
        ASSERT_EQ(Graphs().size(), 1u);
        EXPECT_EQ(Graphs()[0].primSet, indices);
        EXPECT_EQ(Graphs()[0].shader, shader);
        EXPECT_EQ(Graphs()[0].vertexSet, vertices);
        // The alpha goes into the top byte and the other three stay FF. Multiplying by this
        // constant therefore fades the texture without tinting it.
        EXPECT_EQ(Graphs()[0].colour, 0x40FFFFFFu);
        EXPECT_EQ(Graphs()[0].filters[0], 4);
        EXPECT_EQ(indices->GetShader(), nullptr);

        // A re-drape writes heights back and grows the bounds.
        ASSERT_TRUE(decal.LockVertices());
        // Vertex 3 began at (0, 0, 7). Raising it to 30 passes the old top of 5, so the new
        // maximum shows that the bounds follow edits and are not fixed at Init.
        TerrainVertex v = decal.GetVertex(3);
        v.position.y = 30.0f;
        decal.SetVertex(3, v, false);
        decal.SetVertex(99, v, false); // past the end: ignored
        decal.UnlockVertices();
        ASSERT_TRUE(decal.GetBounds(lo, hi));
        EXPECT_EQ(hi.y, 30.0f);
    } // releases both sets
    shader->Release();
}

// --- Vertex fills ---------------------------------------------------------------

TEST(FillDecalVertices, PositionsAndCoordinatesFollowTheGrid)
{
    // Origins are in cells. Without a border the origin is half the grid: 2 x 3 columns give 6 / 2
    // = 3, where halving the columns first would give 2. With a border it is the full 2 x 2 = 4.
    struct Case {
        const char* name;
        bool border;
        uint32_t columns;
        uint32_t rows;
        int32_t originX; // cells left of x = 0
        int32_t originZ;
        bool addHalf;
    };
    const Case cases[] = {
        {"even counts", false, 2, 2, 2, 2, true},
        // (P x columns) / 2, not P x (columns / 2).
        {"odd column count", false, 3, 2, 3, 2, false},
        {"border", true, 2, 2, 4, 4, true},
    };
    // Four different entries, so a transposed matrix would fail. In the first case vertex 0 is at
    // x = -2, z = -4, which is (-3, -3.5) from the centre: u = -1.5 + 3.5 + 0.5 = 2.5 and v =
    // -0.75 - 7 + 0.5 = -7.25.
    const Math::Matrix22f m(0.5f, 0.25f, -1.0f, 2.0f);
    const float cx = 1.0f;
    const float cz = -0.5f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerrainHM hm;
        hm.SetCellSize(2.0f);
        hm.SetGridSize(int32_t(2 * c.columns + 1), int32_t(2 * c.rows + 1));
        hm.SetBorder(c.border);
        hm.CreateGrid();
        for (uint32_t r = 0; r < hm.GetArrayHeight(); ++r)
            for (uint32_t col = 0; col < hm.GetArrayWidth(); ++col) hm.SetHeightAt(col, r, float(100 * col + r));
        const TerrainPatchLayout layout{2, c.columns, c.rows};

        vx::MemoryVertexSet set;
        const uint32_t format = 0x21;
        // Cells 1..2 by 0..0 need 3 x 2 = 6 vertices, one more than the cells on each axis.
        ASSERT_TRUE(set.Create(&format, 6, 0));
        ASSERT_TRUE(FillDecalVertices(hm, layout, set, 1, 2, 0, 0, m, cx, cz, c.addHalf));
        EXPECT_FALSE(set.IsLocked(0));
        EXPECT_FALSE(set.IsLocked(5));
        float positions[6][3];
        float uvs[6][2];
        ASSERT_TRUE(vx::VertexSet::GetAttributeData(&set, 0, positions, 0, 6));
        ASSERT_TRUE(vx::VertexSet::GetAttributeData(&set, 5, uvs, 0, 6));
        int k = 0;
        for (int32_t r = 0; r <= 1; ++r) {
            for (int32_t col = 1; col <= 3; ++col, ++k) {
                const float x = float(col - c.originX) * 2.0f;
                const float z = float(r - c.originZ) * 2.0f;
                EXPECT_EQ(positions[k][0], x) << k;
                EXPECT_EQ(positions[k][1], float(100 * col + r)) << k;
                EXPECT_EQ(positions[k][2], z) << k;
                const float half = c.addHalf ? 0.5f : 0.0f;
                // Compared with a small tolerance, since the order of the additions may round
                // differently; the positions above are compared exactly.
                EXPECT_FLOAT_EQ(uvs[k][0], (x - cx) * 0.5f + (z - cz) * -1.0f + half) << k;
                EXPECT_FLOAT_EQ(uvs[k][1], (x - cx) * 0.25f + (z - cz) * 2.0f + half) << k;
            }
        }
    }
}

// Fills the same rectangle as ground and as decal and demands identical positions. Even a small
// difference would let a decal float above the terrain or sink into it.
TEST(FillDecalVertices, DecalsLieOnThePatches)
{
    struct Case {
        const char* name;
        bool border;
        uint32_t columns;
        uint32_t rows;
    };
    const Case cases[] = {{"even", false, 2, 2}, {"odd columns and rows", false, 3, 5}, {"border, odd", true, 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerrainHM hm;
        hm.SetCellSize(1.5f);
        hm.SetGridSize(int32_t(4 * c.columns + 1), int32_t(4 * c.rows + 1));
        hm.SetBorder(c.border);
        hm.CreateGrid();
        for (uint32_t r = 0; r < hm.GetArrayHeight(); ++r)
            for (uint32_t col = 0; col < hm.GetArrayWidth(); ++col) hm.SetHeightAt(col, r, float(col * r));
        const TerrainPatchLayout layout{4, c.columns, c.rows};
        // The last cell index is two below the vertex count, so the rectangle spans the whole
        // array: 9 vertices a side give cells 0..7, and x1 + 2 = 9 vertices again.
        const int32_t x1 = int32_t(hm.GetArrayWidth()) - 2;
        const int32_t z1 = int32_t(hm.GetArrayHeight()) - 2;
        const int32_t count = (x1 + 2) * (z1 + 2);
        const uint32_t format = 0x21;
        vx::MemoryVertexSet patch;
        vx::MemoryVertexSet decal;
        ASSERT_TRUE(patch.Create(&format, count, 0));
        ASSERT_TRUE(decal.Create(&format, count, 0));
        ASSERT_TRUE(FillPatchVertices(hm, layout, patch, 0, x1, 0, z1));
        ASSERT_TRUE(FillDecalVertices(hm, layout, decal, 0, x1, 0, z1, Math::Matrix22f(), 0, 0, false));
        std::vector<float> a(size_t(count) * 3);
        std::vector<float> b(a.size());
        ASSERT_TRUE(vx::VertexSet::GetAttributeData(&patch, 0, a.data(), 0, uint16_t(count)));
        ASSERT_TRUE(vx::VertexSet::GetAttributeData(&decal, 0, b.data(), 0, uint16_t(count)));
        // The texture coordinates are left out, because the two fills compute them differently by
        // design of their arguments.
        EXPECT_EQ(a, b);
        // And both centre the playable grid on the origin, as the height
        // map does.
        const float centre = c.border ? -hm.GetWidth() : -hm.GetWidth() / 2.0f;
        EXPECT_EQ(a[0], centre);
    }
}

// Refusal has to come before the first write: a rejected rectangle must leave the vertex positions
// as they were.
TEST(FillDecalVertices, RefusesRectanglesOffTheGrid)
{
    TerrainHM hm;
    hm.SetCellSize(1.0f);
    hm.SetGridSize(5, 5);
    hm.CreateGrid();
    const TerrainPatchLayout layout{2, 2, 2};
    struct Case {
        const char* name;
        int32_t x0, x1, z0, z1;
        // Capacity of the target set. Cells 0..2 on both axes need 4 x 4 = 16 vertices, so a set
        // of 15 is one short. In the huge case x1 - x0 + 2 is 0x80000000, which does not fit in
        // int32_t, so a size check done in that type would overflow.
        int32_t vertices;
        bool ok;
    };
    const Case cases[] = {
        {"last cells", 2, 3, 2, 3, 9, true},
        {"vertex column past the array", 2, 4, 0, 0, 6, false},
        {"vertex row past the array", 0, 0, 3, 4, 6, false},
        {"negative start", -1, 0, 0, 0, 6, false},
        {"inverted", 2, 1, 0, 0, 6, false},
        {"huge", 0, 0x7FFFFFFE, 0, 0, 6, false},
        {"set too small", 0, 2, 0, 2, 15, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vx::MemoryVertexSet set;
        const uint32_t format = 0x21;
        ASSERT_TRUE(set.Create(&format, c.vertices, 0));
        // The value 7 is a marker: any position written before the refusal would break the
        // comparison below.
        std::vector<float> before(size_t(c.vertices) * 3, 7.0f);
        ASSERT_TRUE(vx::VertexSet::SetAttributeData(&set, 0, before.data(), 0, uint16_t(c.vertices)));
        EXPECT_EQ(FillDecalVertices(hm, layout, set, c.x0, c.x1, c.z0, c.z1, Math::Matrix22f(), 0, 0, false), c.ok);
        if (!c.ok) {
            std::vector<float> after(before.size());
            ASSERT_TRUE(vx::VertexSet::GetAttributeData(&set, 0, after.data(), 0, uint16_t(c.vertices)));
            EXPECT_EQ(after, before);
        }
    }
}

// Uses no fixture, so no device is opened. Host and mesh must then work with null sets: Draw
// returns without building, and the getters report nothing instead of failing.
TEST(TerrainMeshHeadless, WithoutADeviceNothingIsMadeOrDrawn)
{
    ASSERT_EQ(vxGetDevice(), nullptr);
    GridHost host(2, 2, 2, 1.0f);
    EXPECT_EQ(host.GetPatchIndexSet(), nullptr);
    TerrainMesh mesh(host);
    EXPECT_EQ(TerrainMesh::GetGroundShader(), nullptr);
    mesh.SetCellRect(0, 1, 0, 1);
    TerrainMesh::SetShaderMode(TerrainMesh::kShaderModeGround);
    mesh.Draw();
    // The rectangle stays pending because there was no vertex set to build into.
    EXPECT_FALSE(mesh.IsBuilt());
    EXPECT_EQ(mesh.GetVertexSet(), nullptr);
    EXPECT_EQ(mesh.GetTriangleCount(), 0u);
    EXPECT_FALSE(mesh.LockVertices());
    // The shader mode set above is module-wide and no fixture resets it here, so the test does so
    // itself.
    TerrainMesh::ResetModuleValues();
}

} // namespace
