/*
 * Keeps a scenario's terrain as byte grids and settings that can be edited, and carries them over
 * to the height map the game queries and, when that map is also a render terrain, to what is
 * drawn. Edits set bits in m_changeFlags and mark patches in m_patchDirty; Rebuild works the bits
 * off in a fixed order and clears them. BuildTerrain runs the whole sequence: settings, grid,
 * terrain types, environment, sky, then a rebuild. Simple render settings are stored here and
 * passed on at once, so they survive until a terrain is built. Work that needs the construction
 * data is refused once FreeConstructionData has run.
 */
#include "Simulation/TerrainEditor.h"

#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/RenderAnim/Texture.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Sim/ImpassEditArray.h"
#include "Engine/Util/Inventory.h"
#include "Engine/Win/AsciiText.h"
#include "Simulation/StaticDecals.h"
#include "Simulation/Terrain.h"
#include "Simulation/TerrainHM.h"
#include "Simulation/WorldRules.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace {

// Flat ground starts at this byte, not at 0, which leaves room to dig; in the terrain it becomes
// 40 x m_heightScale.
constexpr uint8_t kDefaultHeightByte = 40;
// Must stay in lower case with forward slashes: NormaliseDetailTextureName compares it with text
// already brought to that form and would otherwise prepend it a second time.
constexpr const char* kDetailFolder = "art/scenarios/textures/detail/";

} // namespace

void TerrainByteGrid::Resize(uint32_t w, uint32_t h)
{
    // An unchanged size keeps the contents; any other size zeroes the whole grid, and nothing is
    // carried over from the old one. Callers that want a reset must therefore fill it themselves.
    if (w == width && h == height) return;
    width = w;
    height = h;
    data.assign(static_cast<size_t>(w) * h, 0);
}

TerrainEditorImp::TerrainEditorImp(TerrainHM& terrain) : m_terrain(terrain)
{
    // The minimap and the icon are rendered into this target.
    if (Render() && vxGetDevice()) m_renderTarget = Texture::Create(0, kRenderSize, kRenderSize, false, 1, true);
    // One vertex each way gives a 1 x 1 height grid with or without a border (2 x 1 - 1 = 1) and
    // no impassability squares, so the grids are consistent before a size is set.
    ResizeGrids(1, 1);
}

Terrain* TerrainEditorImp::Render() const
{
    // Null when the terrain is a bare height map; callers test the result and then skip their
    // drawing side.
    return dynamic_cast<Terrain*>(&m_terrain);
}

bool TerrainEditorImp::CheckConstructionData(const char* operation) const
{
    // The caller must return when this is false, because the vectors it would index have been
    // emptied.
    if (m_hasConstructionData) return true;
    dbWarningf(DB_CODE("TERR"), "TERRAIN -- %s after the construction data was freed: ignored.", operation);
    return false;
}

void TerrainEditorImp::FreeConstructionData()
{
    m_hasConstructionData = false;
    m_detailMap.clear();
    // Clearing a vector keeps its capacity; this asks for the memory back as well.
    m_detailMap.shrink_to_fit();
    m_baseImage.reset();
    m_renderTarget.reset();
    m_waterColours.clear();
    m_waterColours.shrink_to_fit();
}

const std::vector<uint32_t>& TerrainEditorImp::GetWaterColours() const
{
    return m_waterColours;
}

void TerrainEditorImp::SetWaterTint(uint32_t tint)
{
    if (!CheckConstructionData("Setting the water tint")) return;
    // Colours already computed keep the old tint until ComputeWaterColours runs or ApplySettings
    // refills them for a new size.
    m_waterTint = tint;
}

TerrainEditorImp::~TerrainEditorImp() = default;

uint32_t TerrainEditorImp::ArrayWidth() const
{
    // The border adds half a grid on each side, sharing the edge vertices: 129 vertices become
    // 257, which is 64 more on either side.
    return static_cast<uint32_t>(m_border ? 2 * m_gridWidth - 1 : m_gridWidth);
}

uint32_t TerrainEditorImp::ArrayHeight() const
{
    return static_cast<uint32_t>(m_border ? 2 * m_gridHeight - 1 : m_gridHeight);
}

uint32_t TerrainEditorImp::ImpassWidth() const
{
    // An impassability square is 2 units wide, whatever the cell size: 129 vertices at cell size 4
    // span 512 units and give 256 squares. The lower bound of 0 keeps an empty grid from turning a
    // negative number into a huge unsigned one.
    return static_cast<uint32_t>(std::max(0.0f, std::trunc(static_cast<float>(m_gridWidth - 1) * m_cellSize * 0.5f)));
}

uint32_t TerrainEditorImp::ImpassHeight() const
{
    return static_cast<uint32_t>(std::max(0.0f, std::trunc(static_cast<float>(m_gridHeight - 1) * m_cellSize * 0.5f)));
}

void TerrainEditorImp::SetScenarioPath(const char* path)
{
    m_scenarioPath = path ? path : "";
    if (m_scenarioPath.size() > 255) m_scenarioPath.resize(255);
}

