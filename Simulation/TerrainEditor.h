#pragma once
// The editable form of a scenario's terrain: byte grids of heights, water
// levels, impassability and terrain types, the detail-texture map, the
// water colours, the sky and the environment, with the settings that size
// them. It reads and writes them as the folder chunk TERR and builds the
// height-map terrain from them.
//
// TERR v2000, in file order:
//   TFAC v2000  VDAT v2003 settings
//               CHAN v2001  HMAP v2000 height bytes (byte grid, W x H)
//                           TTYP v2002 u32 layer count, byte grid per layer
//                           IMAP v2001 impassability (byte grid)
//               DETT v2000 i32 n, n i32 detail ids (one per patch)
//               DSHD v2000 u32 n, n x (string name, i32 id)
//   EFFC v2003 light, fog, water and shading environment
//   HRZN v2004 string sky name, f32 sky radius, bool sky enabled
//   DECL v2000 static decals: SMAP v2000 (i32 n, n x (string, i32)),
//              ENTY v2001 (i32 m, m x 24 bytes)
//   WCLR v2000 u32 ARGB water colour per height-array vertex, W x H
//   OCLR v2000 u32 water tint (0xFFFF00FF: never set)
// A byte grid is u32 width, u32 height, width x height bytes row-major.
// W x H is the height array: grid width x grid height, or (2w - 1) x
// (2h - 1) with the border flag.
//
// Reading checks every size from the file against the bytes the chunk
// really holds before anything is allocated: broken or hostile sizes throw
// Chunky::Exception of type 7. Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Chunky;
class SimTerrain;
class TerrainHM;

class TerrainEditor {
public:
    virtual ~TerrainEditor() = default;
    virtual void Load(Chunky& chunky) = 0;
    virtual void Save(Chunky& chunky) = 0;
    // Makes the height-map terrain match the editor's data and returns it.
    virtual TerrainHM* BuildTerrain() = 0;
};

// A byte grid: resizing to another size reallocates and loses the
// contents, resizing to the same size keeps them.
struct TerrainByteGrid {
    std::vector<uint8_t> data;
    uint32_t width = 0;
    uint32_t height = 0;

    void Resize(uint32_t w, uint32_t h);
    void Fill(uint8_t value) { data.assign(data.size(), value); }
    uint8_t& At(uint32_t column, uint32_t row) { return data[column + static_cast<size_t>(row) * width]; }
};

// The render terrain's environment as the scenario stores it (EFFC); the
// editor holds it for the picture side.
struct TerrainEnvironment {
    uint32_t ambientColour = 0xFF465564;
    uint32_t sunColour = 0xFFFFBE82;
    float sunDirection[3] = {0.5547002f, -0.8320503f, 0.0f}; // normalise(0.5, -0.75, 0)
    float fogStart = 50.0f;
    float fogEnd = 80.0f;
    uint32_t fogColour = 0xFFE9BE70;
    std::string waterSet = "GenericWaves";
    float waterFramePeriod = 0.1f;
    uint32_t waterColour = 0xFF0080C0;
    float waterRepeats = 8.0f;
    float waterAlphaBase = 32.0f;
    bool modelShading = true;
    uint32_t modelShadeColour = 0x80808080;
    float modelShadeDistance = 10.0f;
    uint8_t shadowDarkness = 255;
};

class TerrainEditorImp final : public TerrainEditor {
public:
    // Limits on what a scenario may declare; beyond them the file is broken.
    static constexpr int32_t kMaxGridSize = 4097;
    static constexpr float kMaxCellSize = 64.0f;
    static constexpr uint32_t kMaxTypeLayers = 64;
    static constexpr size_t kTextCapacity = 1024;
    static constexpr uint32_t kNeverSetTint = 0xFFFF00FF;

    // Grid kinds of GetGrid.
    enum GridKind : int { Grid_Height = 0, Grid_WaterLevel = 1, Grid_TerrainType = 2, Grid_Impassability = 3 };
    struct Grid {
        uint8_t* data = nullptr;
        uint32_t width = 0;
        uint32_t height = 0;
    };

    // Works on `terrain`, which must outlive the editor (the terrain holder
    // owns both).
    explicit TerrainEditorImp(TerrainHM& terrain);
    ~TerrainEditorImp() override;

    void Load(Chunky& chunky) override;
    void Save(Chunky& chunky) override;
    TerrainHM* BuildTerrain() override;

    void SetScenarioPath(const char* path);
    const std::string& GetScenarioPath() const { return m_scenarioPath; }

    // The data grid of a kind (height bytes, water levels, the current
    // terrain-type layer, impassability); an empty grid has null data.
    Grid GetGrid(int kind);
    Grid GetGrid(int kind, uint32_t layer);

    // Keeps every grid when the size (and the impassability size it implies)
    // is unchanged, else resets them: heights 40, layers and impassability 0.
    void SetGridSize(int32_t width, int32_t height);
    void ResizeGrids(int32_t width, int32_t height);
    // Sizes what follows from the settings: texture extents, patch size,
    // detail map and water colours.
    void ApplySettings();
    // Copies the height bytes times the height scale into the terrain.
    void SyncHeights();

