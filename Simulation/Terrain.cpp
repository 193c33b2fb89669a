/*
 * Keeps the ground as a grid of square patches and draws it, with decals and lighting, to the
 * screen or into a texture. CreateGrid sizes the per-patch arrays alike and marks all patches
 * dirty. RebuildDirtyPatches turns dirty bits into new meshes, vertices, water and bounds just
 * before culling or drawing. UpdateVisibility then writes the visibility bits that the patch loops
 * obey while culling is on. RenderToTexture sends a bake down the same path with the switches
 * changed for its duration. Requests to remake patch textures go through one flag store shared by
 * all terrains.
 */
#include "Simulation/Terrain.h"

#include "Cross/RenderAnim/LightManager.h"
#include "Cross/RenderAnim/RenderModelInstance.h"
#include "Cross/RenderAnim/Texture.h"
#include "Cross/Vantix/Common/ScopedStates.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Simulation/CullGrid.h"
#include "Simulation/DynamicDecals.h"
#include "Simulation/StaticDecals.h"
#include "Simulation/TerrainCullGridLink.h"
#include "Simulation/TerrainDecalMesh.h"
#include "Simulation/TerrainMesh.h"
#include "math/CameraDesc.h"
#include "math/Frustum.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// Shared with the terrain factory, which rebuilds the patch textures (with
// or without the decals baked in, small or full size) when asked.
struct TerrainModuleFlags {
    // Stays set once a change of either flag below has raised it; only ClearTextureRebuild lowers
    // it.
    bool textureRebuild = false;
    bool decaledTexture = false;
    bool smallTexture = false;
};

// A function-local static, made on first use and shared by every Terrain. The flags therefore
// outlive a terrain and its grid, which is why CreateGrid resets them explicitly.
TerrainModuleFlags& TerrainFlagsStore()
{
    static TerrainModuleFlags s_flags;
    return s_flags;
}

constexpr float kLodFadeLengthCap = 70.0f;
// The eye height and far distance shape the bake's camera and culling frustum only. The picture
// itself is laid out by the matrix that RenderToTexture loads.
constexpr float kBakeEyeHeight = 90.0f;
constexpr float kBakeFar = 100.0f;
constexpr float kBakeHeightScale = 0.005f;
constexpr int32_t kBakeDepthAlways = 7;
constexpr int32_t kBakeDepthBuffer = 2;

// Clearing first makes every element start afresh; resize alone would keep the previous grid's
// elements at the front. The meshes and textures are held by unique_ptr, which cannot be copied,
// so assign with a fill value would not compile for them.
template <class T>
void ResetPatchGrid(std::vector<T>& grid, size_t size)
{
    grid.clear();
    grid.resize(size);
}

} // namespace

// Sets up what does not depend on a map: sun, ambient light, statistics channels, decal managers
// and shaders. The patches come later from CreateGrid, which relies on the dynamic decals made
// here. The sun direction points downwards and is stored at unit length, about (0.555, -0.832, 0).
Terrain::Terrain() : m_sunDirection(Math::Vector3f(0.5f, -0.75f, 0.0f).Normalised())
{
    // The sun: the key light that every model is lit by first.
    if (LightManager* lights = LightManager::Instance()) {
        vx::LightDesc sun;
        sun.type = vx::LightDesc::Directional;
        sun.direction[0] = m_sunDirection.x;
        sun.direction[1] = m_sunDirection.y;
        sun.direction[2] = m_sunDirection.z;
        m_sunLight = lights->AddLight(sun, "WorldKeyLight");
        lights->SetLightPriority(m_sunLight, kSunLightPriority);
        lights->SetKeyLight(m_sunLight, true);
    }
    const float ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    vxSetAmbientColour(ambient);
    std::fill(std::begin(m_lightColours), std::end(m_lightColours), 0xFFFFFFFFu);
    m_culledChannel = StatGraph::ChannelCreate(kCulledChannel);
    m_decalCountChannel = StatGraph::ChannelCreate("dyndec_numdecals");
    m_decalCallsChannel = StatGraph::ChannelCreate("dyndec_rendercalls");
    m_staticDecals = std::make_unique<StaticDecals>(*this);
    // The light decal takes the first id, which scenario files then cannot
    // claim for a texture of their own.
    m_lightDecalId = m_staticDecals->MaxTextureId() + 1;
    // If registration fails the id becomes -1, and that value is also what the static decals are
    // given as their reserved id.
    if (!m_staticDecals->RegisterTexture(m_lightDecalId, "light_decal.tga")) m_lightDecalId = -1;
    m_staticDecals->SetReservedTextureId(m_lightDecalId);
    m_dynamicDecals = std::make_unique<DynamicDecals>(*this);
    BuildShaders();
    BuildWaterShader();
    SetWaterSet(kDefaultWaterSet);
}