TerrainEditorImp::Grid TerrainEditorImp::GetGrid(int kind)
{
    return GetGrid(kind, m_currentTypeLayer);
}

// Hands out a raw view of a grid. Unlike GetTypeLayer it creates no layer: a layer past the end,
// or an unknown kind, gives a null pointer and size 0. The pointer holds only until the grid is
// resized.
TerrainEditorImp::Grid TerrainEditorImp::GetGrid(int kind, uint32_t layer)
{
    TerrainByteGrid* grid = nullptr;
    switch (kind) {
    case Grid_Height: grid = &m_heights; break;
    case Grid_WaterLevel: grid = &m_waterLevels; break;
    case Grid_TerrainType: grid = layer < m_typeLayers.size() ? &m_typeLayers[layer] : nullptr; break;
    case Grid_Impassability: grid = &m_impassability; break;
    default: break;
    }
    // An empty grid reports its size but no data, so callers must test the pointer and not the
    // size.
    if (!grid || grid->data.empty()) return {nullptr, grid ? grid->width : 0, grid ? grid->height : 0};
    return {grid->data.data(), grid->width, grid->height};
}

TerrainByteGrid& TerrainEditorImp::GetTypeLayer(uint32_t index)
{
    // Creates the layers up to and including the index, zeroed and without a border. Growing the
    // vector can move its elements, so a reference returned earlier must not be kept across a call
    // with a higher index.
    while (m_typeLayers.size() <= index) {
        TerrainByteGrid layer;
        layer.Resize(static_cast<uint32_t>(m_gridWidth), static_cast<uint32_t>(m_gridHeight));
        m_typeLayers.push_back(std::move(layer));
    }
    return m_typeLayers[index];
}

// Resets the ground: heights return to the default byte, terrain types and impassability to 0. The
// water levels are not touched.
void TerrainEditorImp::ResizeGrids(int32_t width, int32_t height)
{
    const uint32_t w = static_cast<uint32_t>(std::max(width, 1));
    const uint32_t h = static_cast<uint32_t>(std::max(height, 1));
    m_heights.Resize(m_border ? 2 * w - 1 : w, m_border ? 2 * h - 1 : h);
    // The fill is needed even after Resize, which does nothing when the size is unchanged and
    // otherwise leaves zeroes.
    m_heights.Fill(kDefaultHeightByte);
    for (TerrainByteGrid& layer : m_typeLayers) {
        layer.Resize(w, h);
        layer.Fill(0);
    }
    // The same formula as ImpassWidth and ImpassHeight. The two must agree, or SetGridSize would
    // find a mismatch on each call and wipe the heights again.
    const auto squares = [this](uint32_t vertices) {
        return static_cast<uint32_t>(std::max(0.0f, std::trunc(static_cast<float>(vertices - 1) * m_cellSize * 0.5f)));
    };
    m_impassability.Resize(squares(w), squares(h));
    m_impassability.Fill(0);
}

void TerrainEditorImp::SetGridSize(int32_t width, int32_t height)
{
    // Compared before the members are overwritten; the two checks below need the new values, since
    // their helpers read the members.
    const bool sameSize = width == m_gridWidth && height == m_gridHeight;
    m_gridWidth = width;
    m_gridHeight = height;
    // The cell size and the border can change while the grid size stays, and they alter the
    // impassability and height sizes. When all three match, the grids and the edits in them are
    // kept.
    const bool sameImpass = m_impassability.width == ImpassWidth() && m_impassability.height == ImpassHeight();
    const bool sameHeights = m_heights.width == ArrayWidth() && m_heights.height == ArrayHeight();
    if (!sameSize || !sameImpass || !sameHeights) ResizeGrids(width, height);
}

// Brings the patch size within the ground and derives from it the patch counts and the arrays
// indexed by patch or vertex. It must run before anything that walks the patches.
void TerrainEditorImp::ApplySettings()
{
    const int32_t lastColumn = static_cast<int32_t>(ArrayWidth()) - 1;
    const int32_t lastRow = static_cast<int32_t>(ArrayHeight()) - 1;
    m_textureExtentX = std::min(m_textureExtentX, lastColumn);
    m_textureExtentZ = std::min(m_textureExtentZ, lastRow);
    // A patch may not be larger than the texture extents: with extents 16 and 32 a patch size of
    // 64 drops to 16.
    if (m_textureExtentX < m_patchSize || m_textureExtentZ < m_patchSize) {
        m_patchSize = std::min(m_textureExtentX, m_textureExtentZ);
    }
    // A patch is at least one cell, whatever the settings said.
    m_patchSize = std::max(m_patchSize, 1);
    // Whole patches only: 129 vertices are 128 cells and give 8 patches of 16, or 16 patches with
    // the border. Cells left over by the division belong to no patch.
    uint32_t columns = static_cast<uint32_t>((m_gridWidth - 1) / m_patchSize);
    uint32_t rows = static_cast<uint32_t>((m_gridHeight - 1) / m_patchSize);
    if (m_border) {
        columns *= 2;
        rows *= 2;
    }
    m_patchColumns = columns;
    m_patchRows = rows;
    m_patchDirty.assign(size_t{columns} * rows, 1);
    if (m_hasConstructionData) {
        // Refilled only when the layout changed, so applying the settings again keeps the detail
        // textures already chosen. The water colours below follow the same rule.
        if (m_detailColumns != columns || m_detailRows != rows || m_detailMap.size() != size_t{columns} * rows) {
            m_detailColumns = columns;
            m_detailRows = rows;
            m_detailMap.assign(size_t{columns} * rows, 0);
        }
        const size_t vertices = size_t{ArrayWidth()} * ArrayHeight();
        if (m_waterColours.size() != vertices) m_waterColours.assign(vertices, m_waterTint);
    }
    m_changeFlags |= kChangedHeights;
}

