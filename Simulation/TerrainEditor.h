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
// Chunky::Exception of type 7, and so does a DETT count other than the
// detail map's size (C x R patches from VDAT). Main thread only.
//
// Change flags and what Rebuild does for them, in this order:
//   0x04 terrain image changed   BuildPatchTextures
//   0x02 heights changed         UpdatePatches, then lighting and decal refit, sets 0x10
//   0x100 impassability changed  UpdatePatches pushes dirty patches to the rules
//   0x200 terrain types changed  UpdatePatches repaints the type overlay
//   0x20 clear patch dirty bits
//   0x10 light changed           shadows recomputed
//   0x40 sky changed             ApplySky
//   0x80 grid lines changed      ShowGridLines
// MarkChanged(1) stands for all of them (0x3F6).
//
// Construction data (detail map, base image, render target, water colours
// and tint) exists until FreeConstructionData; after that saving throws
// std::runtime_error and the texture, colour and detail operations do
// nothing (false / none / 0), with a "TERRAIN --" warning.
#include "Cross/RenderAnim/Image.h"
#include "math/Vector3f.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Chunky;
class ImpassEditArray;
class SimTerrain;
class Terrain;
class TerrainHM;
class Texture;

// The terrain image and the patch, overlay, minimap and icon images.
using TerrainImage = ImageRGBA32;

class TerrainEditor {
public:
    virtual ~TerrainEditor() = default;
    virtual void Load(Chunky& chunky) = 0;
    virtual void Save(Chunky& chunky) = 0;
    // Makes the height-map terrain match the editor's data and returns it.
    virtual TerrainHM* BuildTerrain() = 0;
};

// Overlays that callers outside the terrain (the game rules) show over it.
class TerrainOverlayInterface {
public:
    virtual ~TerrainOverlayInterface() = default;
    // Shows a byte map stretched over the playable area, each byte a
    // palette index (256 ARGB entries); returns whether the overlay is
    // visible.
    virtual bool ShowOverlayMap(const uint8_t* bytes, uint32_t width, uint32_t height, const uint32_t* palette) = 0;
    // Shows the terrain types of a layer.
    virtual void ShowTerrainTypes(uint32_t layer) = 0;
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

class TerrainEditorImp final : public TerrainEditor, public TerrainOverlayInterface {
public:
    // Change flags.
    static constexpr uint32_t kChangedHeights = 0x02;
    static constexpr uint32_t kChangedImage = 0x04;
    static constexpr uint32_t kChangedLight = 0x10;
    static constexpr uint32_t kClearPatchDirty = 0x20;
    static constexpr uint32_t kChangedSky = 0x40;
    static constexpr uint32_t kChangedGridLines = 0x80;
    static constexpr uint32_t kChangedImpassability = 0x100;
    static constexpr uint32_t kChangedTypes = 0x200;
    static constexpr uint32_t kChangedAll = 0x3F6;
    // Overlay modes.
    enum OverlayMode : int32_t {
        Overlay_None = 0,
        Overlay_Grid = 1,
        Overlay_GridLines = 2,
        Overlay_TerrainTypes = 3,
        Overlay_Map = 4,
        Overlay_Impassability = 5,
    };
    // Impassability overlay colours by value (larger values take the last).
    static constexpr uint32_t kImpassPalette[6] = {0xFF000000, 0xFFFF0000, 0xFFFFFFFF,
                                                   0xFFFFFF00, 0xFF800000, 0xFF808080};
    static constexpr int32_t kRenderSize = 256;
    static constexpr int32_t kIconSize = 128;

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
    // Copies the height bytes times the height scale into the terrain, for
    // the vertices [x0, x1) x [z0, z1) (clamped) or the whole grid.
    void SyncHeights();
    void SyncHeights(int32_t x0, int32_t x1, int32_t z0, int32_t z1);