Terrain::~Terrain()
{
    // The decals' meshes go before the ground they lie on.
    m_dynamicDecals.reset();
    m_staticDecals.reset();
    ReleaseSky();
    ReleaseWater();
    if (m_overlayShader) m_overlayShader->Release();
    if (m_flatShader) m_flatShader->Release();
    ReleasePatchObjects();
    // The light manager is asked for again rather than remembered, since it may not exist at this
    // point, just as it may not have existed in the constructor.
    if (LightManager* lights = LightManager::Instance(); lights && m_sunLight != LightManager::kInvalidId)
        lights->RemoveLight(m_sunLight);
    StatGraph::ChannelDestroy(m_culledChannel);
    StatGraph::ChannelDestroy(m_decalCountChannel);
    StatGraph::ChannelDestroy(m_decalCallsChannel);
}

// Drops the objects shaped by the patch size. Both the destructor and CreateGrid call it, so it
// leaves a null pointer and an empty list behind and may run again at no cost.
void Terrain::ReleasePatchObjects()
{
    // Meshes first: they draw through the shared index set.
    m_meshes.clear();
    if (m_patchIndexSet) m_patchIndexSet->Release();
    m_patchIndexSet = nullptr;
    for (vx::VertexSet* set : m_patchVertexSets)
        if (set) set->Release();
    m_patchVertexSets.clear();
}

// Each cell makes two triangles, so a patch of 16 by 16 cells has 512. Only the size changes here:
// patch counts, index set and vertex sets still fit the old size until CreateGrid runs, so that
// must happen before the next rebuild or draw.
void Terrain::SetPatchSize(uint32_t patchSize)
{
    m_layout.patchSize = patchSize;
    m_trianglesPerPatch = 2 * patchSize * patchSize;
}

// Needs an existing index set, already given room for 6 * p * p indices; CreateGrid sees to both.
void Terrain::FillPatchIndexSet()
{
    WritePatchIndices(*m_patchIndexSet, m_layout.patchSize);
}

// Writes two triangles per cell over a patch of p + 1 vertices a side, row by row. With p = 2 a
// row has 3 vertices, so the cell at i = 1, j = 0 starts at vertex 3 and gives (3, 6, 7) and (3,
// 7, 4), stored at positions 12 to 17. The indices are 16 bits wide, so the caller must have
// checked that the patch has few enough vertices.
void Terrain::WritePatchIndices(vx::PrimSet& set, uint32_t p)
{
    std::vector<uint16_t> indices(size_t{6} * p * p);
    for (uint32_t i = 0; i < p; ++i) {
        for (uint32_t j = 0; j < p; ++j) {
            const auto e = static_cast<uint16_t>(i * (p + 1) + j);
            uint16_t* out = &indices[size_t{i * p + j} * 6];
            out[0] = e;
            out[1] = static_cast<uint16_t>(e + p + 1);
            out[2] = static_cast<uint16_t>(e + p + 2);
            out[3] = e;
            out[4] = static_cast<uint16_t>(e + p + 2);
            out[5] = static_cast<uint16_t>(e + 1);
        }
    }
    set.SetIndices(0, static_cast<int32_t>(indices.size()), indices.data());
}