void TerrainEditorImp::SyncHeights()
{
    SyncHeights(0, INT32_MAX, 0, INT32_MAX);
}

// Converts height bytes to heights for columns x0 up to but not including x1, and rows likewise.
// Ranges outside the ground are cut, which is why the overload above can pass INT32_MAX.
void TerrainEditorImp::SyncHeights(int32_t x0, int32_t x1, int32_t z0, int32_t z1)
{
    // The terrain's array has the height bytes' size once it is built; the
    // smaller of the two bounds every access until then.
    const auto w = static_cast<int32_t>(std::min(m_heights.width, m_terrain.GetArrayWidth()));
    const auto h = static_cast<int32_t>(std::min(m_heights.height, m_terrain.GetArrayHeight()));
    x0 = std::max(x0, 0);
    z0 = std::max(z0, 0);
    x1 = std::min(x1, w);
    z1 = std::min(z1, h);
    for (int32_t row = z0; row < z1; ++row) {
        for (int32_t column = x0; column < x1; ++column) {
            const auto c = static_cast<uint32_t>(column), r = static_cast<uint32_t>(row);
            m_terrain.SetHeightAt(c, r, static_cast<float>(m_heights.At(c, r)) * m_heightScale);
        }
    }
}

void TerrainEditorImp::SetAllPatchesDirty()
{
    std::fill(m_patchDirty.begin(), m_patchDirty.end(), uint8_t{1});
}

bool TerrainEditorImp::IsPatchDirty(uint32_t column, uint32_t row) const
{
    return column < m_patchColumns && row < m_patchRows && m_patchDirty[column + size_t{row} * m_patchColumns];
}

void TerrainEditorImp::MarkChanged(uint32_t bits)
{
    // The value 1 alone stands for every change; other masks are added as they are.
    m_changeFlags |= bits == 1 ? kChangedAll : bits;
}

void TerrainEditorImp::MarkAllPatchesChanged(uint32_t bits)
{
    if (bits & kChangedHeights) {
        // The heights reach the terrain at once, without waiting for Rebuild, which still has the
        // normals and shadows to do.
        SyncHeights();
        if (Terrain* render = Render()) render->MarkAllPatchesDirty();
    }
    SetAllPatchesDirty();
    m_changeFlags |= bits;
}

// Records an edit at one point. For impassability x and z count 2-unit squares, for other kinds
// they are height vertices, border included.
void TerrainEditorImp::MarkVertexChanged(int32_t x, int32_t z, uint32_t kind)
{
    // Far beyond any grid (a tiny cell size makes a square's vertex huge):
    // held where the patch arithmetic cannot overflow; no patch is there.
    constexpr float kFar = 1 << 30;
    const auto toVertex = [this, kFar](int32_t square) {
        // With cell size 4, square 10 starts 20 units in, which is vertex 5. A cell size of 0
        // gives infinity, or not a number for square 0; the next line turns both into usable
        // integers.
        const float v = std::trunc(static_cast<float>(square) * 2.0f / m_cellSize);
        return static_cast<int32_t>(std::isnan(v) ? 0.0f : std::clamp(v, -kFar, kFar));
    };
    if (kind == kChangedImpassability) {
        x = toVertex(x);
        z = toVertex(z);
    } else {
        x = std::clamp(x, -(1 << 30), 1 << 30);
        z = std::clamp(z, -(1 << 30), 1 << 30);
        // The range is one vertex, x to x + 1. The clamp above keeps that addition from
        // overflowing.
        SyncHeights(x, x + 1, z, z + 1);
    }
    const int32_t p = std::max(m_patchSize, 1);
    Terrain* render = Render();
    // Marks the patch holding the vertex and the ones before it, since a vertex on a seam belongs
    // to both sides: vertex 16 with patches of 16 marks patches 0 and 1. Indices below 0 or past
    // the last patch are skipped in the loop.
    for (int32_t r = z / p - 1; r <= z / p; ++r) {
        for (int32_t c = x / p - 1; c <= x / p; ++c) {
            if (c < 0 || r < 0 || c >= static_cast<int32_t>(m_patchColumns) || r >= static_cast<int32_t>(m_patchRows))
                continue;
            m_patchDirty[static_cast<size_t>(c) + static_cast<size_t>(r) * m_patchColumns] = 1;
            // Impassability does not move vertices, so the render terrain's patch needs no refresh
            // for it.
            if (kind != kChangedImpassability && render)
                render->MarkPatchDirty(static_cast<uint32_t>(c), static_cast<uint32_t>(r));
        }
    }
    m_changeFlags |= kind;
}