    // Change tracking and the work it asks for (see the table above).
    void MarkChanged(uint32_t bits);
    void MarkAllPatchesChanged(uint32_t bits);
    // A vertex (x, z) changed; for kind 0x100 (x, z) is an impassability
    // square. Marks the patches around it.
    void MarkVertexChanged(int32_t x, int32_t z, uint32_t kind);
    void Rebuild();
    // Heights into the terrain, detail textures per patch, dirty patches'
    // impassability to the rules (0x100) and type overlay (0x200).
    void UpdatePatches();
    // Patch grid (border included) and its dirty bits.
    uint32_t GetPatchColumns() const { return m_patchColumns; }
    uint32_t GetPatchRows() const { return m_patchRows; }
    bool IsPatchDirty(uint32_t column, uint32_t row) const;
    void SetCurrentTypeLayer(uint32_t index);
    uint32_t GetCurrentTypeLayer() const { return m_currentTypeLayer; }
    // Majority detail id of the patches under the corners of a vertex
    // rectangle (the earlier corner wins ties).
    int32_t GetMajorityDetailId(int32_t x0, int32_t x1, int32_t z0, int32_t z1) const;
    void SetPatchDetailByName(uint32_t column, uint32_t row, const char* name);
    // Loads a detail texture into the render terrain under the id; false
    // (warned) when it does not load.
    bool LoadDetailTexture(const std::string& name, int32_t id);
    void ReloadDetailTextures();
    // Registers every picture of the data's detail folder (".dds", then
    // ".tga" unless a ".dds" of the same name exists), each with the next id.
    void ScanDetailFolder();

    void FreeConstructionData();
    bool HasConstructionData() const { return m_hasConstructionData; }

    int32_t GetGridWidth() const { return m_gridWidth; }
    int32_t GetGridHeight() const { return m_gridHeight; }
    float GetCellSize() const { return m_cellSize; }
    void SetCellSize(float cellSize) { m_cellSize = cellSize; }
    bool HasBorder() const { return m_border; }
    void SetBorder(bool border) { m_border = border; }
    float GetHeightScale() const { return m_heightScale; }
    int32_t GetPatchSize() const { return m_patchSize; }
    // Cells a side of a patch; takes effect at the next ApplySettings.
    void SetPatchSize(int32_t cells) { m_patchSize = cells; }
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
    void SetSkyName(const std::string& name) { m_skyName = name; }
    void SetSkyRadius(float radius)
    {
        m_skyRadius = radius;
        m_legacySkyValue = -1.0f;
    }
    void SetSkyEnabled(bool on);
    void SetWaterEnabled(bool on);
    bool IsWaterEnabled() const { return m_waterEnabled; }
    void SetDrawEnabled(bool on);
    bool IsDrawEnabled() const { return m_drawEnabled; }
    void SetValueC(float value);
    float GetValueC() const { return m_valueC; }
    void SetGridLineSpacing(int32_t spacing);
    int32_t GetGridLineSpacing() const { return m_gridLineSpacing; }
    void SetGridLineColour(uint32_t colour) { m_gridLineColour = colour; }

    // Light and fog; the render terrain takes them at once when it exists.
    // Colours as four floats r, g, b, a in 0..1 (alpha ignored; read back
    // as 255).
    void SetSunDirection(const Math::Vector3f& direction);
    Math::Vector3f GetSunDirection() const;
    void SetSunColour(float r, float g, float b, float a);
    void GetSunColour(float rgba[4]) const;
    void SetAmbientColour(float r, float g, float b, float a);
    void GetAmbientColour(float rgba[4]) const;
    void SetFogStart(float start);
    float GetFogStart() const { return m_environment.fogStart; }
    void SetFogEnd(float end);
    float GetFogEnd() const { return m_environment.fogEnd; }
    void SetFogColour(uint32_t colour);
    uint32_t GetFogColour() const { return m_environment.fogColour; }

    TerrainEnvironment& GetEnvironment() { return m_environment; }
    uint32_t GetWaterTint() const { return m_waterTint; }
    void SetWaterTint(uint32_t tint);
    // Empty once the construction data is freed.
    const std::vector<uint32_t>& GetWaterColours() const;

