#include "Simulation/TerrainEditor.h"

#include "Cross/RenderAnim/RenderModel.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Util/Inventory.h"
#include "Engine/Win/AsciiText.h"
#include "Simulation/StaticDecals.h"
#include "Simulation/Terrain.h"
#include "Simulation/TerrainHM.h"
#include "Simulation/WorldRules.h"

#include <algorithm>
#include <cstdint>
#include <cmath>

namespace {

constexpr uint8_t kDefaultHeightByte = 40;
constexpr const char* kDetailFolder = "art/scenarios/textures/detail/";

} // namespace

void TerrainByteGrid::Resize(uint32_t w, uint32_t h)
{
    if (w == width && h == height) return;
    width = w;
    height = h;
    data.assign(static_cast<size_t>(w) * h, 0);
}

TerrainEditorImp::TerrainEditorImp(TerrainHM& terrain) : m_terrain(terrain)
{
    ResizeGrids(1, 1);
}

TerrainEditorImp::~TerrainEditorImp() = default;

uint32_t TerrainEditorImp::ArrayWidth() const
{
    return static_cast<uint32_t>(m_border ? 2 * m_gridWidth - 1 : m_gridWidth);
}

uint32_t TerrainEditorImp::ArrayHeight() const
{
    return static_cast<uint32_t>(m_border ? 2 * m_gridHeight - 1 : m_gridHeight);
}

uint32_t TerrainEditorImp::ImpassWidth() const
{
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
    if (!grid || grid->data.empty()) return {nullptr, grid ? grid->width : 0, grid ? grid->height : 0};
    return {grid->data.data(), grid->width, grid->height};
}

TerrainByteGrid& TerrainEditorImp::GetTypeLayer(uint32_t index)
{
    while (m_typeLayers.size() <= index) {
        TerrainByteGrid layer;
        layer.Resize(static_cast<uint32_t>(m_gridWidth), static_cast<uint32_t>(m_gridHeight));
        m_typeLayers.push_back(std::move(layer));
    }
    return m_typeLayers[index];
}

void TerrainEditorImp::ResizeGrids(int32_t width, int32_t height)
{
    const uint32_t w = static_cast<uint32_t>(std::max(width, 1));
    const uint32_t h = static_cast<uint32_t>(std::max(height, 1));
    m_heights.Resize(m_border ? 2 * w - 1 : w, m_border ? 2 * h - 1 : h);
    m_heights.Fill(kDefaultHeightByte);
    for (TerrainByteGrid& layer : m_typeLayers) {
        layer.Resize(w, h);
        layer.Fill(0);
    }
    const auto squares = [this](uint32_t vertices) {
        return static_cast<uint32_t>(std::max(0.0f, std::trunc(static_cast<float>(vertices - 1) * m_cellSize * 0.5f)));
    };
    m_impassability.Resize(squares(w), squares(h));
    m_impassability.Fill(0);
}

void TerrainEditorImp::SetGridSize(int32_t width, int32_t height)
{
    const bool sameSize = width == m_gridWidth && height == m_gridHeight;
    m_gridWidth = width;
    m_gridHeight = height;
    const bool sameImpass = m_impassability.width == ImpassWidth() && m_impassability.height == ImpassHeight();
    const bool sameHeights = m_heights.width == ArrayWidth() && m_heights.height == ArrayHeight();
    if (!sameSize || !sameImpass || !sameHeights) ResizeGrids(width, height);
}

void TerrainEditorImp::ApplySettings()
{
    const int32_t lastColumn = static_cast<int32_t>(ArrayWidth()) - 1;
    const int32_t lastRow = static_cast<int32_t>(ArrayHeight()) - 1;
    m_textureExtentX = std::min(m_textureExtentX, lastColumn);
    m_textureExtentZ = std::min(m_textureExtentZ, lastRow);
    if (m_textureExtentX < m_patchSize || m_textureExtentZ < m_patchSize) {
        m_patchSize = std::min(m_textureExtentX, m_textureExtentZ);
    }
    // A patch is at least one cell, whatever the settings said.
    m_patchSize = std::max(m_patchSize, 1);
    uint32_t columns = static_cast<uint32_t>((m_gridWidth - 1) / m_patchSize);
    uint32_t rows = static_cast<uint32_t>((m_gridHeight - 1) / m_patchSize);
    if (m_border) {
        columns *= 2;
        rows *= 2;
    }
    if (m_detailColumns != columns || m_detailRows != rows || m_detailMap.size() != size_t{columns} * rows) {
        m_detailColumns = columns;
        m_detailRows = rows;
        m_detailMap.assign(size_t{columns} * rows, 0);
    }
    const size_t vertices = size_t{ArrayWidth()} * ArrayHeight();
    if (m_waterColours.size() != vertices) m_waterColours.assign(vertices, m_waterTint);
    m_changeFlags |= 0x02;
}