void TerrainEditorImp::RecomputeLighting()
{
    // The render terrain computes its normals with its lighting; the bare
    // height map only has normals.
    if (Terrain* render = Render()) {
        render->RecomputeLighting();
        // Decals are draped over the heights, so they are fitted again when the ground has moved.
        render->GetStaticDecals().RefitAll();
    } else {
        m_terrain.ComputeNormals();
    }
}

// Works off the pending changes. The order matters because a step can raise a bit for a later one:
// new heights bring new lighting, and that asks for new shadows within the same call. With no bits
// set it does nothing.
void TerrainEditorImp::Rebuild()
{
    if (m_changeFlags & kChangedImage) {
        BuildPatchTextures();
        m_changeFlags &= ~kChangedImage;
    }
    if (m_changeFlags & (kChangedHeights | kChangedImpassability | kChangedTypes)) {
        // Runs before the lighting because it copies the heights into the terrain, and the normals
        // are computed from those.
        UpdatePatches();
        if (m_changeFlags & kChangedHeights) {
            RecomputeLighting();
            m_changeFlags |= kChangedLight;
        }
        // The clear request goes too, since UpdatePatches has already reset every patch mark. The
        // next block therefore acts only when none of the three kinds was pending.
        m_changeFlags &= ~(kChangedHeights | kClearPatchDirty | kChangedImpassability | kChangedTypes);
    }
    if (m_changeFlags & kClearPatchDirty) {
        std::fill(m_patchDirty.begin(), m_patchDirty.end(), uint8_t{0});
        m_changeFlags &= ~kClearPatchDirty;
    }
    if (m_changeFlags & kChangedLight) {
        if (Terrain* render = Render()) render->RecomputeShadows();
        m_changeFlags &= ~kChangedLight;
    }
    if (m_changeFlags & kChangedSky) {
        ApplySky();
        m_changeFlags &= ~kChangedSky;
    }
    if (m_changeFlags & kChangedGridLines) {
        ShowGridLines();
        m_changeFlags &= ~kChangedGridLines;
    }
}

// Copies the squares under a world rectangle centred on the terrain into the edit array. Note the
// argument order: maxZ comes before minZ.
void TerrainEditorImp::CopyImpassabilityRect(float minX, float maxX, float maxZ, float minZ,
                                             ImpassEditArray& edits) const
{
    if (m_impassability.data.empty()) return;
    const float halfWidth = m_terrain.GetWidth() / 2.0f, halfDepth = m_terrain.GetDepth() / 2.0f;
    const auto square = [](float offset, int32_t last) {
        const float s = std::trunc(offset / 2.0f);
        // Written as a negated test so that a value that is not a number also lands on square 0.
        return !(s > 0.0f) ? 0 : s > static_cast<float>(last) ? last : static_cast<int32_t>(s);
    };
    const auto lastColumn = static_cast<int32_t>(m_impassability.width) - 1;
    const auto lastRow = static_cast<int32_t>(m_impassability.height) - 1;
    // Both ends are included: on a terrain 512 wide, x from -256 to -192 gives squares 0 to 32, so
    // a patch also copies the first column of its neighbour.
    const int32_t c0 = square(halfWidth + minX, lastColumn), c1 = square(halfWidth + maxX, lastColumn);
    const int32_t r0 = square(halfDepth + minZ, lastRow), r1 = square(halfDepth + maxZ, lastRow);
    for (int32_t row = r0; row <= r1; ++row) {
        for (int32_t column = c0; column <= c1; ++column) {
            const auto c = static_cast<uint32_t>(column), r = static_cast<uint32_t>(row);
            edits.SetValue(c, r, m_impassability.data[c + size_t{r} * m_impassability.width]);
        }
    }
}