// Rebuilds everything that depends on the grid's dimensions. The base class goes first, because
// the patch counts come from its grid width and height.
void Terrain::CreateGrid()
{
    TerrainHM::CreateGrid();
    const uint32_t p = m_layout.patchSize;
    const int32_t gridWidth = GetGridWidth();
    const int32_t gridHeight = GetGridHeight();
    // A grid of n vertices has n - 1 cells, and only whole patches count: 129 vertices with 16
    // cells a patch give 8 columns, and so do 135. A patch size of zero or a grid without cells
    // gives no patches rather than a division by zero.
    m_layout.patchColumns = (p > 0 && gridWidth > 1) ? static_cast<uint32_t>(gridWidth - 1) / p : 0;
    m_layout.patchRows = (p > 0 && gridHeight > 1) ? static_cast<uint32_t>(gridHeight - 1) / p : 0;

    // Must come before the vertex set list is refilled: it holds plain pointers, and overwriting
    // them would lose the old sets without releasing them.
    ReleasePatchObjects();
    if (vxGetDevice() != nullptr) m_dynamicDecals->CreateDeviceBuffers();
    // A patch of more than 65535 vertices cannot be indexed with 16 bits:
    // such a grid keeps no device objects and draws nothing.
    const bool indexable = (uint64_t{p} + 1) * (uint64_t{p} + 1) <= 0xFFFF;
    // The largest patch that passes has 254 cells a side, with 255 * 255 = 65025 vertices; 255
    // cells would need 65536.
    if (indexable) {
        m_patchIndexSet = vxCreatePrimSet();
        if (m_patchIndexSet) {
            m_patchIndexSet->Create(nullptr, nullptr, 0);
            m_patchIndexSet->SetPrimitiveType(kTriangleList);
            m_patchIndexSet->SetIndexCount(static_cast<int32_t>(6 * p * p));
            FillPatchIndexSet();
        }
    }

    // With a border the patch grid is twice as wide and twice as deep as the map: 8 by 8 map
    // patches become 16 by 16. Loops over patches use these counts, not those in the layout.
    m_gridW = HasBorder() ? 2 * m_layout.patchColumns : m_layout.patchColumns;
    m_gridH = HasBorder() ? 2 * m_layout.patchRows : m_layout.patchRows;
    const size_t patches = size_t{m_gridW} * m_gridH;
    m_patchVertexSets.assign(patches, nullptr);
    if (indexable) {
        for (vx::VertexSet*& set : m_patchVertexSets) {
            set = vxCreateVertexSet();
            // A set that cannot be created is kept as null. RebuildDirtyPatches tests for that and
            // still builds the patch's mesh.
            if (set && !set->Create(&kPatchVertexFormat, static_cast<int32_t>((p + 1) * (p + 1)), 0)) {
                set->Release();
                set = nullptr;
            }
        }
    }

    ResetPatchGrid(m_meshes, patches);
    ResetPatchGrid(m_patchTextures, patches);
    ResetPatchGrid(m_overlayTextures, patches);
    ResetPatchGrid(m_detailRefs, patches);
    // As with the vertex sets, the old water patches are released before their records are
    // overwritten.
    ReleaseWaterPatches();
    m_waterPatches.assign(patches, WaterPatch{});

    m_visible.Resize(static_cast<int32_t>(m_gridW), static_cast<int32_t>(m_gridH));
    m_visible.Fill(false);
    m_dirty.Resize(static_cast<int32_t>(m_gridW), static_cast<int32_t>(m_gridH));
    m_dirty.Fill(true);
    // The count must equal the number of set bits, since RebuildDirtyPatches stops as soon as it
    // reaches zero.
    m_dirtyCount = static_cast<uint32_t>(patches);

    m_lightingDirty = true;
    m_lightGrid.assign(size_t{GetArrayWidth()} * GetArrayHeight(), LightRecord{});
    // One entry per cell, hence one less than the vertices each way. The test keeps an empty array
    // from computing 0 - 1.
    m_lightScratch.assign(
        GetArrayWidth() > 0 && GetArrayHeight() > 0 ? size_t{GetArrayWidth() - 1} * (GetArrayHeight() - 1) : 0, 0u);

    // The tree is sized before the lighting textures: a failure there must
    // not leave the ground culled against the previous grid's tree (which
    // would match nothing, and nothing would ever be drawn).
    m_boundsTree.Resize(m_gridW, m_gridH);
    TerrainMesh::SetLevelCount(1);
    if (!CreateLightingTextures()) return;
    m_fogOfWarIndex = 0;

    // A new grid starts with the level of detail off, so SetLodEnabled has to be called again
    // after this for the far decals to fade.
    m_staticDecals->SetDistanceFade(false);
    m_lodEnabled = false;
    TerrainModuleFlags& flags = TerrainFlagsStore();
    // A rebuild is asked for only if the textures had been requested in another form than the
    // plain, full-size one that a new grid starts with.
    if (flags.decaledTexture || flags.smallTexture) flags.textureRebuild = true;
    flags.decaledTexture = false;
    flags.smallTexture = false;
    m_detailDistanceSq = kDetailDistanceSq;

    SizeCullGrid();
}

// Gives the cull grid one cell per patch over a rectangle centred on the world's origin. A map 512
// wide spans -256 to 256, or -512 to 512 with a border. An installed size function takes the place
// of the grid's own SetBounds, with the same arguments.
void Terrain::SizeCullGrid()
{
    CullGrid* grid = TerrainCullGridLink::Get();
    if (!grid) return;
    const float w = HasBorder() ? 2.0f * GetWidth() : GetWidth();
    const float d = HasBorder() ? 2.0f * GetDepth() : GetDepth();
    const auto cellsX = static_cast<int32_t>(m_gridW);
    const auto cellsZ = static_cast<int32_t>(m_gridH);
    if (TerrainCullGridLink::SizeFunction size = TerrainCullGridLink::GetSizeFunction())
        size(-0.5f * w, -0.5f * d, 0.5f * w, 0.5f * d, cellsX, cellsZ);
    else
        grid->SetBounds(-0.5f * w, -0.5f * d, 0.5f * w, 0.5f * d, cellsX, cellsZ);
}

// Setting the value already in force raises no refresh.
void Terrain::SetFogOfWarOff(bool off)
{
    if (off == m_fogOfWarOff) return;
    m_fogOfWarOff = off;
    m_fogOfWarRefresh = true;
}

// Alternates between two textures: 1 - index turns 0 into 1 and 1 into 0. Without a refresh both
// the index and the contents stay as they are, but the pending refresh mark is cleared either way.
void Terrain::UpdateFogOfWar(const uint8_t* grid, int32_t width, int32_t height, int32_t value1, int32_t value2,
                             bool refresh)
{
    m_fogOfWarRefresh = false;
    if (!refresh) return;
    // The texture being written is never the one on screen.
    m_fogOfWarIndex = 1 - m_fogOfWarIndex;
    WriteFogOfWarTexture(m_fogOfWarIndex, grid, width, height, value1, value2);
}