void TerrainEditorImp::SyncHeights()
{
    const uint32_t w = std::min(m_heights.width, m_terrain.GetArrayWidth());
    const uint32_t h = std::min(m_heights.height, m_terrain.GetArrayHeight());
    for (uint32_t row = 0; row < h; ++row) {
        for (uint32_t column = 0; column < w; ++column) {
            m_terrain.SetHeightAt(column, row, static_cast<float>(m_heights.At(column, row)) * m_heightScale);
        }
    }
}

TerrainHM* TerrainEditorImp::BuildTerrain()
{
    ApplySettings();
    Terrain* render = dynamic_cast<Terrain*>(&m_terrain);
    m_terrain.SetBorder(m_border);
    m_terrain.SetCellSize(m_cellSize);
    m_terrain.SetGridSize(m_gridWidth, m_gridHeight);
    if (render) render->SetPatchSize(static_cast<uint32_t>(m_patchSize));
    m_terrain.CreateGrid();
    CopyTerrainTypes();
    SyncHeights();
    // The simulation and the visuals query the map's normals from now on.
    if (render) {
        ApplyEnvironment();
        ApplySky();
        render->RecomputeLighting();
        render->GetStaticDecals().RefitAll();
    } else {
        m_terrain.ComputeNormals();
    }
    m_changeFlags &= ~uint32_t{0x02 | 0x20 | 0x100 | 0x200};
    return &m_terrain;
}

void TerrainEditorImp::ApplyEnvironment()
{
    Terrain* render = dynamic_cast<Terrain*>(&m_terrain);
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

void TerrainEditorImp::ApplySky()
{
    Terrain* render = dynamic_cast<Terrain*>(&m_terrain);
    if (!render) return;
    Inv::Resource* model = nullptr;
    if (!IsModelFileReference(m_skyName.c_str())) {
        dbTracef("TERRAIN -- Sky name '%s' does not name a model under the data roots: no sky.", m_skyName.c_str());
    } else if (Inv::Warehouse::IsSetup()) {
        const std::string name = std::string(Terrain::kSkyFolder) + m_skyName;
        model = Inv::Warehouse::Instance().GetResource(name.c_str(), RenderModelTypeInfo::Instance());
    }
    if (model) model->AddRef();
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

void TerrainEditorImp::ComputeWaterColours()
{
    const size_t vertices = size_t{ArrayWidth()} * ArrayHeight();
    m_waterColours.assign(vertices, m_waterTint);
    // The water levels come only from editing tools; without them every
    // vertex keeps the plain tint.
    if (m_waterLevels.data.size() != vertices || m_heights.data.size() != vertices || m_waterDepthRange <= 0) return;
    const float range = static_cast<float>(m_waterDepthRange);
    for (size_t i = 0; i < vertices; ++i) {
        const int depth = std::clamp(int{m_waterLevels.data[i]} - int{m_heights.data[i]}, 0, m_waterDepthRange);
        const float alpha = static_cast<float>(depth) / range * (float(m_alphaFullDepth) - float(m_alphaZeroDepth)) +
                            float(m_alphaZeroDepth);
        m_waterColours[i] = (static_cast<uint32_t>(alpha) << 24) | (m_waterTint & 0xFFFFFF);
    }
}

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
    if (m_detailNames.count(key)) return;
    if (id == -1) {
        id = m_nextDetailId++;
    } else if (m_nextDetailId <= id && id < INT32_MAX) {
        m_nextDetailId = id + 1;
    }
    m_detailNames.emplace(key, id);
}

void TerrainEditorImp::SetPatchDetailId(uint32_t column, uint32_t row, int32_t id)
{
    if (column >= m_detailColumns || row >= m_detailRows) return;
    m_detailMap[column + size_t{row} * m_detailColumns] = id;
}

int32_t TerrainEditorImp::GetPatchDetailId(uint32_t column, uint32_t row) const
{
    if (column >= m_detailColumns || row >= m_detailRows) return 0;
    return m_detailMap[column + size_t{row} * m_detailColumns];
}