// Copies all heights, then does the per-patch work for the patches marked dirty. Impassability
// from all of them is gathered in one edit array, sized only when it is needed.
void TerrainEditorImp::UpdatePatches()
{
    SyncHeights();
    const bool impassChanged = (m_changeFlags & kChangedImpassability) != 0;
    const bool typesChanged = (m_changeFlags & kChangedTypes) != 0;
    ImpassEditArray edits;
    if (impassChanged) edits.SetSize(m_impassability.width, m_impassability.height);
    const uint32_t columns = m_patchColumns, rows = m_patchRows;
    // With the border only the middle half is playable: of 16 patch columns, those from 4 up to
    // but not including 12. This matches the half grid that ArrayWidth adds on each side.
    const uint32_t firstColumn = m_border ? columns / 4 : 0, lastColumn = m_border ? columns - columns / 4 : columns;
    const uint32_t firstRow = m_border ? rows / 4 : 0, lastRow = m_border ? rows - rows / 4 : rows;
    const float g = static_cast<float>(m_patchSize) * m_cellSize;
    Terrain* render = Render();
    for (uint32_t r = 0; r < rows; ++r) {
        for (uint32_t c = 0; c < columns; ++c) {
            // Done before the dirty and playable tests, so border patches get their detail texture
            // too.
            if (render) render->SetPatchDetailTexture(c, r, GetPatchDetailId(c, r));
            const bool playable = c >= firstColumn && c < lastColumn && r >= firstRow && r < lastRow;
            if (!playable || !m_patchDirty[c + size_t{r} * columns]) continue;
            if (impassChanged) {
                // Measured from the first playable patch, because the terrain's width is centred
                // on 0: the first playable column starts at minus half the width.
                const float minX = static_cast<float>(c - firstColumn) * g - m_terrain.GetWidth() / 2.0f;
                const float minZ = static_cast<float>(r - firstRow) * g - m_terrain.GetDepth() / 2.0f;
                CopyImpassabilityRect(minX, minX + g, minZ + g, minZ, edits);
                // The rules read the edit array, so this patch's squares must have been copied
                // into it first.
                GetWorldRules().ApplyImpassability(minX, minX + g, minZ + g, minZ, edits);
                if (m_overlayMode == Overlay_Impassability) {
                    PaintImpassability(c, r);
                    UploadOverlay(c, r);
                }
            }
            if (typesChanged && m_overlayMode == Overlay_TerrainTypes) {
                PaintTerrainTypes(c, r, m_currentTypeLayer);
                UploadOverlay(c, r);
            }
        }
    }
    // Cleared only after the loop, and for the whole array, so marks on border patches do not
    // linger.
    std::fill(m_patchDirty.begin(), m_patchDirty.end(), uint8_t{0});
}

void TerrainEditorImp::SetCurrentTypeLayer(uint32_t index)
{
    m_currentTypeLayer = index;
    // Every patch is marked because the type overlay shows the current layer and has to be
    // repainted everywhere. The Rebuild below also carries out any other change still pending.
    SetAllPatchesDirty();
    m_changeFlags |= kChangedTypes;
    Rebuild();
}

// Turns the settings and grids into a finished terrain. The border, cell size, grid size and patch
// size must be set before CreateGrid, and the types and light are in place before Rebuild. The
// returned terrain is the one given to the constructor, so the caller does not own a new object.
TerrainHM* TerrainEditorImp::BuildTerrain()
{
    ApplySettings();
    Terrain* render = Render();
    m_terrain.SetBorder(m_border);
    m_terrain.SetCellSize(m_cellSize);
    m_terrain.SetGridSize(m_gridWidth, m_gridHeight);
    if (render) render->SetPatchSize(static_cast<uint32_t>(m_patchSize));
    m_terrain.CreateGrid();
    CopyTerrainTypes();
    // The light the scenario gives is in place before the rebuild lights
    // the heights.
    ApplyEnvironment();
    // When a sky change is pending, Rebuild applies it; the test avoids setting the sky twice.
    if (!(m_changeFlags & kChangedSky)) ApplySky();
    // Comes before Rebuild, whose patch update paints into the overlay and uploads it.
    if (m_overlayMode != Overlay_None) BuildOverlayTextures();
    // The heights always reach the terrain, whatever was marked since the
    // last rebuild: the simulation queries them from now on.
    m_changeFlags |= kChangedHeights;
    Rebuild();
    if (render) render->GetStaticDecals().RefitAll();
    return &m_terrain;
}

void TerrainEditorImp::SetSkyEnabled(bool on)
{
    // Remembered as well as passed on, because ApplySky sets it again after giving the terrain its
    // sky.
    m_skyEnabled = on;
    if (Terrain* render = Render()) render->SetSkyEnabled(on);
}

void TerrainEditorImp::SetWaterEnabled(bool on)
{
    m_waterEnabled = on;
    if (Terrain* render = Render()) render->SetWaterEnabled(on);
}

void TerrainEditorImp::SetDrawEnabled(bool on)
{
    m_drawEnabled = on;
    if (Terrain* render = Render()) render->SetDrawEnabled(on);
}

void TerrainEditorImp::SetValueC(float value)
{
    // Tested before clamping, since std::clamp would let a value that is not a number through.
    m_valueC = std::isfinite(value) ? std::clamp(value, m_valueCMin, m_valueCMax) : m_valueCMin;
}

void TerrainEditorImp::SetGridLineSpacing(int32_t spacing)
{
    m_gridLineSpacing = spacing;
    // Only noted here; the lines change at the next Rebuild.
    m_changeFlags |= kChangedGridLines;
}

namespace {

uint32_t PackEditorColour(float r, float g, float b)
{
    const auto channel = [](float v) {
        // Scaling by 255.99 and cutting the fraction gives 0.5 the byte 127, and the upper bound
        // holds 1.0 at 255. Values above 1 also end at 255.
        const float scaled = std::min(v * 255.99f, 255.0f);
        return scaled > 0.0f ? static_cast<uint32_t>(scaled) : 0u; // negative or not a number: 0
    };
    return 0xFF000000u | channel(r) << 16 | channel(g) << 8 | channel(b);
}

// The inverse of PackEditorColour as far as bytes allow: 0.5 comes back as 127 / 255, about 0.498,
// and packing that gives 127 again, so repeated round trips do not drift.
void UnpackEditorColour(uint32_t argb, float rgba[4])
{
    rgba[0] = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
    rgba[1] = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
    rgba[2] = static_cast<float>(argb & 0xFF) / 255.0f;
    rgba[3] = static_cast<float>(argb >> 24) / 255.0f;
}

} // namespace