// The leading :: selects the free function; without it the name would find this member instead.
// FillDecalVertices below needs it for the same reason.
void Terrain::FillPatchVertices(vx::VertexSet& set, int32_t firstColumn, int32_t lastColumn, int32_t firstRow,
                                int32_t lastRow)
{
    ::FillPatchVertices(*this, m_layout, set, firstColumn, lastColumn, firstRow, lastRow);
}

bool Terrain::FillDecalVertices(vx::VertexSet& set, int32_t x0, int32_t x1, int32_t z0, int32_t z1,
                                const Math::Matrix22f& m, float centreX, float centreZ, bool addHalf) const
{
    return ::FillDecalVertices(*this, m_layout, set, x0, x1, z0, z1, m, centreX, centreZ, addHalf);
}

// --- Patch state -----------------------------------------------------------------

void Terrain::MarkPatchDirty(uint32_t column, uint32_t row)
{
    if (!InGrid(column, row)) return;
    const auto c = static_cast<int32_t>(column);
    const auto r = static_cast<int32_t>(row);
    // A patch already marked is not counted twice, which keeps the count equal to the number of
    // set bits.
    if (m_dirty.GetBit(c, r)) return;
    m_dirty.SetBit(c, r, true);
    ++m_dirtyCount;
}

void Terrain::MarkAllPatchesDirty()
{
    m_dirty.Fill(true);
    m_dirtyCount = m_gridW * m_gridH;
}

bool Terrain::IsPatchDirty(uint32_t column, uint32_t row) const
{
    // The grid test comes first, so coordinates outside the grid answer false and never reach the
    // bit array.
    return InGrid(column, row) && m_dirty.GetBit(static_cast<int32_t>(column), static_cast<int32_t>(row));
}

bool Terrain::IsPatchVisible(uint32_t column, uint32_t row) const
{
    return InGrid(column, row) && m_visible.GetBit(static_cast<int32_t>(column), static_cast<int32_t>(row));
}

TerrainMesh* Terrain::GetPatchMesh(uint32_t column, uint32_t row) const
{
    return InGrid(column, row) ? m_meshes[PatchIndex(column, row)].get() : nullptr;
}

vx::VertexSet* Terrain::GetPatchVertexSet(uint32_t column, uint32_t row) const
{
    return InGrid(column, row) ? m_patchVertexSets[PatchIndex(column, row)] : nullptr;
}

// The grid owns the texture while the mesh only holds its device texture, so both change together
// here. If the patch has no mesh yet, RebuildDirtyPatches hands the texture over when it makes
// one. A null texture clears the patch.
void Terrain::SetPatchTexture(uint32_t column, uint32_t row, std::unique_ptr<Texture> texture)
{
    if (!InGrid(column, row)) return;
    const size_t i = PatchIndex(column, row);
    m_patchTextures[i] = std::move(texture);
    if (m_meshes[i]) m_meshes[i]->SetTexture(m_patchTextures[i] ? m_patchTextures[i]->GetDeviceTexture() : nullptr);
}

Texture* Terrain::GetPatchTexture(uint32_t column, uint32_t row) const
{
    return InGrid(column, row) ? m_patchTextures[PatchIndex(column, row)].get() : nullptr;
}

// Works as SetPatchTexture does, for the overlay: ownership stays in the grid, and an existing
// mesh is told at once.
void Terrain::SetPatchOverlayTexture(uint32_t column, uint32_t row, std::unique_ptr<Texture> texture)
{
    if (!InGrid(column, row)) return;
    const size_t i = PatchIndex(column, row);
    m_overlayTextures[i] = std::move(texture);
    if (m_meshes[i])
        m_meshes[i]->SetOverlayTexture(m_overlayTextures[i] ? m_overlayTextures[i]->GetDeviceTexture() : nullptr);
}

Texture* Terrain::GetPatchOverlayTexture(uint32_t column, uint32_t row) const
{
    return InGrid(column, row) ? m_overlayTextures[PatchIndex(column, row)].get() : nullptr;
}

// The map owns detail textures by id, and many patches may refer to one of them through the plain
// pointers in m_detailRefs. Replacing or removing a texture therefore has to visit every patch. A
// null texture removes the id; removing an unknown id does nothing.
void Terrain::SetDetailTexture(int32_t id, std::unique_ptr<Texture> texture)
{
    auto it = m_detailTextures.find(id);
    if (!texture) {
        if (it == m_detailTextures.end()) return;
        // Patches must not keep pointing at the texture that goes.
        for (size_t i = 0; i < m_detailRefs.size(); ++i) {
            if (m_detailRefs[i] != it->second.get()) continue;
            m_detailRefs[i] = nullptr;
            if (m_meshes[i]) m_meshes[i]->SetDetailTexture(nullptr);
        }
        // Erased only after the loop, which compares each patch's reference with the texture still
        // held by this entry.
        m_detailTextures.erase(it);
        return;
    }
    if (it == m_detailTextures.end()) {
        m_detailTextures.emplace(id, std::move(texture));
        return;
    }
    // Patches that used the old texture of this id use the new one.
    Texture* old = it->second.get();
    it->second = std::move(texture);
    for (size_t i = 0; i < m_detailRefs.size(); ++i) {
        if (m_detailRefs[i] != old) continue;
        m_detailRefs[i] = it->second.get();
        if (m_meshes[i]) m_meshes[i]->SetDetailTexture(it->second->GetDeviceTexture());
    }
}

