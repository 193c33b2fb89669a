// The terrain editor's chunk TERR: reading and writing.
#include "Simulation/TerrainEditor.h"

#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Simulation/StaticDecals.h"
#include "Simulation/Terrain.h"
#include "Simulation/TerrainMesh.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

namespace {

constexpr uint32_t TerrainChunkID(const char* text)
{
    return Chunky::MakeID(text);
}

constexpr uint32_t kTerrVersion = 2000;
constexpr uint32_t kFactoryVersion = 2000;
constexpr uint32_t kSettingsVersion = 2003;
constexpr uint32_t kChannelsVersion = 2001;
constexpr uint32_t kHeightsVersion = 2000;
constexpr uint32_t kTypesVersion = 2002;
constexpr uint32_t kImpassVersion = 2001;
constexpr uint32_t kDetailVersion = 2000;
constexpr uint32_t kEnvironmentVersion = 2003;
constexpr uint32_t kSkyVersion = 2004;
constexpr uint32_t kDecalVersion = 2000;
constexpr uint32_t kDecalTableVersion = 2000;
constexpr uint32_t kDecalListVersion = 2001;
constexpr uint32_t kWaterVersion = 2000;
constexpr uint8_t kBorderHeightByte = 40;

// A byte grid of the size stored, which the chunk must really hold.
void ReadByteGrid(ByteStreamAdapter& in, TerrainByteGrid& grid)
{
    const uint32_t width = in.ReadUInt32();
    const uint32_t height = in.ReadUInt32();
    Chunky::CheckFitsInChunk(in, uint64_t{width} * height, 1, "Terrain grid larger than its chunk");
    grid.Resize(width, height);
    if (!grid.data.empty()) in.ReadArray(grid.data.data(), grid.data.size());
}

void WriteByteGrid(ByteStreamAdapter& out, const TerrainByteGrid& grid)
{
    out.Write(grid.width);
    out.Write(grid.height);
    if (!grid.data.empty()) out.WriteArray(grid.data.data(), grid.data.size());
}

uint8_t ColourChannel(float value)
{
    const float scaled = std::min(value * 255.99f, 255.0f);
    if (!(scaled > 0.0f)) return 0; // negative or not a number
    return static_cast<uint8_t>(scaled);
}

uint32_t ReadColour(ByteStreamAdapter& in)
{
    const uint8_t r = ColourChannel(in.ReadFloat());
    const uint8_t g = ColourChannel(in.ReadFloat());
    const uint8_t b = ColourChannel(in.ReadFloat());
    return 0xFF000000u | (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
}

void WriteColour(ByteStreamAdapter& out, uint32_t argb)
{
    out.Write(static_cast<float>((argb >> 16) & 0xFF) / 255.0f);
    out.Write(static_cast<float>((argb >> 8) & 0xFF) / 255.0f);
    out.Write(static_cast<float>(argb & 0xFF) / 255.0f);
}

std::string ReadText(ByteStreamAdapter& in)
{
    char buffer[TerrainEditorImp::kTextCapacity];
    in.ReadString(buffer, sizeof buffer);
    return buffer;
}

} // namespace

// ---------------------------------------------------------------- reading

void TerrainEditorImp::Load(Chunky& chunky)
{
    m_changeFlags = 0x346;
    chunky.ReadFolderChunk(TerrainChunkID("TERR"), kTerrVersion);
    const uint64_t factoryBytes = chunky.ReadFolderChunk(TerrainChunkID("TFAC"), kFactoryVersion).GetSize();
    ReadSettings(chunky, factoryBytes);
    ReadChannels(chunky);
    ReadDetail(chunky);
    chunky.PopChunk();
    ReadEnvironment(chunky);
    ReadSky(chunky);
    // The static decals belong to the render terrain; a height map alone
    // passes the folder over.
    if (Terrain* render = Render()) {
        render->GetStaticDecals().Load(chunky);
    } else {
        chunky.ReadFolderChunk(TerrainChunkID("DECL"), kDecalVersion);
        chunky.PopChunk();
    }
    ReadWater(chunky);
    chunky.PopChunk();
}

void TerrainEditorImp::ReadSettings(Chunky& chunky, uint64_t folderBytes)
{
    const uint32_t version = chunky.ReadDataChunk(TerrainChunkID("VDAT"), kSettingsVersion).GetVersion();
    ByteStreamAdapter& in = chunky.GetAdapter();
    const int32_t gridWidth = in.ReadInt32();
    const int32_t gridHeight = in.ReadInt32();
    const float cellSize = in.ReadFloat();
    const bool border = version >= 2002 ? in.ReadInt32() != 0 : false;

    // Everything the grids will take is checked before they are resized:
    // the folder must be able to hold the height bytes and the
    // impassability it declares.
    if (gridWidth < 2 || gridWidth > kMaxGridSize || gridHeight < 2 || gridHeight > kMaxGridSize) {
        Chunky::ThrowBadData("Invalid terrain grid size");
    }
    if (!(cellSize > 0.0f) || !(cellSize <= kMaxCellSize)) Chunky::ThrowBadData("Invalid terrain cell size");
    const uint64_t arrayWidth = border ? 2 * uint64_t(gridWidth) - 1 : uint64_t(gridWidth);
    const uint64_t arrayHeight = border ? 2 * uint64_t(gridHeight) - 1 : uint64_t(gridHeight);
    const uint64_t impassWidth = static_cast<uint64_t>(std::trunc(float(gridWidth - 1) * cellSize * 0.5f));
    const uint64_t impassHeight = static_cast<uint64_t>(std::trunc(float(gridHeight - 1) * cellSize * 0.5f));
    if (arrayWidth * arrayHeight > folderBytes || impassWidth * impassHeight > folderBytes) {
        Chunky::ThrowBadData("Terrain grid larger than its chunk");
    }
    m_cellSize = cellSize;
    m_border = border;
    SetGridSize(gridWidth, gridHeight);

    m_heightScale = in.ReadFloat();
    if (!std::isfinite(m_heightScale)) Chunky::ThrowBadData("Invalid terrain height scale");
    m_waterDepthRange = in.ReadInt32();
    m_textureExtentX = in.ReadInt32();
    m_textureExtentZ = version > 2000 ? in.ReadInt32() : m_textureExtentX;
    m_valueA = in.ReadInt32();
    m_valueB = in.ReadInt32();
    m_patchSize = in.ReadInt32();
    if (m_textureExtentX < 1 || m_textureExtentZ < 1 || m_patchSize < 1) {
        Chunky::ThrowBadData("Invalid terrain patch settings");
    }
    m_detailRepeats = in.ReadInt32();
    // The render terrain's meshes repeat the detail textures as the
    // scenario says; a bare height map has no meshes.
    if (Render()) TerrainMesh::SetDetailRepeats(m_detailRepeats);
    const float valueC = in.ReadFloat();
    m_valueC = std::isfinite(valueC) ? std::clamp(valueC, m_valueCMin, m_valueCMax) : m_valueCMin;
    if (version >= 2003) {
        const bool draw = in.ReadBool();
        const bool water = in.ReadBool();
        SetDrawEnabled(draw);
        SetWaterEnabled(water);
    }
    chunky.PopChunk();
    ApplySettings();
}

void TerrainEditorImp::ReadChannels(Chunky& chunky)
{
    ByteStreamAdapter& in = chunky.GetAdapter();
    chunky.ReadFolderChunk(TerrainChunkID("CHAN"), kChannelsVersion);

    chunky.ReadDataChunk(TerrainChunkID("HMAP"), kHeightsVersion);
    ReadByteGrid(in, m_heights);
    // The terrain takes one height per vertex of its array: any other size
    // would have it read past the grid.
    if (m_heights.width != ArrayWidth() || m_heights.height != ArrayHeight()) {
        Chunky::ThrowBadData("Height map does not match the terrain grid");
    }
    chunky.PopChunk();

    const uint32_t typesVersion = chunky.ReadDataChunk(TerrainChunkID("TTYP"), kTypesVersion).GetVersion();
    const uint32_t layers = typesVersion == 2000 ? 1 : in.ReadUInt32();
    if (layers > kMaxTypeLayers) Chunky::ThrowBadData("Too many terrain type layers");
    m_typeLayers.resize(layers);
    for (TerrainByteGrid& layer : m_typeLayers) {
        ReadByteGrid(in, layer);
        if (typesVersion == 2001) in.ReadFloat();
        if (layer.width == 0 || layer.height == 0) {
            dbTracef("Terrain type is 0-length in this scenario");
            layer.Resize(static_cast<uint32_t>(m_gridWidth), static_cast<uint32_t>(m_gridHeight));
            layer.Fill(0);
        }
    }
    chunky.PopChunk();

    const uint32_t impassVersion = chunky.ReadDataChunk(TerrainChunkID("IMAP"), kImpassVersion).GetVersion();
    ReadByteGrid(in, m_impassability);
    // A grid of another size than the map's (version 2000 stored some; a
    // damaged file may hold one of any version) would be written back as
    // it is and pushed to the rules as the map's: it is replaced by a
    // zeroed grid of the right size.
    const bool expectedSize = impassVersion == 2000
                                  ? float(m_impassability.width) == m_cellSize * float(m_gridWidth - 1) * 0.5f &&
                                        float(m_impassability.height) == m_cellSize * float(m_gridHeight - 1) * 0.5f
                                  : m_impassability.width == ImpassWidth() && m_impassability.height == ImpassHeight();
    if (!expectedSize) {
        m_impassability.Resize(ImpassWidth(), ImpassHeight());
        m_impassability.Fill(0);
    }
    chunky.PopChunk();
    chunky.PopChunk();
}

void TerrainEditorImp::ReadDetail(Chunky& chunky)
{
    ByteStreamAdapter& in = chunky.GetAdapter();
    chunky.ReadDataChunk(TerrainChunkID("DETT"), kDetailVersion);
    const int32_t count = in.ReadInt32();
    if (count < 0) Chunky::ThrowBadData("Invalid detail map size");
    Chunky::CheckFitsInChunk(in, uint64_t(count), 4, "Invalid detail map size");
    // The map's size follows from the settings: a count that disagrees
    // belongs to another map (ids would land on the wrong patches).
    if (static_cast<size_t>(count) != m_detailMap.size()) Chunky::ThrowBadData("Detail map does not match the terrain");
    if (count) in.ReadArray(m_detailMap.data(), m_detailMap.size());
    chunky.PopChunk();

    chunky.ReadDataChunk(TerrainChunkID("DSHD"), kDetailVersion);
    const uint32_t names = Chunky::ReadCount(in, 8, "Invalid detail name count");
    std::set<int32_t> unnamed(m_detailMap.begin(), m_detailMap.end());
    for (uint32_t i = 0; i < names; ++i) {
        const std::string name = ReadText(in);
        const int32_t id = in.ReadInt32();
        if (unnamed.erase(id)) AddDetailTexture(name.c_str(), id);
    }
    chunky.PopChunk();
}

void TerrainEditorImp::ReadEnvironment(Chunky& chunky)
{
    ByteStreamAdapter& in = chunky.GetAdapter();
    const uint32_t version = chunky.ReadDataChunk(TerrainChunkID("EFFC"), kEnvironmentVersion).GetVersion();
    TerrainEnvironment& env = m_environment;
    env.ambientColour = ReadColour(in);
    env.sunColour = ReadColour(in);
    for (float& d : env.sunDirection) d = in.ReadFloat();
    env.fogStart = in.ReadFloat();
    env.fogEnd = in.ReadFloat();
    env.fogColour = in.ReadUInt32();
    if (version > 2000) {
        env.waterSet = ReadText(in);
        env.waterFramePeriod = in.ReadFloat();
        env.waterColour = in.ReadUInt32();
        env.waterRepeats = in.ReadFloat();
    } else {
        env.waterSet = "GenericWaves";
    }
    if (version >= 2003) {
        const float alpha = in.ReadFloat();
        env.waterAlphaBase = std::isfinite(alpha) ? std::clamp(alpha, 0.0f, 255.0f) : 0.0f;
    }
    if (version >= 2002) {
        env.modelShading = in.ReadBool();
        env.modelShadeColour = in.ReadUInt32();
        env.modelShadeDistance = in.ReadFloat();
    } else {
        env.modelShading = true;
        env.modelShadeColour = 0x80808080;
        env.modelShadeDistance = 10.0f;
    }
    if (version >= 2003) env.shadowDarkness = in.ReadUInt8();
    chunky.PopChunk();
    m_changeFlags |= kChangedLight;
}

void TerrainEditorImp::ReadSky(Chunky& chunky)
{
    ByteStreamAdapter& in = chunky.GetAdapter();
    const uint32_t version = chunky.ReadDataChunk(TerrainChunkID("HRZN"), kSkyVersion).GetVersion();
    m_skyName = version == 2000 ? "MissingSky" : ReadText(in);
    m_skyRadius = -1.0f;
    m_legacySkyValue = 96.0f;
    m_skyEnabled = true;
    if (version == 2002) {
        m_legacySkyValue = in.ReadFloat();
    } else if (version >= 2003) {
        m_skyRadius = in.ReadFloat();
        m_legacySkyValue = -1.0f;
        if (version >= 2004) m_skyEnabled = in.ReadBool();
    }
    chunky.PopChunk();
}

void TerrainEditorImp::ReadWater(Chunky& chunky)
{
    ByteStreamAdapter& in = chunky.GetAdapter();
    chunky.ReadDataChunk(TerrainChunkID("WCLR"), kWaterVersion);
    const uint64_t vertices = uint64_t{ArrayWidth()} * ArrayHeight();
    Chunky::CheckFitsInChunk(in, vertices, 4, "Water colour map larger than its chunk");
    m_waterColours.resize(vertices);
    if (vertices) in.ReadArray(m_waterColours.data(), m_waterColours.size());
    chunky.PopChunk();

    chunky.ReadDataChunk(TerrainChunkID("OCLR"), kWaterVersion);
    const uint32_t tint = in.ReadUInt32();
    chunky.PopChunk();
    if (tint == kNeverSetTint) {
        ComputeWaterColours();
    } else {
        m_waterTint = tint;
    }
}

// ---------------------------------------------------------------- writing

void TerrainEditorImp::Save(Chunky& chunky)
{
    // Without the detail map and the water colours the chunk would be
    // written without what the scenario holds.
    if (!m_hasConstructionData) throw std::runtime_error("TERRAIN -- The terrain's construction data is gone");
    chunky.WriteFolderChunk(TerrainChunkID("TERR"), kTerrVersion);
    WriteFactory(chunky);
    WriteEnvironment(chunky);
    WriteSky(chunky);
    WriteDecals(chunky);
    WriteWater(chunky);
    chunky.PopChunk();
    WriteImages();
}

// A bordered map whose height bytes still have the playable size gets its
// border before it is written: the old grid in the middle, 40 around it.
// (A grid of 1 vertex a side is the same either way and left as it is.)
// The detail map grows likewise. This changes the editor's own data.
void TerrainEditorImp::ConvertForBorder()
{
    const uint32_t w = m_heights.width, h = m_heights.height;
    TerrainByteGrid grown;
    grown.Resize(2 * w - 1, 2 * h - 1);
    grown.Fill(kBorderHeightByte);
    const uint32_t left = (w - 1) / 2, top = (h - 1) / 2;
    for (uint32_t row = 0; row < h; ++row) {
        for (uint32_t column = 0; column < w; ++column) grown.At(left + column, top + row) = m_heights.At(column, row);
    }
    m_heights = std::move(grown);

    if (m_detailMap.empty()) return;
    const uint32_t c = m_detailColumns, r = m_detailRows;
    std::vector<int32_t> detail(size_t{2 * c} * (2 * r), m_detailMap.front());
    for (uint32_t row = 0; row < r; ++row) {
        for (uint32_t column = 0; column < c; ++column) {
            detail[(c / 2 + column) + size_t{r / 2 + row} * (2 * c)] = m_detailMap[column + size_t{row} * c];
        }
    }
    m_detailMap = std::move(detail);
    m_detailColumns = 2 * c;
    m_detailRows = 2 * r;
}

void TerrainEditorImp::WriteFactory(Chunky& chunky)
{
    ByteStreamAdapter& out = chunky.GetAdapter();
    chunky.WriteFolderChunk(TerrainChunkID("TFAC"), kFactoryVersion);
    // Still unconverted: the height bytes have the playable size. (Judging
    // by the impassability's size, as older writers did, also takes a
    // converted map with cell size 4 for an unconverted one and grows it a
    // second time, which no reader accepts.)
    const bool unconverted = m_border && m_gridWidth > 1 && m_gridHeight > 1 &&
                             m_heights.width == static_cast<uint32_t>(m_gridWidth) &&
                             m_heights.height == static_cast<uint32_t>(m_gridHeight);

    chunky.WriteDataChunk(TerrainChunkID("VDAT"), kSettingsVersion);
    out.Write(m_gridWidth);
    out.Write(m_gridHeight);
    out.Write(m_cellSize);
    out.Write(int32_t{m_border ? 1 : 0});
    out.Write(m_heightScale);
    out.Write(m_waterDepthRange);
    out.Write(m_textureExtentX);
    out.Write(m_textureExtentZ);
    out.Write(m_valueA);
    out.Write(m_valueB);
    out.Write(m_patchSize);
    out.Write(Render() ? TerrainMesh::GetDetailRepeats() : m_detailRepeats);
    out.Write(m_valueC);
    out.Write(m_drawEnabled);
    out.Write(m_waterEnabled);
    chunky.PopChunk();

    if (unconverted) ConvertForBorder();
    chunky.WriteFolderChunk(TerrainChunkID("CHAN"), kChannelsVersion);
    chunky.WriteDataChunk(TerrainChunkID("HMAP"), kHeightsVersion);
    WriteByteGrid(out, m_heights);
    chunky.PopChunk();
    chunky.WriteDataChunk(TerrainChunkID("TTYP"), kTypesVersion);
    out.Write(static_cast<uint32_t>(m_typeLayers.size()));
    for (const TerrainByteGrid& layer : m_typeLayers) WriteByteGrid(out, layer);
    chunky.PopChunk();
    chunky.WriteDataChunk(TerrainChunkID("IMAP"), kImpassVersion);
    WriteByteGrid(out, m_impassability);
    chunky.PopChunk();
    chunky.PopChunk();

    chunky.WriteDataChunk(TerrainChunkID("DETT"), kDetailVersion);
    out.Write(static_cast<int32_t>(m_detailMap.size()));
    if (!m_detailMap.empty()) out.WriteArray(m_detailMap.data(), m_detailMap.size());
    chunky.PopChunk();

    // Only names in use, each id once (the first name carrying it).
    const std::set<int32_t> used(m_detailMap.begin(), m_detailMap.end());
    std::set<int32_t> written;
    std::vector<std::pair<std::string, int32_t>> entries;
    for (const auto& [name, id] : m_detailNames) {
        if (used.count(id) && written.insert(id).second) entries.emplace_back(name, id);
    }
    chunky.WriteDataChunk(TerrainChunkID("DSHD"), kDetailVersion);
    out.Write(static_cast<uint32_t>(entries.size()));
    for (const auto& [name, id] : entries) {
        out.WriteString(name);
        out.Write(id);
    }
    chunky.PopChunk();
    chunky.PopChunk();
}

void TerrainEditorImp::WriteEnvironment(Chunky& chunky)
{
    ByteStreamAdapter& out = chunky.GetAdapter();
    const TerrainEnvironment& env = m_environment;
    chunky.WriteDataChunk(TerrainChunkID("EFFC"), kEnvironmentVersion);
    WriteColour(out, env.ambientColour);
    WriteColour(out, env.sunColour);
    for (float d : env.sunDirection) out.Write(d);
    out.Write(env.fogStart);
    out.Write(env.fogEnd);
    out.Write(env.fogColour);
    out.WriteString(env.waterSet);
    out.Write(env.waterFramePeriod);
    out.Write(env.waterColour);
    out.Write(env.waterRepeats);
    out.Write(env.waterAlphaBase);
    out.Write(env.modelShading);
    out.Write(env.modelShadeColour);
    out.Write(env.modelShadeDistance);
    out.Write(env.shadowDarkness);
    chunky.PopChunk();
}

void TerrainEditorImp::WriteSky(Chunky& chunky)
{
    ByteStreamAdapter& out = chunky.GetAdapter();
    chunky.WriteDataChunk(TerrainChunkID("HRZN"), kSkyVersion);
    out.WriteString(m_skyName);
    out.Write(m_skyRadius);
    out.Write(m_skyEnabled);
    chunky.PopChunk();
}

// The render terrain's static decals; a height map alone has none, so its
// folder carries an empty table and an empty list.
void TerrainEditorImp::WriteDecals(Chunky& chunky)
{
    if (Terrain* render = Render()) {
        render->GetStaticDecals().Save(chunky);
        return;
    }
    ByteStreamAdapter& out = chunky.GetAdapter();
    chunky.WriteFolderChunk(TerrainChunkID("DECL"), kDecalVersion);
    chunky.WriteDataChunk(TerrainChunkID("SMAP"), kDecalTableVersion);
    out.Write(int32_t{0});
    chunky.PopChunk();
    chunky.WriteDataChunk(TerrainChunkID("ENTY"), kDecalListVersion);
    out.Write(int32_t{0});
    chunky.PopChunk();
    chunky.PopChunk();
}

void TerrainEditorImp::WriteWater(Chunky& chunky)
{
    ByteStreamAdapter& out = chunky.GetAdapter();
    const size_t vertices = size_t{ArrayWidth()} * ArrayHeight();
    chunky.WriteDataChunk(TerrainChunkID("WCLR"), kWaterVersion);
    // A map not yet sized to the grid is written as the plain tint, so the
    // reader always finds one word per vertex.
    if (m_waterColours.size() == vertices) {
        if (vertices) out.WriteArray(m_waterColours.data(), vertices);
    } else {
        for (size_t i = 0; i < vertices; ++i) out.Write(m_waterTint);
    }
    chunky.PopChunk();
    chunky.WriteDataChunk(TerrainChunkID("OCLR"), kWaterVersion);
    out.Write(m_waterTint);
    chunky.PopChunk();
}