void TerrainEditorImp::SetSunDirection(const Math::Vector3f& direction)
{
    m_environment.sunDirection[0] = direction.x;
    m_environment.sunDirection[1] = direction.y;
    m_environment.sunDirection[2] = direction.z;
    if (Terrain* render = Render()) render->SetSunDirection(direction);
    // The direction reaches the terrain now, but the shadows follow at the next Rebuild.
    m_changeFlags |= kChangedLight;
}

Math::Vector3f TerrainEditorImp::GetSunDirection() const
{
    // The render terrain's own value wins; the stored one serves a bare height map. The colour
    // getters choose the same way.
    if (const Terrain* render = Render()) return render->GetSunDirection();
    return {m_environment.sunDirection[0], m_environment.sunDirection[1], m_environment.sunDirection[2]};
}

void TerrainEditorImp::SetSunColour(float r, float g, float b, float a)
{
    (void)a;
    // The alpha argument has no effect: the packed colour is always opaque.
    m_environment.sunColour = PackEditorColour(r, g, b);
    if (Terrain* render = Render()) render->SetSunColour(m_environment.sunColour);
    m_changeFlags |= kChangedLight;
}

void TerrainEditorImp::GetSunColour(float rgba[4]) const
{
    const Terrain* render = Render();
    UnpackEditorColour(render ? render->GetSunColour() : m_environment.sunColour, rgba);
}

void TerrainEditorImp::SetAmbientColour(float r, float g, float b, float a)
{
    (void)a;
    m_environment.ambientColour = PackEditorColour(r, g, b);
    if (Terrain* render = Render()) render->SetAmbientColour(m_environment.ambientColour);
    m_changeFlags |= kChangedLight;
}

void TerrainEditorImp::GetAmbientColour(float rgba[4]) const
{
    const Terrain* render = Render();
    UnpackEditorColour(render ? render->GetAmbientColour() : m_environment.ambientColour, rgba);
}

void TerrainEditorImp::SetFogStart(float start)
{
    m_environment.fogStart = start;
    // Fog needs no recomputing, so unlike the light setters the fog setters raise no change bit.
    if (Terrain* render = Render()) render->SetFogStart(start);
}

void TerrainEditorImp::SetFogEnd(float end)
{
    m_environment.fogEnd = end;
    if (Terrain* render = Render()) render->SetFogEnd(end);
}

void TerrainEditorImp::SetFogColour(uint32_t colour)
{
    m_environment.fogColour = colour;
    if (Terrain* render = Render()) render->SetFogColour(colour);
}

// Hands over everything stored while there was perhaps no terrain to show it, including the water
// switch, which is kept outside the environment. Shadows are not recomputed here; BuildTerrain
// leaves that to the Rebuild that follows.
void TerrainEditorImp::ApplyEnvironment()
{
    Terrain* render = Render();
    if (!render) return;
    const TerrainEnvironment& env = m_environment;
    render->SetAmbientColour(env.ambientColour);
    render->SetSunColour(env.sunColour);
    render->SetSunDirection({env.sunDirection[0], env.sunDirection[1], env.sunDirection[2]});
    render->SetFogStart(env.fogStart);
    render->SetFogEnd(env.fogEnd);
    render->SetFogColour(env.fogColour);
    render->SetWaterSet(env.waterSet.c_str());
    render->SetWaterFramePeriod(env.waterFramePeriod);
    render->SetWaterColour(env.waterColour);
    render->SetWaterRepeats(env.waterRepeats);
    render->SetWaterAlphaBase(env.waterAlphaBase);
    render->SetModelShading(env.modelShading);
    render->SetModelShadingColour(env.modelShadeColour);
    render->SetModelShadingDistance(env.modelShadeDistance);
    render->SetShadowDarkness(env.shadowDarkness);
    render->SetWaterEnabled(m_waterEnabled);
}

// Finds the sky model and gives it to the render terrain. A name that is refused, or a warehouse
// that is not set up, leaves the model null, and SetSky is still called with that.
void TerrainEditorImp::ApplySky()
{
    Terrain* render = Render();
    if (!render) return;
    Inv::Resource* model = nullptr;
    if (!IsModelFileReference(m_skyName.c_str())) {
        dbTracef("TERRAIN -- Sky name '%s' does not name a model under the data roots: no sky.", m_skyName.c_str());
    } else if (Inv::Warehouse::IsSetup()) {
        const std::string name = std::string(Terrain::kSkyFolder) + m_skyName;
        model = Inv::Warehouse::Instance().GetResource(name.c_str(), RenderModelTypeInfo::Instance());
    }
    // Holds a reference of its own while the terrain takes the model; it is given back at the end,
    // so the two calls must stay paired.
    if (model) model->AddRef();
    // A known radius is used directly. Otherwise the older value is passed with mode 1, and the
    // radius the terrain derives from it is stored, so a later call with a positive radius takes
    // the first branch; the older value is then marked used with -1.
    if (m_skyRadius > 0.0f) {
        render->SetSky(model, 0, m_skyRadius);
    } else {
        render->SetSky(model, 1, m_legacySkyValue);
        m_skyRadius = render->GetSkyRadius();
        m_legacySkyValue = -1.0f;
    }
    render->SetSkyEnabled(m_skyEnabled);
    if (model) model->Release();
}