// An unknown id leaves the patch with the detail texture it had, so this cannot be used to clear
// one. The texture has to be registered through SetDetailTexture first.
void Terrain::SetPatchDetailTexture(uint32_t column, uint32_t row, int32_t id)
{
    if (!InGrid(column, row)) return;
    const auto it = m_detailTextures.find(id);
    if (it == m_detailTextures.end()) return;
    const size_t i = PatchIndex(column, row);
    m_detailRefs[i] = it->second.get();
    if (m_meshes[i]) m_meshes[i]->SetDetailTexture(it->second->GetDeviceTexture());
}

Texture* Terrain::GetPatchDetailTexture(uint32_t column, uint32_t row) const
{
    return InGrid(column, row) ? m_detailRefs[PatchIndex(column, row)] : nullptr;
}

// --- Frame -----------------------------------------------------------------------

void Terrain::RebuildDirtyPatches()
{
    // Makes the call nearly free when nothing changed, so both UpdateVisibility and Draw can make
    // it without relying on each other.
    if (m_dirtyCount == 0) return;
    const uint32_t p = m_layout.patchSize;
    // The mesh coordinates depend only on the patch size: one pair serves
    // every patch of this call.
    std::vector<Math::Vector2f> uv0;
    std::vector<Math::Vector2f> uv1;
    bool coordinatesMade = false;
    for (uint32_t r = 0; r < m_gridH; ++r) {
        for (uint32_t c = 0; c < m_gridW; ++c) {
            if (!m_dirty.GetBit(static_cast<int32_t>(c), static_cast<int32_t>(r))) continue;
            const size_t i = PatchIndex(c, r);
            std::unique_ptr<TerrainMesh>& mesh = m_meshes[i];
            // Meshes are made on the first rebuild and kept after that. A new one takes over the
            // textures that were set while the patch had no mesh.
            if (!mesh) {
                mesh = std::make_unique<TerrainMesh>(*this);
                mesh->SetTexture(m_patchTextures[i] ? m_patchTextures[i]->GetDeviceTexture() : nullptr);
                if (m_detailRefs[i]) mesh->SetDetailTexture(m_detailRefs[i]->GetDeviceTexture());
                if (m_overlayTextures[i]) mesh->SetOverlayTexture(m_overlayTextures[i]->GetDeviceTexture());
            }
            const auto firstColumn = static_cast<int32_t>(c * p);
            const auto firstRow = static_cast<int32_t>(r * p);
            // Both ends of the rectangle are included: with 16 cells a patch, column 2 covers
            // cells 32 to 47.
            mesh->SetCellRect(firstColumn, firstColumn + static_cast<int32_t>(p) - 1, firstRow,
                              firstRow + static_cast<int32_t>(p) - 1);
            if (!coordinatesMade) {
                mesh->ComputeTexCoords(uv0, uv1);
                coordinatesMade = true;
            }
            mesh->BuildVertices(uv0, uv1);
            if (m_patchVertexSets[i])
                FillPatchVertices(*m_patchVertexSets[i], firstColumn, firstColumn + static_cast<int32_t>(p) - 1,
                                  firstRow, firstRow + static_cast<int32_t>(p) - 1);
            RebuildWaterPatch(c, r);

            Math::Vector3f min;
            Math::Vector3f max;
            if (mesh->GetBounds(min, max)) m_boundsTree.SetLeafBounds(c, r, min, max);
            // The leaf has changed, so the nodes above it are out of date until UpdateVisibility
            // calls Refit.
            m_boundsTree.Invalidate();

            m_dirty.SetBit(static_cast<int32_t>(c), static_cast<int32_t>(r), false);
            // Ends the scan at the last dirty patch instead of walking the rest of the grid.
            if (--m_dirtyCount == 0) return;
        }
    }
    // The count said more patches were dirty than the bits hold: the bits
    // are the truth.
    m_dirtyCount = 0;
}

// The order matters: the rebuild gives the leaves their bounds, Refit carries them up the tree,
// and only then can Cull trust the upper nodes. The bits keep the result of the latest call,
// whichever frustum it was given. The statistic counts triangles, so 10 culled patches of 512
// triangles report 5120.
void Terrain::UpdateVisibility(const CameraDesc& /*camera*/, const Frustum& frustum)
{
    RebuildDirtyPatches();
    if (m_boundsTree.GetLevelCount() == 0) {
        m_culledCount = CullPatchByPatch(frustum);
    } else {
        m_boundsTree.Refit();
        m_culledCount = m_boundsTree.Cull(frustum, m_visible);
    }
    StatGraph::ChannelSubmit(m_culledChannel, static_cast<float>(m_culledCount) * m_trianglesPerPatch);
}