    // --- Terrain factory (TerrainFactory.cpp) ------------------------------
    // Loads the scenario's terrain image (magenta when there is none) as the
    // base image and cuts it into the patches' colour textures.
    void BuildPatchTextures();
    void RefreshPatchTextures();
    // A new image assembled from the patch textures; none without them.
    std::unique_ptr<TerrainImage> AssembleBaseImage() const;
    void SetBasePixel(uint32_t column, uint32_t row, uint32_t colour);
    // The pixel, or a zero pixel outside the image (or without one).
    const MathPrim::Colour& GetBasePixel(uint32_t column, uint32_t row) const;
    const TerrainImage* GetBaseImage() const { return m_baseImage.get(); }
    uint32_t GetBackgroundColour() const { return m_backgroundColour; }
    uint32_t GetPatchTextureWidth() const { return m_patchTextureWidth; }
    uint32_t GetPatchTextureHeight() const { return m_patchTextureHeight; }
    // Copies the rectangle at (x, y) of the source (clipped to it) into the
    // destination's top-left corner.
    static void CopyImageRect(const TerrainImage& source, int32_t x, int32_t y, int32_t width, int32_t height,
                              TerrainImage& destination);

    void BuildOverlayTextures();
    void ShowGridLines();
    void ShowImpassability();
    void ShowCurrentTerrainTypes();
    void ClearOverlay();
    void ShowOverlay(int32_t mode);
    bool ShowOverlayMap(const uint8_t* bytes, uint32_t width, uint32_t height, const uint32_t* palette) override;
    void ShowTerrainTypes(uint32_t layer) override;
    int32_t GetOverlayMode() const { return m_overlayMode; }
    bool AreOverlayTexturesBuilt() const { return m_overlayBuilt; }
    uint32_t GetOverlayWidth() const { return m_overlayWidth; }
    uint32_t GetOverlayHeight() const { return m_overlayHeight; }
    float GetOverlayTexelSize() const { return m_overlayTexelSize; }
    // The overlay image of a patch (patch grid coordinates, border
    // included) as the last overlay operation painted it; none before.
    const TerrainImage* GetOverlayImage(uint32_t column, uint32_t row) const;

    std::unique_ptr<TerrainImage> BuildMinimapImage();
    // Writes <scenario path>_icon.tga; false when nothing was written.
    bool SaveIconImage();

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
    Terrain* Render() const;
    // False (warned) once the construction data is gone.
    bool CheckConstructionData(const char* operation) const;
    void SetAllPatchesDirty();
    void RecomputeLighting();
    void CopyImpassabilityRect(float minX, float maxX, float maxZ, float minZ, ImpassEditArray& edits) const;
    // Factory helpers (TerrainFactory.cpp).
    bool IsPlayablePatch(uint32_t column, uint32_t row) const;
    uint32_t PlayablePatchColumns() const;
    uint32_t PlayablePatchRows() const;
    void CutPatchImage(uint32_t column, uint32_t row, TerrainImage& image) const;
    void UploadPatchTexture(uint32_t column, uint32_t row, TerrainImage& image);
    TerrainImage& OverlayImage(uint32_t column, uint32_t row);
    void UploadOverlay(uint32_t column, uint32_t row);
    void PaintImpassability(uint32_t column, uint32_t row);
    void PaintTerrainTypes(uint32_t column, uint32_t row, uint32_t layer);
    std::unique_ptr<TerrainImage> RenderTopView(int32_t width, int32_t height, const char* noTargetTrace);
    void WriteImages();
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
    uint32_t m_patchColumns = 0;
    uint32_t m_patchRows = 0;
    std::vector<uint8_t> m_patchDirty;

    uint32_t m_patchTextureWidth = 256;
    uint32_t m_patchTextureHeight = 256;
    uint32_t m_overlayWidth = 0;
    uint32_t m_overlayHeight = 0;
    float m_overlayTexelSize = 0.0f;
    int32_t m_gridLineSpacing = 5;
    uint32_t m_gridLineColour = 0xFF000000;
    int32_t m_overlayMode = Overlay_None;
    bool m_overlayBuilt = false;
    std::vector<std::unique_ptr<TerrainImage>> m_overlayImages;

    int32_t m_nextDetailId = 0;
    std::map<std::string, int32_t> m_detailNames;

    // Construction data: what only building and saving need.
    bool m_hasConstructionData = true;
    std::unique_ptr<TerrainImage> m_baseImage;
    uint32_t m_backgroundColour = 0xFFFF00FF;
    std::unique_ptr<Texture> m_renderTarget;
    std::vector<int32_t> m_detailMap;
    uint32_t m_detailColumns = 0;
    uint32_t m_detailRows = 0;
    std::vector<uint32_t> m_waterColours;
    uint32_t m_waterTint = 0xC00080C0;

    TerrainEnvironment m_environment;
};