void TerrainEditorImp::CopyTerrainTypes()
{
    const WorldRules& rules = GetWorldRules();
    // The rules' count is held between 0 and kMaxTypeLayers, so a negative or excessive number
    // cannot drive the loop.
    const auto layers = static_cast<uint32_t>(
        std::clamp<int32_t>(rules.GetTerrainTypeLayerCount(), 0, static_cast<int32_t>(kMaxTypeLayers)));
    std::vector<TerrainTypeInfo> types;
    for (uint32_t i = 0; i < layers; ++i) {
        rules.GetTerrainTypes(static_cast<int32_t>(i), types);
        for (const TerrainTypeInfo& type : types)
            m_terrain.AddTerrainTypeName(type.code, type.name.c_str(), type.colour, i);
        // The layer as the scenario holds it (a missing one zeroed); the
        // height map reads nothing beyond a layer's own size.
        const TerrainByteGrid& from = GetTypeLayer(i);
        TerrainTypeLayer& to = m_terrain.GetTypeLayer(i);
        to.data = from.data;
        to.width = from.width;
        to.height = from.height;
        m_terrain.SetTypeLayerId(i, static_cast<int32_t>(i));
    }
}

// Gives each vertex the tint with an alpha that depends on how deep the water stands there.
void TerrainEditorImp::ComputeWaterColours()
{
    if (!CheckConstructionData("Computing the water colours")) return;
    const size_t vertices = size_t{ArrayWidth()} * ArrayHeight();
    m_waterColours.assign(vertices, m_waterTint);
    // The water levels come only from editing tools; without them every
    // vertex keeps the plain tint.
    if (m_waterLevels.data.size() != vertices || m_heights.data.size() != vertices || m_waterDepthRange <= 0) return;
    const float range = static_cast<float>(m_waterDepthRange);
    for (size_t i = 0; i < vertices; ++i) {
        // Ground above the water level counts as depth 0, and depths beyond the range count as the
        // full range.
        const int depth = std::clamp(int{m_waterLevels.data[i]} - int{m_heights.data[i]}, 0, m_waterDepthRange);
        // Blends linearly between the two alphas: with a range of 20, level 50 over height 40 is
        // halfway, and alphas 50 and 200 then give 125. Subtracting as floats also allows the
        // full-depth alpha to be the smaller one.
        const float alpha = static_cast<float>(depth) / range * (float(m_alphaFullDepth) - float(m_alphaZeroDepth)) +
                            float(m_alphaZeroDepth);
        m_waterColours[i] = (static_cast<uint32_t>(alpha) << 24) | (m_waterTint & 0xFFFFFF);
    }
}

// Brings the spellings of a texture name to one key, so the same picture is not registered twice:
// both "Rock.dds" and "DATA:\Art\Scenarios\Textures\Detail\Rock.tga" become
// "art/scenarios/textures/detail/rock". The steps depend on their order: the root and leading
// slash go first, and the folder test needs forward slashes and lower case.
std::string TerrainEditorImp::NormaliseDetailTextureName(const char* name)
{
    std::string text = name ? name : "";
    if (const size_t colon = text.rfind(':'); colon != std::string::npos) text.erase(0, colon + 1);
    if (!text.empty() && (text[0] == '/' || text[0] == '\\')) text.erase(0, 1);
    std::replace(text.begin(), text.end(), '\\', '/');
    if (const size_t dot = text.rfind('.'); dot != std::string::npos) text.erase(dot);
    text = Win::ToLowerAscii(text);
    if (text.compare(0, std::char_traits<char>::length(kDetailFolder), kDetailFolder) != 0) {
        text.insert(0, kDetailFolder);
    }
    // The name travels in fixed 256-character buffers elsewhere.
    if (text.size() > 255) text.resize(255);
    return text;
}

void TerrainEditorImp::AddDetailTexture(const char* name, int32_t id)
{
    const std::string key = NormaliseDetailTextureName(name);
    // The first registration wins; a repeated name keeps its id even when another one is passed.
    if (m_detailNames.count(key)) return;
    if (id == -1) {
        id = m_nextDetailId++;
    } else if (m_nextDetailId <= id && id < INT32_MAX) {
        // An explicit id pushes the counter past it, so automatic ids do not collide: id 7 with
        // the counter at 3 moves it to 8. INT32_MAX is left out because adding 1 would overflow.
        m_nextDetailId = id + 1;
    }
    m_detailNames.emplace(key, id);
    // Without a device nothing is loaded and the name is kept as it is.
    if (Render() && vxGetDevice() && !LoadDetailTexture(key, id)) m_detailNames.erase(key);
}