// Stands in for the tree when that has no levels, and returns the same kind of count. It tests
// every patch's box, so its cost grows with the whole grid.
uint32_t Terrain::CullPatchByPatch(const Frustum& frustum)
{
    // The bounds tree's leaves, one by one: a patch without bounds keeps its
    // bit, one out of the frustum is cleared and counted.
    uint32_t culled = 0;
    for (uint32_t r = 0; r < m_gridH; ++r) {
        for (uint32_t c = 0; c < m_gridW; ++c) {
            TerrainMesh* mesh = m_meshes[PatchIndex(c, r)].get();
            Math::Vector3f min;
            Math::Vector3f max;
            if (!mesh || !mesh->GetBounds(min, max)) continue;
            MathPrim::OBBf box;
            box.SetFromCorners(min, max);
            const bool seen = frustum.IntersectsOBB(box);
            m_visible.SetBit(static_cast<int32_t>(c), static_cast<int32_t>(r), seen);
            if (!seen) ++culled;
        }
    }
    return culled;
}

// Draws ground, then decals, then the lighting that multiplies over both. Fog is read at the start
// and put back at the end, because the lighting pass changes its colour. Visibility is not worked
// out here: with culling on, UpdateVisibility must have run for this view.
void Terrain::Draw(const CameraDesc& camera, const Frustum& frustum, bool withLighting)
{
    if (!m_drawEnabled) return;
    RebuildDirtyPatches();
    const bool fogOn = vxIsFogEnabled();
    vx::FogDesc fog;
    vxGetFog(&fog);

    // The shader mode belongs to the class, not to one mesh, so it is set back after the ground to
    // keep later mesh draws from inheriting it.
    TerrainMesh::SetShaderMode(TerrainMesh::kShaderModeGround);
    DrawPatches(camera);
    TerrainMesh::SetShaderMode(TerrainMesh::kShaderModeNone);

    if (m_decalsVisible) {
        m_staticDecals->Draw(camera, frustum);
        m_dynamicDecals->Draw(camera, frustum);
        StatGraph::ChannelSubmit(m_decalCountChannel, static_cast<float>(m_dynamicDecals->GetDrawnCount()));
        StatGraph::ChannelSubmit(m_decalCallsChannel, static_cast<float>(m_dynamicDecals->GetDrawCalls()));
    }

    // The decals lie under the lighting pass, which darkens them with the
    // ground they cover.
    if (withLighting) {
        // The lighting multiplies: fog there must fade toward white, not
        // darken the ground twice.
        vx::FogDesc white = fog;
        white.colour = 0xFFFFFFFFu;
        vxSetFog(&white);
        vx::ScopedStates saved{vx::SavedState::DepthWrite};
        vxSetDepthWrite(false);
        DrawLightingPass(camera);
    }

    vxEnableFog(fogOn);
    vxSetFog(&fog);
}

void Terrain::DrawPatches(const CameraDesc& camera)
{
    // Also protects the divisions below, which would otherwise be by zero.
    if (m_gridW == 0 || m_gridH == 0) return;
    const float w = HasBorder() ? 2.0f * GetWidth() : GetWidth();
    const float d = HasBorder() ? 2.0f * GetDepth() : GetDepth();
    const float patchWidth = w / static_cast<float>(m_gridW);
    const float patchDepth = d / static_cast<float>(m_gridH);
    const float firstX = -0.5f * w;
    const float firstZ = -0.5f * d;
    const uint32_t p = m_layout.patchSize;
    for (uint32_t i = 0; i < m_gridH; ++i) {
        for (uint32_t j = 0; j < m_gridW; ++j) {
            if (m_cullingEnabled && !m_visible.GetBit(static_cast<int32_t>(j), static_cast<int32_t>(i))) continue;
            TerrainMesh* mesh = m_meshes[PatchIndex(j, i)].get();
            if (!mesh) continue;
            // The patch's first corner: on a map 512 wide with 8 columns a patch is 64 wide, so
            // column 3 starts at -256 + 192 = -64. The height is read at the vertex j * p, i * p.
            const Math::Vector3f corner(firstX + static_cast<float>(j) * patchWidth, GetHeightAt(j * p, i * p),
                                        firstZ + static_cast<float>(i) * patchDepth);
            const Math::Vector3f toCorner = corner - camera.eye;
            // Compares squared lengths to spare a square root. The distance is taken to the
            // corner, not to the centre or the nearest point of the patch.
            const bool detail = m_detailEnabled && toCorner.Dot(toCorner) < m_detailDistanceSq;
            const Texture* colour = m_patchTextures[PatchIndex(j, i)].get();
            mesh->SetDetail(detail);
            mesh->SetTexture(colour ? colour->GetDeviceTexture() : nullptr);
            mesh->SetLevel(0);
            mesh->SetIndexSet(m_patchIndexSet);
            mesh->Draw();
        }
    }
}