    int32_t GetGridWidth() const { return m_gridWidth; }
    int32_t GetGridHeight() const { return m_gridHeight; }
    float GetCellSize() const { return m_cellSize; }
    void SetCellSize(float cellSize) { m_cellSize = cellSize; }
    bool HasBorder() const { return m_border; }
    void SetBorder(bool border) { m_border = border; }
    float GetHeightScale() const { return m_heightScale; }
    int32_t GetPatchSize() const { return m_patchSize; }
    uint32_t GetChangeFlags() const { return m_changeFlags; }
    size_t GetTypeLayerCount() const { return m_typeLayers.size(); }
    // Layer `index`, created (zeroed, grid width x grid height) when missing.
    TerrainByteGrid& GetTypeLayer(uint32_t index);

    const std::string& GetSkyName() const { return m_skyName; }
    float GetSkyRadius() const { return m_skyRadius; }
    bool IsSkyEnabled() const { return m_skyEnabled; }
    // The scenario's sky, applied at the next BuildTerrain (a radius of 0 or
    // less keeps the legacy scale's radius).
    void SetSky(const std::string& name, float radius, bool enabled)
    {
        m_skyName = name;
        m_skyRadius = radius;
        m_skyEnabled = enabled;
    }
    TerrainEnvironment& GetEnvironment() { return m_environment; }
    uint32_t GetWaterTint() const { return m_waterTint; }
    void SetWaterTint(uint32_t tint) { m_waterTint = tint; }
    const std::vector<uint32_t>& GetWaterColours() const { return m_waterColours; }

    // Detail textures: names are normalised ("art/scenarios/textures/
    // detail/<name>", lower case, no extension); the first id of a name
    // stays. Id -1 takes the next free id.
    void AddDetailTexture(const char* name, int32_t id);
    const std::map<std::string, int32_t>& GetDetailNames() const { return m_detailNames; }
    void SetPatchDetailId(uint32_t column, uint32_t row, int32_t id);
    int32_t GetPatchDetailId(uint32_t column, uint32_t row) const;

    static std::string NormaliseDetailTextureName(const char* name);

private:
    uint32_t ArrayWidth() const;
    uint32_t ArrayHeight() const;
    uint32_t ImpassWidth() const;
    uint32_t ImpassHeight() const;
    void ComputeWaterColours();
    // Hands the scenario's environment (sun, ambient, fog, water set and
    // its overrides, model shading, shadow darkness, water switch) to the
    // render terrain; nothing for a bare height map.
    void ApplyEnvironment();
    // The sky model "Art/EBPs/Environment/Skies/<sky name>" from the
    // warehouse, sized by the sky radius (or, from old scenarios, by the
    // legacy scale, after which the radius is what the terrain reports). A
    // sky name that is not a plain relative name is traced and gives no
    // sky: it must never name a file outside the data roots.
    void ApplySky();
    // Names the rules' terrain types in the height map and copies the
    // editor's layers below the rules' layer count into it (layer i has id
    // i).
    void CopyTerrainTypes();

    // Chunk reading and writing (TerrainChunks.cpp).
    void ReadSettings(Chunky& chunky, uint64_t folderBytes);
    void ReadChannels(Chunky& chunky);
    void ReadDetail(Chunky& chunky);
    void ReadEnvironment(Chunky& chunky);
    void ReadSky(Chunky& chunky);
    void ReadWater(Chunky& chunky);
    void ConvertForBorder();
    void WriteFactory(Chunky& chunky);
    void WriteEnvironment(Chunky& chunky);
    void WriteSky(Chunky& chunky);
    void WriteDecals(Chunky& chunky);
    void WriteWater(Chunky& chunky);

    TerrainHM& m_terrain;

    int32_t m_gridWidth = 129;
    int32_t m_gridHeight = 129;
    float m_cellSize = 2.0f;
    bool m_border = false;
    float m_heightScale = 0.25f;
    int32_t m_waterDepthRange = 30;
    std::string m_scenarioPath = "Data:Scenarios/new";
    std::string m_skyName = "MissingSky";
    float m_skyRadius = 96.0f;
    bool m_skyEnabled = true;
    float m_legacySkyValue = -1.0f;
    int32_t m_textureExtentX = 128;
    int32_t m_textureExtentZ = 128;
    int32_t m_valueA = 8;
    int32_t m_valueB = 2;
    int32_t m_patchSize = 16;
    int32_t m_detailRepeats = 4;
    bool m_waterEnabled = true;
    bool m_drawEnabled = true;
    uint8_t m_alphaFullDepth = 192;
    uint8_t m_alphaZeroDepth = 32;
    float m_valueCMin = 0.0f;
    float m_valueCMax = 16.0f;
    float m_valueC = 1.0f;

    TerrainByteGrid m_heights;
    TerrainByteGrid m_waterLevels;
    TerrainByteGrid m_impassability;
    std::vector<TerrainByteGrid> m_typeLayers;
    uint32_t m_currentTypeLayer = 0;
    uint32_t m_changeFlags = 0x176;

    int32_t m_nextDetailId = 0;
    std::map<std::string, int32_t> m_detailNames;

    // Construction data: what only building and saving need.
    std::vector<int32_t> m_detailMap;
    uint32_t m_detailColumns = 0;
    uint32_t m_detailRows = 0;
    std::vector<uint32_t> m_waterColours;
    uint32_t m_waterTint = 0xC00080C0;

    TerrainEnvironment m_environment;
};
