#pragma once
// The height-map terrain: a regular grid of vertex heights centred on the
// world origin, one quantised normal per vertex, the water surface at a
// fixed height, and terrain-type layers (byte maps over the playable cells)
// with the names of their codes. It is what the simulation sees of the
// ground (SimTerrain); the terrain editor sizes it and fills its heights
// from a scenario.
//
// Sizes: the playable grid is grid width x grid height vertices, cell size
// world units apart. The height array is W x H = the playable grid, or
// (2 * grid width - 1) x (2 * grid height - 1) with the border flag, and
// vertex (column, row) lies at x = column * cell size - offset x, z = row *
// cell size - offset z, the offsets being half the playable extent (twice
// that with the border), so the origin is the grid's centre either way.
//
// Calling order: SetCellSize, SetGridSize, SetBorder, CreateGrid, then the
// heights, ComputeNormals, then layers and type names. Main thread only.
#include "Engine/Sim/SimTerrain.h"
#include "math/Vector3f.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// What a ray met: SimTerrain::Surface_None, _Ground or _Water, and where.
struct TerrainRayResult {
    int32_t kind = SimTerrain::Surface_None;
    Math::Vector3f point;
};

// A byte map over the playable cells, row-major; `id` is what queries name
// it by.
struct TerrainTypeLayer {
    std::vector<uint8_t> data;
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t id = 0;
};

// The game rules' name and ARGB colour of one terrain-type code.
struct TerrainTypeName {
    std::string name;
    uint32_t colour = 0;
};

class TerrainHM : public SimTerrain {
public:
    static constexpr float kWaterHeight = 4.0f;
    // Normal codes: 7 elevation rows of 32 azimuths, and one for straight up.
    static constexpr int kNormalElevations = 7;
    static constexpr int kNormalAzimuths = 32;
    static constexpr int kNormalTableSize = kNormalElevations * kNormalAzimuths;
    static constexpr uint8_t kNormalUp = 255;

    TerrainHM();
    ~TerrainHM() override;

    bool HasBorder() const override { return m_border; }
    float GetHeight(float x, float z) const override;
    float GetSurfaceHeight(float x, float z) const override;
    Math::Vector3f& GetNormal(Math::Vector3f& out, float x, float z) const override;
    int32_t GetSurfaceKind(float x, float z) const override;
    float GetWaterHeight() const override { return m_waterHeight; }
    float GetWidth() const override { return m_width; }
    float GetDepth() const override { return m_depth; }
    float GetCellSize() const override { return m_cellSize; }
    TerrainRayResult& RayCast(TerrainRayResult& out, const Math::Vector3f& origin, const Math::Vector3f& direction,
                              bool includeWater, bool includeBorder, float maxDistance) const override;
    uint8_t GetTerrainType(float x, float z, int32_t layerId) const override;
    const char* GetTerrainTypeName(uint8_t code, int32_t layerId) const override;
    bool FindTerrainType(const char* name, uint8_t& code, uint32_t layerIndex) const override;
    void BuildGroundPath(std::vector<Math::Vector3f>& out, float fromX, float fromZ, float toX, float toZ,
                         float step) const override;

    // Sizes the extents, the height array and the normal codes from the
    // settings below; every height becomes 0, every normal code straight up
    // and the water height 4.0. Layers and type names stay.
    virtual void CreateGrid();
    // Fog of war belongs to the render terrain, which overrides these; a
    // height map alone draws none, so for it the fog is always off.
    virtual void SetFogOfWarOff(bool) {}
    virtual bool IsFogOfWarOff() const { return true; }

    // Neither setter reallocates: CreateGrid must follow.
    void SetCellSize(float cellSize);
    void SetGridSize(int32_t width, int32_t height);
    void SetBorder(bool border) { m_border = border; }

    int32_t GetGridWidth() const { return m_gridWidth; }
    int32_t GetGridHeight() const { return m_gridHeight; }
    // Size of the height array (border included).
    uint32_t GetArrayWidth() const { return m_arrayWidth; }
    uint32_t GetArrayHeight() const { return m_arrayHeight; }

    // One vertex of the height array; the caller keeps within W x H.
    float GetHeightAt(uint32_t column, uint32_t row) const { return m_heights[column + row * m_arrayWidth]; }
    void SetHeightAt(uint32_t column, uint32_t row, float height) { m_heights[column + row * m_arrayWidth] = height; }
    uint8_t GetNormalCodeAt(uint32_t column, uint32_t row) const { return m_normals[column + row * m_arrayWidth]; }
    // The decoded normal of one vertex; the caller keeps within W x H.
    Math::Vector3f GetNormalAt(uint32_t column, uint32_t row) const
    {
        return DecodeNormal(GetNormalCodeAt(column, row));
    }