// Sets no texture, level, index set or shader mode: each mesh draws with what it was last given,
// so the caller prepares that state beforehand.
void Terrain::DrawOverlay()
{
    for (uint32_t i = 0; i < m_gridH; ++i) {
        for (uint32_t j = 0; j < m_gridW; ++j) {
            if (m_cullingEnabled && !m_visible.GetBit(static_cast<int32_t>(j), static_cast<int32_t>(i))) continue;
            if (TerrainMesh* mesh = m_meshes[PatchIndex(j, i)].get()) mesh->Draw();
        }
    }
}

// --- Baking ----------------------------------------------------------------------

std::unique_ptr<Texture> Terrain::RenderToTexture(vx::Texture* target, int32_t targetSize, int32_t width,
                                                  int32_t height, float worldWidth, float worldDepth, float centreX,
                                                  float centreZ, bool withLighting)
{
    // Refused before any state is touched, so nothing needs restoring. The negated comparisons
    // also turn away a size that is not a number, which a plain test for zero or less would let
    // through.
    if (!vxGetDevice() || !target || targetSize <= 0 || width <= 0 || height <= 0 || !(worldWidth > 0.0f) ||
        !(worldDepth > 0.0f))
        return nullptr;

    vxBeginScene();
    // Kept apart from the other saved states so that the target can be restored first and on its
    // own.
    vx::ScopedStates savedTarget{vx::SavedState::RenderTarget};
    vx::ScopedStates savedStates{vx::SavedState::DepthBuffer, vx::SavedState::Viewport, vx::SavedState::DepthWrite,
                                 vx::SavedState::DepthFunc};
    vxSetDepthWrite(false);
    vxSetDepthFunc(kBakeDepthAlways);
    vxPushMatrix(0);
    vxPushMatrix(1);
    const bool fogOn = vxIsFogEnabled();
    vxEnableFog(false);

    // These members steer the shared drawing path. Each one changed below is put back after the
    // draw, also when the target could not be set, so any new switch needs both halves.
    const bool culling = m_cullingEnabled;
    const bool detail = m_detailEnabled;
    const bool lod = m_lodEnabled;
    const bool decals = m_decalsVisible;
    const uint32_t sunColour = m_sunColour;
    // The level of detail is off for the bake, and with it the decals'
    // distance fade: the whole rectangle is seen from one eye, and a baked
    // texture must not lose the decals that lie far from its centre.
    const bool decalFade = m_staticDecals->GetDistanceFade();
    m_cullingEnabled = false;
    m_detailEnabled = false;
    m_lodEnabled = false;
    m_staticDecals->SetDistanceFade(false);
    if (withLighting) m_lightingDirty = true;
    // Every bake shows the decals, drawn through the bake's own projection
    // rather than a view from the camera.
    m_decalsVisible = true;
    m_staticDecals->SetCameraPass(false);
    m_dynamicDecals->SetCameraPass(false);
    // A bake without lighting must not carry the sun's tint, so the colour is white until the draw
    // is over.
    if (!withLighting) m_sunColour = 0xFFFFFFFFu;

    CameraDesc camera;
    camera.eye = Math::Vector3f(centreX, kBakeEyeHeight, centreZ);
    const float hw = 0.5f * worldWidth;
    const float hd = 0.5f * worldDepth;
    const Math::Vector3f corners[4] = {{centreX - hw, 0.0f, centreZ + hd},
                                       {centreX + hw, 0.0f, centreZ + hd},
                                       {centreX + hw, 0.0f, centreZ - hd},
                                       {centreX - hw, 0.0f, centreZ - hd}};
    Frustum frustum;
    frustum.FromPerspectiveCorners(camera.eye, corners, 0.0f, kBakeFar);

    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    vxLoadMatrix(0, kIdentity);
    if (vxSetRenderTarget(target) && vxSetDepthBuffer(kBakeDepthBuffer)) {
        vxClear(vx::CLEAR_DEPTH, 0, 1.0f, 0);
        // Row vectors: world (x, y, z) to ((x - cx) 2 / ww, (cz - z) 2 / wd,
        // y / 200), the ground seen from straight above.
        const float sx = 2.0f / worldWidth;
        // Baking 50 units around x = 100 gives sx = 0.04: x = 125 lands on 5 - 4 = 1 and x = 75 on
        // -1. Depth runs the other way, so the edge with the largest z lands on -1. A height of
        // 100 becomes 0.5.
        const float sz = 2.0f / worldDepth;
        const float view[16] = {sx,
                                0.0f,
                                0.0f,
                                0.0f, //
                                0.0f,
                                0.0f,
                                kBakeHeightScale,
                                0.0f, //
                                0.0f,
                                -sz,
                                0.0f,
                                0.0f, //
                                -centreX * sx,
                                centreZ * sz,
                                0.0f,
                                1.0f};
        vxLoadMatrix(1, view);
        vx::ScopedStates savedCull{vx::SavedState::CullMode};
        vxSetCullMode(0);
        // The viewport is given as fractions of the target, which may be larger than the bake: 256
        // texels in a target of 1024 use 0 to 0.25.
        const float bakeViewport[4] = {0.0f, static_cast<float>(width) / static_cast<float>(targetSize), 0.0f,
                                       static_cast<float>(height) / static_cast<float>(targetSize)};
        vxSetViewport(bakeViewport);
        // Run for its rebuild and for the bake's own view. The patches are drawn whatever their
        // bits say, since culling is off here.
        UpdateVisibility(camera, frustum);
        m_staticDecals->CollectVisible(camera, frustum, 0.0f);
        m_baking = true;
        Draw(camera, frustum, withLighting);
        m_baking = false;
    }

    m_cullingEnabled = culling;
    m_detailEnabled = detail;
    m_lodEnabled = lod;
    m_staticDecals->SetDistanceFade(decalFade);
    m_decalsVisible = decals;
    m_staticDecals->SetCameraPass(true);
    m_dynamicDecals->SetCameraPass(true);
    m_sunColour = sunColour;
    // Marked once more so that lighting worked out during the bake is not carried over into the
    // next view.
    if (withLighting) m_lightingDirty = true;
    // The target in place before the call (the back buffer, as a rule)
    // comes back rather than none: a bake may run inside another.
    savedTarget.Restore();
    vxPopMatrix(0);
    vxPopMatrix(1);
    savedStates.Restore();
    vxEnableFog(fogOn);
    vxEndScene();

    // The result has the size of the baked area rather than that of the target, and belongs to the
    // caller. It may be null if the texture cannot be created, and is then returned without a
    // copy.
    std::unique_ptr<Texture> result = Texture::Create(target->GetFormat(), width, height, false, 1, false);
    if (result && result->GetDeviceTexture()) {
        vx::Texture* pair[2] = {target, result->GetDeviceTexture()};
        vxControl(kControlCopyTexture, pair);
    }
    return result;
}