void TerrainEditorImp::ScanDetailFolder()
{
    const std::string folder = std::string("DATA:") + kDetailFolder;
    constexpr int kSearchFiles = 2;
    for (const std::string& file : FilePath::FindFiles((folder + "*.dds").c_str(), false, kSearchFiles))
        AddDetailTexture(file.c_str(), -1);
    // A picture kept in both forms is the compressed one.
    for (const std::string& file : FilePath::FindFiles((folder + "*.tga").c_str(), false, kSearchFiles)) {
        const std::string compressed = file.substr(0, file.rfind('.')) + ".dds";
        // Both forms share one key, so the second would be ignored anyway once the first is
        // registered; the test also keeps the .tga out when loading the .dds failed and its key
        // was removed.
        if (FilePath::GetFileType(compressed.c_str()) == FilePath::Type_File) continue;
        AddDetailTexture(file.c_str(), -1);
    }
}

bool TerrainEditorImp::LoadDetailTexture(const std::string& name, int32_t id)
{
    Terrain* render = Render();
    if (!render) return false;
    std::unique_ptr<Texture> texture = Texture::LoadFromFile(name.c_str(), true);
    const bool loaded = texture != nullptr;
    if (!loaded) dbWarningf(DB_CODE("ART"), "DETAIL -- Failed to load detail texture '%s'!", name.c_str());
    // Set even when loading failed, so the id then receives a null texture; the return value tells
    // the caller.
    render->SetDetailTexture(id, std::move(texture));
    return loaded;
}

void TerrainEditorImp::ReloadDetailTextures()
{
    if (!Render() || !CheckConstructionData("Reloading the detail textures")) return;
    // A name whose file fails to load stays registered here, unlike in AddDetailTexture, because
    // patches may refer to its id.
    for (const auto& [name, id] : m_detailNames) LoadDetailTexture(name, id);
    for (uint32_t row = 0; row < m_detailRows; ++row) {
        for (uint32_t column = 0; column < m_detailColumns; ++column)
            Render()->SetPatchDetailTexture(column, row, GetPatchDetailId(column, row));
    }
}

void TerrainEditorImp::SetPatchDetailId(uint32_t column, uint32_t row, int32_t id)
{
    if (!CheckConstructionData("Setting a patch's detail texture")) return;
    if (column >= m_detailColumns || row >= m_detailRows) return;
    // Kept in the map as well as sent to the terrain, since UpdatePatches assigns the patches
    // again from the map.
    m_detailMap[column + size_t{row} * m_detailColumns] = id;
    if (Terrain* render = Render()) render->SetPatchDetailTexture(column, row, id);
}

int32_t TerrainEditorImp::GetPatchDetailId(uint32_t column, uint32_t row) const
{
    // Id 0 stands in for patches outside the map and for all of them once the construction data is
    // gone, so callers need no check of their own.
    if (!m_hasConstructionData || column >= m_detailColumns || row >= m_detailRows) return 0;
    return m_detailMap[column + size_t{row} * m_detailColumns];
}

void TerrainEditorImp::SetPatchDetailByName(uint32_t column, uint32_t row, const char* name)
{
    // Only the case is adjusted, so the name must already have the folder and no extension, as the
    // keys do. An unknown name leaves the patch unchanged.
    const std::string key = Win::ToLowerAscii(name ? name : "");
    if (const auto it = m_detailNames.find(key); it != m_detailNames.end()) SetPatchDetailId(column, row, it->second);
}

// Answers which detail texture prevails under a rectangle of cells by asking the patches at its
// four corners; what lies between them is not looked at.
int32_t TerrainEditorImp::GetMajorityDetailId(int32_t x0, int32_t x1, int32_t z0, int32_t z1) const
{
    // The last cell index is two below the vertex count: 257 vertices have cells 0 to 255, so with
    // patches of 16 the highest patch is 15.
    const int32_t lastX = std::max(static_cast<int32_t>(ArrayWidth()) - 2, 0);
    const int32_t lastZ = std::max(static_cast<int32_t>(ArrayHeight()) - 2, 0);
    x0 = std::clamp(x0, 0, lastX);
    x1 = std::clamp(x1, 0, lastX);
    z0 = std::clamp(z0, 0, lastZ);
    z1 = std::clamp(z1, 0, lastZ);
    const int32_t p = std::max(m_patchSize, 1);
    const int32_t corners[4][2] = {{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}};
    int32_t ids[4];
    for (int i = 0; i < 4; ++i)
        ids[i] = GetPatchDetailId(static_cast<uint32_t>(corners[i][0] / p), static_cast<uint32_t>(corners[i][1] / p));
    int32_t best = ids[0], bestCount = 0;
    for (int i = 0; i < 4; ++i) {
        const auto count = static_cast<int32_t>(std::count(ids, ids + 4, ids[i]));
        // Only a strictly higher count replaces the best, so a tie goes to the earlier corner: ids
        // 5, 7, 7, 5 give 5.
        if (count > bestCount) {
            best = ids[i];
            bestCount = count;
        }
    }
    return best;
}