    // Vertex of the height array holding (x, z); false (both outputs set to
    // INT32_MAX) for a point outside it.
    bool WorldToGrid(float x, float z, int32_t& column, int32_t& row) const;
    // Playable cell holding (x, z), same convention.
    bool WorldToCell(float x, float z, int32_t& column, int32_t& row) const;

    // Normals: the sum of the cross products toward the four neighbours
    // (edges repeat the edge height), quantised and stored; returns the
    // code. A vertex outside the array stores nothing and gives kNormalUp.
    uint8_t ComputeNormal(uint32_t column, uint32_t row);
    // Every vertex but the last row and column, which keep their codes.
    void ComputeNormals();
    // One byte per unit vector: elevation steps of pi/14 and azimuth steps
    // of pi/16 index a 224-entry table; kNormalUp stands for (0, 1, 0) and
    // for anything within half a step of it. Vectors pointing down are
    // coded as level ones; a non-finite vector as up.
    uint8_t QuantizeNormal(const Math::Vector3f& normal) const;
    // The unit vector of a code; codes past the table give (0, 1, 0).
    Math::Vector3f DecodeNormal(uint8_t code) const;

    // Terrain-type layers. The layer at `index`; when the index is past the
    // end, the layers grow to index + 1 and the new one gets grid width x
    // grid height bytes of 0 (those in between stay empty).
    TerrainTypeLayer& GetTypeLayer(uint32_t index);
    size_t GetTypeLayerCount() const { return m_layers.size(); }
    void SetTypeLayerId(uint32_t index, int32_t id);
    // Names `code` in the layer at `layerIndex`; the first name of a code
    // stays.
    void AddTerrainTypeName(uint8_t code, const char* name, uint32_t colour, uint32_t layerIndex);

    struct Point2 {
        float x;
        float z;
    };
    // Moves a point outside the rectangle [-ox, W * cell - ox) x [-oz, H *
    // cell - oz) radially toward the origin onto the rectangle inset by 0.5;
    // a point inside comes back unchanged. A point that cannot be moved that
    // way (not finite, or a grid too small to hold the origin inside the
    // inset) is logged with the rectangle and the call stack and gives the
    // origin, kept within the rectangle.
    static Point2 ClampPosToTerrain(float offsetX, float offsetZ, uint32_t arrayWidth, uint32_t arrayHeight,
                                    float cellSize, float x, float z);

private:
    float OffsetX() const { return m_border ? m_width : m_halfWidth; }
    float OffsetZ() const { return m_border ? m_depth : m_halfDepth; }

    // The vertex whose cell holds (x, z) after the clamp, the next column
    // and row (the last repeats), and the cell's corner.
    struct CellCorner {
        uint32_t c0, r0, c1, r1;
        float x0, z0;
        Point2 clamped;
    };
    CellCorner FindCell(float x, float z) const;
    // A ray against the two triangles of cell (column, row) of the height
    // array, each widened a little so that no ray slips between cells. A
    // ray known to stay above `lowestRayY` over the cell skips the tests
    // when every corner lies below that.
    bool RayCastCell(int32_t column, int32_t row, const Math::Vector3f& origin, const Math::Vector3f& direction,
                     Math::Vector3f& hit, float lowestRayY = -3.4028235e38f) const;
    const TerrainTypeLayer* FindLayer(int32_t id, size_t* index) const;

    std::vector<TerrainTypeLayer> m_layers;
    bool m_border = false;
    std::vector<float> m_heights;
    uint32_t m_arrayWidth = 0;
    uint32_t m_arrayHeight = 0;
    std::vector<uint8_t> m_normals;
    float m_waterHeight = kWaterHeight;
    float m_cellSize = 1.0f;
    float m_invCellSize = 1.0f;
    int32_t m_gridWidth = 0;
    int32_t m_gridHeight = 0;
    float m_width = 0.0f;
    float m_halfWidth = 0.0f;
    float m_depth = 0.0f;
    float m_halfDepth = 0.0f;
    std::vector<std::map<int32_t, TerrainTypeName>> m_typeNames;
    Math::Vector3f m_normalTable[kNormalTableSize];
    float m_elevationStep = 0.22439948f;
    float m_azimuthStep = 0.19634955f;
};