// --- Environment and switches ------------------------------------------------------

void Terrain::RecomputeLighting()
{
    ComputeNormals();
    ComputeShadows();
}

void Terrain::SetShadowDarkness(int32_t darkness)
{
    // Clamped before the cast, which would otherwise wrap: 300 would become 44 instead of 255.
    m_shadowDarkness = static_cast<uint8_t>(std::clamp(darkness, 0, 255));
}

void Terrain::DumpStaticDecals()
{
    if (!m_staticDecals->Decals().empty()) m_staticDecals->Dump();
}

// The decals' fade is worked out from the distance in force at this call, so SetLodDistance should
// come first; a later change reaches them only when this is called again with true.
void Terrain::SetLodEnabled(bool on)
{
    m_lodEnabled = on;
    // Near decals stay sharp; far ones fade out over ground whose textures
    // have the decals baked in.
    m_staticDecals->SetDistanceFade(on);
    if (on) {
        m_staticDecals->SetFadeEnd(GetLodFadeEnd());
        m_staticDecals->SetFadeLength(GetLodFadeLength());
    }
    TerrainModuleFlags& flags = TerrainFlagsStore();
    // Asks for new patch textures only on a real change, since the decals are either baked into
    // them or not.
    if (flags.decaledTexture != on) flags.textureRebuild = true;
    flags.decaledTexture = on;
    m_detailDistanceSq = kDetailDistanceSq;
}

// Stored squared; GetLodFadeEnd takes the root again. The second argument has no effect.
void Terrain::SetLodDistance(float minimumDistance, float /*levelWidth*/)
{
    m_lodDistanceSq = minimumDistance * minimumDistance;
}

// The set distance less one patch's diagonal, and never below zero. With a distance of 300, cells
// of 2 and 16 cells a patch, the diagonal is about 45.3 and the fade ends at about 254.7; a
// distance of 40 gives 0.
float Terrain::GetLodFadeEnd() const
{
    const float end = std::sqrt(m_lodDistanceSq) -
                      std::sqrt(2.0f) * TerrainHM::GetCellSize() * static_cast<float>(m_layout.patchSize);
    return std::max(0.0f, end);
}

// Half the fade end, up to the cap: an end of 100 gives 50, while 254.7 gives 70 rather than
// 127.4.
float Terrain::GetLodFadeLength() const
{
    return std::min(0.5f * GetLodFadeEnd(), kLodFadeLengthCap);
}

bool Terrain::IsTextureRebuildRequested()
{
    return TerrainFlagsStore().textureRebuild;
}

// To be called once the request has been dealt with; until then IsTextureRebuildRequested goes on
// answering true.
void Terrain::ClearTextureRebuild()
{
    TerrainFlagsStore().textureRebuild = false;
}

bool Terrain::IsDecaledTexture()
{
    return TerrainFlagsStore().decaledTexture;
}

bool Terrain::IsSmallTexture()
{
    return TerrainFlagsStore().smallTexture;
}

// Switching on and back off before the request is cleared still leaves a rebuild pending, because
// the second change raises it as well.
void Terrain::SetSmallTexture(bool on)
{
    TerrainModuleFlags& flags = TerrainFlagsStore();
    if (flags.smallTexture != on) flags.textureRebuild = true;
    flags.smallTexture = on;
}
